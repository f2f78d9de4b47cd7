#!/usr/bin/env bash
# Takes docs/setup-dialog.png and docs/advanced-dialog.png: the setup dialog of a built program
# under a private Xvfb, opened on a sample folder tree, and its 詳細設定 dialog. Usage: scripts/screenshot-setup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
export QELM_SOURCE_DIR=$PWD
QELM_BUILD_DIR=$(realpath "${1:-build}")
export QELM_BUILD_DIR
[[ -x $QELM_BUILD_DIR/bin/qelm.scr ]] || { echo "no $QELM_BUILD_DIR/bin/qelm.scr: build first" >&2; exit 1; }
source tests/e2e/lib.sh

start_xvfb
mkdir -p "$WORK/Pictures/"{Family,Holidays,Nature,Wallpapers}
write_settings "BitmapDir=$WORK/Pictures" PanelDiv=30 Speed=4 ImageSize=320 Resize=1
run_qelm /c

dialog=$(wait_named "Qelm SetUp" 10) || fail "the dialog did not open: $(cat "$WORK/qelm.out")"
xdotool windowfocus --sync "$dialog"
sleep 0.5
mkdir -p docs
screenshot docs/setup-dialog.png "$dialog"
echo "wrote docs/setup-dialog.png"

# The 詳細設定 button is the last control: Shift+Tab from OK reaches it.
xdotool key --delay 50 shift+Tab space
advanced=$(wait_named "詳細設定" 10) || fail "the 詳細設定 dialog did not open"
xdotool windowfocus --sync "$advanced"
sleep 0.5
screenshot docs/advanced-dialog.png "$advanced"
echo "wrote docs/advanced-dialog.png"
