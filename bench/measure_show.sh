#!/usr/bin/env bash
# Runs the full-screen saver under Xvfb at 1920×1080 on the sample pictures for a while and
# prints its steps per second (target: the display rate, 60, within 5 %) and the processor
# use of qelm.scr and of the X server (targets: under 10 % of a core with PanelDiv 30,
# under 20 % with PanelDiv 100).
# Usage: bench/measure_show.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
work=$(mktemp -d /tmp/qelm-measure-XXXXXX)
trap 'kill ${xvfb:-} ${saver:-} 2>/dev/null || true; rm -rf "$work"' EXIT

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
xvfb=$!
read -r number <"$work/displayfd"
export DISPLAY=":$number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

for panels in 30 100; do
  export QELM_CONFIG_DIR="$work/config-$panels"
  mkdir -p "$QELM_CONFIG_DIR"
  printf '[Qelm]\nBitmapDir=%s\nPanelDiv=%s\n' "$root/examples/pictures" "$panels" >"$QELM_CONFIG_DIR/Qelm.ini"
  xdotool mousemove 960 540
  QELM_REPORT_IDLE_RATE=1 "$build/bin/qelm.scr" /s 2>"$work/report" &
  saver=$!
  sleep 2
  s0=$(ticks "$saver"); x0=$(ticks "$xvfb"); t0=$(date +%s.%N)
  sleep "$seconds"
  s1=$(ticks "$saver"); x1=$(ticks "$xvfb"); t1=$(date +%s.%N)
  xdotool key space
  wait "$saver" || true
  rate=$(grep -o '[0-9.]* per second' "$work/report" | cut -d' ' -f1)
  awk -v s=$((s1 - s0)) -v x=$((x1 - x0)) -v t0="$t0" -v t1="$t1" -v hz="$hz" -v p="$panels" -v rate="$rate" '
    BEGIN {
      t = t1 - t0
      printf "PanelDiv %3d: %.1f steps per second (%.3f of 60); qelm.scr %.1f %% of a core; X server %.1f %%\n",
        p, rate, rate / 60, 100 * s / hz / t, 100 * x / hz / t
    }'
done
