#!/usr/bin/env bash
# ftps.sh [BUILD_DIR] [SIZE_MB] [ROUNDS]
# Uploads one file of SIZE_MB (default 200) over loopback to vsftpd with
# "FTP + SSL + Data" (AUTH TLS, PROT P, passive; vsftpd demands that data
# connections resume the control connection's TLS session), through the FTP
# client and through `curl --ssl-reqd -k -T`, in the same run and
# alternating; checks both copies and reports the client's speed relative to
# curl's (the goal is at least 0.7).
#
# vsftpd runs from this script with a configuration of its own on a free
# port, anonymous uploads into a temporary folder, and a throwaway
# certificate. The client is built here from the FTP library of BUILD_DIR
# (default: build), which must have the target tessaly_ftp built.
# Needs the Debian packages vsftpd, curl, openssl; hyperfine when installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
size_mb=${2:-200}
rounds=${3:-3}
vsftpd=/usr/sbin/vsftpd
[ -x "$vsftpd" ] || { echo "vsftpd is missing: install the Debian package vsftpd" >&2; exit 2; }
command -v curl >/dev/null || { echo "curl is missing" >&2; exit 2; }
command -v openssl >/dev/null || { echo "openssl is missing" >&2; exit 2; }
id ftp >/dev/null 2>&1 || { echo "vsftpd's user ftp is missing (the vsftpd package makes it)" >&2; exit 2; }
lib_ftp=$build/src/publish/ftp/libtessaly_ftp.a
lib_socket=$build/src/platform/socket/libtessaly_socket.a
[ -f "$lib_ftp" ] && [ -f "$lib_socket" ] ||
    { echo "build the target tessaly_ftp in $build first" >&2; exit 2; }

work=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

exe=$work/ftps_upload_bench
c++ -std=c++20 -O2 -fPIC -I"$root/src/publish/ftp" -I"$root/src/platform/socket" \
    $(pkg-config --cflags Qt6Network) "$root/bench/publish/FtpsUploadBench.cpp" \
    "$lib_ftp" "$lib_socket" $(pkg-config --libs Qt6Network) -o "$exe"

# The anonymous root may not be writable (vsftpd refuses that); uploads go
# into a folder of its own owned by ftp.
mkdir -p "$work/root/incoming" "$work/empty"
chmod 755 "$work" "$work/root"
chmod 555 "$work/root"
chown ftp "$work/root/incoming"
chmod 755 "$work/root/incoming"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
    -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
fingerprint=$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//')
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/source.bin"
chmod 644 "$work/source.bin"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
seccomp_sandbox=NO
secure_chroot_dir=$work/empty
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_root=$work/root
anon_umask=022
no_anon_password=YES
pasv_enable=YES
pasv_address=127.0.0.1
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=YES
ssl_ciphers=HIGH
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
xferlog_enable=NO
vsftpd_log_file=$work/vsftpd.log
CONF
"$vsftpd" "$work/vsftpd.conf" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

client_cmd=(env FTPS_BENCH_FINGERPRINT="$fingerprint" "$exe" 127.0.0.1 "$port" anonymous
    bench@ "$work/source.bin" incoming/client.bin data)
curl_cmd=(curl -s -S --ssl-reqd -k --disable-epsv -T "$work/source.bin"
    "ftp://anonymous:bench@127.0.0.1:$port/incoming/curl.bin")
remove() { rm -f "$work/root/incoming/client.bin" "$work/root/incoming/curl.bin"; }
check() {
    cmp -s "$work/source.bin" "$work/root/incoming/client.bin" ||
        { echo "client upload differs or is missing" >&2; cat "$work/server.out" >&2; exit 1; }
    cmp -s "$work/source.bin" "$work/root/incoming/curl.bin" ||
        { echo "curl upload differs or is missing" >&2; exit 1; }
}

# vsftpd does not overwrite anonymous uploads: each run starts without them.
if command -v hyperfine >/dev/null; then
    hyperfine -N --runs "$rounds" --prepare "rm -f $work/root/incoming/client.bin $work/root/incoming/curl.bin" \
        --export-json "$work/times.json" "${client_cmd[*]}" "${curl_cmd[*]}" >&2
    # hyperfine removes the files before each run; one more run of each to check.
    remove
    "${client_cmd[@]}"
    "${curl_cmd[@]}"
    check
    read -r best_client best_curl < <(/usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(min(r[0]["times"]), min(r[1]["times"]))' "$work/times.json")
else
    now() { date +%s.%N; }
    best_client=
    best_curl=
    for _ in $(seq "$rounds"); do
        remove
        t0=$(now); "${client_cmd[@]}"; t1=$(now)
        "${curl_cmd[@]}"; t2=$(now)
        check
        c=$(echo "$t1 - $t0" | bc -l); k=$(echo "$t2 - $t1" | bc -l)
        if [ -z "$best_client" ] || (($(echo "$c < $best_client" | bc -l))); then best_client=$c; fi
        if [ -z "$best_curl" ] || (($(echo "$k < $best_curl" | bc -l))); then best_curl=$k; fi
    done
fi
/usr/bin/python3 - "$size_mb" "$best_client" "$best_curl" <<'PY'
import sys
mb, client, curl = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
print(f"FTP + SSL + Data upload of {mb:.0f} MB to vsftpd over loopback (best of the rounds)")
print(f"  client: {client:.2f} s ({mb / client:.0f} MB/s)")
print(f"  curl:   {curl:.2f} s ({mb / curl:.0f} MB/s)")
print(f"  client speed relative to curl: {curl / client:.2f}x (goal >= 0.70)")
PY
