#!/usr/bin/env bash
# The setup dialog of the real program under Xvfb: its Japanese captions are drawn with real
# glyphs, the keyboard moves a scroll bar, and OK writes exactly the five keys in order.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/glyphs.sh"

# The captions are drawn once the dialog shows: its title then has ink.
dialog_drawn() {
  screenshot "$shot" "$dialog"
  [[ -n $(text_box "$shot" 185x32+0+0) ]]
}

start_xvfb 1024x768
mkdir -p "$WORK/Pictures/Holidays"
cd "$WORK/Pictures"
run_qelm /c

dialog=$(wait_named "Qelm SetUp" 10) || fail "no window named Qelm SetUp: $(cat "$WORK/qelm.out")"
read -r width height < <(xdotool getwindowgeometry --shell "$dialog" | awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w, h}')
[[ "${width}x${height}" == 464x276 ]] || fail "dialog is ${width}x${height}, not 464x276"
bounded xdotool windowfocus --sync "$dialog"
shot="$WORK/dialog.png"
poll 5 dialog_drawn || fail "the dialog shows no caption"

# The captions, each found inside its control's rectangle (a group box's title on its top
# edge, from the dialog's border), and the title against a rendering with the face itself.
# expect_captions TITLE CANCEL REDUCE: the three captions inside their controls, and the
# title's ink as wide as the face draws TITLE (within a fifth).
expect_captions() {
  expect_glyphs "$shot" 185x32+0+0 "group box title $1" 8
  local title=$TEXT_BOX face shown reference
  expect_glyphs "$shot" 71x21+379+66 "button $2" 4
  expect_glyphs "$shot" 73x17+208+232 "check box $3" 4
  face=$(fc-match -f '%{file}' IPAPGothic)
  /usr/bin/convert -size 200x20 xc:white -font "$face" -pointsize 12 -fill black \
    -annotate +0+14 "$1" "$WORK/reference.png"
  read -r shown _ < <(glyph_shapes "$shot" "$title")
  read -r reference _ < <(glyph_shapes "$WORK/reference.png" 200x20+0+0)
  ((shown * 10 >= reference * 8 && shown * 10 <= reference * 12)) ||
    fail "title \"$1\": ink spans $shown columns, the face draws it in $reference"
  pass "title as wide as the face draws \"$1\" ($shown vs $reference columns)"
}

glyph_checks=false
if japanese_face; then
  glyph_checks=true
  expect_captions 画像ファイルディレクトリ キャンセル 縮小あり
fi

# Focus starts on OK: six Tabs reach the speed scroll bar, Right moves it from 4 to 5,
# six more Tabs (the last control is the 詳細設定 button) come back to OK, and Space presses it.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Right Tab Tab Tab Tab Tab Tab space
wait_exit "$QELM_PID" 10 || fail "the dialog did not close after OK"
[[ -f $QELM_CONFIG_DIR/Qelm.ini ]] || fail "no settings file written"

expected=$(printf '%s\n' "[Qelm]" "BitmapDir=$(pwd -P)" PanelDiv=30 Speed=5 ImageSize=320 Resize=0)
written=$(tr -d '\r' <"$QELM_CONFIG_DIR/Qelm.ini")
[[ $written == "$expected" ]] || fail "settings file differs:"$'\n'"$(diff <(echo "$expected") <(echo "$written"))"
pass "OK wrote the five keys in order"

# Under another locale the same controls hold the English texts: the title as wide as the
# face draws "Picture folder", the button and the check box captions whole inside them.
if $glyph_checks; then
  LANG=en_US.UTF-8 LC_ALL='' run_qelm /c
  dialog=$(wait_named "Qelm SetUp" 10) || fail "no English setup dialog: $(cat "$WORK/qelm.out")"
  bounded xdotool windowfocus --sync "$dialog"
  poll 5 dialog_drawn || fail "the English dialog shows no caption"
  expect_captions "Picture folder" Cancel Reduce
  kill "$QELM_PID"
fi
