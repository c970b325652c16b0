#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test; then again under the sanitizers, then
# each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
bash scripts/test-windows-layer.sh
bash scripts/sanitize.sh
bash scripts/fuzz.sh
