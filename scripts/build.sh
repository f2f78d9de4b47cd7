#!/usr/bin/env bash
# Builds the program and its components into build/ (installs missing packages first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${QELM_JOBS:-2}" --target qelm qelm_password_provider qelm_password_check >/dev/null
echo "built: build/bin/qelm.scr"
