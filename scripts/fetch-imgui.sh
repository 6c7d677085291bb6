#!/usr/bin/env bash
# Fetches Dear ImGui 1.86 as Debian 12 ships it (the source package, with
# Debian's patches applied) into .deps/imgui, once. The same source builds the
# dashboard for Linux and for Windows.
set -euo pipefail
exec bash "$(dirname "$0")/fetch-debian-source.sh" imgui 1.86+ds-1 imgui
