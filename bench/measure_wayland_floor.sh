#!/usr/bin/env bash
# The native Wayland show against its cost floor, as measure_floor.sh measures the X11 one:
# the same ten 3000 × 2000 JPEGs, PanelDiv 30, 60 steps per second. Under one headless sway
# per size (one output, 1920 × 1080, then 3840 × 2160; software-drawn with pixman) the show
# runs natively (QELM_DISPLAY=wayland, a layer-shell overlay) and records every rectangle it
# draws; then bench/wayland_floor does the same work in the simplest way on the same kind of
# surface (memset/memcpy into two wl_shm buffers, the touched 32-pixel cells damaged, one
# commit per frame callback). Both are measured over the same frames, those the show drew in
# the measured seconds after a warm-up: the processor time of each program and of the
# compositor, steps per second, and the ratio (show + compositor) / (floor + compositor) of
# their processor ticks; target: at most 1.2 at both sizes, and not above the X11 path's own
# ratio. Each floor replays three times and its median counts. With --with-x11,
# measure_floor.sh follows with the same build and seconds, for the X11 ratios of the same
# session. Needs root: sway refuses to run as root, so it runs as an unprivileged user
# (setpriv), as in the end-to-end tests.
# Usage: bench/measure_wayland_floor.sh [--with-x11] [BUILD_DIR] [SECONDS]
set -euo pipefail
with_x11=false
if [[ ${1:-} == --with-x11 ]]; then
  with_x11=true
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
warmup=3
compositor_uid=${WL_UID:-65534}
if [[ $(id -u) -ne 0 ]]; then
  echo "measure_wayland_floor.sh: needs root, to run sway as another user" >&2
  exit 1
fi
for tool in sway setpriv cjpeg; do
  command -v "$tool" >/dev/null || { echo "measure_wayland_floor.sh: $tool is not installed" >&2; exit 1; }
done

# In memory where there is a memory file system: recording the frames then costs the show little.
work=$(mktemp -d /dev/shm/qelm-wayland-floor-XXXXXX 2>/dev/null || mktemp -d /tmp/qelm-wayland-floor-XXXXXX)
chmod 0711 "$work"
compositor="" program="" wayland=""
trap 'kill $program $compositor 2>/dev/null || true; rm -rf "$work"' EXIT

source "$root/bench/floor_common.sh"

# start_sway SIZE: a headless sway with one output of that size, as the compositor's user in
# a runtime folder of its own; sets wayland to its socket's full path.
start_sway() {
  local run="$work/compositor-$1"
  mkdir -m 0700 "$run"
  chown "$compositor_uid:$compositor_uid" "$run"
  printf 'output HEADLESS-1 resolution %s position 0 0\nxwayland disable\ndefault_border none\n' "$1" \
    >"$work/sway.conf"
  chmod 0644 "$work/sway.conf"
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 \
    setpriv --reuid="$compositor_uid" --regid="$compositor_uid" --clear-groups \
    env HOME="$work" XDG_RUNTIME_DIR="$run" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
  compositor=$!
  local socket
  for _ in $(seq 100); do
    socket=$(compgen -G "$run/sway-ipc.*.sock" || true)
    if [[ -S $run/wayland-1 && -n $socket ]] && SWAYSOCK=$socket swaymsg -p -t get_outputs 2>/dev/null |
      grep -q "Current mode: ${1}"; then
      wayland="$run/wayland-1"
      return 0
    fi
    sleep 0.1
  done
  echo "sway did not start with a $1 output: $(tail -5 "$work/sway.log")" >&2
  exit 1
}

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# replay_floor FROM TO: the floor three times over the recording; prints the replay whose
# processor ticks (program + compositor) are the median, as wayland_floor reports it.
replay_floor() {
  local i
  for i in 1 2 3; do
    WAYLAND_DISPLAY="$wayland" "$build/bin/wayland_floor" "$work/frames" "$1" "$2" "$compositor" \
      2>"$work/floor.err" || true
    # "wayland_floor: N frames in T s: R per second; ticks P, compositor C"
    awk '/frames in/ { ticks = $11; sub(",", "", ticks); print ticks + $13, $0 }' "$work/floor.err"
  done | sort -n | sed -n '2s/^[0-9]* //p'
}

make_photos
hz=$(getconf CLK_TCK)
mkdir -p "$work/config"
printf '[Qelm]\nBitmapDir=%s\nPanelDiv=30\n' "$photos" >"$work/config/Qelm.ini"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in ${QELM_FLOOR_SIZES:-1920x1080 3840x2160}; do
  start_sway "$size"
  rm -rf "$work/frames" "$work/show-run"
  mkdir -m 0700 "$work/show-run"
  env -u DISPLAY WAYLAND_DISPLAY="$wayland" QELM_DISPLAY=wayland QELM_CONFIG_DIR="$work/config" \
    XDG_RUNTIME_DIR="$work/show-run" QELM_RECORD_FRAMES="$work/frames" "$build/bin/qelm.scr" /s 2>"$work/show.err" &
  program=$!
  read -r show_ticks show_c show_time from to < <(measure_show "$program" "$compositor")
  stop "$program"
  program=""
  replay_floor "$from" "$to" >"$work/floor.median"
  stop "$compositor"
  compositor=""
  if [[ ! -s $work/floor.median ]]; then
    echo "$size: the floor did not replay: $(cat "$work/floor.err")" >&2
    exit 1
  fi
  # "wayland_floor: N frames in T s: R per second; ticks P, compositor C"
  read -r _ frames _ _ floor_time _ _ _ _ _ floor_ticks _ floor_c <"$work/floor.median"
  awk -v hz="$hz" -v size="$size" -v n="$frames" -v st="$show_ticks" -v sc="$show_c" -v stime="$show_time" \
      -v ft="${floor_ticks%,}" -v fc="$floor_c" -v ftime="$floor_time" '
    function pct(t, time) { return 100 * t / hz / time }
    BEGIN {
      printf "%s, the same %d frames: show %.1f %% + compositor %.1f %% at %.1f steps/s; floor %.1f %% + compositor %.1f %% at %.1f frames/s; ratio %.2f (target <= 1.2)\n",
        size, n, pct(st, stime), pct(sc, stime), n / stime, pct(ft, ftime), pct(fc, ftime), n / ftime,
        (st + sc) / (ft + fc)
    }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if $with_x11; then
  echo "the X11 path, the same photos and settings (measure_floor.sh):"
  env -u WAYLAND_DISPLAY "$root/bench/measure_floor.sh" "$build" "$seconds"
fi
