#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (Debug, warnings are errors)
# into build/ and runs every test in it: units, windows offscreen, and the
# tests that start nginx, pyftpdlib, sshd, a keyring and a browser. CI then
# runs scripts/check-all.sh for the other builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== format (clang-format)"
bash scripts/check-style.sh

echo "== build and test (preset dev)"
cmake --preset dev >/dev/null
cmake --build --preset dev --parallel "$jobs"
# The suite must leave the build folder as it was (CTest's own log aside).
stamp=$(mktemp)
ctest --preset dev -j "$jobs"
changed=$(find build -path build/Testing -prune -o -type f -newer "$stamp" -print)
rm -f "$stamp"
if [ -n "$changed" ]; then
    echo "The tests wrote into the build folder:"; echo "$changed"; exit 1
fi
