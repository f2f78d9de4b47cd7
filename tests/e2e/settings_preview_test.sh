#!/usr/bin/env bash
# The 詳細設定 dialog's preview under Xvfb: the show runs in its frame as a child of the setup
# program (qelm.scr /p <frame>) over a private copy of the settings; a changed control restarts
# it with the new value; OK, Cancel and the setup program's own end leave no child and no folder.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/glyphs.sh"

start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "Speed=20" "PanelDiv=8"
saved=$(cat "$QELM_CONFIG_DIR/Qelm.ini")

# The setup program's preview child, if any (a zombie would be listed too).
preview_pid() { pgrep -P "$QELM_PID" -f 'qelm\.scr /p [0-9]+$' || true; }
# The private folder a child reads its settings from.
preview_dir() { tr '\0' '\n' <"/proc/$1/environ" | sed -n 's/^QELM_CONFIG_DIR=//p'; }

# The setup dialog takes keys once it is drawn: its first group box's title then has ink.
setup_drawn() {
  screenshot "$WORK/setup.png" "$setup"
  [[ -n $(text_box "$WORK/setup.png" 185x32+0+0) ]]
}

# open_advanced: the setup dialog's last control is the 詳細設定 button; sets ADVANCED.
open_advanced() {
  bounded xdotool windowfocus --sync "$setup"
  poll 5 setup_drawn || fail "the setup dialog shows no caption"
  xdotool key --delay 50 "$@" space
  ADVANCED=$(wait_named "詳細設定" 10) || fail "the 詳細設定 dialog did not open"
  bounded xdotool windowfocus --sync "$ADVANCED"
}

# The frame: 160 × 120 at (309, 152) of the dialog.
frame_shot="$WORK/frame.png"
tiles_in_frame() {
  local x y
  read -r x y < <(xdotool getwindowgeometry --shell "$ADVANCED" | awk -F= '/^X/ {x = $2} /^Y/ {y = $2} END {print x, y}')
  screenshot "$WORK/screen.png"
  /usr/bin/convert "$WORK/screen.png" -crop "160x120+$((x + 309))+$((y + 152))" +repage "$frame_shot"
  (( $(colours "$frame_shot") > 20 ))
}

# no_preview_left HOW PID DIR: the child is gone, reaped, no other took its place, and its
# folder is removed.
no_preview_left() {
  local how=$1 pid=$2 dir=$3
  poll 5 test -z "$(preview_pid)" || fail "after $how a preview child remains: $(ps -o pid,stat,args --ppid "$QELM_PID")"
  [[ ! -e /proc/$pid ]] || fail "after $how the preview child $pid is still there ($(ps -o stat= -p "$pid"))"
  [[ ! -e $dir ]] || fail "after $how the preview's folder $dir remains"
}

run_qelm /c
setup=$(wait_named "Qelm SetUp" 10) || fail "no window named Qelm SetUp: $(cat "$WORK/qelm.out")"
open_advanced shift+Tab
poll 10 test -n "$(preview_pid)" || fail "the 詳細設定 dialog started no preview child: $(cat "$WORK/qelm.out"); children: $(ps -o pid,stat,args --ppid "$QELM_PID")"
first=$(preview_pid)
poll 15 tiles_in_frame || fail "no picture tiles in the preview frame ($(colours "$frame_shot") colours)"
if [[ -n ${QELM_E2E_SHOTS:-} ]]; then cp "$frame_shot" "$QELM_E2E_SHOTS/preview-frame.png"; fi
dir=$(preview_dir "$first")
[[ $dir != "$QELM_CONFIG_DIR" && $(stat -c %a "$dir") == 700 ]] || fail "the preview reads $dir, not a private folder of its own"
grep -q "^BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "$dir/Qelm.ini" || fail "the preview's settings lack the folder: $(cat "$dir/Qelm.ini")"
pass "the preview shows tiles in its frame, from a private copy of the settings"

# Two Tabs from OK reach the fit; Down chooses 画面に収める, and the show restarts with it.
xdotool key --delay 80 Tab Tab Down
restarted() { local now; now=$(preview_pid); [[ -n $now && $now != "$first" ]]; }
poll 10 restarted || fail "changing the fit did not restart the preview (still $(preview_pid))"
second=$(preview_pid)
[[ $(preview_dir "$second") == "$dir" ]] || fail "the restarted preview reads another folder"
grep -q '^Fit=1' "$dir/Qelm.ini" || fail "the preview's settings do not hold the new fit: $(cat "$dir/Qelm.ini")"
kill -0 "$first" 2>/dev/null && fail "the first preview child ($first) still runs beside the second"
poll 15 tiles_in_frame || fail "no tiles in the frame after the restart"
[[ $(cat "$QELM_CONFIG_DIR/Qelm.ini") == "$saved" ]] || fail "the preview wrote the user's settings file"
pass "a changed control restarts the preview ($first, then $second) with its value"

