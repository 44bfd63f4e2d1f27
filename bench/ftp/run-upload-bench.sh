#!/usr/bin/env bash
# run-upload-bench.sh [BENCH_EXE] [SIZE_MB] [ROUNDS]
# Uploads one file of SIZE_MB (default 200) to a local pyftpdlib in passive
# mode, through the FTP client (ftp_upload_bench) and through `curl -T`, in
# the same run and alternating, checks that both copies arrived intact, and
# reports the best time of each and the client's throughput relative to curl.
# Timed with hyperfine when it is installed, else with date.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${1:-$root/build/bin/ftp_upload_bench}
size_mb=${2:-200}
rounds=${3:-3}
[ -x "$exe" ] || { echo "bench executable not found: $exe (build target ftp_upload_bench)" >&2; exit 2; }
command -v curl >/dev/null || { echo "curl is missing" >&2; exit 2; }
/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null ||
    { echo "pyftpdlib is missing: install python3-pyftpdlib" >&2; exit 2; }

work=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/home"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/source.bin"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$port" -d "$work/home" -w -u bench -P benchpw \
    >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

client_cmd=("$exe" 127.0.0.1 "$port" bench benchpw "$work/source.bin" client.bin)
curl_cmd=(curl -s -S --disable-epsv -T "$work/source.bin" "ftp://bench:benchpw@127.0.0.1:$port/curl.bin")
check() {
    cmp -s "$work/source.bin" "$work/home/client.bin" || { echo "client upload differs" >&2; exit 1; }
    cmp -s "$work/source.bin" "$work/home/curl.bin" || { echo "curl upload differs" >&2; exit 1; }
}

if command -v hyperfine >/dev/null; then
    hyperfine -N --runs "$rounds" --export-json "$work/times.json" \
        "${client_cmd[*]}" "${curl_cmd[*]}" >&2
    check
    read -r best_client best_curl < <(/usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(min(r[0]["times"]), min(r[1]["times"]))' "$work/times.json")
else
    now() { date +%s.%N; }
    best_client=
    best_curl=
    for round in $(seq "$rounds"); do
        t0=$(now)
        "${client_cmd[@]}"
        t1=$(now)
        "${curl_cmd[@]}"
        t2=$(now)
        check
        tc=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
        tu=$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.6f", b - a }')
        printf 'round %d: client %.3f s, curl %.3f s\n' "$round" "$tc" "$tu"
        best_client=$(awk -v t="$tc" -v b="${best_client:-0}" 'BEGIN { print (b == 0 || t < b) ? t : b }')
        best_curl=$(awk -v t="$tu" -v b="${best_curl:-0}" 'BEGIN { print (b == 0 || t < b) ? t : b }')
        rm -f "$work/home/client.bin" "$work/home/curl.bin"
    done
fi
awk -v n="$rounds" -v mb="$size_mb" -v c="$best_client" -v u="$best_curl" 'BEGIN {
    printf "best of %d, %d MB, passive: client %.3f s (%.1f MB/s), curl %.3f s (%.1f MB/s)\n", n, mb, c, mb / c, u, mb / u
    printf "client throughput / curl throughput = %.2f\n", u / c
}'
