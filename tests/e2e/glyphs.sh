# shellcheck shell=bash
# Finding text in screenshots: where it is, and whether its glyphs are real ones.
# Source it after lib.sh.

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

# japanese_face: true when the IPA P Gothic face is there for the glyph checks. Where its
# package is installed (scripts/setup.sh installs it) a face that fontconfig cannot find fails
# the test; elsewhere the checks are left out with a note.
japanese_face() {
  [[ -n $(fc-list IPAPGothic family) ]] && return 0
  if [[ $(dpkg-query -W -f='${db:Status-Status}' fonts-ipafont-gothic 2>/dev/null) == installed ]]; then
    fail "fonts-ipafont-gothic is installed, but fontconfig finds no IPAPGothic face for the glyph checks"
  fi
  echo "skip: the glyph checks need the IPA P Gothic face (package fonts-ipafont-gothic, installed by scripts/setup.sh)"
  return 1
}
