#!/usr/bin/env bash
# Brings resources/qelm_en.ts up to date with the texts in the code: new texts come in
# unfinished, texts no longer used go. Translate the new ones (Qt Linguist, or by hand)
# and commit the .ts. With a file argument, updates that file instead (the tests do).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts=${1:-$root/resources/qelm_en.ts}
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
cd "$root"
# Tr(context, text) is the program's translate().
"$lupdate" -silent -tr-function-alias translate+=Tr -source-language ja -target-language en \
  -locations none -no-obsolete app saver settings platform password resources -ts "$ts"
