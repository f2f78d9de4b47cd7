#!/usr/bin/env bash
# A folder of photographs as a camera leaves them, shown with Fit=1: each picture whole on the
# screen, reduced to meet its edges and never enlarged, and a photograph taken with the camera
# turned shown upright by its Exif orientation; subfolders and a PNG included, in name order.
# Then Fit=2: the screen filled, the overflow cut off evenly.
source "$(dirname "$0")/lib.sh"

# keep_shot FILE: copies a screenshot to $QELM_E2E_SHOTS, for a person to look at.
keep_shot() { if [[ -n ${QELM_E2E_SHOTS:-} ]]; then cp "$1" "$QELM_E2E_SHOTS/"; fi; }

# with_orientation JPEG VALUE: adds an Exif block whose orientation tag has that value.
with_orientation() {
  local app1
  app1=$(printf '\\xff\\xe1\\x00\\x22Exif\\x00\\x00II\\x2a\\x00\\x08\\x00\\x00\\x00\\x01\\x00')
  app1+=$(printf '\\x12\\x01\\x03\\x00\\x01\\x00\\x00\\x00\\x%02x\\x00\\x00\\x00\\x00\\x00\\x00\\x00' "$2")
  { head -c 2 "$1"; printf '%b' "$app1"; tail -c +3 "$1"; } >"$1.new"
  mv "$1.new" "$1"
}

start_xvfb 1024x768
photos="$WORK/photos"
mkdir -p "$photos/2024/05"
# 800 × 600: smaller than the screen, so shown as it is.
/usr/bin/convert -size 800x600 xc:'#ff00ff' "$photos/2024/05/c.png"
# 6000 × 3000, green left half, yellow right half: 1024 × 512 once fitted.
/usr/bin/convert -size 3000x3000 xc:'#00ff00' -size 3000x3000 xc:'#ffff00' +append -strip \
  -quality 92 "$photos/2024/b_wide.jpg"
# Upright it is 3000 × 4000, red above blue; stored turned a quarter to the left, with
# orientation 6 (turn it right to view): 576 × 768 once fitted.
/usr/bin/convert -size 3000x2000 xc:'#ff0000' -size 3000x2000 xc:'#0000ff' -append -rotate -90 -strip \
  -quality 92 "$photos/a_portrait.jpg"
with_orientation "$photos/a_portrait.jpg" 6
mkdir -p "$photos/.thumbnails"
/usr/bin/convert -size 64x64 xc:'#ff00ff' "$photos/.thumbnails/hidden.png"

# area COLOUR: "PIXELS W H X Y", how many pixels of the last screenshot are near that colour
# and their bounding box. (The black border makes sure that the box is trimmed off black.)
area() {
  local count w h x y
  read -r count w h x y < <(/usr/bin/convert "$WORK/shot.png" -fuzz 25% -fill black +opaque "$1" \
    -fill white -opaque "$1" -bordercolor black -border 1 -format '%[fx:int(mean*w*h+0.5)] %@\n' info: \
    2>/dev/null | tr 'x+' '  ')
  [[ -n ${y:-} ]] && echo "$count $w $h $((x - 1)) $((y - 1))"
}
# near A B TOLERANCE
near() { (( $1 - $2 <= $3 && $2 - $1 <= $3 )); }
# block COLOUR W H X Y: the colour fills a box of that size at that place, give or take a few
# pixels at its edges (a smooth reduction blends the rows where two colours meet).
block() {
  local count w h x y
  read -r count w h x y < <(area "$1")
  [[ -n ${y:-} ]] && near "$w" "$2" 3 && near "$h" "$3" 3 && near "$x" "$4" 3 && near "$y" "$5" 3 &&
    ((count * 100 >= $2 * $3 * 97))
}
# shows WHAT SECONDS BLOCK...: screenshots until every block (COLOUR W H X Y, as one word
# each, colon-separated) is on the screen at once.
shows() {
  local what=$1 deadline=$((SECONDS + $2)) wanted all
  shift 2
  while ((SECONDS < deadline)); do
    screenshot "$WORK/shot.png"
    all=1
    for wanted in "$@"; do
      IFS=: read -r -a b <<<"$wanted"
      block "${b[@]}" || { all=0; break; }
    done
    if ((all)); then
      cp "$WORK/shot.png" "$WORK/$what.png"
      keep_shot "$WORK/$what.png"
      pass "$what"
      return 0
    fi
    sleep 0.1
  done
  for wanted in "$@"; do echo "  ${wanted%%:*}: $(area "${wanted%%:*}")" >&2; done
  fail "$what: never on the screen as expected (last: see above)"
}

write_settings "BitmapDir=$photos" "PanelDiv=4" "Speed=60" "Fit=1" "Recursive=1" "AllFormats=1" \
  "Order=2" "HoldSeconds=4"
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window: $(cat "$WORK/qelm.out")"
# Name order: 2024/05/c.png, 2024/b_wide.jpg, a_portrait.jpg; each centred.
shows fitted_small 30 '#ff00ff:800:600:112:84'
shows fitted_wide 30 '#00ff00:512:512:0:128' '#ffff00:512:512:512:128'
shows fitted_portrait 30 '#ff0000:576:384:224:0' '#0000ff:576:384:224:384'
xdotool key space
wait_exit "$QELM_PID" 10 || fail "the saver did not end"
reported=$(grep -v XDG_RUNTIME_DIR "$WORK/qelm.out" || true)
[[ -z $reported ]] || fail "the show reported: $reported"

# Filling the screen: the wide picture scaled to 1536 × 768, its middle 1024 columns shown.
rm -r "$photos/2024/05" "$photos/a_portrait.jpg"
write_settings "BitmapDir=$photos" "PanelDiv=4" "Speed=60" "Fit=2" "Recursive=1" "HoldSeconds=4"
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window for Fit=2"
shows covered_wide 30 '#00ff00:512:768:0:0' '#ffff00:512:768:512:0'
xdotool key space
wait_exit "$QELM_PID" 10 || fail "the saver did not end"
