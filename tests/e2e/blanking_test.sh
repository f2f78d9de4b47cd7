#!/usr/bin/env bash
# While the saver runs, the X server's own screen blanking does not start over the show.
source "$(dirname "$0")/lib.sh"
start_xvfb 800x600
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "Speed=20"
# Without blanking hardware the server shows its own black window; Xvfb's "blank" leaves
# the screen as it was, which no screenshot could tell from a running show.
xset s 2 0 s noblank s expose

screen_colours() {
  screenshot "$WORK/shot.png"
  colours "$WORK/shot.png"
}
shows_pictures() { (( $(screen_colours) > 20 )); }
# Blanked: all black. The show is black too, but for a few tiles, between two pictures.
blanked() {
  screenshot "$WORK/shot.png"
  [[ $(/usr/bin/convert "$WORK/shot.png" -format '%[max]' info:) == 0 ]]
}
not_blanked() { ! blanked; }

# The server blanks an idle screen after 2 seconds: with another program showing colours.
"$QELM_BUILD_DIR/bin/qelm_preview_host" 0 0 800 600 >/dev/null &
E2E_PIDS+=("$!")
limit "$!"
poll 5 not_blanked || fail "the other program's grey window does not show"
poll 10 blanked || fail "the X server did not blank an idle screen (this test needs its blanking)"
kill "${E2E_PIDS[-1]}"
xset s reset  # ends that blanking: the show starts on a screen the server may blank again

run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
poll 10 shows_pictures || fail "the saver never showed a picture (saver: $(cat "$WORK/qelm.out"))"

# Longer than the server's 2 seconds of idleness: the show stays on the screen. Nothing
# happens that could be waited for, so the screen is looked at every half second; once
# blanked it would stay so.
ok=0
looks=""
for _ in $(seq 10); do
  sleep 0.5
  not_blanked && ok=$((ok + 1))
  looks+=" $(colours "$WORK/shot.png")"
done
(( ok >= 8 )) || fail "the screen was blanked over the show (colours seen:$looks)"
xdotool key space
wait_exit "$QELM_PID" 10 || fail "the saver did not end"
pass "no server blanking over the show"
