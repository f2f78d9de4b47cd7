#!/usr/bin/env bash
# The full-screen show against its cost floor, with photos that fill the screen: ten
# 3000 × 2000 JPEGs, PanelDiv 30, 60 steps per second. Under one Xvfb per size (1920 × 1080,
# then 3840 × 2160) the show runs for a while and records every rectangle it draws; then
# bench/show_floor does the same work in the simplest way (each moving tile's old place
# cleared whole and its new place copied with memset/memcpy into memory shared with the X
# server, XShmPutImage of the touched 32-pixel cells). Both are measured over the same
# frames, those the show drew in the measured seconds after a warm-up: the processor time of
# each program and of the X server, steps per second, and the ratio (show + X) / (floor + X)
# of their processor ticks; target: at most 1.2 at both sizes. Also the ratio against a
# stricter floor that clears only the parts of old places that the show put back (the show
# leaves out what a tile's new drawing covers). Each floor replays three times and its median
# counts: the same frames vary by about 15 % from one replay to the next on a shared machine.
# Usage: bench/measure_floor.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
warmup=3
# In memory where there is a memory file system: recording the frames then costs the show little.
work=$(mktemp -d /dev/shm/qelm-floor-XXXXXX 2>/dev/null || mktemp -d /tmp/qelm-floor-XXXXXX)
xvfb="" program=""
trap 'kill $program $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

source "$root/bench/floor_common.sh"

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

# replay_floor FROM TO [--as-drawn]: the floor three times over the recording; prints the
# replay whose processor ticks (program + X server) are the median, as show_floor reports it.
replay_floor() {
  local i
  for i in 1 2 3; do
    "$build/bin/show_floor" ${3:+"$3"} "$work/frames" "$1" "$2" "$xvfb" 2>"$work/floor.err" || true
    # "show_floor: N frames in T s: R per second; ticks P, X server X"
    awk '{ ticks = $11; sub(",", "", ticks); print ticks + $14, $0 }' "$work/floor.err"
  done | sort -n | sed -n '2s/^[0-9]* //p'
}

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
  QELM_RECORD_FRAMES="$work/frames" "$build/bin/qelm.scr" /s 2>"$work/show.err" &
  program=$!
  read -r show_ticks show_x show_time from to < <(measure_show "$program" "$xvfb")
  xdotool key space
  wait "$program" || true
  program=""
  replay_floor "$from" "$to" >"$work/floor.median"
  replay_floor "$from" "$to" --as-drawn >"$work/as-drawn.median"
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
  # "show_floor: N frames in T s: R per second; ticks P, X server X"
  read -r _ frames _ _ floor_time _ _ _ _ _ floor_ticks _ _ floor_x <"$work/floor.median"
  read -r _ _ _ _ _ _ _ _ _ _ drawn_ticks _ _ drawn_x <"$work/as-drawn.median"
  awk -v hz="$hz" -v size="$size" -v n="$frames" -v st="$show_ticks" -v sx="$show_x" -v stime="$show_time" \
      -v ft="${floor_ticks%,}" -v fx="$floor_x" -v ftime="$floor_time" -v dt="${drawn_ticks%,}" -v dx="$drawn_x" '
    function pct(t, time) { return 100 * t / hz / time }
    BEGIN {
      printf "%s, the same %d frames: show %.1f %% + X %.1f %% at %.1f steps/s; floor %.1f %% + X %.1f %% at %.1f frames/s; ratio %.2f (target <= 1.2); against a floor that clears only what the show put back: %.2f\n",
        size, n, pct(st, stime), pct(sx, stime), n / stime, pct(ft, ftime), pct(fx, ftime), n / ftime, (st + sx) / (ft + fx),
        (st + sx) / (dt + dx)
    }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
