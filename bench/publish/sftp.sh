#!/usr/bin/env bash
# sftp.sh [BUILD_DIR] [SIZE_MB] [ROUNDS]
# Uploads one file of SIZE_MB (default 200) over loopback to an OpenSSH sshd
# through the SFTP client and through OpenSSH's `sftp -b`, in the same run
# and alternating; checks both copies and reports the client's speed
# relative to sftp's (the goal is at least 0.7).
#
# sshd runs from this script with a configuration of its own on a free port,
# a throwaway host key and user key, and a known_hosts of its own; both
# clients log in with the key and check the host key against that file.
# As root it runs in a private mount namespace whose /run holds its privilege
# separation folder (else /run/sshd must exist). The client is built here
# from the SFTP library of BUILD_DIR (default: build), which must have the
# target tessaly_sftp built.
# Needs the Debian packages openssh-server, openssh-client, libssh-dev;
# hyperfine when installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
size_mb=${2:-200}
rounds=${3:-3}
sshd=/usr/sbin/sshd
[ -x "$sshd" ] || { echo "sshd is missing: install the Debian package openssh-server" >&2; exit 2; }
command -v sftp >/dev/null || { echo "sftp is missing: install openssh-client" >&2; exit 2; }
pkg-config --exists libssh || { echo "libssh is missing: install libssh-dev" >&2; exit 2; }
lib_sftp=$build/src/publish/sftp/libtessaly_sftp.a
lib_ftp=$build/src/publish/ftp/libtessaly_ftp.a
[ -f "$lib_sftp" ] && [ -f "$lib_ftp" ] ||
    { echo "build the target tessaly_sftp in $build first" >&2; exit 2; }

work=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        # unshare ignores SIGTERM while it waits for its child.
        kill -KILL "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

exe=$work/sftp_upload_bench
c++ -std=c++20 -O2 -fPIC -I"$root/src/publish/sftp" $(pkg-config --cflags Qt6Core) \
    "$root/bench/publish/SftpUploadBench.cpp" "$lib_sftp" "$lib_ftp" \
    $(pkg-config --libs Qt6Core libssh) -lpthread -o "$exe"

mkdir -p "$work/files" "$work/home/.ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/source.bin"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin yes
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UseDNS no
Subsystem sftp internal-sftp -d $work/files
CONF
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private --pid --fork --kill-child sh -c \
        "mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && exec $sshd -D -E '$work/sshd.log' -f '$work/sshd_config'" &
else
    "$sshd" -D -E "$work/sshd.log" -f "$work/sshd_config" &
fi
server_pid=$!
for _ in $(seq 100); do
    grep -q "Server listening" "$work/sshd.log" 2>/dev/null && break
    sleep 0.1
done
grep -q "Server listening" "$work/sshd.log" || { echo "sshd did not start:" >&2; cat "$work/sshd.log" >&2; exit 1; }
printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/home/.ssh/known_hosts"
echo "put $work/source.bin $work/files/sftp.bin" >"$work/batch"
user=$(id -un)

client_cmd=(env HOME="$work/home" "$exe" 127.0.0.1 "$port" "$user" "$work/user_key"
    "$work/home/.ssh/known_hosts" "$work/source.bin" client.bin)
sftp_cmd=(sftp -q -b "$work/batch" -P "$port" -i "$work/user_key" -F /dev/null
    -o BatchMode=yes -o StrictHostKeyChecking=yes
    -o UserKnownHostsFile="$work/home/.ssh/known_hosts" "$user@127.0.0.1")
remove() { rm -f "$work/files/client.bin" "$work/files/sftp.bin"; }
check() {
    cmp -s "$work/source.bin" "$work/files/client.bin" ||
        { echo "client upload differs or is missing" >&2; cat "$work/sshd.log" >&2; exit 1; }
    cmp -s "$work/source.bin" "$work/files/sftp.bin" ||
        { echo "sftp upload differs or is missing" >&2; exit 1; }
}

if command -v hyperfine >/dev/null; then
    hyperfine -N --runs "$rounds" --prepare "rm -f $work/files/client.bin $work/files/sftp.bin" \
        --export-json "$work/times.json" "${client_cmd[*]}" "${sftp_cmd[*]}" >&2
    remove
    "${client_cmd[@]}"
    "${sftp_cmd[@]}" >/dev/null
    check
    read -r best_client best_sftp < <(/usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(min(r[0]["times"]), min(r[1]["times"]))' "$work/times.json")
else
    now() { date +%s.%N; }
    best_client=
    best_sftp=
    for _ in $(seq "$rounds"); do
        remove
        t0=$(now); "${client_cmd[@]}"; t1=$(now)
        "${sftp_cmd[@]}" >/dev/null; t2=$(now)
        check
        c=$(echo "$t1 - $t0" | bc -l); k=$(echo "$t2 - $t1" | bc -l)
        if [ -z "$best_client" ] || (($(echo "$c < $best_client" | bc -l))); then best_client=$c; fi
        if [ -z "$best_sftp" ] || (($(echo "$k < $best_sftp" | bc -l))); then best_sftp=$k; fi
    done
fi
/usr/bin/python3 - "$size_mb" "$best_client" "$best_sftp" <<'PY'
import sys
mb, client, ref = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
print(f"SFTP upload of {mb:.0f} MB to OpenSSH's sshd over loopback (best of the rounds)")
print(f"  client:   {client:.2f} s ({mb / client:.0f} MB/s)")
print(f"  sftp -b:  {ref:.2f} s ({mb / ref:.0f} MB/s)")
print(f"  client speed relative to sftp: {ref / client:.2f}x (goal >= 0.70)")
PY
