#!/usr/bin/env bash
# Times the full-screen saver's start under Xvfb on a generated library of 100,000 small
# JPEGs in 2,000 folders (Recursive=1), for each Order: from the program's start to its
# window mapped, and to the first picture's first pixels on the screen; on the first run
# (no remembered catalogue) and with the catalogue remembered; with the page cache warm and,
# when run as root, dropped. Each against the same on a folder of one picture, as
# differences in milliseconds and as ratios to the aims: window within 50 ms of the one
# picture, first picture within 200 ms (warm, remembered), first run cold within 1 s.
# Usage: bench/measure_start.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
work=$(mktemp -d /tmp/qelm-start-XXXXXX)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
xvfb=$!
read -r number <"$work/displayfd"
export DISPLAY=":$number" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

convert -size 160x120 gradient:orange-purple "$work/photo.jpg"
mkdir -p "$work/one"
cp "$work/photo.jpg" "$work/one/"
echo "making the library of 100,000 pictures..."
python3 - "$work/photo.jpg" "$work/library" <<'PY'
import os, sys
data = open(sys.argv[1], 'rb').read()
for folder in range(2000):
    path = os.path.join(sys.argv[2], '%04d' % (folder // 100), '%02d' % (folder % 100))
    os.makedirs(path)
    for i in range(50):
        with open(os.path.join(path, 'IMG_%06d.jpg' % (folder * 50 + i)), 'wb') as f:
            f.write(data)
PY

can_drop=no
[[ $(id -u) -eq 0 && -w /proc/sys/vm/drop_caches ]] && can_drop=yes

# One start: prints "VISIBLE FIRST" in milliseconds.
start_once() { # folder order cache(first|remembered) pagecache(warm|cold)
  export QELM_CONFIG_DIR="$work/config" XDG_CACHE_HOME="$work/cache"
  mkdir -p "$QELM_CONFIG_DIR"
  printf '[Qelm]\nBitmapDir=%s\nRecursive=1\nOrder=%s\n' "$1" "$2" >"$QELM_CONFIG_DIR/Qelm.ini"
  rm -f "$QELM_CONFIG_DIR/shuffle.state"
  if [[ $3 == first ]]; then rm -rf "$XDG_CACHE_HOME"; fi
  if [[ $4 == cold ]]; then sync; echo 3 >/proc/sys/vm/drop_caches; fi
  xdotool mousemove 320 240
  "$build/bin/start_probe" 20 "$build/bin/qelm.scr" /s | awk '{print $2, $4}'
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Median of RUNS starts: "VISIBLE FIRST".
measure() {
  local results=()
  if [[ $3 == remembered ]]; then start_once "$1" "$2" first warm >/dev/null; fi
  for _ in $(seq "$runs"); do results+=("$(start_once "$@")"); done
  printf '%s\n' "${results[@]}" | awk '{print $1}' | median | tr '\n' ' '
  printf '%s\n' "${results[@]}" | awk '{print $2}' | median
}

caches=(warm)
[[ $can_drop == yes ]] && caches+=(cold)
[[ $can_drop == no ]] && echo "(not root: the runs with the page cache dropped are skipped)"
printf '%-6s %-6s %-11s %22s %22s\n' order cache catalogue "window ms (+ms, ratio)" "picture ms (+ms, ratio)"
for cache in "${caches[@]}"; do
  for order in 0 1 2 3; do
    read -r one_visible one_first < <(measure "$work/one" "$order" first "$cache")
    for catalogue in first remembered; do
      read -r visible first < <(measure "$work/library" "$order" "$catalogue" "$cache")
      awk -v o="$order" -v c="$cache" -v k="$catalogue" -v v="$visible" -v f="$first" \
        -v ov="$one_visible" -v of="$one_first" '
        BEGIN {
          aim_first = (k == "first" && c == "cold") ? 1000 : 200
          printf "%-6s %-6s %-11s %8.1f (%+6.1f, %.2f) %8.1f (%+6.1f, %.2f)\n", o, c, k,
            v, v - ov, (v - ov) / 50, f, f - of, (f - of) / aim_first
        }'
    done
  done
done
echo "ratios: the difference to the one-picture folder over its aim (window 50 ms; picture 200 ms, 1000 ms for the first run cold); at most 1 meets it"
