#!/usr/bin/env bash
# The rest of the matrix, after scripts/run-tests.sh: the build without
# widgets, the suite under AddressSanitizer and UndefinedBehaviorSanitizer, a
# hardened Release build with the benchmarks, then each fuzz target for a
# short while (FUZZ_SECONDS, 20 by default). Each uses its preset's own build
# folder, so a second run rebuilds only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== the build without widgets: the program, the run engine and the command line"
cmake --preset nogui >/dev/null
cmake --build --preset nogui --parallel "$jobs"
if ldd build-nogui/bin/tessaly | grep -E 'libQt6(Widgets|Gui)\.'; then
    echo "The program built without widgets links the libraries above."; exit 1
fi
ctest --preset nogui -j "$jobs"

echo "== every test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan -j "$jobs"

echo "== hardened Release build, benchmarks included (the optimiser raises warnings of its own)"
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$jobs"
ctest --preset release -j "$jobs"

echo "== fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$jobs"
bash scripts/run-fuzzers.sh build-fuzz "${FUZZ_SECONDS:-20}"

echo "== member and function names (.clang-tidy), over every build's sources"
bash scripts/check-naming.sh build build-nogui build-release build-fuzz
