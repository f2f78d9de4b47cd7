#!/usr/bin/env bash
# Qelm as xsecurelock's saver: XSECURELOCK_SAVER names the program, which draws its tiles in
# the locker's window and ends with the locker.
source "$(dirname "$0")/lib.sh"
command -v xsecurelock >/dev/null || { echo "skip: xsecurelock is missing (scripts/setup.sh)"; exit 77; }

start_xvfb 1024x768
photo_folder "$WORK/pictures"
write_settings "BitmapDir=$WORK/pictures" "Speed=20"
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# saver_pid: our program under the locker, a child of its saver multiplexer.
saver_pid() {
  local child
  for child in $(pgrep -P "$locker"); do pgrep -P "$child" -x qelm.scr || true; done | head -n1
}
saver_started() { [[ -n $(saver_pid) ]]; }

XSECURELOCK_SAVER="$QELM" xsecurelock >"$WORK/locker.log" 2>&1 &
locker=$!
E2E_PIDS+=("$locker")
limit "$locker"
poll 10 saver_started || fail "xsecurelock started no Qelm: $(cat "$WORK/locker.log")"
saver=$(saver_pid)
[[ $(tr '\0' ' ' <"/proc/$saver/cmdline") == "$QELM -root " ]] \
  || fail "the saver runs as '$(tr '\0' ' ' <"/proc/$saver/cmdline")'"
tiles_in_locker_window "$saver" xsecurelock
pass "XSECURELOCK_SAVER=qelm.scr draws picture tiles in the locker's window ($LOCKER_WINDOW)"

kill -TERM "$locker"
gone "$locker" 5 || fail "xsecurelock did not end on SIGTERM"
gone "$saver" 3 || fail "Qelm still runs 3 s after xsecurelock ended"
pass "Qelm ends with xsecurelock"

# A saver module started without arguments draws into the window as well; a variable that
# names no window leaves the settings to open, and says so.
"$QELM_BUILD_DIR/bin/qelm_preview_host" 100 80 320 240 >"$WORK/host.out" &
host=$!
E2E_PIDS+=("$host")
limit "$host"
poll 5 test -s "$WORK/host.out" || fail "the preview host did not start"
read -r host_id _ <"$WORK/host.out"
XSCREENSAVER_WINDOW=$host_id run_qelm
tiles_in 100 80 320 240 || fail "no tiles in the window without arguments: $(cat "$WORK/qelm.out")"
kill -TERM "$QELM_PID"
gone "$QELM_PID" 1 || fail "SIGTERM did not end the saver run without arguments"
pass "without arguments the program draws into XSCREENSAVER_WINDOW"

kill "$host"
gone "$host" 5 || fail "the preview host did not end"
XSCREENSAVER_WINDOW=$host_id run_qelm
wait_named "^Qelm SetUp$" 15 >/dev/null || fail "no setup dialog with a stale variable: $(cat "$WORK/qelm.out")"
grep -qx "qelm.scr: XSCREENSAVER_WINDOW $host_id names no window; the settings open" "$WORK/qelm.out" \
  || fail "the stale variable was not said: $(cat "$WORK/qelm.out")"
pass "a variable naming no window opens the settings and says why"
