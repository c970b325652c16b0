#!/usr/bin/env bash
# Installs what is needed, builds, starts the reference service on 127.0.0.1:5087 and then the
# client against it. The service stops when the client ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
service_pid=""
if [ -x build/bin/vantiro-service ]; then
  build/bin/vantiro-service &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true' EXIT
  # A client that finds no service at start moves on to the next API host, so wait for it.
  for _ in $(seq 50); do
    curl -s -o /dev/null http://127.0.0.1:5087/generate_204 && break
    sleep 0.2
  done
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the client under Xvfb." >&2
  xvfb-run -a build/bin/vantiro
else
  build/bin/vantiro
fi
