#!/usr/bin/env bash
# Takes docs/dialogs/<dialog>-<ja|en>.png: every dialog of a built program, under a Japanese
# and under an English locale, each under a private Xvfb. The setup dialog is opened on a
# sample folder tree. Usage: scripts/screenshot-dialogs.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
export QELM_SOURCE_DIR=$PWD
QELM_BUILD_DIR=$(realpath "${1:-build}")
export QELM_BUILD_DIR
[[ -x $QELM_BUILD_DIR/bin/qelm.scr ]] || { echo "no $QELM_BUILD_DIR/bin/qelm.scr: build first" >&2; exit 1; }
out=$PWD/docs/dialogs
mkdir -p "$out"
shots=/tmp/qelm-docs
rm -rf "$shots"
trap 'rm -rf "$shots"' EXIT

shoot() {
  local language=$1
  (
    # shellcheck source=../tests/e2e/lib.sh
    source tests/e2e/lib.sh
    start_xvfb
    # The program reads the locale's name only; the locale need not be installed.
    unset LC_ALL LC_MESSAGES
    if [[ $language == ja ]]; then export LANG=ja_JP.UTF-8; else export LANG=en_US.UTF-8; fi
    # Paths in the pictures that say what they are, rather than a random temporary name.
    export QELM_CONFIG_DIR=$shots/config
    pictures=$shots/Pictures
    mkdir -p "$pictures"/{Family,Holidays,Nature,Wallpapers}

    take() {  # take NAME WINDOW
      sleep 0.5
      screenshot "$out/$1-$language.png" "$2"
      echo "wrote docs/dialogs/$1-$language.png"
    }
    point_at() {
      eval "$(xdotool getwindowgeometry --shell "$1")"
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    }

    # The setup dialog, then the message of a number out of its range.
    write_settings "BitmapDir=$pictures" PanelDiv=30 Speed=4 ImageSize=320 Resize=1
    run_qelm /c
    dialog=$(wait_named "Qelm SetUp" 10) || fail "the dialog did not open: $(cat "$WORK/qelm.out")"
    xdotool windowfocus --sync "$dialog"
    take setup "$dialog"
    # The tile count's edit: focused by the first click, all of it selected by the next three;
    xdotool mousemove --window "$dialog" 318 66 click 1
    sleep 0.3
    xdotool click --repeat 3 1
    xdotool type x  # not a number: the scroll bar would bring a number into range
    xdotool mousemove --window "$dialog" 414 28 click 1                # OK
    box=$(wait_named '^Qelm$' 10) || fail "no message for a number out of range"
    take range-message "$box"
    kill "$QELM_PID"

    # The 詳細設定 dialog, opened by its button under キャンセル, its preview showing the
    # sample pictures (read from a subfolder).
    cp "$QELM_SOURCE_DIR"/examples/pictures/* "$pictures/Holidays/"
    write_settings "BitmapDir=$pictures" Fit=1 Order=1 Recursive=1 PanelDiv=8 Speed=20
    run_qelm /c
    dialog=$(wait_named "Qelm SetUp" 10) || fail "the dialog did not open: $(cat "$WORK/qelm.out")"
    xdotool mousemove --window "$dialog" 414 124 click 1
    advanced=$(wait_named '^(詳細設定|Advanced settings)$' 10) || fail "the 詳細設定 button opened no dialog"
    sleep 3  # the preview's first tiles
    take advanced "$advanced"
    kill "$QELM_PID"

    # An error box: the picture folder is gone.
    write_settings "BitmapDir=$pictures/Gone"
    run_qelm /c
    box=$(wait_named '^Qelm$' 10) || fail "no error box for a missing folder"
    take error-box "$box"
    kill "$QELM_PID"

    # The password mode: a new password, and the damaged-file message above the fields.
    rm -rf "$QELM_CONFIG_DIR"
    mkdir -p "$QELM_CONFIG_DIR"
    echo "not a hash" >"$QELM_CONFIG_DIR/password.hash"
    run_qelm /a
    dialog=$(wait_named '^Qelm$' 10) || fail "the password mode showed no dialog"
    take change-password "$dialog"
    point_at "$dialog"
    xdotool type --delay 20 secret
    xdotool key Tab
    xdotool type --delay 20 secret
    xdotool key Return
    wait_exit "$QELM_PID" 10 || fail "the password dialog did not close"

    # The saver's password prompt after a wrong try.
    write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures"
    run_qelm /s
    wait_window TViewForm 10 >/dev/null || fail "no saver window"
    xdotool key a
    prompt=$(wait_named '^Qelm$' 10) || fail "no password prompt"
    take password-prompt "$prompt"
    xdotool type --delay 20 wrong
    xdotool key Return
    poll 5 destroyed "$prompt" || fail "a wrong password did not close the prompt"
    xdotool key a
    prompt=$(wait_named '^Qelm$' 10) || fail "no second password prompt"
    take password-retry "$prompt"
    kill "$QELM_PID"
  )
}

shoot ja
shoot en
