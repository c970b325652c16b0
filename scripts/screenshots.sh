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
  "$shot" --locale "$loc" --frame --home-status connected --line-panel --out "$out/line-panel-$l.png"
  "$shot" --locale "$loc" --frame --route /sign_in --out "$out/sign-in-$l.png"
done
for loc in en_US ja_JP; do
  l=${loc%%_*}
  "$shot" --locale "$loc" --route /setting --setting-dialog interface_mode --out "$out/settings-dialog-$l.png"
  "$shot" --locale "$loc" --route /about --update-offer normal --out "$out/about-update-$l.png"
  "$shot" --locale "$loc" --route /about --update-offer markup --out "$out/about-update-markup-$l.png"
done
echo "screenshots written to $out"
