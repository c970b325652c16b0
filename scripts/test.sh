#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test; then again under the sanitizers, then
# each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
python3 scripts/check-layers.py
bash scripts/check-format.sh
# Release: the same code as the default RelWithDebInfo build, without the debug information
# that only slows a throw-away CI build down.
BUILD_TYPE="${BUILD_TYPE:-Release}" bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The Debian package from the sources, checked by lintian and the desktop and AppStream
# validators; then installed, run, purged (as root: CI's machine is a throw-away one).
bash scripts/build-deb.sh
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/test-package.sh
else
  echo "scripts/test-package.sh skipped: installing the package needs root" >&2
fi
bash scripts/test-windows-layer.sh
bash scripts/sanitize.sh
bash scripts/fuzz.sh
