#!/usr/bin/env bash
# The password as a user meets it: set with "/a", asked for when the saver closes, with
# the saver holding the keyboard and the pointer meanwhile.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures"

# point_at WINDOW: the pointer over the window, where the keys go without a window manager.
point_at() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}

host_keys() { grep -c key "$WORK/host.out" || true; }
host_got_one_key() { [[ $(host_keys) == 1 ]]; }

# Without a password, the saver holds the input: no other client can grab the keyboard, and
# a key aimed at another window reaches the saver alone (and ends it).
"$QELM_BUILD_DIR/bin/qelm_preview_host" 700 500 200 150 >"$WORK/host.out" &
E2E_PIDS+=("$!")
limit "$!"
poll 5 test -s "$WORK/host.out" || fail "the other window did not start"
read -r other _ <"$WORK/host.out"
xdotool windowfocus "$other"
xdotool mousemove 800 575 key b
poll 3 host_got_one_key || fail "the other window does not take keys on its own"
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
poll 5 input_held || fail "another client could grab the keyboard under the saver"
xdotool windowfocus "$other" 2>/dev/null || true
xdotool key a
wait_exit "$QELM_PID" 5 || fail "a key aimed at another window did not reach the saver"
[[ $(host_keys) == 1 ]] || fail "a key reached the other window while the saver ran"
pass "the saver holds the keyboard: other clients cannot grab it, keys reach the saver alone"

# Set a password with the password mode.
run_qelm /a
dialog=$(wait_named '^Qelm$' 10) || fail "the password mode showed no dialog"
point_at "$dialog"
xdotool type --delay 20 "secret"
xdotool key Tab
xdotool type --delay 20 "secret"
xdotool key Return
wait_exit "$QELM_PID" 10 || fail "the password dialog did not close on OK"
# shellcheck disable=SC2016  # the dollars are the hash's own
grep -q '^\$argon2id\$' "$QELM_CONFIG_DIR/password.hash" || fail "no Argon2id hash stored"
grep -rq secret "$QELM_CONFIG_DIR" && fail "the password is stored in the clear"
grep -qi 'ScreenSaveUsePassword=dword:00000001' "$QELM_CONFIG_DIR/registry.ini" || fail "the password flag is not set"
pass "/a sets the password: a hash in the Windows directory, the flag on"

# A key shows the prompt; a wrong password keeps the saver; the next key asks again.
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
poll 5 input_held || fail "the saver does not hold the keyboard"
xdotool key a
prompt=$(wait_named '^Qelm$' 10) || fail "a key showed no password prompt"
xdotool type --delay 20 "wrong"
xdotool key Return
# Gone, not only hidden: the close query has then come to its answer.
poll 5 destroyed "$prompt" || fail "a wrong password did not close the prompt"
kill -0 "$QELM_PID" 2>/dev/null || fail "a wrong password ended the saver"
pass "a wrong password keeps the saver"

# For a second after a wrong try OK stays disabled and Return does nothing: Return is
# pressed until the delay has run out and the saver ends.
xdotool key a
wait_named '^Qelm$' 10 >/dev/null || fail "the next key showed no prompt"
xdotool type --delay 20 "secret"
return_ends_saver() {
  xdotool key Return
  wait_exit "$QELM_PID" 1
}
poll 5 return_ends_saver || fail "the right password did not end the saver"
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
pass "the next key asks again, and the right password ends the saver with 0"

server_timeout() { xset q | awk '/timeout:/ {print $2; exit}'; }
xset s 600

# SIGTERM while the prompt asks ends the saver there and then, and the X server's screen
# saver timeout comes back. (During the check itself: VerifyPasswordTest.)
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
poll 5 input_held || fail "the saver does not hold the keyboard"
[[ $(server_timeout) == 0 ]] || fail "the server's blanking is on under the saver (timeout $(server_timeout))"
xdotool key a
wait_named '^Qelm$' 10 >/dev/null || fail "a key showed no password prompt"
xdotool type --delay 20 "secre"
kill -TERM "$QELM_PID"
wait_exit "$QELM_PID" 5 || fail "SIGTERM at the password prompt did not end the saver"
[[ $(server_timeout) == 600 ]] || fail "the server's screen saver timeout is $(server_timeout), not 600 again"
pass "SIGTERM at the prompt ends the saver, and the timeout comes back"

# A stored hash that asks for far more passes than /a writes (one damaged digit is enough)
# would freeze the saver at every try: it counts as a damaged file, so the saver closes as
# without a password and says why, and the X server's screen saver timeout comes back.
sed -i 's/,t=2,/,t=2000,/' "$QELM_CONFIG_DIR/password.hash"
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
poll 5 input_held || fail "the saver does not hold the keyboard"
[[ $(server_timeout) == 0 ]] || fail "the server's blanking is on under the saver (timeout $(server_timeout))"
xdotool key a
wait_exit "$QELM_PID" 5 || fail "a hash of two thousand passes kept the saver"
grep -q "ハッシュの確認に時間かメモリがかかりすぎます" "$WORK/qelm.out" ||
  fail "the saver did not say why it closed: $(cat "$WORK/qelm.out")"
[[ $(server_timeout) == 600 ]] || fail "the server's screen saver timeout is $(server_timeout), not 600 again"
pass "a hash of raised cost counts as damaged: the saver closes, says why, and the timeout comes back"
