#!/usr/bin/env bash
# Installs what is missing, builds optimised, and runs the storage benchmark
# (about 1.1 GiB generated world, restic beside it). Extra arguments go to the
# benchmark: --work DIR (default: the temporary folder), --gib N, --keep.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The comparison peer is needed by the benchmark only, never by the tests.
if ! command -v restic >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq restic
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAIRNKEEP_BUILD_TESTS=OFF
cmake --build build-bench --target snapshot_bench cairnkeep-cli
exec ./build-bench/bench/snapshot_bench "$@"
