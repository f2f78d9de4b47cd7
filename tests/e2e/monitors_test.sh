#!/usr/bin/env bash
# Several monitors: the saver covers each with a show of its own, placed by the monitor's
# rectangle (the primary one not at the origin), takes input on all of them, and follows
# monitors that come and go. Xvfb cannot make monitors, so this runs an Xorg server with the
# dummy video driver (headless, as root) and defines the monitors with xrandr.
source "$(dirname "$0")/lib.sh"

dummy_driver=/usr/lib/xorg/modules/drivers/dummy_drv.so
if [[ $(id -u) != 0 || ! -x $(command -v Xorg) || ! -e $dummy_driver ]]; then
  echo "SKIP: needs root, Xorg and its dummy video driver (xserver-xorg-core, xserver-xorg-video-dummy)"
  exit 77
fi

# A 1600 × 600 desktop; right: 640 × 600 at x 960, the primary one; left: 960 × 600 at 0.
cat >"$WORK/dummy.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1600x600" 60.00 1600 1616 1632 1648 600 601 602 603
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1600 600
    Modes "1600x600"
  EndSubSection
EndSection
CONF
mkfifo "$WORK/displayfd"
Xorg -displayfd 3 -config "$WORK/dummy.conf" -configdir "$WORK/no-config.d" -noreset -nolisten tcp \
  -logfile "$WORK/xorg.log" 3>"$WORK/displayfd" >/dev/null 2>&1 &
XVFB_PID=$!  # lib.sh ends it
read -r -t 20 number <"$WORK/displayfd" || fail "Xorg did not start: $(tail -5 "$WORK/xorg.log")"
export DISPLAY=":$number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

left_monitor() { xrandr --setmonitor L 960/254x600/159+0+0 none >/dev/null; }
right_monitor() { xrandr --setmonitor R 640/170x600/159+960+0 DUMMY0 >/dev/null; }
right_monitor
left_monitor

# The saver windows' rectangles as WIDTHxHEIGHT+X+Y, sorted, on one line. A window may go
# between the search and the look at it.
saver_windows() {
  local id
  for id in $(xdotool search --onlyvisible --class TViewForm 2>/dev/null); do
    { xwininfo -id "$id" 2>/dev/null || true; } | awk '/Absolute upper-left X/{x=$4}
      /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
      END{if (w != "") printf "%sx%s+%s+%s\n", w, h, x, y}'
  done | sort | tr '\n' ' '
}
# expect_windows "RECT ..." WHAT: waits until the saver's windows are exactly these.
expect_windows() {
  local seen=""
  for _ in $(seq 50); do
    seen=$(saver_windows)
    [[ $seen == "$1 " ]] && return 0
    sleep 0.1
  done
  fail "$2: saver windows are '$seen', not '$1'"
}
# shows_pictures_in WxH+X+Y: picture tiles appear in that part of the screen.
shows_pictures_in() {
  for _ in $(seq 60); do
    screenshot "$WORK/shot.png"
    /usr/bin/convert "$WORK/shot.png" -crop "$1" +repage "$WORK/part.png"
    (( $(colours "$WORK/part.png") > 20 )) && return 0
    sleep 0.25
  done
  return 1
}

write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "Speed=20" "Resize=1" "ImageSize=200"
xdotool mousemove 950 300
run_qelm /s
expect_windows "640x600+960+0 960x600+0+0" "two monitors"
shows_pictures_in 960x600+0+0 || fail "no pictures on the left monitor"
shows_pictures_in 640x600+960+0 || fail "no pictures on the right monitor"
"$QELM_BUILD_DIR/bin/qelm_grab_probe" >/dev/null && fail "another client could grab the keyboard"
pass "each monitor has a window of its own, placed by its rectangle, with its own show"

# The movement rule measures on the screen: from the left monitor onto the right one.
xdotool mousemove 975 300
sleep 0.5
kill -0 "$QELM_PID" 2>/dev/null || fail "25 screen pixels (15 on the right monitor's window) ended the saver"
pass "a movement across monitors is measured in screen pixels"

# Monitors that go and come back; the primary one too.
xrandr --delmonitor L >/dev/null
expect_windows "640x600+960+0" "the left monitor removed"
left_monitor
expect_windows "640x600+960+0 960x600+0+0" "the left monitor back"
xrandr --delmonitor R >/dev/null  # the driver's own monitor, the whole desktop, comes back
expect_windows "1600x600+0+0 960x600+0+0" "the primary monitor removed"
kill -0 "$QELM_PID" 2>/dev/null || fail "the saver ended when the primary monitor went"
right_monitor
expect_windows "640x600+960+0 960x600+0+0" "the primary monitor back"
shows_pictures_in 640x600+960+0 || fail "no pictures on the primary monitor once it was back"
pass "windows follow monitors that come and go, the primary one included"

xdotool mousemove 981 300
wait_exit "$QELM_PID" 10 || fail "a movement of 31 screen pixels did not end the saver"
[[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS"
[[ -z $(saver_windows) ]] || fail "saver windows stayed: $(saver_windows)"
pass "31 screen pixels end the saver on every monitor"
