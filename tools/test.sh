#!/usr/bin/env bash
# Builds and runs every test twice: a plain build, then one under the
# address and undefined-behaviour sanitizers. Fails when any test fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
tools/setup.sh
jobs=$(nproc)
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLTR_SANITIZE=ON -DLTR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# libFuzzer targets (clang): built into build-fuzz/ and run a few seconds
# each on a corpus seeded from samples/; fails on any finding.
LTR_JOBS="$jobs" fuzz/run.sh 5
