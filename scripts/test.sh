#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the unit tests and fuzz
# targets under AddressSanitizer and UndefinedBehaviorSanitizer (clang), then the whole
# suite, end-to-end tests included, in the normal build. Ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build test package

jobs=${QELM_JOBS:-2}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== sanitizer build: unit tests and fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQELM_SANITIZE=ON -DQELM_FUZZ=ON -DQELM_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize -j"$jobs" --output-on-failure

echo "== normal build: all tests"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure
