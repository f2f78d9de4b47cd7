#!/usr/bin/env bash
# The 詳細設定 dialog of the real program under Xvfb: reached from the setup dialog by the
# keyboard (its button is the last control), drawn with real glyphs, and writing only the key
# that was changed; the setup dialog's own OK still writes its five keys as before.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/glyphs.sh"

# keep_shot FILE: copies a screenshot to $QELM_E2E_SHOTS, for a person to look at.
keep_shot() { if [[ -n ${QELM_E2E_SHOTS:-} ]]; then cp "$1" "$QELM_E2E_SHOTS/"; fi; }
# The setup dialog takes keys once it is drawn: its first group box's title then has ink.
setup_drawn() {
  screenshot "$WORK/setup.png" "$setup"
  [[ -n $(text_box "$WORK/setup.png" 185x32+0+0) ]]
}

start_xvfb 1024x768
mkdir -p "$WORK/Pictures"
cd "$WORK/Pictures"
original=$(printf '%s\r\n' "; by hand" "[Qelm]" "BitmapDir=$(pwd -P)" "PanelDiv=12" "Speed=3" "ImageSize=200" "Resize=1" "Order=2")
mkdir -p "$QELM_CONFIG_DIR"
printf '%s' "$original" >"$QELM_CONFIG_DIR/Qelm.ini"

run_qelm /c
setup=$(wait_named "Qelm SetUp" 10) || fail "no window named Qelm SetUp: $(cat "$WORK/qelm.out")"
bounded xdotool windowfocus --sync "$setup"
poll 5 setup_drawn || fail "the setup dialog shows no caption"
# Back from OK, the first control, to the last: the 詳細設定 button; Space opens the dialog.
xdotool key --delay 50 shift+Tab space
advanced=$(wait_named "詳細設定" 10) || fail "Shift+Tab and Space on the setup dialog opened no 詳細設定 window"
read -r width height < <(xdotool getwindowgeometry --shell "$advanced" | awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w, h}')
[[ "${width}x${height}" == 477x344 ]] || fail "the 詳細設定 dialog is ${width}x${height}, not 477x344"
bounded xdotool windowfocus --sync "$advanced"
shot="$WORK/advanced_dialog.png"
advanced_drawn() {
  screenshot "$shot" "$advanced"
  [[ -n $(text_box "$shot" 240x30+0+0) ]]
}
poll 5 advanced_drawn || fail "the 詳細設定 dialog shows no caption"
keep_shot "$shot"

if japanese_face; then
  expect_glyphs "$shot" 240x30+0+0 "group box title 画像の合わせ方" 6
  expect_glyphs "$shot" 200x18+28+34 "the fit chosen: そのまま（元の大きさ）" 6
  expect_glyphs "$shot" 240x30+0+62 "group box title 表示順" 3
  expect_glyphs "$shot" 265x17+24+160 "check box サブフォルダも読む" 6
  expect_glyphs "$shot" 197x20+94+241 "label 秒（0 は標準の約3秒）" 6
  expect_glyphs "$shot" 71x21+311+66 "button キャンセル" 4
  expect_glyphs "$shot" 240x30+0+274 "group box title キャプション" 5
  expect_glyphs "$shot" 200x18+28+306 "the caption chosen: なし" 2
fi

# Focus starts on OK; two Tabs reach the fit, Down chooses 画面に収める, two Shift+Tabs come
# back to OK and Space presses it. The dialog goes, the setup dialog stays.
xdotool key --delay 80 Tab Tab Down shift+Tab shift+Tab space
poll 5 hidden "$advanced" || fail "the 詳細設定 dialog did not close on OK"
shown "$setup" || fail "the setup dialog went with the 詳細設定 dialog"
expected=$(printf '%s\r\n' "; by hand" "[Qelm]" "BitmapDir=$(pwd -P)" "PanelDiv=12" "Speed=3" "ImageSize=200" "Resize=1" "Order=2" "Fit=1")
[[ $(cat "$QELM_CONFIG_DIR/Qelm.ini") == "$expected" ]] ||
  fail "the 詳細設定 OK wrote more than Fit=1:"$'\n'"$(diff <(echo "$expected") "$QELM_CONFIG_DIR/Qelm.ini")"
pass "the 詳細設定 dialog's OK added Fit=1 and changed nothing else"

# The setup dialog's Cancel writes nothing more: its focus is still on the 詳細設定 button,
# from which Tab wraps round to OK, then Cancel.
bounded xdotool windowfocus --sync "$setup"
xdotool key --delay 80 Tab Tab space
wait_exit "$QELM_PID" 10 || fail "the setup dialog did not close on Cancel"
[[ $(cat "$QELM_CONFIG_DIR/Qelm.ini") == "$expected" ]] || fail "Cancel on the setup dialog changed the file"
pass "Cancel on the setup dialog kept the file"

# Opened and cancelled, the 詳細設定 dialog leaves the setup dialog's OK writing exactly what
# it writes without it.
rm -f "$QELM_CONFIG_DIR/Qelm.ini"
run_qelm /c
setup=$(wait_named "Qelm SetUp" 10) || fail "no setup dialog the second time"
bounded xdotool windowfocus --sync "$setup"
poll 5 setup_drawn || fail "the setup dialog shows no caption the second time"
xdotool key --delay 50 shift+Tab space
advanced=$(wait_named "詳細設定" 10) || fail "no 詳細設定 window the second time"
bounded xdotool windowfocus --sync "$advanced"
xdotool key --delay 80 Tab space
poll 5 hidden "$advanced" || fail "the 詳細設定 dialog did not close on Cancel"
bounded xdotool windowfocus --sync "$setup"
xdotool key --delay 80 Tab space
wait_exit "$QELM_PID" 10 || fail "the setup dialog did not close on OK"
expected=$(printf '%s\n' "[Qelm]" "BitmapDir=$(pwd -P)" PanelDiv=30 Speed=4 ImageSize=320 Resize=0)
written=$(tr -d '\r' <"$QELM_CONFIG_DIR/Qelm.ini")
[[ $written == "$expected" ]] || fail "settings file differs:"$'\n'"$(diff <(echo "$expected") <(echo "$written"))"
pass "after the 詳細設定 dialog's Cancel, OK wrote the five keys in order and nothing else"
