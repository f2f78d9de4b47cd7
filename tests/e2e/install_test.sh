#!/usr/bin/env bash
# Installation: the files land where they belong, the installed program runs and finds its
# installed password components, and the Debian package declares what it needs.
source "$(dirname "$0")/lib.sh"
PREFIX="$WORK/prefix"
PASSWORD=sesame

cmake --install "$QELM_BUILD_DIR" --prefix "$PREFIX" >/dev/null || fail "cmake --install failed"

# The layout.
for file in bin/qelm.scr lib/qelm/MPR.DLL lib/qelm/PASSWORD.CPL share/applications/qelm.desktop \
            share/icons/hicolor/32x32/apps/qelm.png share/man/man1/qelm.scr.1.gz share/doc/qelm/copyright \
            share/applications/screensavers/qelm.desktop lib/mate-screensaver/mate-screensaver/qelm.scr; do
  [[ -f $PREFIX/$file ]] || fail "not installed: $file"
done
[[ -x $PREFIX/bin/qelm.scr ]] || fail "bin/qelm.scr is not executable"
[[ $(readlink -f "$PREFIX/lib/mate-screensaver/mate-screensaver/qelm.scr") == "$PREFIX/bin/qelm.scr" ]] \
  || fail "mate-screensaver's link does not lead to bin/qelm.scr"
[[ ! -e $PREFIX/share/doc/qelm/changelog.Debian.gz ]] || fail "the Debian changelog is installed outside the package"
pass "program, components, desktop entry, icon, manual page and licence are installed"

# The licence in Debian's machine-readable copyright format: its fields, and the terms of
# LICENSE word for word (indented by one space, blank lines written as " .").
copyright="$PREFIX/share/doc/qelm/copyright"
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file does not name its format: $(head -n1 "$copyright")"
for field in 'Upstream-Name: Qelm' 'Files: \*' "Copyright: $(sed -n 's/^Copyright (c) //p' "$QELM_SOURCE_DIR/LICENSE")" \
             'License: Expat'; do
  grep -qx "$field" "$copyright" || fail "the copyright file lacks '$field'"
done
terms=$(awk '/^License: Expat$/ {text = ""; next} {text = text $0 "\n"} END {printf "%s", text}' "$copyright" \
  | sed 's/^ //; s/^\.$//')
[[ $terms == "$(sed '1,/^Copyright (c)/d' "$QELM_SOURCE_DIR/LICENSE" | sed '1{/^$/d}')" ]] \
  || fail "the copyright file's licence text differs from LICENSE"
pass "the copyright file is machine-readable and holds the licence of LICENSE"

# Each component exports its one entry.
check_exports() {
  local file=$1 entry=$2 exports
  exports=$(nm -D --defined-only "$PREFIX/lib/qelm/$file" | awk '$2 ~ /^[TWDB]$/ {print $3}')
  [[ $exports == "$entry" ]] || fail "$file exports '$exports' instead of $entry alone"
}
check_exports MPR.DLL PwdChangePasswordA
check_exports PASSWORD.CPL VerifyScreenSavePwd
pass "the installed components export their entries"

desktop="$PREFIX/share/applications/qelm.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
  desktop-file-validate "$PREFIX/share/applications/screensavers/qelm.desktop" >/dev/null \
    || fail "MATE's theme entry is not valid"
else
  echo "note: desktop-file-validate missing (package desktop-file-utils); entry not validated"
fi
grep -qx 'Name=Qelm SetUp' "$desktop" || fail "the desktop entry is not named Qelm SetUp"
grep -qx 'Icon=qelm' "$desktop" || fail "the desktop entry does not use the qelm icon"
[[ $(identify -format %wx%h "$PREFIX/share/icons/hicolor/32x32/apps/qelm.png") == 32x32 ]] \
  || fail "the icon is not 32x32"
manual=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man1/qelm.scr.1.gz" 2>"$WORK/man.err") \
  || fail "man cannot show the page: $(cat "$WORK/man.err")"
[[ ! -s $WORK/man.err ]] || fail "the manual page has warnings: $(cat "$WORK/man.err")"
grep -q 'XSCREENSAVER_WINDOW' <<<"$manual" || fail "the manual page lacks the xscreensaver line"
pass "the desktop entry is valid, the icon 32x32, the manual page readable"

# From here on the program finds its components by its own location only.
unset QELM_SYSTEM_DIR
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures" "Speed=20"

# uses_component PID FILE: the process has that very file mapped.
uses_component() { grep -qF "$2" "/proc/$1/maps"; }

# The desktop entry's command opens the setup dialog of the installed program.
command=$(sed -n 's/^Exec=//p' "$desktop")
PATH="$PREFIX/bin:$PATH" sh -c "exec $command" >"$WORK/dialog.out" 2>&1 &
dialog_pid=$!
E2E_PIDS+=("$dialog_pid")
dialog=$(wait_named "^Qelm SetUp$" 15) || fail "'$command' opened no setup dialog: $(cat "$WORK/dialog.out")"
[[ /proc/$dialog_pid/exe -ef $PREFIX/bin/qelm.scr ]] || fail "the entry ran another program"
# Docks match the window to the entry, and so to its icon, by the window's class.
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
xprop -id "$dialog" WM_CLASS | grep -q "\"$class\"\$" || fail "the dialog's class is not the entry's $class"
kill "$dialog_pid"; wait "$dialog_pid" 2>/dev/null || true
pass "the desktop entry's command opens the setup dialog"

# The installed program runs full screen, and a key ends it with 0.
QELM="$PREFIX/bin/qelm.scr"
run_qelm /s
wait_window TViewForm 15 >/dev/null || fail "the installed program showed no saver window: $(cat "$WORK/qelm.out")"
xdotool key space
wait_exit "$QELM_PID" 10 || fail "a key did not end the installed saver"
[[ $EXIT_STATUS == 0 ]] || fail "the installed saver exited with $EXIT_STATUS: $(cat "$WORK/qelm.out")"
pass "the installed program runs full screen and a key ends it"

# Password mode loads the installed MPR.DLL, whose dialog sets the password.
run_qelm /a
wait_named "^Qelm$" 15 >/dev/null || fail "no password dialog: $(cat "$WORK/qelm.out")"
uses_component "$QELM_PID" "$PREFIX/lib/qelm/MPR.DLL" || fail "the password dialog is not the installed MPR.DLL"
xdotool type "$PASSWORD"; xdotool key Tab; xdotool type "$PASSWORD"; xdotool key Return
wait_exit "$QELM_PID" 10 || fail "the password dialog did not close"
[[ $EXIT_STATUS == 0 ]] || fail "password mode exited with $EXIT_STATUS: $(cat "$WORK/qelm.out")"
[[ -s $QELM_CONFIG_DIR/password.hash ]] || fail "no password was stored"
grep -q 'ScreenSaveUsePassword=dword:00000001' "$QELM_CONFIG_DIR/registry.ini" || fail "the password flag is not set"
pass "password mode runs the installed MPR.DLL"

# check_close_query PROGRAM: a key brings that installation's PASSWORD.CPL prompt; Escape
# keeps the show running, the password ends it with 0.
check_close_query() {
  QELM=$1
  local components
  components="$(dirname "$(dirname "$QELM")")/lib/qelm"
  run_qelm /s
  wait_window TViewForm 15 >/dev/null || fail "$QELM showed no saver window: $(cat "$WORK/qelm.out")"
  xdotool key space
  wait_named "^Qelm$" 10 >/dev/null || fail "$QELM asked for no password"
  uses_component "$QELM_PID" "$components/PASSWORD.CPL" || fail "the prompt is not $components/PASSWORD.CPL"
  xdotool key Escape
  sleep 0.5
  kill -0 "$QELM_PID" 2>/dev/null || fail "the saver ended without the password"
  xdotool key space
  wait_named "^Qelm$" 10 >/dev/null || fail "no prompt the second time"
  xdotool type "$PASSWORD"; xdotool key Return
  wait_exit "$QELM_PID" 10 || fail "the password did not end the saver"
  [[ $EXIT_STATUS == 0 ]] || fail "exit status $EXIT_STATUS after the password: $(cat "$WORK/qelm.out")"
}
check_close_query "$PREFIX/bin/qelm.scr"
pass "the installed saver's close query runs the installed PASSWORD.CPL"

# The Debian package.
cpack --config "$QELM_BUILD_DIR/CPackConfig.cmake" -B "$WORK/deb" >"$WORK/cpack.out" 2>&1 \
  || fail "cpack failed: $(cat "$WORK/cpack.out")"
package=$(echo "$WORK"/deb/qelm_*.deb)
[[ -f $package ]] || fail "cpack made no qelm_*.deb: $(ls "$WORK/deb")"
depends=$(dpkg-deb -f "$package" Depends)
for wanted in 'libqt6widgets6' 'libqt6gui6' 'libsodium' 'libjpeg62-turbo' 'qt6-qpa-plugins' 'fonts-ipafont-gothic'; do
  grep -q "$wanted" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done
contents=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in ./usr/bin/qelm.scr ./usr/lib/qelm/MPR.DLL ./usr/lib/qelm/PASSWORD.CPL \
            ./usr/share/applications/qelm.desktop ./usr/share/icons/hicolor/32x32/apps/qelm.png \
            ./usr/share/man/man1/qelm.scr.1.gz ./usr/share/doc/qelm/copyright ./usr/share/doc/qelm/changelog.Debian.gz \
            ./usr/share/applications/screensavers/qelm.desktop ./usr/lib/mate-screensaver/mate-screensaver/qelm.scr; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
pass "the package declares its dependencies and holds every file"

# Debian's own checks: no errors (warnings are listed in the output, not failed).
if command -v lintian >/dev/null; then
  lintian --fail-on error "$package" >"$WORK/lintian.out" 2>&1 || fail "lintian finds errors: $(grep -v '^N:' "$WORK/lintian.out")"
  pass "lintian finds no errors in the package"
else
  echo "note: lintian missing (scripts/setup.sh package); the package was not checked by it"
fi

apt-get install --simulate "$package" >"$WORK/apt.out" 2>&1 || fail "apt cannot install the package: $(cat "$WORK/apt.out")"
grep -q '^Inst qelm ' "$WORK/apt.out" || fail "apt would not install qelm: $(cat "$WORK/apt.out")"
# As on a machine with nothing installed: every dependency must come from the archive.
if compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
  : >"$WORK/empty-status"
  apt-get install --simulate -o Dir::State::status="$WORK/empty-status" "$package" >"$WORK/apt-fresh.out" 2>&1 \
    || fail "the dependencies do not resolve on an empty system: $(grep -E '^ |^E:' "$WORK/apt-fresh.out")"
  for wanted in qelm qt6-qpa-plugins libsodium23 fonts-ipafont-gothic; do
    grep -q "^Inst $wanted " "$WORK/apt-fresh.out" || fail "an install on an empty system lacks $wanted"
  done
else
  echo "note: no apt package lists; the resolution on an empty system was not checked"
fi
pass "apt resolves the package here and on an empty system (simulated)"

# The packaged (stripped) program runs from its own tree with its own components.
dpkg-deb -x "$package" "$WORK/root"
check_close_query "$WORK/root/usr/bin/qelm.scr"
pass "the packaged program runs and finds the packaged components"
