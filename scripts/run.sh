#!/usr/bin/env bash
# Installs what is missing, builds, and starts Cairnkeep. Until the dashboard
# lands this starts the command-line program, which prints its help.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target cairnkeep-cli
exec ./build/cli/cairnkeep-cli --help "$@"
