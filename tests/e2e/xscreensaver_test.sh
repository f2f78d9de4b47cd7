#!/usr/bin/env bash
# Qelm as an xscreensaver hack: the real daemon runs it in its window and ends it; the
# settings program's preview command line works; SIGTERM ends the hack at once.
source "$(dirname "$0")/lib.sh"
for tool in xscreensaver xscreensaver-command; do
  command -v "$tool" >/dev/null || fail "$tool is missing: install the package xscreensaver (scripts/setup.sh)"
done

start_xvfb 1024x768
pictures="$WORK/pictures"
photo_folder "$pictures"

export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# xscreensaver launches no hacks as root, so a root test runs the daemon as nobody.
as_saver_user=()
if [[ $(id -u) == 0 ]]; then
  mkdir -m 700 "$WORK/runtime-nobody"
  as_saver_user=(env XDG_RUNTIME_DIR="$WORK/runtime-nobody" setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$WORK"
  # The checkout may lie in a folder that nobody cannot enter: the hack and the pictures
  # it shows go where it can.
  mkdir -p "$WORK/hack"
  cp "$QELM" "$WORK/hack/qelm.scr"
  cp -r "$pictures" "$WORK/hack/pictures"
  chmod -R a+rX "$WORK/hack"
  QELM="$WORK/hack/qelm.scr"
  pictures="$WORK/hack/pictures"
fi
write_settings "BitmapDir=$pictures" "Speed=20"
if [[ $(id -u) == 0 ]]; then chmod -R a+rX "$QELM_CONFIG_DIR"; fi
cat >"$HOME/.xscreensaver" <<EOF
mode:		one
selected:	0
lock:		False
splash:		False
fade:		False
unfade:		False
dpmsEnabled:	False
grabDesktopImages:	False
timeout:	1:00:00
programs:	"Qelm" $QELM -p \$XSCREENSAVER_WINDOW \\n
EOF
if [[ $(id -u) == 0 ]]; then chown -R nobody:nogroup "$HOME" "$WORK/runtime-nobody"; fi

saver_command() { bounded "${as_saver_user[@]}" xscreensaver-command "$@" >>"$WORK/command.out" 2>&1; }

# hack_pid: the pid of our hack under the daemon, if one runs.
hack_pid() { pgrep -f "^$QELM -p " | head -n1 || true; }

"${as_saver_user[@]}" xscreensaver -no-splash -verbose >"$WORK/daemon.log" 2>&1 &
daemon=$!
E2E_PIDS+=("$daemon")
limit "$daemon"
poll 5 saver_command -version || fail "the xscreensaver daemon does not answer: $(cat "$WORK/daemon.log")"

saver_command -activate || fail "xscreensaver-command -activate failed: $(cat "$WORK/command.out")"
hack_started() { [[ -n $(hack_pid) ]]; }
poll 10 hack_started || fail "the daemon started no Qelm hack: $(tail -n 20 "$WORK/daemon.log")"
hack=$(hack_pid)
saver_window=$(tr '\0' '\n' <"/proc/$hack/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[[ $(tr '\0' ' ' <"/proc/$hack/cmdline") == "$QELM -p $saver_window " ]] \
  || fail "the hack runs as '$(tr '\0' ' ' <"/proc/$hack/cmdline")', not with the window $saver_window"
tiles_in 312 234 400 300 || fail "no picture tiles in the middle of the daemon's window"
xwininfo -children -id "$saver_window" | grep -qE '^ +0x' || fail "nothing drawn inside the daemon's window $saver_window"
pass "the daemon's hack draws picture tiles into its window ($saver_window)"

saver_command -deactivate || fail "xscreensaver-command -deactivate failed"
gone "$hack" 3 || fail "the hack still runs 3 s after the daemon deactivated"
pass "the hack ends when the daemon deactivates"

saver_command -exit
gone "$daemon" 10 || fail "the daemon did not exit"

# The settings program's small preview: the same command line with the window id added in
# capitals, and the variable set to the preview window.
"$QELM_BUILD_DIR/bin/qelm_preview_host" 100 80 320 240 >"$WORK/host.out" &
host=$!
E2E_PIDS+=("$host")
limit "$host"
poll 5 test -s "$WORK/host.out" || fail "the preview host did not start"
read -r host_dec _ <"$WORK/host.out"
host_hex=$(printf '0x%X' "$host_dec")
for option in --window-id -window-id; do
  XSCREENSAVER_WINDOW=$host_hex sh -c "exec $QELM -p \$XSCREENSAVER_WINDOW $option $host_hex" >"$WORK/qelm.out" 2>&1 &
  QELM_PID=$!
  E2E_PIDS+=("$QELM_PID")
  limit "$QELM_PID"
  tiles_in 100 80 320 240 || fail "no tiles in the preview window with $option: $(cat "$WORK/qelm.out")"
  outside=$(/usr/bin/convert "$WORK/shot.png" -fill black -draw "rectangle 100,80 419,319" -format %k info:)
  [[ $outside == 1 ]] || fail "the preview with $option drew outside its window"

  started=$(date +%s%N)
  kill -TERM "$QELM_PID"
  gone "$QELM_PID" 1 || fail "SIGTERM did not end the hack within 1 s"
  wait "$QELM_PID" 2>/dev/null || true
  elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  [[ ! -s $WORK/qelm.out ]] || fail "the hack wrote: $(cat "$WORK/qelm.out")"
  pass "'-p $host_hex $option $host_hex' draws in the preview window; SIGTERM ends it quietly in ${elapsed_ms} ms"
done
