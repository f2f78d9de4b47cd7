#!/usr/bin/env bash
# The full-screen show against its cost floor, with photos that fill the screen: ten
# 3000 × 2000 JPEGs, PanelDiv 30, 60 steps per second. Under one Xvfb per size (1920 × 1080,
# then 3840 × 2160) the show runs for a while and records every rectangle it draws; then
# bench/show_floor replays those rectangles in the simplest way (memset/memcpy into memory
# shared with the X server, XShmPutImage of the touched 32-pixel cells) for as long. Prints
# processor time of each program and of the X server, steps per second, and the ratio
# (show + X) / (floor + X); target: at most 1.2 at both sizes.
# Usage: bench/measure_floor.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
warmup=3
work=$(mktemp -d /tmp/qelm-floor-XXXXXX)
xvfb="" program=""
trap 'kill $program $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

# Photo-like pictures: smooth colour fields with grain, made once and kept in the build folder.
photos="$build/bench-photos"
make_photos() {
  mkdir -p "$photos"
  local i
  for i in $(seq 10); do
    [[ -s $photos/photo-$i.jpg ]] && continue
    /usr/bin/convert -size 750x500 -seed "$i" plasma:fractal -resize 3000x2000! -attenuate 0.4 \
      +noise Gaussian ppm:- | cjpeg -quality 90 >"$photos/photo-$i.jpg.part"
    mv "$photos/photo-$i.jpg.part" "$photos/photo-$i.jpg"
  done
}

start_xvfb() {
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
  xvfb=$!
  local number
  read -r number <"$work/displayfd"
  export DISPLAY=":$number"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb does not answer" >&2
  exit 1
}

ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null ||
    { echo "the measured program ended early: $(cat "$work"/*.err)" >&2; exit 1; }
}

# measure PID: processor ticks of PID and of the X server over the measured seconds, after
# the warm-up: "PROGRAM_TICKS X_TICKS ELAPSED".
measure() {
  sleep "$warmup"
  local p0 x0 t0 p1 x1 t1
  p0=$(ticks "$1"); x0=$(ticks "$xvfb"); t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$1"); x1=$(ticks "$xvfb"); t1=$(date +%s.%N)
  echo "$((p1 - p0)) $((x1 - x0)) $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
}

rate() { grep -o '[0-9.]* per second' "$1" | tail -n1 | cut -d' ' -f1; }

make_photos
hz=$(getconf CLK_TCK)
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in ${QELM_FLOOR_SIZES:-1920x1080 3840x2160}; do
  start_xvfb "$size"
  export QELM_CONFIG_DIR="$work/config"
  mkdir -p "$QELM_CONFIG_DIR"
  printf '[Qelm]\nBitmapDir=%s\nPanelDiv=30\n' "$photos" >"$QELM_CONFIG_DIR/Qelm.ini"
  rm -f "$work/frames"
  xdotool mousemove 0 0
  QELM_RECORD_FRAMES="$work/frames" QELM_REPORT_IDLE_RATE=1 "$build/bin/qelm.scr" /s 2>"$work/show.err" &
  program=$!
  read -r show_ticks show_x show_time < <(measure "$program")
  sleep 3  # frames enough for the floor, which starts drawing sooner
  xdotool key space
  wait "$program" || true

  "$build/bin/show_floor" "$work/frames" 2>"$work/floor.err" &
  program=$!
  read -r floor_ticks floor_x floor_time < <(measure "$program")
  kill -TERM "$program"
  wait "$program" || true
  program=""
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true

  awk -v hz="$hz" -v size="$size" -v st="$show_ticks" -v sx="$show_x" -v stime="$show_time" \
      -v ft="$floor_ticks" -v fx="$floor_x" -v ftime="$floor_time" \
      -v srate="$(rate "$work/show.err")" -v frate="$(rate "$work/floor.err")" '
    function pct(t, time) { return 100 * t / hz / time }
    BEGIN {
      show = pct(st, stime) + pct(sx, stime); floor = pct(ft, ftime) + pct(fx, ftime)
      printf "%s: show %.1f %% + X %.1f %% at %.1f steps/s; floor %.1f %% + X %.1f %% at %.1f frames/s; ratio %.2f (target <= 1.2)\n",
        size, pct(st, stime), pct(sx, stime), srate, pct(ft, ftime), pct(fx, ftime), frate, show / floor
    }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
