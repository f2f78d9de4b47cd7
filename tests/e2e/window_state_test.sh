#!/usr/bin/env bash
# The saver's window is off the taskbar and the pager and above other windows, each state
# named once in _NET_WM_STATE, also after the window was hidden and shown again.
source "$(dirname "$0")/lib.sh"
start_xvfb 1024x768
write_settings "BitmapDir=$QELM_SOURCE_DIR/examples/pictures"

wanted_states=(_NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER _NET_WM_STATE_ABOVE)
states_of() { xprop -id "$1" _NET_WM_STATE | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n'; }
# all_states WINDOW: the window's _NET_WM_STATE holds every expected state.
all_states() {
  local states wanted
  states=$(states_of "$1")
  for wanted in "${wanted_states[@]}"; do grep -qx "$wanted" <<<"$states" || return 1; done
}

# states_once WINDOW WHAT: once the window's _NET_WM_STATE holds the expected states (within
# five seconds), each is named once.
states_once() {
  local states wanted
  poll 5 all_states "$1" || true
  states=$(states_of "$1")
  for wanted in "${wanted_states[@]}"; do
    grep -qx "$wanted" <<<"$states" || fail "$2: $wanted missing from _NET_WM_STATE: $states"
  done
  [[ -z $(sort <<<"$states" | uniq -d) ]] || fail "$2: _NET_WM_STATE names states twice: $(tr '\n' ' ' <<<"$states")"
}

run_qelm /s
saver=$(wait_window TViewForm 10) || fail "no saver window"
states_once "$saver" "the saver"
poll 5 input_held || fail "the saver does not hold the input"
xdotool key space
wait_exit "$QELM_PID" 10 || fail "the saver did not end"
pass "the saver's window: off the taskbar and the pager, above, each once"

"$QELM_BUILD_DIR/bin/qelm_reshow_probe" >"$WORK/probe.out" 2>/dev/null &
E2E_PIDS+=("$!")
poll 10 test -s "$WORK/probe.out" || fail "the probe did not show its window"
read -r shown_again <"$WORK/probe.out" || fail "the probe did not show its window"
states_once "$shown_again" "a window shown again"
pass "shown again, a window names each state once"
