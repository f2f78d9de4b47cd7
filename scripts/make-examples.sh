#!/usr/bin/env bash
# Draws the sample pictures in examples/pictures with ImageMagick; nothing is downloaded.
set -euo pipefail
cd "$(dirname "$0")/.."
out=examples/pictures
mkdir -p "$out"
magick=/usr/bin/convert

# Sunset: sky gradient, a sun, dark hills.
$magick -size 640x480 gradient:'#1b2a6b'-'#f28c38' \
  -fill '#ffd86b' -draw 'circle 320,330 320,270' \
  -fill '#20242e' -draw 'path "M 0,480 L 0,380 Q 160,300 320,390 T 640,360 L 640,480 Z"' \
  -quality 88 "$out/sunset.jpg"

# Tiles: a checkerboard of warm and cool squares.
$magick -size 480x480 pattern:checkerboard -scale 1000% -crop 480x480+0+0 +repage \
  -threshold 50% +level-colors '#2e86ab','#f6c85f' \
  -fill '#c0392b' -draw 'circle 240,240 240,120' \
  -quality 90 "$out/TILES.JPG"

# Rings: concentric circles on a radial gradient.
$magick -size 560x420 radial-gradient:'#ffffff'-'#3a6f3a' \
  -fill none -strokewidth 10 \
  -stroke '#7b2d8b' -draw 'circle 280,210 280,50' \
  -stroke '#e67e22' -draw 'circle 280,210 280,100' \
  -stroke '#1abc9c' -draw 'circle 280,210 280,150' \
  -quality 88 "$out/rings.jpeg"

# Stripes (BMP, 24 bits): diagonal colour bands.
$magick -size 360x270 xc:'#fdf6e3' \
  -fill '#d33682' -draw 'polygon 0,0 90,0 0,90' \
  -fill '#268bd2' -draw 'polygon 0,140 140,0 230,0 0,230' \
  -fill '#859900' -draw 'polygon 0,270 70,270 360,-20 360,70 160,270' \
  -fill '#b58900' -draw 'polygon 250,270 360,160 360,270' \
  -type TrueColor "BMP3:$out/stripes.bmp"

# Sign (BMP, 24 bits): the program's name on a sky-blue board.
$magick -size 320x240 gradient:'#87ceeb'-'#e0f7ff' \
  -fill '#0b3d91' -draw 'roundrectangle 30,70 290,170 20,20' \
  -fill white -pointsize 64 -gravity center -annotate +0+0 'Qelm' \
  -type TrueColor "BMP3:$out/sign.bmp"

# Portrait: a tall picture, bars of colour.
$magick -size 300x520 gradient:'#ff5f6d'-'#ffc371' \
  -fill '#ffffff80' -draw 'rectangle 40,40 260,120' \
  -fill '#00000040' -draw 'rectangle 40,200 260,280' \
  -fill '#ffffff60' -draw 'rectangle 40,360 260,440' \
  -quality 88 "$out/portrait.jpg"

ls -l "$out"
