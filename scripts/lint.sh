#!/usr/bin/env bash
# Lint, as CI runs it: shellcheck on every shell script, the rooms' include rule
# (scripts/check-rooms.sh), the environment variables against the manual page
# (scripts/check-environment.sh), then clang-tidy with the checks of .clang-tidy over the
# C and C++ sources that build/ compiles. Installs what is missing and builds build/ first
# (clang-tidy reads its compile_commands.json and the headers generated from the forms).
# Ends non-zero when any of them finds anything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build lint
jobs=${QELM_JOBS:-2}
failed=()

echo "== shellcheck"
# Every script: *.sh and files that start with a shell's #! line, outside build output.
mapfile -t scripts < <(find . \( -name .git -o -name 'build*' -o -name out \) -prune -o -type f -print |
  while read -r file; do
    if [[ $file == *.sh ]] || head -n1 "$file" | grep -qE '^#!.*[/ ](ba)?sh$'; then echo "$file"; fi
  done | sort)
# Sourced helpers carry no #! line; all our scripts are bash.
if shellcheck --shell=bash "${scripts[@]}"; then
  echo "shellcheck: ${#scripts[@]} scripts clean"
else
  failed+=(shellcheck)
fi

echo "== rooms"
if scripts/check-rooms.sh; then
  echo "rooms: every include comes from a room below"
else
  failed+=(rooms)
fi

echo "== environment"
if scripts/check-environment.sh; then
  echo "environment: every variable the program reads or sets is named in the manual page"
else
  failed+=(environment)
fi

echo "== clang-tidy"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
log=$(cmake --build build -j"$jobs" 2>&1) || { echo "$log" >&2; exit 1; }
# The product, its tests and the benchmarks; not the sources that Qt generates into build/.
mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build/compile_commands.json |
  grep -E "^$PWD/(app|saver|settings|platform|password|tests|bench)/" | sort -u)
if printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 1 clang-tidy -p build --quiet 2>"build/clang-tidy.err"; then
  echo "clang-tidy: ${#sources[@]} files clean"
else
  grep -v 'warnings\? generated\.$' build/clang-tidy.err >&2 || true
  failed+=(clang-tidy)
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "lint: findings from ${failed[*]}" >&2
  exit 1
fi
echo "lint: clean"
