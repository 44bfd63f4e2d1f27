#!/usr/bin/env bash
# check-naming.sh BUILD_DIR...: runs the naming rules of .clang-tidy over
# every source file the given configured build folders compile (the first
# one's command wins for a file in several), and fails on any name that
# breaks them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Without the tool the check below would find nothing and pass.
command -v run-clang-tidy >/dev/null || {
    echo "run-clang-tidy is missing: install the Debian package clang-tidy"; exit 1
}
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
python3 - "$root" "$db/compile_commands.json" "$@" <<'PY'
import json, os, sys
root, out, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
seen, merged = set(), []
for d in dirs:
    for e in json.load(open(os.path.join(d, "compile_commands.json"))):
        f = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if f.startswith(root + "/") and "_autogen" not in f and f not in seen:
            seen.add(f)
            merged.append(e)
json.dump(merged, open(out, "w"))
PY
run-clang-tidy -p "$db" -j "$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option "$root/(src|tests|bench|tools|examples)/" 2>&1 |
    grep -E '(error|warning):' | sort -u >"$db/found" || true
if [ -s "$db/found" ]; then
    cat "$db/found"
    echo "$(wc -l <"$db/found") names break the naming rules in .clang-tidy."
    exit 1
fi
echo "naming: every member and function follows .clang-tidy"
