#!/usr/bin/env bash
# After every step, the window shows exactly the form's pixels: through memory shared with
# the X server where it has MIT-SHM, through Qt otherwise (QELM_NO_SHM set, or a server
# without the extension, as a remote display is); full screen and inside a preview host,
# and after the window was covered and uncovered.
source "$(dirname "$0")/lib.sh"
PROBE="$QELM_BUILD_DIR/bin/qelm_present_probe"

# probe SHARED WHAT [HOST]: the probe presents as expected and every step reached the window.
probe() {
  local out
  out=$("$PROBE" "${@:3}" 2>"$WORK/probe.err") || fail "$2: the probe failed: $(cat "$WORK/probe.err")"
  [[ $out == "shared memory: $1; "*"differing pixels: 0; "* ]] || fail "$2: $out"
  # Through shared memory a step is on the window once drawing may go on.
  [[ $1 == no || $out == *"late steps: 0" ]] || fail "$2: some steps reached the window late: $out"
  pass "$2: $out"
}

start_xvfb 640x480
probe yes "MIT-SHM, a top-level window"
"$QELM_BUILD_DIR/bin/qelm_preview_host" 100 80 300 200 >"$WORK/host.out" &
host_pid=$!
E2E_PIDS+=("$host_pid")
for _ in $(seq 50); do [[ -s $WORK/host.out ]] && break; sleep 0.1; done
read -r host _ <"$WORK/host.out"
probe yes "MIT-SHM, inside a preview host" "$host"
QELM_NO_SHM=1 probe no "QELM_NO_SHM set, a top-level window"
QELM_NO_SHM=1 probe no "QELM_NO_SHM set, inside a preview host" "$host"

# A server without MIT-SHM.
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
rm -f "$WORK/displayfd"
mkfifo "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -extension MIT-SHM 3>"$WORK/displayfd" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
read -r -t 20 number <"$WORK/displayfd" || fail "Xvfb without MIT-SHM did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo | grep -q MIT-SHM && fail "the server still has MIT-SHM"
probe no "a server without MIT-SHM"
