# Shared pieces of the end-to-end tests: a private X server, the program, screenshots.
# Source it; it sets QELM (the program), a private QELM_CONFIG_DIR and a work folder WORK.

set -euo pipefail
: "${QELM_BUILD_DIR:?run through ctest, or set QELM_BUILD_DIR}"
: "${QELM_SOURCE_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
QELM="$QELM_BUILD_DIR/bin/qelm.scr"
WORK=$(mktemp -d /tmp/qelm-e2e-XXXXXX)
export QELM_CONFIG_DIR="$WORK/config"
export QELM_SYSTEM_DIR="${QELM_SYSTEM_DIR:-$QELM_BUILD_DIR/lib/qelm}"
unset QT_QPA_PLATFORM
XVFB_PID=""
declare -a E2E_PIDS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null || true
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
  local number
  read -r -t 20 number <"$fifo" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$number"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "Xvfb :$number does not answer"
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
}

# poll SECONDS COMMAND...: true as soon as the command succeeds, tried every tenth of a second.
poll() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# shown WINDOW: the window exists and is mapped.
shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! shown "$1"; }

# wait_exit PID SECONDS: true when the process ended in time; its status in EXIT_STATUS.
wait_exit() {
  local pid=$1 tenths=$(($2 * 10))
  for _ in $(seq "$tenths"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      EXIT_STATUS=0
      wait "$pid" || EXIT_STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# wait_window CLASS SECONDS, wait_named NAME SECONDS: the id of a mapped window of that
# WM_CLASS class or of that name (a regular expression), once there is one.
wait_search() {
  local how=$1 what=$2 tenths=$(($3 * 10)) id
  for _ in $(seq "$tenths"); do
    id=$(xdotool search --onlyvisible "$how" "$what" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_window() { wait_search --class "$1" "$2"; }
wait_named() { wait_search --name "$1" "$2"; }

# screenshot FILE [WINDOW]: the root (or a window) as PNG.
screenshot() { import -window "${2:-root}" "$1" 2>/dev/null; }

# colours FILE: how many distinct colours the picture has.
colours() { /usr/bin/convert "$1" -format %k info:; }
