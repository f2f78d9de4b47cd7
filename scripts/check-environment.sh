#!/usr/bin/env bash
# Checks that the manual page names every environment variable that the program reads or
# sets: each name used with getenv, secure_getenv, setenv, unsetenv, putenv, Qt's qgetenv,
# qputenv, qunsetenv and qEnvironmentVariable*, or a QProcessEnvironment's value, contains,
# insert or remove, anywhere in app/, saver/, settings/, platform/ and password/, must head
# an entry of the ENVIRONMENT section of docs/qelm.scr.1. A name given through a variable
# counts when it can be traced: the names of a range-for over a braced list, or the names
# that the calls of a function pass to its parameter. Handing the whole environment on to a
# child names no variable and is not checked. The tests' and benchmarks' variables are not
# the program's. Prints file:line and the variable for each one the page does not name, and
# ends non-zero when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

manual=docs/qelm.scr.1
rooms=(app saver settings platform password)

# The names that head an entry of ENVIRONMENT: the line after each .TP, with the font
# escapes and the macro name taken away.
mapfile -t documented < <(
  sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$manual" |
    sed -n '/^\.TP/{n;p;}' |
    sed -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' -e 's/^\.[A-Z]*//' |
    grep -oE '[A-Z_][A-Z0-9_]*' | sort -u)
if [[ ${#documented[@]} -eq 0 ]]; then
  echo "environment: $manual has no ENVIRONMENT entries" >&2
  exit 1
fi

mapfile -t sources < <(find "${rooms[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' \
  -o -name '*.cc' -o -name '*.cpp' \) | sort)

# Every use of a variable's name: "FILE:LINE<tab>NAME", or "FILE:LINE<tab>?WHAT" when the
# name cannot be traced.
uses=$(awk '
  # The code of a line: no // comment, nothing of a line inside a /* */ comment.
  function code(text) {
    sub(/\/\/.*/, "", text)
    return text ~ /^[ \t]*(\/\*|\*)/ ? "" : text
  }
  # Each string literal of text, as a name (up to an "=", as putenv writes them).
  function literals(text, at,   name) {
    while (match(text, /"[^"]*"/)) {
      name = substr(text, RSTART + 1, RLENGTH - 2)
      sub(/=.*/, "", name)
      print at "\t" name
      text = substr(text, RSTART + RLENGTH)
    }
  }
  # A name passed as a variable: traced back through the lines above, up to the start of
  # the function (a line that starts in the first column).
  function trace(file, line, arg,   j, window, head, fn) {
    for (j = line; j >= 1; j--) {
      window = source[file, j] " " source[file, j + 1] " " source[file, j + 2]
      if (match(window, "for[ \t]*\\([^:]*[^A-Za-z0-9_]" arg "[ \t]*:[ \t]*\\{[^}]*\\}")) {
        literals(substr(window, RSTART, RLENGTH), file ":" line)
        return
      }
      if (match(window, "[A-Za-z_][A-Za-z0-9_]*[ \t]*\\([^()]*[A-Za-z0-9_>][ \t*&]+" arg "[ \t]*[,)=]")) {
        head = substr(window, RSTART, RLENGTH)
        fn = head
        sub(/[ \t]*\(.*/, "", fn)
        if (fn !~ /^(if|while|for|switch|return|sizeof)$/) {
          wrapper[fn] = 1
          return
        }
      }
      if (source[file, j] ~ /^[A-Za-z_]/)
        break
    }
    print file ":" line "\t?" arg
  }
  # Each call of the pattern that starts on the line: its first argument, a literal or a
  # variable (a call may go on to the next line).
  function calls(file, line, pattern,   text, first, done, after, arg) {
    first = length(source[file, line])
    text = source[file, line] " " source[file, line + 1]
    done = 0
    while (match(text, pattern) && done + RSTART <= first) {
      done += RSTART + RLENGTH - 1
      text = substr(text, RSTART + RLENGTH)
      after = text
      sub(/^[ \t]*/, "", after)
      if (after ~ /^"/) {
        match(after, /^"[^"]*"/)
        literals(substr(after, 1, RLENGTH), file ":" line)
      } else {
        arg = after
        sub(/[^A-Za-z0-9_].*/, "", arg)
        if (arg == "")
          print file ":" line "\t?" substr(after, 1, 30)
        else
          trace(file, line, arg)
      }
    }
  }
  { source[FILENAME, FNR] = code($0); count[FILENAME] = FNR }
  END {
    direct = "(^|[^A-Za-z0-9_])(std::|::)?(getenv|secure_getenv|setenv|unsetenv|putenv|qgetenv|qputenv|qunsetenv|qEnvironmentVariable|qEnvironmentVariableIsSet|qEnvironmentVariableIsEmpty|qEnvironmentVariableIntValue)[ \t]*\\("
    for (file in count) {
      # Objects of QProcessEnvironment in this file, and the one Qt makes of the process.
      holders = "QProcessEnvironment::systemEnvironment\\(\\)|processEnvironment\\(\\)"
      for (line = 1; line <= count[file]; line++)
        if (match(source[file, line], /QProcessEnvironment[ \t&*]+[A-Za-z_][A-Za-z0-9_]*/)) {
          held = substr(source[file, line], RSTART, RLENGTH)
          sub(/.*[ \t&*]/, "", held)
          holders = holders "|[^A-Za-z0-9_.]" held
        }
      asked = "(" holders ")[ \t]*\\.(value|contains|insert|remove)[ \t]*\\("
      for (line = 1; line <= count[file]; line++) {
        calls(file, line, direct)
        calls(file, line, asked)
      }
    }
    # The names given to the functions that pass their parameter on as a name. A call of
    # one starts inside a line; the function itself starts in the first column.
    for (fn in wrapper)
      for (file in count)
        for (line = 1; line <= count[file]; line++)
          if (source[file, line] !~ /^[A-Za-z_]/)
            calls(file, line, "(^|[^A-Za-z0-9_])" fn "[ \t]*\\(")
  }
' "${sources[@]}" | sort -t: -k1,1 -k2,2n | uniq)

declare -A named=()
for name in "${documented[@]}"; do named[$name]=1; done
found=0
while IFS=$'\t' read -r place name; do
  [[ -n $place ]] || continue
  if [[ $name == \?* ]]; then
    echo "$place: an environment variable whose name cannot be traced (${name#\?}): write the name out"
    found=1
  elif [[ -z ${named[$name]:-} ]]; then
    echo "$place: $name is not named in the ENVIRONMENT section of $manual"
    found=1
  fi
done <<<"$uses"
exit "$found"
