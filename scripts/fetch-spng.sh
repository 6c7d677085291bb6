#!/usr/bin/env bash
# Fetches libspng 0.7.3 as Debian 12 ships it (the source package) into
# .deps/spng, once. Native builds link Debian's libspng-dev; the Windows build
# and the fuzz build compile this source (the fuzz build so that the
# decoder itself is instrumented and checked by the sanitizers).
set -euo pipefail
exec bash "$(dirname "$0")/fetch-debian-source.sh" libspng 0.7.3-3 spng
