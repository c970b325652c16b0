#!/usr/bin/env bash
# The real programs under Xvfb: from the home screen, through sign-in to sign-up; a new account
# is made with the code from the service's console, and the home screen is left signed in (the
# line selector now opens the line panel). Screenshots go to docs/screenshots/xvfb-sign-up-*.png.
# Expects a build in build/ (scripts/build.sh). The service listens on its own loopback address
# (VANTIRO_RUN_ADDRESS, default 127.0.0.59) and the client keeps its preferences in a throw-away
# home, so neither touches a running demo or the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
addr=${VANTIRO_RUN_ADDRESS:-127.0.0.59}
display=${VANTIRO_RUN_DISPLAY:-:59}
email=${VANTIRO_RUN_EMAIL:-xvfb.$(date +%s)@example.com}
password=xvfb-secret-1
out=docs/screenshots
source scripts/xvfb-common.sh

need_tools xdotool xwd Xvfb dbus-run-session

stage_client "$addr"

start_service "$addr"

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done

HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_LOGGING_RULES=vantiro.debug=false \
  dbus-run-session -- "$work/bin/vantiro" >"$work/client.log" 2>&1 &
pids+=($!)
xdotool search --sync --onlyvisible --name 'Vantiro' >/dev/null

shot() { xwd -root -silent | python3 scripts/xwd2png.py "$out/xvfb-sign-up-$1.png"; }

sleep 1
xdotool mousemove 683 376 click 1  # the line selector: signed out, it opens sign-in
sleep 1
xdotool mousemove 640 388 click 1  # "Sign up"
sleep 1
xdotool type --delay 20 "$email"
xdotool key Tab Tab space          # to "Send"
code=$(await_log "code for ${email//./\\.}: ([0-9]+)")
sleep 1.5                          # the countdown has begun; the code field has the keyboard
xdotool type --delay 20 "$code"
xdotool key Tab
xdotool type --delay 20 "$password"
xdotool key Return
xdotool type --delay 20 "$password"
shot form
xdotool key Return Return          # past the referral code: "Sign up"
await_log "(POST /api/v1/user/register 200 code=200)" >/dev/null
sleep 1.5
shot home
xdotool mousemove 683 376 click 1  # signed in, the line selector opens the line panel
sleep 1.5
shot line-panel

prefs="$work/home/.config/Vantiro/vantiro/preferences.json"
python3 - "$prefs" "$email" <<'PY'
import json, sys
prefs = json.load(open(sys.argv[1]))
ok = (prefs.get("pref_api_user_email") == sys.argv[2] and prefs.get("pref_api_user_token")
      and prefs.get("pref_api_user_uid"))
print("signed in as", prefs.get("pref_api_user_email")) if ok else sys.exit("not signed in")
PY
grep -E '^(POST|GET) ' "$work/service.log"
echo "screenshots written to $out/xvfb-sign-up-*.png"
