#!/usr/bin/env bash
# Installs what building and running need, builds the client, the reference service and the
# cores into build-run/ (no tests, no benchmarks), starts the service on 127.0.0.1:5087 and then
# the client against it. The service keeps its accounts, orders and sign-in tokens in
# ${XDG_DATA_HOME:-~/.local/share}/vantiro-service/state.json, so a second run finds them
# again. The service stops when the client ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run

build=build-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVANTIRO_BUILD_TESTS=OFF -DVANTIRO_BUILD_BENCH=OFF >/dev/null
# The programs a run needs; the screenshot tool and the other developer tools are left out.
cmake --build "$build" -j"$(nproc)" --target vantiro vantiro_service core_assets

state_dir=${XDG_DATA_HOME:-$HOME/.local/share}/vantiro-service
mkdir -p "$state_dir"
chmod 700 "$state_dir"  # the state file holds live sign-in tokens
echo "The service keeps its accounts in $state_dir/state.json (remove it to start afresh)." >&2

if curl -s -o /dev/null http://127.0.0.1:5087/generate_204; then
  echo "Something already answers on 127.0.0.1:5087 (another vantiro-service?): stop it first." >&2
  exit 1
fi
"$build/bin/vantiro-service" --state "$state_dir/state.json" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT
# A client that finds no service at start moves on to the next API host, so wait for it.
for _ in $(seq 50); do
  curl -s -o /dev/null http://127.0.0.1:5087/generate_204 && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.2
done
if ! kill -0 "$service_pid" 2>/dev/null; then
  echo "vantiro-service did not start (see its message above)." >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the client under Xvfb." >&2
  xvfb-run -a "$build/bin/vantiro"
else
  "$build/bin/vantiro"
fi
