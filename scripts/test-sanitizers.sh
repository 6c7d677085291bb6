#!/usr/bin/env bash
# The native test suite again under the sanitizers, each build in its own
# folder, without the dashboard and the benchmarks:
#   build-asan/  every test under AddressSanitizer (with leak checks) and
#                UndefinedBehaviorSanitizer
#   build-tsan/  the tests of the threaded code under ThreadSanitizer: the
#                task pool, snapshot creation and extraction (which spread
#                their work over it) and the monitor; only they are built
# Any finding aborts the program with a report, so its test fails.
# scripts/test.sh runs this after the normal suite.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
# -O1 with line tables: quick to compile, quick enough to run, and reports
# name the file and line; assertions stay on.
configure=(-G Ninja -DCMAKE_BUILD_TYPE=None "-DCMAKE_C_FLAGS=-O1 -g1" "-DCMAKE_CXX_FLAGS=-O1 -g1"
           -DCAIRNKEEP_BUILD_GUI=OFF -DCAIRNKEEP_BUILD_BENCH=OFF)
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

cmake -S . -B build-asan "${configure[@]}" -DCAIRNKEEP_SANITIZE=address,undefined
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -LE long

# Only the tests of the threaded code are built here (tests/CMakeLists.txt
# lists them).
cmake -S . -B build-tsan "${configure[@]}" -DCAIRNKEEP_SANITIZE=thread -DCAIRNKEEP_THREADED_TESTS_ONLY=ON
cmake --build build-tsan --target cairnkeep_test_programs
ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900
