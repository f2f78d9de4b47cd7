#!/usr/bin/env bash
# The setup dialog, its 詳細設定 preview and the password dialog in a Wayland session (headless sway). Without an X
# display the dialogs run on Qt's Wayland platform and the preview's show, a child as ever,
# hands its pixels to the frame over a channel; with XWayland they keep their X11 ways and the
# show draws into the frame's X window. Without a compositor either, one line says why.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"
need_wayland sway grim wtype swaymsg

write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "Speed=20" "PanelDiv=8"

# window_at NAME: "X Y" of the content of the window of that title, on the desktop.
window_at() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == sys.argv[1] and node.get("window_rect"):
        outer, inner = node["rect"], node["window_rect"]
        print(outer["x"] + inner["x"], outer["y"] + inner["y"])
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
sys.exit(1)' "$1"
}

# The frame: 160 × 120 at (309, 152) of the 詳細設定 dialog; tiles there have many colours.
frame_shot="$WORK/frame.png"
tiles_in_frame() {
  local x y
  read -r x y < <(window_at "詳細設定") || return 1
  output_shot HEADLESS-1 "$WORK/output.png" || return 1
  /usr/bin/convert "$WORK/output.png" -crop "160x120+$((x + 309))+$((y + 152))" +repage "$frame_shot"
  (($(colours "$frame_shot") > 20))
}

preview_pid() { pgrep -P "$QELM_PID" -f 'qelm\.scr /p [0-9]+$' || true; }
has_preview() { [[ -n $(preview_pid) ]]; }
no_preview() { [[ -z $(preview_pid) ]]; }
preview_channel() { tr '\0' '\n' <"/proc/$1/environ" | sed -n 's/^QELM_PREVIEW_CHANNEL=//p'; }

# open_preview: the setup dialog, then its 詳細設定 dialog (its last control) with the show.
open_preview() {
  run_qelm /c
  poll 10 window_at "Qelm SetUp" >/dev/null || fail "no setup dialog on the compositor: $(cat "$WORK/qelm.out")"
  wtype -s 400 -M shift -k Tab -m shift -k space
  poll 10 window_at "詳細設定" >/dev/null || fail "the 詳細設定 dialog did not open: $(cat "$WORK/qelm.out")"
  poll 10 has_preview || fail "no preview child: $(ps -o pid,args --ppid "$QELM_PID")"
  poll 15 tiles_in_frame || fail "no picture tiles in the preview frame ($(colours "$frame_shot") colours)"
}

# close_all: キャンセル (after OK, which has the focus) closes the 詳細設定 dialog with its
# show; then the setup dialog's close box, as the compositor asks for it.
close_all() {
  press Tab space
  poll 5 no_preview || fail "the preview child outlived its dialog"
  swaymsg '[title="Qelm SetUp"] kill' >/dev/null
  wait_exit "$QELM_PID" 10 || fail "the setup dialog did not close"
  ((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS"
}

start_sway
open_preview
show=$(preview_pid)
[[ -n $(preview_channel "$show") ]] || fail "the show draws into no channel of the setup program's"
if [[ -n ${QELM_E2E_SHOTS:-} ]]; then cp "$WORK/output.png" "$QELM_E2E_SHOTS/wayland-preview.png"; fi
pass "without an X display the dialogs open on the compositor and the preview shows tiles"

kill -KILL "$show"
poll 5 has_preview || fail "a show that died was not started again"
[[ $(preview_pid) != "$show" ]] || fail "the dead show is still there"
poll 15 tiles_in_frame || fail "no tiles in the frame after the show came back"
close_all
[[ ! -s $WORK/qelm.out ]] || fail "the setup program said something: $(cat "$WORK/qelm.out")"
pass "a show that dies comes back; the dialogs close and leave no show"

run_qelm /a
poll 10 window_at "Qelm" >/dev/null || fail "no password dialog on the compositor: $(cat "$WORK/qelm.out")"
swaymsg '[title="^Qelm$"] kill' >/dev/null
wait_exit "$QELM_PID" 10 || fail "the password dialog did not close"
pass "the password dialog opens on the compositor too"

# The setup program killed outright: its show notices the channel's end and goes.
open_preview
show=$(preview_pid)
kill -KILL "$QELM_PID"
gone "$show" 5 || fail "the show outlived the setup program"
pass "the show ends with the setup program"

# XWayland runs as the compositor's user and cannot reach the show's MIT-SHM memory: the
# show presents through Qt then (it crashed on the segment it could not attach).
kill "$COMPOSITOR_PID"
wait "$COMPOSITOR_PID" 2>/dev/null || true
rm -rf "$WL_RUN" "$WORK/xdg-run"
start_sway xwayland
open_preview
[[ -z $(preview_channel "$(preview_pid)") ]] || fail "with XWayland the show uses a channel, not the frame's X window"
close_all
[[ ! -s $WORK/qelm.out ]] || fail "the setup program said something: $(cat "$WORK/qelm.out")"
pass "with XWayland the dialogs and the preview keep their X11 ways"

kill "$COMPOSITOR_PID"
wait "$COMPOSITOR_PID" 2>/dev/null || true
unset DISPLAY
export WAYLAND_DISPLAY="$WORK/no-compositor"
run_qelm /c
wait_exit "$QELM_PID" 10 || fail "the setup program waits without a display"
((EXIT_STATUS == 0)) || fail "status $EXIT_STATUS without a display"
said_one_line "no X display, and cannot connect to the Wayland compositor" ||
  fail "not one line saying why: $(cat "$WORK/qelm.out")"
pass "without an X display or a compositor it says so in one line"
