#!/usr/bin/env bash
# Cross-builds cairnkeep.exe, cairnkeep-cli.exe and the tests for 64-bit
# Windows with MinGW-w64 into build-windows/, runs the tests under Wine in a
# fresh Wine prefix inside that folder, then the dashboard end to end. Every
# Wine process started here is stopped at the end, also on failure. Then the
# cross-system backup test, when the native build exists. Expects the
# packages of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build"

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv,winedbg.exe=d"
# Under LANG=C Wine cannot create files whose names are not ASCII.
export LC_ALL=C.UTF-8
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

# A fresh prefix, created before the tests: Wine's background processes would
# otherwise start during the first test and hold CTest's output pipes open.
stop_wine
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 </dev/null
wineboot -s >/dev/null 2>&1 </dev/null
wineserver -w
# One persistent server for the whole run, so that each test starts in milliseconds.
wineserver -p >/dev/null 2>&1 </dev/null
wineboot >/dev/null 2>&1 </dev/null

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 -LE e2e
stop_wine

# The dashboard end to end, alone: cairnkeep.exe in a fresh prefix and on a
# virtual display of its own (tests/e2e/dashboard_wine_e2e.sh).
ctest --test-dir "$build" --output-on-failure --timeout 600 -L e2e

# Backup folders are portable: each system rebuilds what the other wrote.
if [[ -x build/cli/cairnkeep-cli ]]; then
  bash scripts/cross-system-test.sh
else
  echo "cross-system test skipped: no native build in build/ (scripts/test.sh makes one)"
fi
