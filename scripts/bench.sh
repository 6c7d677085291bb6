#!/usr/bin/env bash
# Installs what is missing, builds optimised, and runs the storage benchmarks:
#   snapshot_bench  building blocks, whole backups and extraction of a
#                   generated world of about 1.1 GiB next to restic, storage
#                   growth, peak memory;
#   history_bench   first backup beside another program's dirty data, the
#                   backup after a play session, ZIP conversion, a backup into
#                   a folder of 500 restore points, stopping the monitor
#                   mid-backup, next to restic and borg; run on every core and
#                   again pinned to two (taskset -c 0,1).
# Usage: scripts/bench.sh [storage|history|all] [benchmark arguments]
# (default all; arguments such as --work DIR, --gib N, --repeat N go to the
# benchmark programs).
set -euo pipefail
cd "$(dirname "$0")/.."
which="all"
case "${1:-}" in storage|history|all) which="$1"; shift ;; esac
bash scripts/install-deps.sh
# The comparison peers are needed by the benchmarks only, never by the tests.
missing=()
command -v restic >/dev/null || missing+=(restic)
command -v borg >/dev/null || missing+=(borgbackup)
command -v zip >/dev/null || missing+=(zip)
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAIRNKEEP_BUILD_TESTS=OFF
cmake --build build-bench --target snapshot_bench history_bench cairnkeep-cli
if [[ $which == storage || $which == all ]]; then
  ./build-bench/bench/snapshot_bench "$@"
fi
if [[ $which == history || $which == all ]]; then
  ./build-bench/bench/history_bench "$@"
  echo
  echo "Pinned to two cores (taskset -c 0,1):"
  taskset -c 0,1 ./build-bench/bench/history_bench "$@"
fi
