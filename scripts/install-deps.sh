#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the
# local demo need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3 ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-httpserver-dev
  qt6-websockets-dev libgl-dev libvulkan-dev qt6-qpa-plugins qt6-translations-l10n
  libssl-dev libglib2.0-dev libglib2.0-bin gsettings-desktop-schemas
  dconf-gsettings-backend dconf-cli dbus dbus-x11
  libbenchmark-dev libxcb-damage0-dev
  clang libclang-rt-14-dev llvm
  v2ray tor-geoipdb
  iso-flags-svg
  xvfb xauth x11-utils x11-apps xdotool fonts-noto-cjk fonts-dejavu-core
  curl procps
  nlohmann-json3-dev iproute2 libcap2-bin util-linux
  python3-fonttools
  g++-mingw-w64-x86-64-win32 wine wine64
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
