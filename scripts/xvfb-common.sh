# Sourced by the scripted Xvfb runs (xvfb-sign-up.sh, xvfb-tray.sh, xvfb-notification.sh): a
# throw-away work folder, the pids they started (ended at exit, by pid), and the built client and
# service on a loopback address of their own, so nothing touches a running demo.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
  done
}

# A copy of the built client in $work/bin whose deployment.json points at address $1, with a
# throw-away home and an owner-only runtime folder.
stage_client() {
  mkdir -p "$work/bin" "$work/home" "$work/run"
  chmod 700 "$work/run"
  cp build/bin/vantiro "$work/bin/"
  [ -d build/bin/assets ] && ln -s "$PWD/build/bin/assets" "$work/bin/assets"
  sed "s/127\.0\.0\.1/$1/g" build/bin/deployment.json >"$work/bin/deployment.json"
}

# The reference service on address $1, waited for until it answers.
start_service() {
  build/bin/vantiro-service --address "$1" --deployment "$work/bin/deployment.json" \
    >"$work/service.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://$1:5087/generate_204" && break
    sleep 0.2
  done
}

# Waits for a line in the service's console; prints the first capture group of pattern $1.
await_log() {
  for _ in $(seq 100); do
    if grep -qE "$1" "$work/service.log"; then
      grep -oE "$1" "$work/service.log" | tail -1 | sed -E "s#$1#\\1#"
      return 0
    fi
    sleep 0.1
  done
  echo "the service never logged: $1" >&2
  return 1
}
