#!/usr/bin/env bash
# The command line: which window each mode opens, the single-instance test, and the
# conversion error of the preview mode.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures"
export QELM_RECORD_FILE="$WORK/provider-calls"

saver_starts() {  # ARGS...: a full-screen saver window appears; a key ends it with 0
  run_qelm "$@"
  wait_window TViewForm 10 >/dev/null || fail "'$*' opened no saver window"
  xdotool key space
  wait_exit "$QELM_PID" 10 || fail "'$*' did not end on a key"
  [[ $EXIT_STATUS == 0 ]] || fail "'$*' exited with $EXIT_STATUS"
  pass "'$*' runs the saver"
}

dialog_opens() {  # ARGS...: the setup dialog appears
  run_qelm "$@"
  wait_named "Qelm SetUp" 10 >/dev/null || fail "'$*' opened no setup dialog"
  xdotool search --onlyvisible --class TViewForm >/dev/null 2>&1 && fail "'$*' opened a saver window"
  kill "$QELM_PID"; wait "$QELM_PID" 2>/dev/null || true
  pass "'$*' opens the setup dialog"
}

saver_starts /s
saver_starts -S
saver_starts /x
saver_starts x
dialog_opens
dialog_opens /c
dialog_opens -C

# --help and --version answer on standard output with 0, needing no display (so opening no
# window); any other argument starting with "--" is still a mode by its second character.
for request in "--help:Usage: qelm.scr [" "--version:qelm.scr 1."; do
  arg=${request%%:*}
  for display in "$DISPLAY" ""; do
    DISPLAY=$display LC_ALL=en_US.UTF-8 timeout 10 "$QELM" "$arg" >"$WORK/answer.out" 2>"$WORK/answer.err" \
      || fail "'$arg' (DISPLAY '$display') exited with $?"
    [[ $(head -n 1 "$WORK/answer.out") == "${request#*:}"* ]] || fail "'$arg' printed: $(cat "$WORK/answer.out")"
    [[ ! -s "$WORK/answer.err" ]] || fail "'$arg' said on stderr: $(cat "$WORK/answer.err")"
  done
  pass "'$arg' answers on standard output and ends with 0"
done
saver_starts --HELP

# Password mode: the provider is called with "SCRSAVE", the handle (0 when missing) and 0, 0.
record_dir="$QELM_BUILD_DIR/tests/components/record"
QELM_SYSTEM_DIR=$record_dir timeout 10 "$QELM" /a 1234 || fail "/a exited non-zero"
QELM_SYSTEM_DIR=$record_dir timeout 10 "$QELM" /a || fail "/a without handle exited non-zero"
QELM_SYSTEM_DIR=$record_dir timeout 10 "$QELM" -A junk || fail "/a junk exited non-zero"
[[ "$(cat "$QELM_RECORD_FILE")" == $'PwdChangePasswordA SCRSAVE 1234 0 0\nPwdChangePasswordA SCRSAVE 0 0 0\nPwdChangePasswordA SCRSAVE 0 0 0' ]] \
  || fail "password provider calls: $(cat "$QELM_RECORD_FILE")"
QELM_SYSTEM_DIR="$WORK/nowhere" timeout 10 "$QELM" /a || fail "/a without provider failed"
pass "password mode calls the provider, and ends quietly without one"

# Preview with no, or a bad, window handle: one error box captioned Qelm, then exit 0.
for arg in "" "12ab"; do
  run_qelm /p $arg
  wait_named '^Qelm$' 10 >/dev/null || fail "/p '$arg' showed no error box"
  xdotool search --onlyvisible --class TViewForm >/dev/null 2>&1 && fail "/p '$arg' opened a saver window"
  xdotool key Return
  wait_exit "$QELM_PID" 10 || fail "/p '$arg' did not end after its box"
  [[ $EXIT_STATUS == 0 ]] || fail "/p '$arg' exited with $EXIT_STATUS"
done
pass "preview without a valid handle reports and ends with 0"

# While a full-screen saver runs, every start ends at once with 0 and opens no window.
run_qelm /s
saver=$QELM_PID
wait_window TViewForm 10 >/dev/null || fail "no saver window"
for args in "/s" "/c" "" "/p 1" "/a" "/x"; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  timeout 10 "$QELM" $args || fail "second start '$args' exited non-zero"
  elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
  (( elapsed < 3000 )) || fail "second start '$args' took ${elapsed} ms"
  count=$(xdotool search --onlyvisible --class TViewForm | wc -l)
  [[ $count == 1 ]] || fail "second start '$args' left $count saver windows"
  xdotool search --onlyvisible --name "Qelm SetUp" >/dev/null 2>&1 && fail "second start '$args' opened a dialog"
done
kill -0 "$saver" || fail "the first saver ended"
xdotool key space
wait_exit "$saver" 10 || fail "first saver did not end"
pass "a running saver refuses second starts in every mode"

# An open dialog does not block a full-screen start.
run_qelm /c
dialog=$QELM_PID
wait_named "Qelm SetUp" 10 >/dev/null || fail "no setup dialog"
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "a full-screen start was blocked by an open dialog"
xdotool key space
wait_exit "$QELM_PID" 10 || fail "saver did not end"
kill "$dialog" 2>/dev/null || true
pass "an open dialog does not block a full-screen start"
