#!/usr/bin/env bash
# The lock in a Wayland session. On sway (layer-shell and the input inhibitor) a password
# guards the show: while the prompt asks, another program gets no key, and the right
# password ends the saver. Where no lock holds (X11 grabs under XWayland; weston, without
# either protocol: wayland_weston_test.sh) a saver with a password says why and does not show.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
need_wayland sway grim wtype swaymsg Xwayland xhost xdpyinfo

mkdir -p "$WORK/pictures"
photo_folder "$WORK/pictures"
write_settings "BitmapDir=$WORK/pictures"
set_password secret
start_sway

probe_keys() { grep -c '^key' "$WORK/probe.out" || true; }
probe_has_keys() { (($(probe_keys) == $1)); }
wl_probe keys 50 >"$WORK/probe.out" &
E2E_PIDS+=("$!")
limit "$!"
poll 5 grep -q ready "$WORK/probe.out" || fail "the other window did not start"
type_text b
poll 3 probe_has_keys 1 || fail "the other window does not take keys on its own"

run_qelm /s
tiles_on HEADLESS-1 || fail "no show: $(cat "$WORK/qelm.out")"
press a
# The prompt above the show: the dialog's light face in the middle of the main output.
prompt_shown() { output_shot HEADLESS-1 "$WORK/prompt.png" && [[ $(pixels_of "$WORK/prompt.png" 'rgb(239,239,239)') -gt 5000 ]]; }
poll 5 prompt_shown || fail "a key showed no password prompt"
type_text wrong
press Return
poll 5 bash -c "! $(declare -f output_shot pixels_of prompt_shown); WORK=$WORK prompt_shown" ||
  fail "a wrong password did not close the prompt"
ended "$QELM_PID" && fail "a wrong password ended the saver"
[[ $(probe_keys) -eq 1 ]] || fail "keys typed at the prompt reached the other window"
pass "while the saver runs and its prompt asks, no key reaches another program"

press a
poll 5 prompt_shown || fail "the next key showed no prompt"
type_text secret
press Return
wait_exit "$QELM_PID" 8 || fail "the right password did not end the saver"
((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS"
[[ ! -s $WORK/qelm.out ]] || fail "the saver said something: $(cat "$WORK/qelm.out")"
keys_before=$(probe_keys)
type_text c
poll 3 probe_has_keys $((keys_before + 1)) ||
  fail "the other window gets no keys after the saver: $(cat "$WORK/probe.out")"
pass "the right password ends it, and the other window has the keys again"

# Under XWayland, X11 grabs are no lock: with a password the X11 saver does not show.
kill "$COMPOSITOR_PID"
wait "$COMPOSITOR_PID" 2>/dev/null || true
rm -rf "$WL_RUN" "$WORK/xdg-run"
start_sway xwayland
QELM_DISPLAY=x11 run_qelm /s
wait_exit "$QELM_PID" 15 || fail "the X11 saver with a password in a Wayland session did not end"
((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS"
said_one_line "Wayland session.*does not show" ||
  fail "not one line saying why it does not show: $(cat "$WORK/qelm.out")"
pass "under XWayland a saver with a password says why and does not show"
