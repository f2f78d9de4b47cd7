#!/usr/bin/env bash
# Injects small, realistic faults into a scratch copy of the tree, one at a time, builds it
# and runs the tests that should notice, and reports which faults the tests catch. The
# working tree is never touched. Slow (a full build first, then one rebuild per fault); not
# part of CI. Add a fault whenever a test is written against one.
#
#   scripts/mutate.sh [--list] [NAME...]   all faults, or those whose names contain a NAME
#
# Each fault is a literal replacement that must match exactly once in its file: one that no
# longer matches is reported "stale" and its pattern needs updating. The scratch copy and its
# build live in ${QELM_MUTATE_DIR:-/tmp/qelm-mutate} and are reused by the next run.
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true  # "&" in a replacement is a plain character
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${QELM_MUTATE_DIR:-/tmp/qelm-mutate}
src=$scratch/src
build=$scratch/build
jobs=${QELM_JOBS:-2}

names=() files=() tests=() froms=() tos=()
# fault NAME FILE TESTS FROM TO: TESTS is a ctest -R expression.
fault() { names+=("$1"); files+=("$2"); tests+=("$3"); froms+=("$4"); tos+=("$5"); }

# ---- the faults ------------------------------------------------------------------------

engine=saver/PanelEngine.cpp
fault motion-band-32 $engine '^engine\.' 'if (q >= 32)' 'if (q > 32)'
fault motion-band-8 $engine '^engine\.' 'else if (q >= 8)' 'else if (q > 8)'
fault motion-band-2 $engine '^engine\.' 'else if (q >= 2)' 'else if (q > 2)'
fault motion-landing $engine '^engine\.' 'if (q < 1)' 'if (q < 0.5)'
fault motion-distance $engine '^engine\.' 'std::fabs(dx) + std::fabs(dy)' 'std::fabs(dx + dy)'
fault breakaway-inverted $engine '^engine\.' 'if (r % (100 - m) != 0) {' 'if (r % (100 - m) == 0) {'
fault breakaway-late $engine '^engine\.' 'int m = Tick < 100 ? Tick : 199;' 'int m = Tick < 100 ? Tick : 99;'
fault kick-range-x $engine '^engine\.' 'vx = Random.Next() % 10 - 5;' 'vx = Random.Next() % 11 - 5;'
fault kick-range-y $engine '^engine\.' 'vy = Random.Next() % 10 - 5;' 'vy = Random.Next() % 10 - 4;'
fault breakaway-leaves-background $engine '^engine\.' \
  'canvases.background->FillRect(TileRect(tile));' ''
fault hold-length saver/PanelEngine.h '^engine\.' 'HoldSteps = 200;' 'HoldSteps = 199;'
fault dispersal-bound $engine '^engine\.' 'tile.X > viewWidth' 'tile.X >= viewWidth'
fault name-buffer $engine '^engine\.' 'char lower[256 + 1];' 'char lower[128 + 1];'
fault name-jpeg $engine '^engine\.' ' || std::strstr(lower, ".jpeg")' ''
fault path-buffer $engine '^engine\.' 'length >= PathSize' 'length > PathSize'
fault catalogue-overfill $engine '^engine\.' 'while (FileCount < slotCount) {' 'while (true) {'

profile=platform/runtime/Profile.cpp
fault settings-lone-cr $profile '^platform\.' \
  'content.find_first_of("\r\n", start)' 'content.find('"'"'\n'"'"', start)'
fault settings-key-case $profile '^platform\.' \
  'if (AsciiLower(a[i]) != AsciiLower(b[i]))' 'if (a[i] != b[i])'

bmp=platform/pictures/BmpFile.cpp
fault bmp-os2-palette $bmp '^graphics\.' \
  'const std::int64_t entrySize = infoSize == CoreHeaderSize ? 3 : 4;' 'const std::int64_t entrySize = 4;'
fault bmp-bitfield-masks $bmp '^graphics\.' 'end += BitfieldMasksSize;' 'end += 0;'
fault bmp-16-bits $bmp '^graphics\.' 'bits != 8 && bits != 16 &&' 'bits != 8 &&'
fault bmp-short-data $bmp '^graphics\.' 'if (std::int64_t(bytes_.size()) < needed)' 'if (std::int64_t(bytes_.size()) < needed - 1)'

fault password-delay-guard password/PasswordPrompt.cpp '^password\.' \
  'if (RemainingWait(state, RetryClock::now()).count() > 0)' 'if (false)'
fault component-absolute-path platform/forms/Windows.cpp '^password\.' \
  "if (!path || path[0] != '/')" 'if (!path)'
fault close-query-preview saver/View.cpp '^app\.' \
  'if (PreviewMode || OsPlatform == PlatformNT' 'if (OsPlatform == PlatformNT'

fault move-threshold saver/View.cpp '^e2e\.dismissal' \
  'main.StartCursor.x) > MoveThreshold ||' 'main.StartCursor.x) >= MoveThreshold ||'
