#!/usr/bin/env bash
# The shipped translations match the texts in the code: lupdate over the sources changes
# nothing in resources/qelm_en.ts (no new text left untranslated, none that the code lost),
# and no message in it is unfinished.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ts=$root/resources/qelm_en.ts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/qelm_en.ts"
"$root/scripts/update-translations.sh" "$work/qelm_en.ts"
if ! diff -u "$ts" "$work/qelm_en.ts"; then
  echo "FAIL: resources/qelm_en.ts is not up to date with the code: run scripts/update-translations.sh and translate" >&2
  exit 1
fi
if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"' "$ts"; then
  echo "FAIL: unfinished or dropped messages in resources/qelm_en.ts" >&2
  exit 1
fi
echo "ok: every text of the code has a finished English translation ($(grep -c '<message>' "$ts") texts)"
