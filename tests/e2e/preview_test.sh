#!/usr/bin/env bash
# Preview mode: draws inside the host window and nowhere else, ignores input, ends when
# the host goes, and does not block a full-screen start.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "Speed=20"

# start_host X Y W H [DESTROY_AFTER]: sets HOST_DEC, HOST_HEX and HOST_PID.
start_host() {
  rm -f "$WORK/host.out"  # an earlier host's id must not be taken for this one's
  "$QELM_BUILD_DIR/bin/qelm_preview_host" "$@" >"$WORK/host.out" &
  HOST_PID=$!
  E2E_PIDS+=("$HOST_PID")
  limit "$HOST_PID"
  poll 5 test -s "$WORK/host.out" || fail "the host window did not start"
  read -r HOST_DEC HOST_HEX <"$WORK/host.out"
}

# Outside the host the screen stays black; inside, picture tiles appear.
SHOT="$WORK/preview.png"
tiles_inside() {
  screenshot "$SHOT"
  /usr/bin/convert "$SHOT" -crop 320x240+100+80 +repage "$WORK/inside.png"
  (( $(colours "$WORK/inside.png") > 20 ))
}

check_draws_inside_only() {
  poll 15 tiles_inside || fail "no picture tiles inside the host ($(colours "$WORK/inside.png") colours)"
  local shot=$SHOT outside
  outside=$(/usr/bin/convert "$shot" -fill black -draw "rectangle 100,80 419,319" -format %k info:)
  [[ $outside == 1 ]] || fail "the preview drew outside its host ($outside colours outside)"
}

start_host 100 80 320 240
run_qelm /p "$HOST_DEC"
check_draws_inside_only
[[ -n "$(xwininfo -children -id "$HOST_DEC" | grep -E '^ +0x' || true)" ]] || fail "no child window in the host"
pass "a preview by decimal id draws inside its host only"

# Input is ignored: nothing to wait for but a while without the preview ending.
xdotool mousemove 200 150 click 1 key space mousemove 400 300 mousemove 10 10
sleep 1
kill -0 "$QELM_PID" 2>/dev/null || fail "the preview ended on input"
pass "keys, clicks and movements do nothing in a preview"

# A full-screen start is not blocked by a running preview.
saver_pid_before=$QELM_PID
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "a full-screen start was blocked by a preview"
xdotool key space
wait_exit "$QELM_PID" 10 || fail "the full-screen saver did not end"
kill -0 "$saver_pid_before" 2>/dev/null || fail "the preview ended with the full-screen saver"
kill "$saver_pid_before"; wait "$saver_pid_before" 2>/dev/null || true
kill "$HOST_PID"; wait "$HOST_PID" 2>/dev/null || true
pass "a preview does not block a full-screen start"

# Hexadecimal id, and the host's destruction ends the program with 0.
start_host 100 80 320 240 12
run_qelm -p "$HOST_HEX"
check_draws_inside_only
wait_exit "$QELM_PID" 20 || fail "the preview did not end when its host was destroyed"
[[ $EXIT_STATUS == 0 ]] || fail "the preview exited with $EXIT_STATUS after its host went"
pass "a preview by hex id ends with 0 when its host is destroyed"

# An id that converts but names no window: an error box, no show, exit 0.
run_qelm /p 12345
wait_named '^Qelm$' 10 >/dev/null || fail "no error box for a preview id that names no window"
xdotool key Return
wait_exit "$QELM_PID" 10 || fail "no exit after the error box"
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
pass "a preview id that names no window is reported"
