#!/usr/bin/env bash
# With an X display the saver runs on X11 whatever QT_QPA_PLATFORM says (Wayland sessions
# set it): its window has the class that the single-instance test looks for, and it holds
# the input. A locked saver that cannot hold the input does not show, and says why.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures"

for platform in wayland offscreen; do
  QT_QPA_PLATFORM=$platform run_qelm /s
  wait_window TViewForm 10 >/dev/null || fail "QT_QPA_PLATFORM=$platform: no window of class TViewForm ($(cat "$WORK/qelm.out"))"
  sleep 0.5
  "$QELM_BUILD_DIR/bin/qelm_grab_probe" >/dev/null && fail "QT_QPA_PLATFORM=$platform: another client could grab the keyboard"
  timeout 10 "$QELM" /s 2>/dev/null || fail "QT_QPA_PLATFORM=$platform: a second start failed"
  [[ $(xdotool search --onlyvisible --class TViewForm | wc -l) == 1 ]] || fail "QT_QPA_PLATFORM=$platform: a second saver started"
  xdotool key space
  wait_exit "$QELM_PID" 10 || fail "QT_QPA_PLATFORM=$platform: a key did not end the saver"
  pass "QT_QPA_PLATFORM=$platform: the saver runs on X11, holds the input and is found by a second start"
done

# Another client holds the keyboard: with a password the saver does not show.
mkdir -p "$QELM_CONFIG_DIR"
printf '[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n' >"$QELM_CONFIG_DIR/registry.ini"
"$QELM_BUILD_DIR/bin/qelm_grab_probe" hold 20 >"$WORK/holder.out" &
E2E_PIDS+=("$!")
for _ in $(seq 50); do [[ -s $WORK/holder.out ]] && break; sleep 0.1; done
[[ $(cat "$WORK/holder.out") == grabbed ]] || fail "the probe could not take the keyboard"
run_qelm /s
wait_exit "$QELM_PID" 15 || fail "a locked saver without the input went on"
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
xdotool search --onlyvisible --class TViewForm >/dev/null 2>&1 && fail "a saver window showed"
grep -q "cannot be held: the saver does not show" "$WORK/qelm.out" || fail "it did not say why: $(cat "$WORK/qelm.out")"
pass "a locked saver that cannot hold the input does not show, and says why"