# A child that ends by itself is reaped and started again, three times at most until a
# setting changes.
has_preview() { [[ -n $(preview_pid) ]]; }
no_preview() { [[ -z $(preview_pid) ]]; }
alive_other_than() { local now; now=$(preview_pid); [[ -n $now && $now != "$1" && $(ps -o stat= -p "$now") != Z* ]]; }
child=$second
for death in 1 2 3; do
  kill -KILL "$child"
  poll 5 alive_other_than "$child" || fail "preview death $death: not started again ($(ps -o pid,stat,args --ppid "$QELM_PID"))"
  [[ ! -e /proc/$child ]] || fail "preview death $death: the dead child $child stays ($(ps -o stat= -p "$child"))"
  child=$(preview_pid)
done
kill -KILL "$child"
poll 5 no_preview || fail "the fourth dead child was not reaped: $(ps -o pid,stat,args --ppid "$QELM_PID")"
poll 3 has_preview && fail "a preview that keeps dying was started a fourth time"
xdotool key --delay 80 Up Down
poll 10 has_preview || fail "a changed setting did not start the preview again"
second=$(preview_pid)
pass "a preview that dies is reaped and started again, three times until a setting changes"

# Back to キャンセル (the control before the fit) and press it.
xdotool key --delay 80 shift+Tab space
poll 5 hidden "$ADVANCED" || fail "the 詳細設定 dialog did not close on Cancel"
no_preview_left キャンセル "$second" "$dir"
[[ $(cat "$QELM_CONFIG_DIR/Qelm.ini") == "$saved" ]] || fail "Cancel changed the settings file"
pass "キャンセル ends the preview child and removes its folder"

# Again, closed by OK: the focus is back on the 詳細設定 button.
open_advanced
poll 10 test -n "$(preview_pid)" || fail "no preview child the second time"
child=$(preview_pid)
dir=$(preview_dir "$child")
xdotool key space
poll 5 hidden "$ADVANCED" || fail "the 詳細設定 dialog did not close on OK"
no_preview_left OK "$child" "$dir"
pass "OK ends the preview child and removes its folder"

# And the setup program ended by SIGTERM while the dialog is open.
open_advanced
poll 10 test -n "$(preview_pid)" || fail "no preview child the third time"
child=$(preview_pid)
dir=$(preview_dir "$child")
kill -TERM "$QELM_PID"
wait_exit "$QELM_PID" 10 || fail "the setup program did not end on SIGTERM"
poll 5 process_ended "$child" || fail "the preview child $child outlived the setup program"
[[ ! -e $dir ]] || fail "the preview's folder $dir outlived the setup program"
[[ $(cat "$QELM_CONFIG_DIR/Qelm.ini") == "$saved" ]] || fail "the settings file changed"
pass "the setup program's end takes the preview child and its folder with it"

# A setup program killed with SIGKILL leaves its folder; the next one's preview removes it.
run_qelm /c
setup=$(wait_named "Qelm SetUp" 10) || fail "no setup dialog the fourth time"
open_advanced shift+Tab
poll 10 has_preview || fail "no preview child the fourth time"
child=$(preview_pid)
dir=$(preview_dir "$child")
kill -KILL "$QELM_PID"
wait_exit "$QELM_PID" 10 || fail "the setup program did not end on SIGKILL"
poll 10 process_ended "$child" || fail "the preview child $child outlived its frame"
[[ -d $dir ]] || fail "SIGKILL left no folder to find: the test shows nothing"
run_qelm /c
setup=$(wait_named "Qelm SetUp" 10) || fail "no setup dialog the fifth time"
open_advanced shift+Tab
poll 10 has_preview || fail "no preview child the fifth time"
[[ ! -e $dir ]] || fail "the folder $dir left by the killed setup program remains"
[[ -d $(preview_dir "$(preview_pid)") ]] || fail "the new preview has no folder"
kill -TERM "$QELM_PID"
wait_exit "$QELM_PID" 10 || fail "the setup program did not end on SIGTERM"
pass "a folder left by a killed setup program is removed by the next preview"
