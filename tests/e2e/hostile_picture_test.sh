#!/usr/bin/env bash
# Hostile and unlucky picture folders and settings: a picture that would take minutes to decode
# does not hold the saver, each broken picture is reported once and then left out, a preview
# reports on stderr only, and a FIFO in place of the settings file blocks nothing.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768

no_box() { [[ -z "$(xdotool search --onlyvisible --name '^Qelm$' 2>/dev/null || true)" ]]; }

# A progressive JPEG of 10000 × 10000 pixels in 500 scans, each a pass over every block: some
# 500 bytes a scan, half a minute of decoding.
mkdir -p "$WORK/hostile"
"$QELM_BUILD_DIR/bin/qelm_hostile_jpeg" 10000 10000 499 >"$WORK/hostile/scans.jpg"
write_settings "BitmapDir=$WORK/hostile"
xdotool mousemove 500 400
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
sleep 2
no_box || fail "the hostile picture was done within 2 s: this test shows nothing"
kill -0 "$QELM_PID" 2>/dev/null || fail "the saver ended by itself"
xdotool key a
wait_exit "$QELM_PID" 1 || fail "a key 2 s into the load did not end the saver within 1 s"
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
pass "a key 2 s into a hostile picture's load ends the saver within 1 s"

# Nothing but broken entries: a damaged file, a text file, a folder. Each is reported once;
# then the window stays black and a key ends the saver.
mkdir -p "$WORK/broken/x.jpg"
echo "not a picture" >"$WORK/broken/damaged.jpg"
echo "a note" >"$WORK/broken/notes.jpg.txt"
write_settings "BitmapDir=$WORK/broken"
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window"
for box in 1 2 3; do
  wait_named '^Qelm$' 10 >/dev/null || fail "error box $box did not come"
  xdotool key Return
  sleep 0.5
done
sleep 2
no_box || fail "a broken entry was reported a second time"
xdotool key a
wait_exit "$QELM_PID" 5 || fail "the saver did not end on a key once every entry had failed"
pass "each broken entry is reported once, then a key ends the black saver"

# A preview, as under a screen locker: each failure goes to stderr as one line naming the file,
# no window appears, and the show goes on with the picture that loads.
mkdir -p "$WORK/mixed/x.jpg"
echo "not a picture" >"$WORK/mixed/damaged.jpg"
echo "a note" >"$WORK/mixed/notes.jpg.txt"
cp "$QELM_SOURCE_DIR/examples/pictures/sunset.jpg" "$WORK/mixed/"
write_settings "BitmapDir=$WORK/mixed" "Speed=20" "PanelDiv=4"
"$QELM_BUILD_DIR/bin/qelm_preview_host" 100 80 320 240 >"$WORK/host.out" &
HOST_PID=$!
E2E_PIDS+=("$HOST_PID")
for _ in $(seq 50); do [[ -s $WORK/host.out ]] && break; sleep 0.1; done
read -r host_id _ <"$WORK/host.out"
run_qelm /p "$host_id"
reports() { grep -c "^qelm.scr: .*/mixed/\(damaged.jpg\|notes.jpg.txt\|x.jpg\) " "$WORK/qelm.out" || true; }
for _ in $(seq 600); do [[ $(reports) == 3 ]] && break; sleep 0.1; done
[[ $(reports) == 3 ]] || fail "not every broken entry was reported on stderr: $(cat "$WORK/qelm.out")"
sleep 2
no_box || fail "a window came up over the preview"
[[ $(reports) == 3 && $(grep -c "^qelm.scr: " "$WORK/qelm.out") == 3 ]] ||
  fail "not one line for each broken entry: $(cat "$WORK/qelm.out")"
kill -0 "$QELM_PID" 2>/dev/null || fail "the preview ended"
kill "$QELM_PID" "$HOST_PID"
pass "a preview reports each broken entry once on stderr and goes on"

# A FIFO in place of the settings file: the saver starts with the defaults all the same (the
# current folder's pictures).
rm -f "$QELM_CONFIG_DIR/Qelm.ini"
mkfifo "$QELM_CONFIG_DIR/Qelm.ini"
(cd "$QELM_SOURCE_DIR/examples/pictures" && exec "$QELM" /s >"$WORK/qelm.out" 2>&1) &
QELM_PID=$!
E2E_PIDS+=("$QELM_PID")
wait_window TViewForm 10 >/dev/null || fail "the saver blocked on a FIFO in place of its settings"
xdotool key a
wait_exit "$QELM_PID" 5 || fail "the saver did not end on a key"
pass "a FIFO in place of the settings file blocks nothing"