fault backing-store-exposure platform/display/BackingStorePresenter.cpp '^graphics\.Presenter' \
  'painter.drawImage(rect, pixels, rect);' 'painter.drawImage(rect, pixels, rect.translated(1, 0));'
fault server-blanking platform/display/ScreenLock.cpp '^e2e\.(blanking|power_saving)' \
  '    off.timeout = 0;' '    (void)0;'
# A fault in the test itself: without the key that closes the first box it must fail.
fault error-box-test-without-key tests/e2e/error_box_test.sh '^e2e\.error_box' \
  $'box=$(wait_named \'^Qelm$\' 10) || fail "no error box for a broken picture"\nxdotool key Return' \
  $'box=$(wait_named \'^Qelm$\' 10) || fail "no error box for a broken picture"'

# ---- machinery -------------------------------------------------------------------------

if [[ ${1:-} == --list ]]; then
  printf '%s\n' "${names[@]}"
  exit 0
fi
wanted() {
  (($# == 0)) && return 0
  local pattern
  for pattern; do [[ $name == *"$pattern"* ]] && return 0; done
  return 1
}

# The tree as it is now, committed or not; a file changes in the copy only when its content
# does, so that the build redoes only what changed.
sync_copy() {
  local list file
  list=$(git -C "$root" ls-files --cached --others --exclude-standard)
  while IFS= read -r file; do
    [[ -f $root/$file ]] || continue
    if ! cmp -s "$root/$file" "$src/$file"; then
      mkdir -p "$(dirname "$src/$file")"
      cp "$root/$file" "$src/$file"
    fi
  done <<<"$list"
  (cd "$src" && find . -type f -printf '%P\n') | while IFS= read -r file; do
    grep -qxF -- "$file" <<<"$list" || rm -f "$src/$file"
  done
}

# occurrences TEXT PATTERN: how often PATTERN occurs in TEXT, literally.
occurrences() {
  local rest=$1 count=0
  while [[ $rest == *"$2"* ]]; do
    rest=${rest#*"$2"}
    count=$((count + 1))
  done
  echo "$count"
}

# run_tests FILTER LOG: true when every test matching FILTER passes.
run_tests() {
  ctest --test-dir "$build" -R "$1" --timeout 300 --output-on-failure >"$2" 2>&1
}
failed_tests() {
  awk '/The following tests FAILED:/ { on = 1; next } on && / - / { print $3 }' "$1" | paste -sd' ' -
}

mkdir -p "$src" "$build"
echo "== copying the tree to $src"
sync_copy
echo "== building (log: $scratch/build.log)"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELM_BENCH=OFF >"$scratch/build.log" 2>&1
cmake --build "$build" -j"$jobs" >>"$scratch/build.log" 2>&1 || { echo "the unchanged tree does not build"; exit 1; }

report() {
  results+=("$(printf '%-12s %-28s %s' "$1" "$2" "$3")")
  echo "${results[-1]}"
}

# First the faults to try, each matching exactly once; then the tests they need, which must
# pass on the unchanged tree for a failure to mean anything.
results=()
chosen=()
declare -A baseline=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  wanted "$@" || continue
  content=$(cat "$src/${files[$i]}"; printf x)
  count=$(occurrences "${content%x}" "${froms[$i]}")
  if ((count != 1)); then
    report stale "$name" "${files[$i]}: the pattern matches $count times"
    continue
  fi
  chosen+=("$i")
  baseline[${tests[$i]}]=""
done
for filter in "${!baseline[@]}"; do
  if run_tests "$filter" "$scratch/baseline.log"; then baseline[$filter]=pass; else baseline[$filter]=fail; fi
done

caught=0
for i in "${chosen[@]}"; do
  name=${names[$i]} filter=${tests[$i]} target=$src/${files[$i]}
  if [[ ${baseline[$filter]} == fail ]]; then
    report unclear "$name" "'$filter' fails without the fault"
    continue
  fi
  cp "$target" "$scratch/original"
  trap 'cp "$scratch/original" "$target"' EXIT
  content=$(cat "$target"; printf x)
  content=${content%x}
  printf '%s' "${content/"${froms[$i]}"/"${tos[$i]}"}" >"$target"
  log="$scratch/$name.log"
  if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
    report "no build" "$name" "the fault does not compile: see $log"
  elif run_tests "$filter" "$log"; then
    report "NOT CAUGHT" "$name" "'$filter' passes"
  else
    report caught "$name" "$(failed_tests "$log")"
    caught=$((caught + 1))
  fi
  cp "$scratch/original" "$target"  # a fresh time stamp: the next build compiles it again
  trap - EXIT
done

echo
echo "== $caught of $((${#results[@]})) faults caught"
printf '%s\n' "${results[@]}"
((caught == ${#results[@]}))
