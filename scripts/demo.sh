#!/usr/bin/env bash
# Shows Qelm on the sample pictures in examples/pictures. With a display it runs full
# screen (a key, a click or a mouse movement ends it). Without one it runs under Xvfb and
# writes an animated GIF of the show and a picture of the setup dialog into out/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
program="$root/build/bin/qelm.scr"

# Settings of our own, so the user's do not hide the samples; the current folder is the
# default picture folder.
export QELM_CONFIG_DIR=$(mktemp -d /tmp/qelm-demo-XXXXXX)
trap 'rm -rf "$QELM_CONFIG_DIR"' EXIT
cd "$root/examples/pictures"

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  echo "Qelm runs full screen: press a key, click or move the mouse to end it."
  exec "$program" /s
fi

out="$root/out/demo"
mkdir -p "$out"
frames=$(mktemp -d /tmp/qelm-frames-XXXXXX)
trap 'rm -rf "$QELM_CONFIG_DIR" "$frames"; kill ${xvfb:-} ${saver:-} 2>/dev/null || true' EXIT
exec 4>"$frames/displayfd"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 0.2
for _ in $(seq 50); do [[ -s $frames/displayfd ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$frames/displayfd")"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

echo "No display found: running Qelm under Xvfb ($DISPLAY) to record it."
"$program" /s &
saver=$!
seconds=${QELM_DEMO_SECONDS:-12}
for i in $(seq -w 1 $((seconds * 5))); do
  xwd -root -silent | /usr/bin/convert xwd:- -resize 400x300 "$frames/frame-$i.png"
  sleep 0.2
done
kill "$saver" 2>/dev/null || true
wait "$saver" 2>/dev/null || true
/usr/bin/convert -delay 20 -loop 0 "$frames"/frame-*.png -layers Optimize "$out/qelm-show.gif"

"$program" /c &
dialog=$!
for _ in $(seq 50); do xdotool search --name "Qelm SetUp" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
id=$(xdotool search --name "Qelm SetUp" | head -n1 || true)
[[ -n $id ]] && import -window "$id" "$out/setup-dialog.png" 2>/dev/null || true
kill "$dialog" 2>/dev/null || true
echo "Wrote $out/qelm-show.gif and $out/setup-dialog.png"
