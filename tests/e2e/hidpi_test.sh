#!/usr/bin/env bash
# At any Qt scale factor (QT_SCALE_FACTOR, or a 192-dpi Xft.dpi) the show is in the
# monitor's own pixels: a 320 × 240 picture covers exactly 320 × 240 of them, full screen,
# and its share of the screen in a preview.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
mkdir -p "$WORK/pictures"
/usr/bin/convert -size 320x240 xc:'#ff8000' "BMP3:$WORK/pictures/orange.bmp"
write_settings "BitmapDir=$WORK/pictures" "PanelDiv=4" "Speed=50" "Resize=0"

# orange_area: "PIXELS WxH+X+Y" of the picture's colour on the screen.
orange_area() {
  screenshot "$WORK/shot.png"
  /usr/bin/convert "$WORK/shot.png" -fill black +opaque '#ff8000' -fill white -opaque '#ff8000' \
    -format '%[fx:int(mean*w*h+0.5)] %@' info: 2>/dev/null
}
# covers PIXELS SIZE WHAT [X_MIN Y_MIN X_MAX Y_MAX]: the assembled picture shows up with
# that many pixels, that size, and (when given) inside that rectangle.
covers() {
  local seen="" count box x y
  for _ in $(seq 60); do
    seen=$(orange_area)
    read -r count box <<<"$seen"
    if [[ $count == "$1" && $box == "$2"+* ]]; then
      [[ $# -lt 4 ]] && return 0
      IFS=+ read -r _ x y <<<"$box"
      (( x >= $4 && y >= $5 && x + ${2%x*} <= $6 && y + ${2#*x} <= $7 )) && return 0
      fail "$3: the picture lies at $box, outside the preview"
    fi
    sleep 0.2
  done
  fail "$3: the picture never covered $2 device pixels (last seen: $seen)"
}

scaled() {  # WHAT: full screen and a preview at the scale set up by the caller
  run_qelm /s
  wait_window TViewForm 10 >/dev/null || fail "$1: no saver window"
  covers 76800 320x240 "$1, full screen"
  xdotool key space
  wait_exit "$QELM_PID" 10 || fail "$1: the saver did not end"

  # A host of half the screen's size shows the picture at half its size.
  "$QELM_BUILD_DIR/bin/qelm_preview_host" 100 80 512 384 >"$WORK/host.out" &
  local host_pid=$! host
  E2E_PIDS+=("$host_pid")
  for _ in $(seq 50); do [[ -s $WORK/host.out ]] && break; sleep 0.1; done
  read -r host _ <"$WORK/host.out"
  run_qelm /p "$host"
  covers 19200 160x120 "$1, preview" 100 80 612 464
  kill "$QELM_PID" "$host_pid"
  wait "$QELM_PID" "$host_pid" 2>/dev/null || true
  pass "$1: 320 × 240 device pixels full screen, 160 × 120 in a preview of half the screen"
}

QT_SCALE_FACTOR=2 scaled "QT_SCALE_FACTOR=2"
echo "Xft.dpi: 192" | xrdb -merge
scaled "Xft.dpi 192"
