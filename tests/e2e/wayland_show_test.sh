#!/usr/bin/env bash
# The full-screen saver in a Wayland session without X (headless sway): a layer-shell
# overlay on each output, a picture in its own number of device pixels on an output at scale
# 2, dismissal by a key, a click or a movement beyond the threshold (not by a smaller one),
# outputs added and removed while it runs, and a compositor that goes away.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
need_wayland sway grim wtype swaymsg

mkdir -p "$WORK/pictures"
photo_folder "$WORK/pictures"
write_settings "BitmapDir=$WORK/pictures" "Resize=0" "Fit=1"
start_sway

run_qelm /s
tiles_on HEADLESS-1 || fail "no picture tiles on HEADLESS-1: $(cat "$WORK/qelm.out")"
tiles_on HEADLESS-2 || fail "no picture tiles on HEADLESS-2 (scale 2)"
[[ $(identify -format %wx%h "$WORK/HEADLESS-2.png") == 800x600 ]] || fail "HEADLESS-2 is not 800x600 device pixels"
pass "a show on each output, over the whole of it"

# A flat picture of 120 × 80 pixels, held whole: it covers 120 × 80 device pixels on both
# outputs, at scale 1 and at scale 2.
kill "$QELM_PID"; wait_exit "$QELM_PID" 5 || fail "the saver did not end on SIGTERM"
rm -f "$WORK/pictures"/*
/usr/bin/convert -size 120x80 xc:'rgb(10,200,30)' BMP3:"$WORK/pictures/flat.bmp"
write_settings "BitmapDir=$WORK/pictures" "Resize=0" "Fit=0" "HoldSeconds=30"
run_qelm /s
whole_picture() { output_shot "$1" "$WORK/flat.png" && [[ $(pixels_of "$WORK/flat.png" 'rgb(10,200,30)') == 9600 ]]; }
poll 20 whole_picture HEADLESS-1 || fail "the picture does not cover 120x80 pixels on HEADLESS-1"
poll 20 whole_picture HEADLESS-2 || fail "the picture does not cover 120x80 device pixels on HEADLESS-2 at scale 2"
pass "a picture covers its own number of device pixels at scales 1 and 2"

# Outputs while it runs: a new one gets its show, a disabled one takes its show with it.
swaymsg create_output >/dev/null
poll 10 bash -c 'swaymsg -t get_outputs | grep -q HEADLESS-3' || fail "sway made no third output"
swaymsg output HEADLESS-3 resolution 640x480 position 0 768 >/dev/null
poll 20 whole_picture HEADLESS-3 || fail "no show on the output added while running"
swaymsg output HEADLESS-2 disable >/dev/null
sleep 1
ended "$QELM_PID" && fail "the saver ended when an output went: $(cat "$WORK/qelm.out")"
swaymsg output HEADLESS-2 enable >/dev/null
poll 20 whole_picture HEADLESS-2 || fail "no show on the output enabled again"
pass "outputs added, removed and back while it runs"

# Dismissal: a small movement keeps it, a larger one ends it; a key; a click.
wl_probe move 10 10 || fail "the probe could not move the pointer"
sleep 1
ended "$QELM_PID" && fail "a movement of 10 pixels ended the saver"
wl_probe move 60 0
wait_exit "$QELM_PID" 5 || fail "a movement of 60 pixels did not end the saver"
((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS after the movement"
run_qelm /s
poll 20 whole_picture HEADLESS-1 || fail "no show"
press space
wait_exit "$QELM_PID" 5 || fail "a key did not end the saver"
run_qelm /s
poll 20 whole_picture HEADLESS-1 || fail "no show"
wl_probe click
wait_exit "$QELM_PID" 5 || fail "a click did not end the saver"
pass "a key, a click and a movement beyond the threshold end it; a smaller movement does not"

# The compositor goes: one line, status 0.
run_qelm /s
poll 20 whole_picture HEADLESS-1 || fail "no show"
kill "$COMPOSITOR_PID"
wait_exit "$QELM_PID" 5 || fail "the saver hangs when the compositor goes"
((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS when the compositor went"
said_one_line "compositor" ||
  fail "not one line on the compositor's going: $(cat "$WORK/qelm.out")"
pass "the compositor's going ends it with one line and status 0"
