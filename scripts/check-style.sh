#!/usr/bin/env bash
# Fails when a C++ file of the project is not as clang-format writes it
# (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard '*.cpp' '*.h' |
    while IFS= read -r f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 clang-format --dry-run --Werror
