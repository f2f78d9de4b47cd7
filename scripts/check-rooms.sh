#!/usr/bin/env bash
# Checks that every room of the source includes only from rooms below it (CONTRIBUTING.md
# describes the rooms). A room is a folder; rooms of one level do not include each other.
# Prints each upward or sideways include and ends non-zero when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first: a room may include from the rooms of a lower level only.
declare -A level=(
  [platform/system]=0
  [platform/runtime]=1
  [platform/pictures]=2
  [platform/display]=2
  [platform/forms]=3
  [password]=4
  [settings]=4
  [saver]=5
  [app]=6
)

# Which room each header of ours lives in, by its name (names are unique across rooms).
declare -A roomOf=()
for room in "${!level[@]}"; do
  for header in "$room"/*.h; do
    [[ -e $header ]] || continue
    name=${header##*/}
    if [[ -n ${roomOf[$name]:-} ]]; then
      echo "rooms: $name is in both ${roomOf[$name]} and $room" >&2
      exit 1
    fi
    roomOf[$name]=$room
  done
done

found=0
for room in "${!level[@]}"; do
  for file in "$room"/*.h "$room"/*.cpp "$room"/*.c; do
    [[ -e $file ]] || continue
    while IFS=: read -r line name; do
      other=${roomOf[$name]:-}
      [[ -z $other || $other == "$room" ]] && continue
      if ((level[$other] >= level[$room])); then
        echo "$file:$line: includes $name of $other, which is not below $room"
        found=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
               sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
  done
done
exit "$found"
