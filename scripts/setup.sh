#!/usr/bin/env bash
# Installs the Debian packages that Qelm's scripts need, by group:
#   build    build, run and record the demo, install, make the Debian package
#   test     the whole test suite (sanitizer and fuzz build, end-to-end tests)
#   lint     clang-tidy, clang-format, shellcheck
#   package  make the Debian package and check it with lintian
# Usage: scripts/setup.sh [GROUP...]    (no group: all of them)
# Idempotent: when everything asked for is present it returns at once.
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ make pkg-config
           qt6-base-dev qt6-base-dev-tools libgl-dev libjpeg62-turbo-dev libx11-dev libxext-dev libsodium-dev
           libwayland-dev wayland-protocols libxkbcommon-dev
           libheif-dev libjxl-dev liblcms2-dev
           qt6-tools-dev qt6-l10n-tools
           qt6-qpa-plugins qt6-wayland libqt6test6 qt6-image-formats-plugins
           googletest libgtest-dev libgmock-dev libbenchmark-dev
           xvfb xauth xdotool x11-utils imagemagick
           dpkg-dev file
           fonts-ipafont-gothic"
  [test]="clang libclang-rt-14-dev libjpeg-turbo-progs libheif-examples libavif-bin libjxl-tools
          xscreensaver x11-xserver-utils desktop-file-utils man-db
          xprintidle xserver-xorg-core xserver-xorg-video-dummy
          mate-screensaver xsecurelock dbus-daemon libglib2.0-bin
          sway weston xwayland grim wtype swayidle"
  [lint]="clang-tidy clang-format shellcheck"
  [package]="dpkg-dev file lintian"
)
# The tests configure and build the program, and the install test makes the package.
declare -A requires=([test]="build package" [lint]="build")

[[ $# -gt 0 ]] || set -- build test lint package
wanted=()
for group in "$@"; do
  [[ -n ${groups[$group]:-} ]] || { echo "setup: no group '$group' (build, test, lint, package)" >&2; exit 2; }
  for needed in $group ${requires[$group]:-}; do
    read -r -a list <<<"${groups[$needed]//$'\n'/ }"
    wanted+=("${list[@]}")
  done
done

# One query for all: dpkg leaves out the packages it has never heard of.
declare -A installed=()
while read -r package status; do
  [[ $status == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
  [[ -n ${installed[$package]:-} || " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all packages present ($*)"
  exit 0
fi

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# Without recommendations: they would pull in a desktop theme stack, a serif font and
# Ghostscript, none of which Qelm or its tests use.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
