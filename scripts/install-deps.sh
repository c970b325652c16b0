#!/usr/bin/env bash
# Installs the Debian packages for one use of the tree. Safe to run again: apt-get skips what is
# already there.
#   install-deps.sh run    building and running the client, the reference service and the cores
#   install-deps.sh test   (or no argument) also the tests, sanitizer and fuzz builds, benchmarks,
#                          the Windows layer under Wine and the scripted Xvfb runs
set -euo pipefail

# Building the client, the service and the cores, and running them (scripts/run.sh).
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-httpserver-dev
  qt6-websockets-dev libgl-dev libvulkan-dev qt6-qpa-plugins
  libssl-dev libglib2.0-dev nlohmann-json3-dev libxcb1-dev libxcb-xfixes0-dev
  tor-geoipdb iso-flags-svg                     # read by the build: country ranges, flags
  v2ray iproute2                                # the cores at run time
  gsettings-desktop-schemas dconf-gsettings-backend dbus   # the GNOME proxy setting
  fonts-dejavu-core fonts-noto-cjk              # text, and the Chinese, Japanese, Korean screens
  xvfb xauth curl                               # run.sh: a display when there is none; the wait
  qt6-wayland                                   # the window on a Wayland desktop
)

# Only the tests, benchmarks, fuzzing and the maintenance scripts need these.
TEST_PACKAGES=(
  git ca-certificates qt6-translations-l10n
  libglib2.0-bin dconf-cli dbus-x11
  libbenchmark-dev libxcb-damage0-dev
  clang libclang-rt-14-dev llvm clang-format
  x11-utils x11-apps xdotool procps
  libcap2-bin util-linux
  nftables polkitd systemd libxml2-utils        # the tunnel helper: kill switch, policy, unit checks
  python3-fonttools
  debhelper dpkg-dev fakeroot lintian           # the Debian package (scripts/build-deb.sh)
  desktop-file-utils appstream adduser          # its checks, and its maintainer scripts
  g++-mingw-w64-x86-64-win32 wine wine64
  weston                                        # the Wayland run: a headless compositor
)

case "${1:-test}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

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
