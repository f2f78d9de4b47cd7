#!/usr/bin/env bash
# The full-screen saver on a compositor without layer-shell and without a lock (weston's
# headless backend): a full-screen window of its own on the output, the show in it, one at a
# time; with a password it does not pretend to lock: one line says why and it does not
# show; the compositor's going ends it with one line and status 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
need_wayland weston weston-screenshooter

mkdir -p "$WORK/pictures"
photo_folder "$WORK/pictures"
write_settings "BitmapDir=$WORK/pictures"
# Its screenshooter answers only a weston started for debugging.
start_weston --debug

# weston_shot FILE: the whole output, through weston's own screenshooter.
weston_shot() {
  rm -rf "$WORK/shots" && mkdir "$WORK/shots"
  (cd "$WORK/shots" && timeout 10 weston-screenshooter >/dev/null 2>&1) || return 1
  local shot
  shot=$(compgen -G "$WORK/shots/*.png") || return 1
  mv "$shot" "$1"
}
weston_tiles() { weston_shot "$WORK/weston.png" && (($(colours "$WORK/weston.png") > 500)); }

run_qelm /s
poll 20 weston_tiles || fail "no picture tiles on weston's output: $(cat "$WORK/qelm.out")"
[[ $(identify -format %wx%h "$WORK/weston.png") == 1024x768 ]] || fail "the shot is not of the whole output"
ended "$QELM_PID" && fail "the saver ended: $(cat "$WORK/qelm.out")"
[[ ! -s $WORK/qelm.out ]] || fail "the saver said something: $(cat "$WORK/qelm.out")"
pass "a full-screen window with the show where the compositor has no layer-shell"

bounded "$QELM" /s >"$WORK/second.out" 2>&1 || fail "a second start failed: $(cat "$WORK/second.out")"
grep -q "running already" "$WORK/second.out" || fail "a second start did not end at once: $(cat "$WORK/second.out")"
ended "$QELM_PID" && fail "the first saver ended with the second"
pass "while it runs, a second start ends at once"

kill "$COMPOSITOR_PID"
wait_exit "$QELM_PID" 5 || fail "the saver hangs when the compositor goes"
((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS when the compositor went"
said_one_line "compositor" ||
  fail "not one line on the compositor's going: $(cat "$WORK/qelm.out")"
pass "the compositor's going ends it with one line and status 0"

wait "$COMPOSITOR_PID" 2>/dev/null || true
rm -rf "$WL_RUN" "$WORK/xdg-run"
set_password secret
start_weston
run_qelm /s
wait_exit "$QELM_PID" 10 || fail "a saver with a password on a compositor without a lock did not end"
((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS"
said_one_line "offers no lock.*does not show" ||
  fail "not one line saying why: $(cat "$WORK/qelm.out")"
pass "with a password and no lock it says why in one line and does not show"
