#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds
# Velmora into build/ (or the folder given as $1 with extra CMake options).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3 curl
  qt6-base-dev qt6-webengine-dev qt6-multimedia-dev
  libboost-regex-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpcre2-dev libtomlplusplus-dev libsqlite3-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libxcb1-dev xvfb xauth xdotool imagemagick sox fonts-wqy-microhei openbox
  desktop-file-utils appstream lintian man-db groff-base dpkg-dev file librsvg2-bin
  clang-14 libclang-rt-14-dev
  tinyproxy microsocks
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

BUILD_DIR="${1:-build}"
shift || true
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
