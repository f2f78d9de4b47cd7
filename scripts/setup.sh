#!/usr/bin/env bash
# Installs every Debian package Qelm needs to build, run, test and benchmark.
# Idempotent: when everything is present it returns at once.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev libx11-dev libsodium-dev
  # run
  qt6-qpa-plugins libqt6test6 qt6-image-formats-plugins
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
  clang libclang-rt-14-dev libjpeg-turbo-progs
  xscreensaver desktop-file-utils man-db
  # packaging
  dpkg-dev file
)
# Installed alone so that it does not pull in a large serif face.
fonts=(fonts-ipafont-gothic)

missing=()
for p in "${packages[@]}" "${fonts[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${packages[@]}" >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${fonts[@]}" >/dev/null
echo "setup: done"
