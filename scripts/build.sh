#!/usr/bin/env bash
# Builds the program, its components and everything `cmake --install build` installs into
# build/ (installs the missing Debian packages first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Quiet unless it fails.
log=$(cmake --build build -j"${QELM_JOBS:-2}" --target qelm_installed_files 2>&1) || { echo "$log" >&2; exit 1; }
echo "built: build/bin/qelm.scr"
