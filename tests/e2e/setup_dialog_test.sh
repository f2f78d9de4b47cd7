#!/usr/bin/env bash
# The setup dialog of the real program under Xvfb: its Japanese captions are drawn with real
# glyphs, the keyboard moves a scroll bar, and OK writes exactly the five keys in order.
source "$(dirname "$0")/lib.sh"

# glyph_shapes FILE GEOMETRY: "<columns with ink> <glyph runs> <distinct runs>" for the dark
# pixels inside GEOMETRY (WxH+X+Y). A run is a stretch of columns with ink between blank
# columns; missing glyphs ("tofu") come out as a row of identical runs.
glyph_shapes() {
  /usr/bin/convert "$1" -crop "$2" +repage -colorspace gray -threshold 50% -compress none pbm:- |
    awk 'NR == 1 { next }
         NR == 2 { w = $1; h = $2; next }
         { for (i = 1; i <= NF; i++) bits[n++] = $i }
         END {
           inkcols = 0; runs = 0; distinct = 0; run = ""
           for (x = 0; x <= w; x++) {
             col = ""; ink = 0
             if (x < w) for (y = 0; y < h; y++) { b = bits[y * w + x]; col = col b; if (b == 1) ink = 1 }
             if (ink) { inkcols++; run = run col "|" }
             else if (run != "") { runs++; if (!(run in seen)) { seen[run] = 1; distinct++ } run = "" }
           }
           print inkcols, runs, distinct
         }'
}

# expect_glyphs SHOT GEOMETRY WHAT MIN_DISTINCT
expect_glyphs() {
  local columns runs distinct
  read -r columns runs distinct < <(glyph_shapes "$1" "$2")
  ((distinct >= $4)) || fail "$3: $distinct distinct glyph shapes in $runs runs ($columns columns of ink)"
  pass "$3: $distinct distinct glyph shapes"
}

start_xvfb
mkdir -p "$WORK/Pictures/Holidays"
cd "$WORK/Pictures"
run_qelm /c

dialog=$(wait_named "Qelm SetUp" 10) || fail "no window named Qelm SetUp: $(cat "$WORK/qelm.out")"
read -r width height < <(xdotool getwindowgeometry --shell "$dialog" | awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w, h}')
[[ "${width}x${height}" == 464x276 ]] || fail "dialog is ${width}x${height}, not 464x276"
xdotool windowfocus --sync "$dialog"
sleep 0.5

# The captions, against a rendering of the title with the Japanese face itself.
shot="$WORK/dialog.png"
screenshot "$shot" "$dialog"
expect_glyphs "$shot" 177x16+8+8 "group box title 画像ファイルディレクトリ" 8
expect_glyphs "$shot" 71x21+379+66 "button キャンセル" 4
expect_glyphs "$shot" 50x17+226+232 "check box 縮小あり" 3
face=$(fc-match -f '%{file}' IPAPGothic)
/usr/bin/convert -size 200x20 xc:white -font "$face" -pointsize 12 -fill black \
  -annotate +0+14 "画像ファイルディレクトリ" "$WORK/reference.png"
read -r shown _ < <(glyph_shapes "$shot" 177x16+8+8)
read -r reference _ < <(glyph_shapes "$WORK/reference.png" 200x20+0+0)
((shown * 10 >= reference * 8 && shown * 10 <= reference * 12)) ||
  fail "title ink spans $shown columns, the face itself $reference"
pass "title as wide as the face draws it ($shown vs $reference columns)"

# Focus starts on OK: six Tabs reach the speed scroll bar, Right moves it from 4 to 5,
# five more Tabs come back to OK, and Space presses it.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Right Tab Tab Tab Tab Tab space
wait_exit "$QELM_PID" 10 || fail "the dialog did not close after OK"
[[ -f $QELM_CONFIG_DIR/Qelm.ini ]] || fail "no settings file written"

expected=$(printf '%s\n' "[Qelm]" "BitmapDir=$(pwd -P)" PanelDiv=30 Speed=5 ImageSize=320 Resize=0)
written=$(tr -d '\r' <"$QELM_CONFIG_DIR/Qelm.ini")
[[ $written == "$expected" ]] || fail "settings file differs:"$'\n'"$(diff <(echo "$expected") <(echo "$written"))"
pass "OK wrote the five keys in order"
