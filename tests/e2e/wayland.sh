# shellcheck shell=bash
# Headless Wayland compositors for the end-to-end tests; source it after lib.sh. sway refuses
# to run as root: it runs as an unprivileged user (setpriv) with a runtime folder of its own
# (mode 0700), which the tests, as root, reach too. Outputs are software-drawn (pixman), no
# input devices but the virtual ones of wtype and the tests' own probe.

WL_UID=${WL_UID:-65534}
WL_RUN=""
COMPOSITOR_PID=""

# need_wayland TOOL...: root and the tools, or the test is skipped (77); in CI, where
# scripts/setup.sh installed them, a missing tool fails the test instead.
need_wayland() {
  if [[ $(id -u) -ne 0 ]]; then echo "skip: needs root to run the compositor as another user"; exit 77; fi
  local tool
  for tool in setpriv "$@"; do
    command -v "$tool" >/dev/null && continue
    [[ ${CI:-} == true ]] && fail "$tool is missing (scripts/setup.sh test installs it)"
    echo "skip: $tool is not installed"
    exit 77
  done
}

# wl_probe ARGS...: the tests' own Wayland client (tests/e2e/host/wayland_probe.c).
wl_probe() { "$QELM_BUILD_DIR/bin/qelm_wayland_probe" "$@"; }

# said_one_line PATTERN: the program said one line on standard error, and it matches.
said_one_line() { [[ $(wc -l <"$WORK/qelm.out") -eq 1 ]] && grep -q "$1" "$WORK/qelm.out"; }

wl_cleanup() {
  if [[ -n $COMPOSITOR_PID ]]; then kill "$COMPOSITOR_PID" 2>/dev/null || true; fi
  if [[ -n $WL_RUN ]]; then rm -rf "$WL_RUN"; fi
  e2e_cleanup
}
trap wl_cleanup EXIT

wl_runtime() {
  WL_RUN=$(mktemp -d /tmp/qelm-wayland-XXXXXX)
  chmod 0711 "$WL_RUN"
  mkdir -m 0700 "$WL_RUN/run"
  chown "$WL_UID:$WL_UID" "$WL_RUN/run"
  COMPOSITOR_RUN="$WL_RUN/run"
  # The tests' own clients (and Qelm) run as root, with a runtime folder of their own, and
  # reach the compositor's socket by its full path.
  mkdir -m 0700 "$WORK/xdg-run"
  export XDG_RUNTIME_DIR="$WORK/xdg-run"
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
}

# as_compositor COMMAND...: runs it as the compositor's user, in its runtime folder, in place
# of the shell that calls it (so that a background one keeps its pid).
as_compositor() {
  exec setpriv --reuid="$WL_UID" --regid="$WL_UID" --clear-groups env HOME="$WL_RUN" XDG_RUNTIME_DIR="$COMPOSITOR_RUN" "$@"
}

# start_sway [xwayland]: sway with two outputs, HEADLESS-1 (1024×768 at 0,0) and HEADLESS-2
# (800×600 device pixels at scale 2, right of it); with "xwayland" also an X server, whose
# DISPLAY is then set. Sets WAYLAND_DISPLAY and SWAYSOCK.
start_sway() {
  wl_runtime
  local xwayland=disable
  [[ ${1:-} == xwayland ]] && xwayland=enable
  cat >"$WL_RUN/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x768 position 0 0
output HEADLESS-2 resolution 800x600 position 1024 0 scale 2
xwayland $xwayland
default_border none
seat * hide_cursor 0
CONF
  chmod 0644 "$WL_RUN/sway.conf"
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 \
    as_compositor sway -c "$WL_RUN/sway.conf" >"$WORK/sway.log" 2>&1 &
  COMPOSITOR_PID=$!
  limit "$COMPOSITOR_PID" 300
  poll 10 test -S "$COMPOSITOR_RUN/wayland-1" || fail "sway did not start: $(tail -5 "$WORK/sway.log")"
  export WAYLAND_DISPLAY="$COMPOSITOR_RUN/wayland-1"
  SWAYSOCK=$(poll 5 sway_socket) || fail "sway has no IPC socket: $(tail -5 "$WORK/sway.log")"
  export SWAYSOCK
  poll 5 swaymsg -t get_outputs >/dev/null || fail "sway does not answer"
  if [[ $xwayland == enable ]]; then
    # sway sets DISPLAY for what it starts; XWayland itself starts with the first X client.
    swaymsg exec "echo \$DISPLAY >$COMPOSITOR_RUN/display" >/dev/null
    poll 5 test -s "$COMPOSITOR_RUN/display" || fail "sway tells no X display"
    DISPLAY=$(cat "$COMPOSITOR_RUN/display")
    export DISPLAY
    # XWayland lets in only its own user: the tests run as root.
    swaymsg exec "xhost +si:localuser:root >$COMPOSITOR_RUN/xhost 2>&1" >/dev/null
    poll 10 xdpyinfo >/dev/null 2>&1 || fail "XWayland $DISPLAY does not let root in: $(cat "$COMPOSITOR_RUN/xhost")"
  fi
}
sway_socket() { compgen -G "$COMPOSITOR_RUN/sway-ipc.*.sock"; }

# start_weston [OPTION...]: weston's headless backend, one 1024×768 output, no layer-shell.
start_weston() {
  wl_runtime
  as_compositor weston --backend=headless-backend.so --width=1024 --height=768 --use-pixman \
    --socket=wayland-1 --idle-time=0 "$@" >"$WORK/weston.log" 2>&1 &
  COMPOSITOR_PID=$!
  limit "$COMPOSITOR_PID" 300
  poll 10 test -S "$COMPOSITOR_RUN/wayland-1" || fail "weston did not start: $(tail -5 "$WORK/weston.log")"
  export WAYLAND_DISPLAY="$COMPOSITOR_RUN/wayland-1"
}

# output_shot OUTPUT FILE: that output in its own device pixels.
output_shot() { grim -o "$1" "$2" 2>/dev/null; }

# tiles_on OUTPUT: picture tiles show there within 15 s (thousands of colours: a photograph).
tiles_on() { poll 15 output_has_tiles "$1"; }
output_has_tiles() {
  output_shot "$1" "$WORK/$1.png" && (($(colours "$WORK/$1.png") > 500))
}

# black_on OUTPUT: that output shows nothing but black (the show's ground, or no show yet).
pixels_of() { /usr/bin/convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:; }

# press KEY... / type_text TEXT: keys through a virtual keyboard, which exists only while wtype
# runs: it waits a moment first, so that the clients have their keyboard before the keys come.
press() {
  local args=() key
  for key in "$@"; do args+=(-k "$key"); done
  wtype -s 400 "${args[@]}"
}
type_text() { wtype -s 400 "$1"; }

# set_password TEXT: the password as /a stores it (an Argon2id hash of libsodium's
# interactive cost, and the flag in the registry file), without its dialog.
set_password() {
  mkdir -p "$QELM_CONFIG_DIR"
  python3 - "$1" "$QELM_CONFIG_DIR/password.hash" <<'PY'
import ctypes, sys
sodium = ctypes.CDLL("libsodium.so.23")
assert sodium.sodium_init() >= 0
out = ctypes.create_string_buffer(128)
word = sys.argv[1].encode()
assert sodium.crypto_pwhash_str(out, word, ctypes.c_ulonglong(len(word)), ctypes.c_ulonglong(2),
                                ctypes.c_size_t(67108864)) == 0
open(sys.argv[2], "w").write(out.value.decode() + "\n")
PY
  printf '[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n' >"$QELM_CONFIG_DIR/registry.ini"
}
