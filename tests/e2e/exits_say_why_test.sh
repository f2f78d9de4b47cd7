#!/usr/bin/env bash
# Every way the program ends without doing its job says why, in one line on standard
# error, and still exits with 0.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures"

# said_once WHAT TEXT: the program's output has exactly one line with TEXT.
said_once() {
  local count
  count=$(grep -c -F -- "$2" "$WORK/qelm.out" || true)
  [[ $count == 1 ]] || fail "$1: '$2' said $count times; the program said: $(cat "$WORK/qelm.out")"
}
# ends_saying WHAT TEXT: the program (QELM_PID) ends with 0 and said TEXT once.
ends_saying() {
  wait_exit "$QELM_PID" 15 || fail "$1: the program did not end"
  [[ $EXIT_STATUS == 0 ]] || fail "$1: exit status $EXIT_STATUS"
  said_once "$1" "$2"
  pass "$1: says '$2'"
}

(unset DISPLAY; run_qelm /s; ends_saying "no display" "no X display")

run_qelm /s
saver=$QELM_PID
wait_window TViewForm 10 >/dev/null || fail "no saver window"
run_qelm /c
ends_saying "a second start" "a saver is running already"
xdotool key space
wait_exit "$saver" 10 || fail "the saver did not end"

# The password is set, but there is nothing to check it with: the close is granted, and said.
printf '[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n' >"$QELM_CONFIG_DIR/registry.ini"
for components in "$WORK/nowhere:there is no password component" \
                  "$QELM_BUILD_DIR/tests/components/noentry:has no VerifyScreenSavePwd"; do
  QELM_SYSTEM_DIR=${components%%:*} run_qelm /s
  wait_window TViewForm 10 >/dev/null || fail "no saver window"
  poll 5 input_held || fail "the saver does not hold the input"
  xdotool key space
  ends_saying "password set, ${components##*:}" "${components##*:}"
done
rm "$QELM_CONFIG_DIR/registry.ini"

QELM_SYSTEM_DIR="$WORK/nowhere" run_qelm /a
ends_saying "password mode without its component" "no password component"

"$QELM_BUILD_DIR/bin/qelm_preview_host" 100 80 320 240 2 >"$WORK/host.out" &
E2E_PIDS+=("$!")
poll 5 test -s "$WORK/host.out" || fail "the preview host did not make its window"
read -r host _ <"$WORK/host.out"
run_qelm /p "$host"
ends_saying "the preview's host window destroyed" "the preview window is gone"
