#!/usr/bin/env bash
# A picture that fails to load shows the error box; Return closes it, the show goes on,
# and the next failing picture shows a new box (each file once).
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
mkdir -p "$WORK/pictures"
echo "not a picture" >"$WORK/pictures/broken.jpg"
echo "not a picture" >"$WORK/pictures/broken2.jpg"
write_settings "BitmapDir=$WORK/pictures"

run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
box=$(wait_named '^Qelm$' 10) || fail "no error box for a broken picture"
xdotool key Return
poll 5 hidden "$box" || fail "Return did not close the error box"
kill -0 "$QELM_PID" 2>/dev/null || fail "the saver ended with the error box"
again=$(wait_named '^Qelm$' 10) || fail "the show did not go on after the box was closed"
[[ $again != "$box" ]] || fail "the first box is still shown"
xdotool key Return
poll 5 hidden "$again" || fail "Return did not close the second error box"
pass "a broken picture shows the error box; Return closes it and the show goes on"
