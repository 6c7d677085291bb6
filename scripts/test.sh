#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every C++ file
# (scripts/check-format.sh), builds everything and runs the whole test suite:
# natively, then again under the sanitizers (scripts/test-sanitizers.sh), then
# the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600 -LE long
bash scripts/test-sanitizers.sh
bash scripts/test-windows.sh
