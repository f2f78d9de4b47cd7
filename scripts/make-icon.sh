#!/usr/bin/env bash
# Draws the program icon resources/qelm.png (32 x 32, 16 colours) with ImageMagick: a small
# sunset cut into a 3 x 3 grid of tiles, the top-right tile flying in from the corner.
set -euo pipefail
cd "$(dirname "$0")/.."
magick=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The picture, 26 x 26: sky, sun, hill.
$magick -size 26x26 gradient:'#2a3f8f'-'#f29040' \
  -fill '#ffe070' -draw 'circle 13,17 13,12' \
  -fill '#203020' -draw 'path "M 0,26 L 0,19 Q 7,14 13,20 T 26,18 L 26,26 Z"' \
  "$work/picture.png"

# Eight tiles in place (8 x 8, one pixel apart); the ninth one up and to the right.
args=()
for row in 0 1 2; do
  for col in 0 1 2; do
    [[ $row -eq 0 && $col -eq 2 ]] && continue
    x=$((col * 9)) y=$((row * 9))
    args+=( \( "$work/picture.png" -crop "8x8+$x+$y" +repage \) -geometry "+$((x + 1))+$((y + 5))" -composite )
  done
done
$magick -size 32x32 xc:none "${args[@]}" \
  \( "$work/picture.png" -crop 8x8+18+0 +repage -bordercolor '#101010' -border 1 \) -geometry +22+0 -composite \
  +dither -colors 16 PNG8:resources/qelm.png
