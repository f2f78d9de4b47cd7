#!/usr/bin/env bash
# Photos as phones and cameras save them, HEIC, AVIF and JPEG XL, shown with AllFormats=1 and
# fitted to the screen, each with its caption (file name and date taken) on a dark band at the
# lower left while it is held.
source "$(dirname "$0")/lib.sh"

keep_shot() { if [[ -n ${QELM_E2E_SHOTS:-} ]]; then cp "$1" "$QELM_E2E_SHOTS/"; fi; }

for tool in heif-enc avifenc cjxl; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is missing (scripts/setup.sh test)"; exit 77; }
done

start_xvfb 1024x768
photos="$WORK/photos"
mkdir -p "$photos"
# halves LEFT RIGHT: 1200 × 600 of two colours, 1024 × 512 once fitted, 128 rows of black
# above and below, where the caption's band lies. Each format its own colours. (Written as
# 24-bit RGB: heif-enc reads a PNG of a colour map wrongly.)
halves() { /usr/bin/convert -size 600x600 xc:"$1" -size 600x600 xc:"$2" +append "PNG24:$WORK/halves.png"; }
halves '#ff0000' '#0000ff'
bounded heif-enc -q 90 "$WORK/halves.png" -o "$photos/a.heic" >/dev/null
halves '#00ff00' '#ffff00'
bounded avifenc -s 10 "$WORK/halves.png" "$photos/b.avif" >/dev/null
halves '#ff00ff' '#00ffff'
bounded cjxl -d 1 "$WORK/halves.png" "$photos/c.jxl" >/dev/null 2>&1

# area COLOUR FUZZ [CROP]: "PIXELS W H X Y" of the pixels of the last screenshot near the colour.
area() {
  local count w h x y
  read -r count w h x y < <(/usr/bin/convert "$WORK/shot.png" ${3:+-crop "$3" +repage} -fuzz "$2" \
    -fill black +opaque "$1" -fill white -opaque "$1" -bordercolor black -border 1 \
    -format '%[fx:int(mean*w*h+0.5)] %@\n' info: 2>/dev/null | tr 'x+' '  ')
  [[ -n ${y:-} ]] && echo "$count $w $h $((x - 1)) $((y - 1))"
}
near() { (( $1 - $2 <= $3 && $2 - $1 <= $3 )); }
# block COLOUR W H X Y: the colour fills that box, give or take a few pixels at its edges.
block() {
  local count w h x y
  read -r count w h x y < <(area "$1" 25%)
  [[ -n ${y:-} ]] && near "$w" "$2" 3 && near "$h" "$3" 3 && near "$x" "$4" 3 && near "$y" "$5" 3 &&
    ((count * 100 >= $2 * $3 * 95))
}
# The band: its dark grey from the screen's left edge up from its bottom, wider than high, with
# light text inside.
caption_shown() {
  local count w h x y light
  read -r count w h x y < <(area '#202020' 1% 1024x128+0+640)
  [[ -n ${y:-} ]] && ((x == 0 && y + h == 128 && h >= 20 && w > 2 * h)) || return 1
  read -r light _ < <(area '#f0f0f0' 10% "${w}x${h}+0+$((768 - h))")
  ((${light:-0} > 50))
}
# shows WHAT LEFT RIGHT: screenshots until that picture is on the screen with its caption.
shows() {
  local what=$1 deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    screenshot "$WORK/shot.png"
    if block "$2" 512 512 0 128 && block "$3" 512 512 512 128 && caption_shown; then
      cp "$WORK/shot.png" "$WORK/$what.png"
      keep_shot "$WORK/$what.png"
      pass "$what shown fitted, with its caption"
      return 0
    fi
    sleep 0.1
  done
  echo "  left: $(area "$2" 25%); right: $(area "$3" 25%); band: $(area '#202020' 1% 1024x128+0+640)" >&2
  fail "$what: never on the screen as expected"
}

write_settings "BitmapDir=$photos" "PanelDiv=4" "Speed=60" "Fit=1" "AllFormats=1" "Order=2" \
  "HoldSeconds=3" "Caption=3"
run_qelm /s
wait_window TViewForm 10 >/dev/null || fail "no saver window: $(cat "$WORK/qelm.out")"
shows heic_photo '#ff0000' '#0000ff'
shows avif_photo '#00ff00' '#ffff00'
shows jxl_photo '#ff00ff' '#00ffff'
xdotool key space
wait_exit "$QELM_PID" 10 || fail "the saver did not end"
reported=$(grep -v XDG_RUNTIME_DIR "$WORK/qelm.out" || true)
[[ -z $reported ]] || fail "the show reported: $reported"
