#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Cairnkeep dashboard.
# It needs a display (X11 or Wayland with XWayland); a sound device is
# optional. cairnkeep-cli remains for scripts and servers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target cairnkeep
exec ./build/app/cairnkeep
