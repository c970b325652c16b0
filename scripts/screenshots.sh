#!/usr/bin/env bash
# Renders the screens a reviewer looks at into docs/screenshots/ (offscreen, no display needed).
# Expects a build in build/ (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
shot=build/bin/vantiro-screenshot
out=docs/screenshots
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

for loc in en_US ko_KR; do
  l=${loc%%_*}
  "$shot" --locale "$loc" --frame --home-status disconnected --out "$out/frame-collapsed-$l.png"
  "$shot" --locale "$loc" --frame --expanded --home-status disconnected --out "$out/frame-expanded-$l.png"
  for st in connected connecting disconnected disconnecting; do
    "$shot" --locale "$loc" --frame --home-status "$st" --out "$out/home-$st-$l.png"
  done
  "$shot" --locale "$loc" --frame --home-status connected --live-status --out "$out/home-live-$l.png"
  "$shot" --locale "$loc" --frame --home-status connected --line-panel --out "$out/line-panel-$l.png"
  "$shot" --locale "$loc" --frame --route /sign_in --out "$out/sign-in-$l.png"
done
for loc in en_US ja_JP; do
  l=${loc%%_*}
  "$shot" --locale "$loc" --route /setting --setting-dialog interface_mode --out "$out/settings-dialog-$l.png"
  "$shot" --locale "$loc" --route /setting --size 1000x900 --out "$out/settings-start-$l.png"
  "$shot" --locale "$loc" --route /setting --setting-dialog notify_dropped --out "$out/settings-notify-$l.png"
  "$shot" --locale "$loc" --route /log --log-sample --out "$out/log-view-$l.png"
  "$shot" --locale "$loc" --route /setting --setting-dialog diagnostics --out "$out/diagnostics-$l.png"
  "$shot" --locale "$loc" --route /about --update-offer normal --out "$out/about-update-$l.png"
  "$shot" --locale "$loc" --route /about --update-offer markup --out "$out/about-update-markup-$l.png"
  "$shot" --locale "$loc" --frame --home-status disconnected --authorization-alert --out "$out/authorization-alert-$l.png"
  "$shot" --locale "$loc" --route /about --update-offer apt --out "$out/about-update-apt-$l.png"
  "$shot" --locale "$loc" --frame --home-status disconnected \
    --no-browser "https://vantiro.example.com/pay/T20270103-0042?sign=9f8e7d6c5b4a" --out "$out/no-browser-$l.png"
  lost=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["connection_lost"])' \
    "src/l10n/tables/$([ "$loc" = en_US ] && echo en || echo "$loc").json")
  "$shot" --locale "$loc" --home-status disconnected --snack "$lost" --out "$out/home-connection-lost-$l.png"
  "$shot" --locale "$loc" --frame --page 2 --renewal plans --out "$out/renewal-plans-$l.png"
  "$shot" --locale "$loc" --frame --page 2 --renewal dialog --out "$out/renewal-dialog-$l.png"
  "$shot" --locale "$loc" --frame --home-status connected --line-panel --out "$out/line-panel-six-$l.png"
  "$shot" --locale "$loc" --frame --home-status connected --line-panel --lines 1000 --line-focus 640 --out "$out/line-panel-1000-$l.png"
done
for loc in en_US zh_TW; do
  l=$(echo "${loc}" | tr 'A-Z_' 'a-z-'); [ "$loc" = en_US ] && l=en
  "$shot" --locale "$loc" --frame --size 1000x860 --route /sign_up --form-sample --countdown 42 --out "$out/sign-up-$l.png"
  "$shot" --locale "$loc" --frame --size 1000x860 --route /reset_password --form-sample --out "$out/reset-password-$l.png"
  "$shot" --locale "$loc" --frame --route /change_password --form-sample --out "$out/change-password-$l.png"
done
for loc in en_US zh_CN; do
  l=${loc%%_*}
  "$shot" --locale "$loc" --frame --page 1 --account-sample signed-in --expand-notice 0 --out "$out/account-signed-in-$l.png"
  "$shot" --locale "$loc" --frame --page 1 --account-sample signed-out --out "$out/account-signed-out-$l.png"
  "$shot" --locale "$loc" --frame --page 1 --account-sample signed-in --referral --out "$out/account-referral-$l.png"
  "$shot" --locale "$loc" --frame --page 3 --account-sample signed-in --out "$out/devices-signed-in-$l.png"
  "$shot" --locale "$loc" --frame --page 3 --account-sample signed-out --out "$out/devices-signed-out-$l.png"
done
for loc in en_US zh_CN; do
  l=${loc%%_*}
  "$shot" --locale "$loc" --frame --home-status disconnected --account-sample signed-in --expires-in 2 --line-panel --latency --out "$out/line-panel-latency-$l.png"
  "$shot" --locale "$loc" --frame --home-status disconnected --account-sample signed-in --expires-in 2 --out "$out/home-expiry-soon-$l.png"
  "$shot" --locale "$loc" --frame --home-status disconnected --account-sample signed-in --expires-in -1 --out "$out/home-expiry-ended-$l.png"
  "$shot" --locale "$loc" --frame --home-status connected --tunnel --account-sample signed-in --line-panel --latency --out "$out/line-panel-tunnel-$l.png"
done
echo "screenshots written to $out"
