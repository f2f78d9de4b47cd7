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

# text_box FILE AREA: the geometry (WxH+X+Y, in FILE's coordinates) of the first text in AREA:
# the first band of rows with dark pixels, and in it the first cluster of columns (glyphs
# less than six blank columns apart). Nothing when AREA has no ink; "cut" when the text
# touches AREA's edge, so that a wrongly placed area cannot pass for a narrow text.
text_box() {
  local left top
  IFS=+ read -r _ left top <<<"$2"
  /usr/bin/convert "$1" -crop "$2" +repage -colorspace gray -threshold 50% -compress none pbm:- |
    awk -v left="$left" -v top="$top" '
      NR == 1 { next }
      NR == 2 { w = $1; h = $2; next }
      { for (i = 1; i <= NF; i++) bits[n++] = $i }
      END {
        y0 = -1
        for (y = 0; y < h; y++) {
          ink = 0
          for (x = 0; x < w; x++) if (bits[y * w + x] == 1) ink = 1
          if (ink && y0 < 0) y0 = y
          if (ink) { y1 = y; blank = 0 } else if (y0 >= 0 && ++blank == 2) break
        }
        if (y0 < 0) exit
        x0 = -1
        for (x = 0; x < w; x++) {
          ink = 0
          for (y = y0; y <= y1; y++) if (bits[y * w + x] == 1) ink = 1
          if (ink && x0 < 0) x0 = x
          if (ink) { x1 = x; gap = 0 } else if (x0 >= 0 && ++gap == 6) break
        }
        if (x0 == 0 || y0 == 0 || x1 == w - 1 || y1 == h - 1) { print "cut"; exit }
        printf "%dx%d+%d+%d\n", x1 - x0 + 1, y1 - y0 + 1, left + x0, top + y0
      }'
}

# expect_glyphs SHOT AREA WHAT MIN_DISTINCT: the text found in AREA (a control's rectangle)
# has at least MIN_DISTINCT different glyph shapes; its geometry in TEXT_BOX.
expect_glyphs() {
  local columns runs distinct
  TEXT_BOX=$(text_box "$1" "$2")
  [[ -n $TEXT_BOX && $TEXT_BOX != cut ]] || fail "$3: no whole text inside $2 (${TEXT_BOX:-no ink})"
  read -r columns runs distinct < <(glyph_shapes "$1" "$TEXT_BOX")
  ((distinct >= $4)) || fail "$3: $distinct distinct glyph shapes in $runs runs ($columns columns of ink)"
  pass "$3: $distinct distinct glyph shapes at $TEXT_BOX"
}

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
if [[ -n $(fc-list IPAPGothic family) ]]; then
  expect_glyphs "$shot" 185x32+0+0 "group box title 画像ファイルディレクトリ" 8
  title=$TEXT_BOX
  expect_glyphs "$shot" 71x21+379+66 "button キャンセル" 4
  expect_glyphs "$shot" 73x17+208+232 "check box 縮小あり" 4
  face=$(fc-match -f '%{file}' IPAPGothic)
  /usr/bin/convert -size 200x20 xc:white -font "$face" -pointsize 12 -fill black \
    -annotate +0+14 "画像ファイルディレクトリ" "$WORK/reference.png"
  read -r shown _ < <(glyph_shapes "$shot" "$title")
  read -r reference _ < <(glyph_shapes "$WORK/reference.png" 200x20+0+0)
  ((shown * 10 >= reference * 8 && shown * 10 <= reference * 12)) ||
    fail "title ink spans $shown columns, the face itself $reference"
  pass "title as wide as the face draws it ($shown vs $reference columns)"
else
  echo "skip: the glyph checks need the IPA P Gothic face (package fonts-ipafont-gothic, installed by scripts/setup.sh)"
fi

# Focus starts on OK: six Tabs reach the speed scroll bar, Right moves it from 4 to 5,
# five more Tabs come back to OK, and Space presses it.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Right Tab Tab Tab Tab Tab space
wait_exit "$QELM_PID" 10 || fail "the dialog did not close after OK"
[[ -f $QELM_CONFIG_DIR/Qelm.ini ]] || fail "no settings file written"

expected=$(printf '%s\n' "[Qelm]" "BitmapDir=$(pwd -P)" PanelDiv=30 Speed=5 ImageSize=320 Resize=0)
written=$(tr -d '\r' <"$QELM_CONFIG_DIR/Qelm.ini")
[[ $written == "$expected" ]] || fail "settings file differs:"$'\n'"$(diff <(echo "$expected") <(echo "$written"))"
pass "OK wrote the five keys in order"

# Under another locale the same controls hold the English texts: the title as wide as the
# face draws "Picture folder", the button and the check box captions whole inside them.
if [[ -n $(fc-list IPAPGothic family) ]]; then
  face=$(fc-match -f '%{file}' IPAPGothic)
  LANG=en_US.UTF-8 LC_ALL='' run_qelm /c
  dialog=$(wait_named "Qelm SetUp" 10) || fail "no English setup dialog: $(cat "$WORK/qelm.out")"
  bounded xdotool windowfocus --sync "$dialog"
  poll 5 dialog_drawn || fail "the English dialog shows no caption"
  expect_glyphs "$shot" 185x32+0+0 "group box title Picture folder" 8
  title=$TEXT_BOX
  expect_glyphs "$shot" 71x21+379+66 "button Cancel" 4
  expect_glyphs "$shot" 73x17+208+232 "check box Reduce" 4
  /usr/bin/convert -size 200x20 xc:white -font "$face" -pointsize 12 -fill black \
    -annotate +0+14 "Picture folder" "$WORK/reference.png"
  read -r shown _ < <(glyph_shapes "$shot" "$title")
  read -r reference _ < <(glyph_shapes "$WORK/reference.png" 200x20+0+0)
  ((shown * 10 >= reference * 8 && shown * 10 <= reference * 12)) ||
    fail "English title ink spans $shown columns, \"Picture folder\" in the face $reference"
  pass "English title as wide as the face draws \"Picture folder\" ($shown vs $reference columns)"
  kill "$QELM_PID"
fi
