#!/usr/bin/env bash
# Power saving goes on while the saver runs: it never passes itself off as user activity, so
# the X server's idle time grows (and DPMS can switch the monitor off), in full screen and in
# a preview. The server's own screen saver settings are the user's again after every way
# the saver ends.
source "$(dirname "$0")/lib.sh"
command -v xprintidle >/dev/null || fail "needs xprintidle"
start_xvfb 800x600
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "Speed=20"
xset s 600 30 s noblank s expose  # the user's settings
before=$(xset q)

# idle_grows WHAT: the server's idle time passes 3.5 seconds while the saver runs.
idle_grows() {
  local idle=0
  xdotool mousemove 400 300 mousemove 401 300  # a last bit of user activity
  for _ in $(seq 60); do
    idle=$(xprintidle)
    (( idle > 3500 )) && return 0
    sleep 0.1
  done
  fail "$1: the X server's idle time stays at $idle ms"
}
settings_back() {  # WHAT
  [[ $(xset q) == "$before" ]] || fail "$1: the screen saver settings are not the user's: $(diff <(echo "$before") <(xset q))"
}
# ends_with_signal SIGNAL: the saver ends at once, with 0.
ends_with_signal() {
  kill -s "$1" "$QELM_PID"
  wait_exit "$QELM_PID" 2 || fail "$1 did not end the saver at once"
  [[ $EXIT_STATUS == 0 ]] || fail "$1: exit status $EXIT_STATUS"
}

for ending in key TERM INT; do
  run_qelm /s
  wait_window TViewForm 10 >/dev/null || fail "no saver window"
  idle_grows "full screen"
  xset q | grep -Eq '^ +timeout: +0 ' || fail "the server's own blanking is not off while the saver runs"
  if [[ $ending == key ]]; then
    xdotool key space
    wait_exit "$QELM_PID" 10 || fail "a key did not end the saver"
  else
    ends_with_signal "$ending"
  fi
  settings_back "after the saver ended by $ending"
  pass "full screen: the idle time grows; ended by $ending, the screen saver settings are the user's again"
done

"$QELM_BUILD_DIR/bin/qelm_preview_host" 100 80 320 240 >"$WORK/host.out" &
E2E_PIDS+=("$!")
for _ in $(seq 50); do [[ -s $WORK/host.out ]] && break; sleep 0.1; done
read -r host _ <"$WORK/host.out"
run_qelm /p "$host"
idle_grows "preview"
settings_back "while a preview runs"
ends_with_signal TERM
settings_back "after a preview"
pass "preview: the idle time grows and the server's screen saver is left alone"
