#!/usr/bin/env bash
# Qelm under mate-screensaver: the installed theme entry, chosen through gsettings, runs the
# program in the locker's window on --activate, and --deactivate ends it.
source "$(dirname "$0")/lib.sh"
for tool in mate-screensaver mate-screensaver-command gsettings dbus-daemon unshare; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is missing (scripts/setup.sh)"; exit 77; }
done
# mate-screensaver runs a theme's program only from this folder of its own.
SAVER_DIR=/usr/lib/mate-screensaver/mate-screensaver
[[ -d $SAVER_DIR ]] || { echo "skip: mate-screensaver has no $SAVER_DIR"; exit 77; }

PREFIX="$WORK/prefix"
cmake --install "$QELM_BUILD_DIR" --prefix "$PREFIX" >/dev/null || fail "cmake --install failed"
start_xvfb 1024x768
photo_folder "$WORK/pictures"
# The daemon gives its savers a few variables only (HOME among them, QELM_CONFIG_DIR not):
# the settings go where the program finds them by HOME.
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime"
unset XDG_CONFIG_HOME
QELM_CONFIG_DIR="$HOME/.config/qelm" write_settings "BitmapDir=$WORK/pictures" "Speed=20"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_DIRS="$PREFIX/share:/usr/share" GSETTINGS_BACKEND=keyfile

# A session bus of our own, for the daemon and its command.
dbus-daemon --session --nofork --address="unix:path=$WORK/bus" >"$WORK/dbus.log" 2>&1 &
E2E_PIDS+=("$!")
limit "$!"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus"
poll 5 test -S "$WORK/bus" || fail "no session bus: $(cat "$WORK/dbus.log")"

gsettings set org.mate.screensaver mode single
gsettings set org.mate.screensaver themes "['screensavers-qelm']"
gsettings set org.mate.screensaver lock-enabled false
[[ $(gsettings get org.mate.screensaver themes) == "['screensavers-qelm']" ]] || fail "gsettings kept no theme"

# The daemon sees the saver folder with the installed program's link in it, in a mount
# namespace of its own, so the test changes nothing of the system's.
# The installed link is relative, made for /usr: the test's own leads to the same program.
[[ -L $PREFIX/lib/mate-screensaver/mate-screensaver/qelm.scr ]] || fail "the install has no link for mate-screensaver"
mkdir "$WORK/savers"
ln -s "$PREFIX/bin/qelm.scr" "$WORK/savers/qelm.scr"
as_namespace=(unshare --mount --propagation private)
[[ $(id -u) == 0 ]] || as_namespace=(unshare --map-root-user --mount --propagation private)
"${as_namespace[@]}" true 2>/dev/null || { echo "skip: no mount namespace here (unshare)"; exit 77; }
# shellcheck disable=SC2016  # the inner shell expands its own arguments
"${as_namespace[@]}" sh -c 'mount --bind "$0" "$1" && exec mate-screensaver --no-daemon --debug' \
  "$WORK/savers" "$SAVER_DIR" >"$WORK/daemon.log" 2>&1 &
daemon=$!
E2E_PIDS+=("$daemon")
limit "$daemon"
saver_command() { bounded mate-screensaver-command "$@" >>"$WORK/command.out" 2>&1; }
poll 10 saver_command --query || fail "mate-screensaver does not answer: $(tail -n 20 "$WORK/daemon.log")"

# hack_pid: our program, started by the daemon.
hack_pid() { pgrep -P "$daemon" -x qelm.scr | head -n1 || true; }
hack_started() { [[ -n $(hack_pid) ]]; }

saver_command --activate || fail "--activate failed: $(cat "$WORK/command.out")"
poll 10 hack_started || fail "mate-screensaver started no Qelm: $(grep -E 'job|theme' "$WORK/daemon.log" | tail -n 5)"
hack=$(hack_pid)
# The same file, not the same name: in a chroot the kernel names it from the real root.
[[ /proc/$hack/exe -ef $PREFIX/bin/qelm.scr ]] || fail "the daemon ran $(readlink "/proc/$hack/exe")"
[[ $(tr '\0' ' ' <"/proc/$hack/cmdline") == "qelm.scr -root " ]] \
  || fail "the theme runs '$(tr '\0' ' ' <"/proc/$hack/cmdline")', not 'qelm.scr -root'"
tiles_in_locker_window "$hack" mate-screensaver
pass "--activate runs the theme 'screensavers-qelm'; its tiles show in the locker's window ($LOCKER_WINDOW)"

saver_command --deactivate || fail "--deactivate failed: $(cat "$WORK/command.out")"
gone "$hack" 5 || fail "Qelm still runs 5 s after --deactivate"
pass "--deactivate ends Qelm"
saver_command --exit || true
gone "$daemon" 10 || fail "mate-screensaver did not exit"
