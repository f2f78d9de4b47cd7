# shellcheck shell=bash
# Shared pieces of the end-to-end tests: a private X server, the program, screenshots.
# Source it; it sets QELM (the program), a private QELM_CONFIG_DIR and a work folder WORK.
# Every program a test starts runs under a time limit (bounded, limit), so that a hang fails
# the test and leaves nothing behind.

set -euo pipefail
: "${QELM_BUILD_DIR:?run through ctest, or set QELM_BUILD_DIR}"
: "${QELM_SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
QELM="$QELM_BUILD_DIR/bin/qelm.scr"
WORK=$(mktemp -d /tmp/qelm-e2e-XXXXXX)
export QELM_CONFIG_DIR="$WORK/config"
# The catalogues the saver remembers, never the user's own.
export XDG_CACHE_HOME="$WORK/cache"
export QELM_SYSTEM_DIR="${QELM_SYSTEM_DIR:-$QELM_BUILD_DIR/lib/qelm}"
unset QT_QPA_PLATFORM
# The tests' own X server, whatever session runs them; wayland.sh sets a compositor of its own.
unset WAYLAND_DISPLAY QELM_DISPLAY
# The program's own Japanese texts whatever the machine's locale; a test of the English
# texts sets LANG and empties LC_ALL for the one run.
export LC_ALL=C.UTF-8
# No session bus: where dbus-launch is installed, a program that finds none would start one
# of its own (autolaunch) that outlives the test. A test that needs a bus starts its own.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-session-bus"
XVFB_PID=""
declare -a E2E_PIDS=()
E2E_LIMIT=${E2E_LIMIT:-120}

# bounded COMMAND...: runs the command, ended when it takes longer than E2E_LIMIT seconds.
bounded() { timeout -k 5 "$E2E_LIMIT" "$@"; }

# limit PID [SECONDS]: the same for a program started in the background, which keeps its
# own pid for the test (timeout in front of it would take that pid).
limit() {
  { timeout "${2:-$E2E_LIMIT}" tail --pid="$1" -f /dev/null || kill -KILL "$1" 2>/dev/null || true; } \
    >/dev/null 2>&1 &
}

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ -n $XVFB_PID ]]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# start_xvfb [WIDTHxHEIGHT]: a private server on a free display number.
start_xvfb() {
  local size=${1:-1024x768}
  local fifo="$WORK/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  limit "$XVFB_PID" 600  # outlives any one test: ctest ends each within 300 s
  local number
  read -r -t 20 number <"$fifo" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$number"
  poll 5 xdpyinfo >/dev/null 2>&1 || fail "Xvfb :$number does not answer"
}

# write_settings KEY=VALUE...: a fresh settings file.
write_settings() {
  mkdir -p "$QELM_CONFIG_DIR"
  { echo "[Qelm]"; printf '%s\n' "$@"; } >"$QELM_CONFIG_DIR/Qelm.ini"
}

# run_qelm ARGS...: starts the program in the background; its pid in QELM_PID.
run_qelm() {
  "$QELM" "$@" >"$WORK/qelm.out" 2>&1 &
  QELM_PID=$!
  E2E_PIDS+=("$QELM_PID")
  limit "$QELM_PID"
}

# poll SECONDS COMMAND...: true as soon as the command succeeds, tried every tenth of a second
# (and once more at the end) for that many seconds.
poll() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# shown WINDOW: the window exists and is mapped; destroyed WINDOW: it exists no more.
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! shown "$1"; }
destroyed() { ! xwininfo -id "$1" >/dev/null 2>&1; }

# input_held: another client cannot grab the keyboard, as while the saver holds the input.
input_held() { [[ $(bounded "$QELM_BUILD_DIR/bin/qelm_grab_probe") == refused ]]; }

# wait_exit PID SECONDS: true when the process ended in time; its status in EXIT_STATUS.
# shellcheck disable=SC2034  # EXIT_STATUS is read by the tests
wait_exit() {
  poll "$2" ended "$1" || return 1
  EXIT_STATUS=0
  wait "$1" || EXIT_STATUS=$?
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# gone PID SECONDS: the process ended (a zombie whose parent went counts as ended), for
# processes that are not the test's own children.
gone() { poll "$2" process_ended "$1"; }
process_ended() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
  [[ -z $state || $state == Z ]]
}

# wait_window CLASS SECONDS, wait_named NAME SECONDS: the id of a mapped window of that
# WM_CLASS class or of that name (a regular expression), once there is one.
wait_search() {
  poll "$3" first_visible "$1" "$2"
}
first_visible() {
  local id
  id=$(xdotool search --onlyvisible "$1" "$2" 2>/dev/null | head -n1 || true)
  [[ -n $id ]] && echo "$id"
}
wait_window() { wait_search --class "$1" "$2"; }
wait_named() { wait_search --name "$1" "$2"; }

# screenshot FILE [WINDOW]: the root (or a window) as PNG.
screenshot() { import -window "${2:-root}" "$1" 2>/dev/null; }

# colours FILE: how many distinct colours the picture has.
colours() { /usr/bin/convert "$1" -format %k info:; }

# photo_folder DIR: a picture folder of photographs only, each of thousands of colours, so
# that tiles_in sees any of them (a flat drawing such as stripes.bmp has nine).
photo_folder() {
  mkdir -p "$1"
  cp "$QELM_SOURCE_DIR/examples/pictures/rings.jpeg" "$QELM_SOURCE_DIR/examples/pictures/sunset.jpg" "$1/"
}

# tiles_in X Y W H: picture tiles show in that part of the screen within 15 s; the last
# screenshot stays in $WORK/shot.png.
tiles_in() {
  poll 15 tiles_now "$@" || { echo "only $(colours_in "$@") colours" >&2; return 1; }
}

# tiles_in_locker_window PID LOCKER: the saver PID draws picture tiles into the window its
# locker gave it (XSCREENSAVER_WINDOW in its environment), which it sets as LOCKER_WINDOW.
tiles_in_locker_window() {
  LOCKER_WINDOW=$(tr '\0' '\n' <"/proc/$1/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
  tiles_in 312 234 400 300 || fail "no picture tiles in $2's window"
  xwininfo -children -id "$LOCKER_WINDOW" | grep -qE '^ +0x' || fail "nothing drawn inside the window $LOCKER_WINDOW"
}
colours_in() { /usr/bin/convert "$WORK/shot.png" -crop "$3x$4+$1+$2" +repage -format %k info:; }
tiles_now() {
  screenshot "$WORK/shot.png"
  (( $(colours_in "$@") > 20 ))
}
