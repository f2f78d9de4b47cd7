#!/usr/bin/env bash
# Shows Qelm on the sample pictures in examples/pictures. With a display it runs full
# screen (a key, a click or a mouse movement ends it). Without one it runs under Xvfb and
# writes a short animated GIF of one picture's show and a picture of the setup dialog into
# out/demo/ (or the folder given as the first argument).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/out/demo}")
"$root/scripts/build.sh"
program="$root/build/bin/qelm.scr"

# Settings of our own, so the user's do not hide the samples; the current folder is the
# default picture folder.
work=$(mktemp -d /tmp/qelm-demo-XXXXXX)
export QELM_CONFIG_DIR="$work/config"
declare -a pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$root/examples/pictures"

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  echo "Qelm runs full screen: press a key, click or move the mouse to end it."
  "$program" /s
  exit 0
fi

# Recording: 400x300 at 6 frames a second, one picture from its first tile to its last. At
# the default speed a picture takes some fifteen seconds; 2.5 times as fast keeps the GIF small.
frame_ms=167
max_seconds=${QELM_DEMO_SECONDS:-20}
mkdir -p "$QELM_CONFIG_DIR" "$work/frames" "$out"
printf '[Qelm]\nSpeed=10\n' >"$QELM_CONFIG_DIR/Qelm.ini"
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>"$work/xvfb.log" &
pids+=($!)
read -r -t 20 number <"$work/displayfd" || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
echo "No display found: recording Qelm under Xvfb ($DISPLAY)."

# wait_for_window SEARCH...: true once xdotool finds such a visible window.
wait_for_window() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

capture() { import -window root miff:- | /usr/bin/convert miff:- -sample 400x300 "PNG24:$1"; }
is_black() { [[ $(/usr/bin/convert "$1" -format %k info:) == 1 ]]; }
unchanged() { [[ $(compare -metric AE "$1" "$2" null: 2>&1 || true) == 0 ]]; }

"$program" /s >"$work/saver.out" 2>&1 &
saver=$!
pids+=("$saver")
wait_for_window --class TViewForm || { echo "the saver did not start: $(cat "$work/saver.out")" >&2; exit 1; }

# The picture stands still for 3.3 s (a run of unchanged frames); after that the cycle ends
# with a black frame, or once the tiles have been leaving as long as they took to come (the
# next picture may come in before the last tile is gone).
start=$(date +%s%N)
previous="" same=0 assembled_at="" leaving_at=""
for ((i = 0; i < max_seconds * 1000 / frame_ms; i++)); do
  due=$((start + i * frame_ms * 1000000)) now=$(date +%s%N)
  ((due > now)) && sleep "$(printf '0.%09d' $((due - now)))"
  frame=$(printf '%s/frames/%04d.png' "$work" "$i")
  capture "$frame"
  if [[ -n $previous ]] && unchanged "$previous" "$frame"; then same=$((same + 1)); else same=0; fi
  previous=$frame
  if [[ -z $assembled_at ]]; then
    ((same == 4)) && ! is_black "$frame" && assembled_at=$((i - same))
  elif [[ -z $leaving_at ]]; then
    ((same == 0)) && leaving_at=$i
  elif is_black "$frame" || ((i >= leaving_at + assembled_at)); then
    break
  fi
done
kill "$saver"
wait "$saver" 2>/dev/null || true

# One palette of 32 colours for all frames; frames that repeat become one longer frame.
frames=("$work"/frames/*.png)
samples=()
for ((i = 0; i < ${#frames[@]}; i += 5)); do samples+=("${frames[i]}"); done
/usr/bin/convert "${samples[@]}" -append +dither -colors 32 -unique-colors "PNG24:$work/palette.png"
/usr/bin/convert -delay $(((frame_ms + 5) / 10)) -loop 0 "${frames[@]}" +dither -remap "$work/palette.png" \
  -layers RemoveDups -layers Optimize "$out/qelm-show.gif"

# The dialog shows the defaults.
rm "$QELM_CONFIG_DIR/Qelm.ini"
"$program" /c >"$work/dialog.out" 2>&1 &
pids+=($!)
if wait_for_window --name "Qelm SetUp"; then
  sleep 0.5
  import -window "$(xdotool search --onlyvisible --name "Qelm SetUp" | head -n1)" "$out/setup-dialog.png"
else
  echo "the setup dialog did not open: $(cat "$work/dialog.out")" >&2
fi

echo "Wrote into $out:"
echo "  qelm-show.gif     the show, ${#frames[@]} frames, $(($(stat -c %s "$out/qelm-show.gif") / 1024)) KB"
[[ -f $out/setup-dialog.png ]] && echo "  setup-dialog.png  the setup dialog"
