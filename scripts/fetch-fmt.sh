#!/usr/bin/env bash
# Fetches fmt 9.1.0 as Debian 12 ships it (the source package) into
# .deps/fmt, once. Native builds link Debian's libfmt-dev; the Windows build
# compiles this source's library part once, so that no file of ours has to
# compile fmt's formatting code itself (as fmt's header-only mode makes each
# file do, at several seconds a file).
set -euo pipefail
exec bash "$(dirname "$0")/fetch-debian-source.sh" fmtlib 9.1.0+ds1-2 fmt
