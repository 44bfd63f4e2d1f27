#!/usr/bin/python3
"""A small IndexNow endpoint for the tests, on 127.0.0.1 and a free port.

POST /indexnow checks the JSON as the engines do: host, key, keyLocation and
urlList present, at most 10,000 addresses, keyLocation and every address on
the host, and keyLocation answering with the key (fetched from the site).
It answers 200 when all holds, else 400, 403 or 422. POST /answer/NNN checks
the same and answers NNN all the same; POST /stall never answers.
Each request is logged as one JSON line: {"path", "status", "body"}.
"""
import json
import os
import sys
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

port_file, log_file = sys.argv[1], sys.argv[2]
lock = threading.Lock()


def judge(body):
    try:
        request = json.loads(body)
    except ValueError:
        return 400
    if not isinstance(request, dict):
        return 400
    host, key = request.get("host"), request.get("key")
    location, urls = request.get("keyLocation"), request.get("urlList")
    if not (isinstance(host, str) and isinstance(key, str) and isinstance(location, str)
            and isinstance(urls, list) and urls and len(urls) <= 10000):
        return 400
    if urlsplit(location).hostname != host:
        return 422
    if any(not isinstance(u, str) or urlsplit(u).hostname != host for u in urls):
        return 422
    try:
        # Straight to the site, whatever proxy the environment names.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(location, timeout=5) as answer:
            served = answer.read().decode("utf-8").strip()
    except Exception:
        return 403
    return 200 if served == key else 403


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        if self.path == "/stall":
            time.sleep(60)
            return
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        status = judge(body)
        if self.path.startswith("/answer/") and status == 200:
            status = int(self.path[len("/answer/"):])
        with lock, open(log_file, "a") as log:
            log.write(json.dumps({"path": self.path, "status": status, "body": body}) + "\n")
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
