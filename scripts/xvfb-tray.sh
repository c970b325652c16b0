#!/usr/bin/env bash
# The real client under Xvfb beside a real XEmbed tray host (Debian's trayer): signs up, connects
# in system-proxy mode, then closes the window six times, each time counting whether it went to
# the tray (unmapped) or stayed on screen, and bringing it back from the tray in between.
#   xvfb-tray.sh          the tray host runs before the client starts
#   xvfb-tray.sh late     the tray host starts only after the client's window is up
#   xvfb-tray.sh together the tray host and the client start at the same moment
#   xvfb-tray.sh gone     the tray host ends once connected: closes must now minimise instead
#   xvfb-tray.sh menu     screenshots of the first close's message and the tray menu, Connected
#                         in English and Disconnected in Chinese, to
#                         docs/screenshots/xvfb-tray-menu-{hidden-en,en,zh_CN}.png
# Prints "hidden N of 6" and whether an icon docked in the tray. Expects a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
late=${1:-}
addr=${VANTIRO_RUN_ADDRESS:-127.0.0.61}
email=xvfb.tray.$(date +%s)@example.com
password=xvfb-secret-1
source scripts/xvfb-common.sh

need_tools xdotool xwininfo Xvfb dbus-run-session trayer

stage_client "$addr"

start_service "$addr"

# A display of its own: Xvfb picks a free number and says which.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done

start_tray() {
  trayer --edge top --align right --widthtype request --height 24 --transparent false \
    --tint 0xffffff >"$work/trayer.log" 2>&1 &
  tray_pid=$!
  pids+=($!)
  [ "$late" = together ] || sleep 1
}
# The icons docked in the tray host: the children of its window that carry an XEmbed icon.
docked() {
  local tray
  tray=$(xdotool search --name '^panel$' 2>/dev/null | head -1 || true)
  [ -n "$tray" ] || { echo 0; return; }
  xwininfo -tree -id "$tray" | grep -c '"vantiro"' || true
}
# Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
ev = ClientMessage()
ev.type = 33  # ClientMessage
ev.window = int(sys.argv[1])
ev.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.format = 32
ev.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
ev.data[1] = 0  # CurrentTime
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, ev.window, 0, 0, ctypes.byref(ev))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(d)
PY
}
# Right-clicks the icon docked in the tray host, which opens its menu.
open_menu() {
  local tray icon
  tray=$(xdotool search --name '^panel$' | head -1)
  icon=$(xwininfo -tree -id "$tray" | grep '"vantiro"' | head -1 | awk '{print $1}')
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  sleep 1
}
start_client() {
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    QT_LOGGING_RULES=${VANTIRO_TRAY_LOG:-vantiro.debug=false} \
    dbus-run-session -- "$work/bin/vantiro" >>"$work/client.log" 2>&1 &
  client_pid=$!
  pids+=($!)
  sleep 0.5
  # The client itself too: it outlives dbus-run-session when that is ended.
  for child in $(ps -o pid= --ppid "$client_pid"); do pids+=("$child"); done
  xdotool search --sync --onlyvisible --name '^Vantiro VPN$' >/dev/null
  win=$(visible)
  xdotool windowmove "$win" 140 70
  sleep 1
}
visible() { xdotool search --onlyvisible --name '^Vantiro VPN$' 2>/dev/null | head -1; }

[ "$late" = late ] || start_tray
start_client

if [ "$late" = late ]; then
  echo "docked before the tray host started: $(docked)"
  start_tray
  sleep 1
  echo "docked after the tray host started: $(docked)"
fi


# Sign up, as scripts/xvfb-sign-up.sh does.
xdotool mousemove 683 376 click 1
sleep 1
xdotool mousemove 640 388 click 1
sleep 1
xdotool type --delay 20 "$email"
xdotool key Tab Tab space
code=$(await_log "code for ${email//./\\.}: ([0-9]+)")
sleep 1.5
xdotool type --delay 20 "$code"
xdotool key Tab
xdotool type --delay 20 "$password"
xdotool key Return
xdotool type --delay 20 "$password"
xdotool key Return Return
await_log "(POST /api/v1/user/register 200 code=200)" >/dev/null
sleep 1.5
# Pick the first line, which connects to it (the notice of the trial's end moves the selector
# down).
xdotool mousemove 683 400 click 1
sleep 1.5
xdotool mousemove 917 156 click 1
sleep 1
await_log "(POST /api/v1/user/line/connect.*)" >/dev/null
sleep 3
[ -n "${VANTIRO_TRAY_SHOT:-}" ] && xwd -root -silent | python3 scripts/xwd2png.py "$VANTIRO_TRAY_SHOT"
grep -E '^(POST|GET) ' "$work/service.log" | tail -1

if [ "$late" = menu ]; then
  shot() { xwd -root -silent | python3 scripts/xwd2png.py "docs/screenshots/xvfb-tray-menu-$1.png"; }
  # The first close to the tray says so.
  close_window "$win"
  sleep 1.5
  shot hidden-en
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" "$work/bin/vantiro" >/dev/null 2>&1 || true
  sleep 1
  open_menu
  shot en
  xdotool key Up Return  # "Exit", the last entry
  wait "$client_pid" || true
  # The next start in Chinese, still signed in, with the line kept.
  python3 - "$work/home/.config/Vantiro/vantiro/preferences.json" <<'PY'
import json, sys
prefs = json.load(open(sys.argv[1]))
prefs["pref_setting_language"] = 1
json.dump(prefs, open(sys.argv[1], "w"))
PY
  start_client
  sleep 1
  open_menu
  shot zh_CN
  xdotool key Escape
  echo "screenshots written to docs/screenshots/xvfb-tray-menu-*.png"
  exit 0
fi

if [ "$late" = gone ]; then
  kill "$tray_pid"
  sleep 1
fi

hidden=0
for i in 1 2 3 4 5 6; do
  close_window "$win"
  sleep 1
  if [ -z "$(visible)" ]; then
    hidden=$((hidden + 1))
    echo "close $i: hidden to the tray"
    # Back from the tray, as "Open the main panel" does: a second start raises the window.
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" "$work/bin/vantiro" >/dev/null 2>&1 || true
    for _ in $(seq 30); do [ -n "$(visible)" ] && break; sleep 0.2; done
  else
    echo "close $i: left on screen"
  fi
  sleep 0.5
done
echo "hidden $hidden of 6; icons docked: $(docked)"
