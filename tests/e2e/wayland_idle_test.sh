#!/usr/bin/env bash
# Started on idle in a Wayland session: swayidle on headless sway starts the saver after
# the idle time; it shows on every output, a key ends it, and the session's idle state goes
# on as before (swayidle hears the activity, and the next idle time starts it again).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
need_wayland sway grim wtype swaymsg swayidle

mkdir -p "$WORK/pictures"
photo_folder "$WORK/pictures"
write_settings "BitmapDir=$WORK/pictures"
start_sway

# Each start writes its pid on a line of its own; the saver's own lines go to qelm.out.
cat >"$WORK/start-saver" <<SH
#!/bin/sh
echo \$\$ >>"$WORK/saver.pids"
exec "$QELM" /s 2>>"$WORK/qelm.out"
SH
chmod +x "$WORK/start-saver"
swayidle -w timeout 2 "$WORK/start-saver" resume "echo resumed >>$WORK/resumed" >"$WORK/swayidle.log" 2>&1 &
E2E_PIDS+=("$!")
limit "$!"

poll 10 test -s "$WORK/saver.pids" || fail "swayidle did not start the saver: $(cat "$WORK/swayidle.log")"
QELM_PID=$(head -1 "$WORK/saver.pids")
E2E_PIDS+=("$QELM_PID")
tiles_on HEADLESS-1 || fail "no show on HEADLESS-1 after the idle time: $(cat "$WORK/qelm.out")"
tiles_on HEADLESS-2 || fail "no show on HEADLESS-2 after the idle time"
pass "the idle time starts it, on every output"

press space
poll 5 ended "$QELM_PID" || fail "a key did not end the saver"
poll 5 test -s "$WORK/resumed" || fail "swayidle did not hear the key"
[[ ! -s $WORK/qelm.out ]] || fail "the saver said something: $(cat "$WORK/qelm.out")"
pass "a key ends it, and the session hears the activity"

started_twice() { (($(wc -l <"$WORK/saver.pids") >= 2)); }
poll 10 started_twice || fail "the next idle time did not start the saver again: $(cat "$WORK/swayidle.log")"
QELM_PID=$(sed -n 2p "$WORK/saver.pids")
E2E_PIDS+=("$QELM_PID")
tiles_on HEADLESS-1 || fail "no show after the next idle time"
pass "the next idle time starts it again"
