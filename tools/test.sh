#!/usr/bin/env bash
# Builds and runs the tests three ways: the plain build, the address and
# undefined-behaviour sanitizers, and the thread sanitizer on the capture
# tests (serial device, tcp, audio pipe and the other input threads) and the
# event tests (the MQTT client's thread) and the scanner tests (the
# speaker's player thread). Every
# step runs even when an earlier one failed; all failures are listed at the
# end, and the exit code is 1 if there were any.
# Warnings are errors in each build here, not in a user's (tools/setup.sh
# alone) nor a packager's.
#   LTR_JOBS=N   parallel jobs (default: the number of processors)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
exec </dev/null  # nothing here reads a keyboard, also when run by hand
jobs=${LTR_JOBS:-$(nproc)}
export LTR_JOBS=$jobs
export LTR_WERROR=${LTR_WERROR:-ON}
# CI wants file and line in a failure's backtrace, not a debugger's locals.
if [ "${CI:-}" = true ]; then export LTR_DEBUG_LINES_ONLY=${LTR_DEBUG_LINES_ONLY:-ON}; fi
export LTR_DEBUG_LINES_ONLY=${LTR_DEBUG_LINES_ONLY:-OFF}

failures=()
times=()
# step NAME COMMAND...: runs it, and notes it when it fails.
step() {
  local name=$1 began=$SECONDS rc=0
  shift
  echo "== $name"
  "$@" || rc=1
  times+=("$name: $((SECONDS - began)) s")
  if [ $rc -ne 0 ]; then
    failures+=("$name")
    return 1
  fi
}
# tests NAME BUILD_DIR [CTEST ARGS...]: also names the failed tests.
tests() {
  local name=$1 dir=$2 began=$SECONDS
  shift 2
  echo "== $name"
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"; then
    local list="$dir/Testing/Temporary/LastTestsFailed.log"
    if [ -s "$list" ]; then
      while IFS= read -r t; do failures+=("$name: ${t#*:}"); done < "$list"
    else
      failures+=("$name")
    fi
  fi
  times+=("$name: $((SECONDS - began)) s")
}

if step "set-up and plain build" tools/setup.sh; then
  tests "plain tests" build
fi

# The install test packages and checks what a user installs, the plain
# build; a sanitized package would only run the same paths slower.
if step "address+UB sanitizer build" cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLTR_SANITIZE=ON -DLTR_WERROR="$LTR_WERROR" \
     -DLTR_DEBUG_LINES_ONLY="$LTR_DEBUG_LINES_ONLY" \
     -DLTR_BENCH=OFF >/dev/null &&
   step "address+UB sanitizer build" cmake --build build-asan -j "$jobs"; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    tests "address+UB sanitizer tests" build-asan -E '^Install\.'
fi

if step "thread sanitizer build" cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTR_TSAN=ON -DLTR_WERROR="$LTR_WERROR" \
     -DLTR_DEBUG_LINES_ONLY="$LTR_DEBUG_LINES_ONLY" \
     -DLTR_BENCH=OFF >/dev/null &&
   step "thread sanitizer build" cmake --build build-tsan -j "$jobs" --target test_capture test_events test_calllog test_recording test_scanner; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    tests "thread sanitizer tests" build-tsan -L '^(capture|events|calllog|recording|scanner)$'
fi

# libFuzzer targets (clang): built into build-fuzz/ and run a few seconds
# each on a corpus seeded from samples/; fails on any finding.
step "fuzz targets, a few seconds each" fuzz/run.sh 5

echo
printf '  %s\n' "${times[@]}"
if [ ${#failures[@]} -eq 0 ]; then
  echo "all builds and tests passed"
  exit 0
fi
echo "FAILED (${#failures[@]}):"
printf '  %s\n' "${failures[@]}"
exit 1
