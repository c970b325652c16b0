#!/usr/bin/env bash
# Desktop notices as a person sees them: the screenshot tool's frame on an Xvfb display sends its
# notice through the freedesktop notification service of a session bus of the script's own,
# served by dunst, and the whole screen is captured. Writes docs/screenshots/notification-*.png.
# Expects a build in build/ (scripts/build.sh) and Debian's dunst (apt-get install dunst); it is
# not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
display=${VANTIRO_RUN_DISPLAY:-:61}
shot=build/bin/vantiro-screenshot
out=docs/screenshots
source scripts/xvfb-common.sh

need_tools Xvfb xwd dunst dbus-daemon xdotool
mkdir -p "$out" "$work/run" "$work/icons"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done

# The program's icon under its app id, where dunst looks for icons by name.
cp assets/images/tray.svg "$work/icons/com.vantiro.Vantiro.svg"
cat >"$work/dunstrc" <<CONF
[global]
    origin = top-right
    offset = 24x24
    width = 420
    font = Noto Sans CJK SC 12
    format = "<b>%a</b>\n%s\n%b"
    icon_path = $work/icons
    min_icon_size = 48
    max_icon_size = 48
    frame_width = 1
    frame_color = "#8c8c99"
    padding = 14
    horizontal_padding = 14
[urgency_normal]
    background = "#2b2a35"
    foreground = "#ffffff"
    timeout = 0
CONF

# One notice per run: each run has its own bus and daemon, so nothing stacks.
notice() {  # locale kind file, then the screenshot tool's arguments
  local loc=$1 kind=$2 file=$3
  shift 3
  local bus
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:path=$work/run/bus-$kind-$loc")
  local address=${bus%%$'\n'*} daemon=${bus##*$'\n'}
  pids+=("$daemon")
  DBUS_SESSION_BUS_ADDRESS=$address dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
  local dunst=$!
  pids+=("$dunst")
  sleep 0.5
  DBUS_SESSION_BUS_ADDRESS=$address QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=vantiro.debug=false \
    "$shot" --locale "$loc" --frame --desktop-notice "$kind" "$@" --out "$work/window.png" \
    >"$work/shot.log" 2>&1 &
  local tool=$!
  pids+=("$tool")
  sleep 3.5
  xwd -root -silent | python3 scripts/xwd2png.py "$out/$file"
  wait "$tool"
  kill "$dunst" "$daemon"
  echo "wrote $out/$file"
}

for loc in en_US zh_CN; do
  l=${loc%%_*}
  notice "$loc" dropped "notification-dropped-$l.png" --home-status connecting \
    --account-sample signed-in
  notice "$loc" expiry "notification-expiry-$l.png" --home-status disconnected \
    --account-sample signed-in --expires-in 2
done
