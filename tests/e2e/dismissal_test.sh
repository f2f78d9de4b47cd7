#!/usr/bin/env bash
# The full-screen saver ends on a key, a click, or a mouse movement of more than 30 pixels
# on either axis, measured from where the pointer was when the window was shown.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures"

start_saver() {
  xdotool mousemove 500 400
  run_qelm /s
  wait_window TViewForm 10 >/dev/null || fail "no saver window"
  poll 5 input_held || fail "the saver does not hold the input"
}

# Whether an event is ignored shows only by waiting a while after it.
still_running() { sleep 0.4; kill -0 "$QELM_PID" 2>/dev/null; }

ends() {  # WHAT
  wait_exit "$QELM_PID" 10 || fail "$1 did not end the saver"
  [[ $EXIT_STATUS == 0 ]] || fail "$1: exit status $EXIT_STATUS"
}

start_saver
for to in "530 400" "500 430" "470 370" "530 430" "500 400"; do
  # shellcheck disable=SC2086
  xdotool mousemove $to
  still_running || fail "a movement to $to (30 pixels or less per axis) ended the saver"
done
xdotool mousemove 531 400
ends "a movement of 31 pixels"
pass "30 pixels on one or both axes keep the saver; 31 end it"

start_saver
xdotool mousemove 500 369
ends "a movement of 31 pixels up"
pass "the vertical axis counts on its own"

start_saver
xdotool key a
ends "a key"
pass "a key ends the saver"

start_saver
xdotool key alt
ends "a system key"
pass "a system key ends the saver"

start_saver
xdotool click 1
ends "a click"
pass "a click ends the saver"
