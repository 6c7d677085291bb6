#!/usr/bin/env bash
# Builds one fuzz target with clang (libFuzzer, ASan, UBSan) into build-fuzz/
# and runs it for SECONDS seconds of wall time on one core (0: until stopped).
#
#   bash scripts/fuzz.sh TARGET SECONDS [extra libFuzzer options]
#
# TARGET is one of: manifest settings launcher_profiles object_archive
# legacy_zip png. The corpus grows in build-fuzz/corpus/TARGET (seeded from
# the fixtures by fuzz/make_seeds.py); inputs that crash, hang or break a
# promise land in build-fuzz/artifacts/TARGET/, and rerunning the program on
# one (build-fuzz/fuzz_TARGET FILE) reproduces the finding.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(manifest settings launcher_profiles object_archive legacy_zip png)
if (($# < 2)) || [[ ! " ${targets[*]} " == *" $1 "* ]] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options]" >&2
  echo "targets: ${targets[*]}" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2

bash scripts/install-deps.sh fuzz
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCAIRNKEEP_SPNG_FROM_SOURCE=ON >/dev/null
cmake --build build-fuzz --target "fuzz_$target"

python3 fuzz/make_seeds.py . build-fuzz/seeds
corpus="build-fuzz/corpus/$target"
artifacts="build-fuzz/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
         -print_final_stats=1 -artifact_prefix="$artifacts/")
case "$target" in
  manifest | settings | launcher_profiles) options+=(-dict=fuzz/json.dict) ;;
esac
# New inputs go into the first folder only; the seeds stay as made. The last
# lines give the executions (stat::number_of_executed_units) and CPU time.
exec /usr/bin/time -f "cpu time: %U s user, %S s system" \
  "build-fuzz/fuzz_$target" "${options[@]}" "$@" "$corpus" "build-fuzz/seeds/$target"
