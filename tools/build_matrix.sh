#!/usr/bin/env bash
# Builds the project the ways users and packagers do, each in build-matrix/NAME,
# and runs the tests in each but the clang build:
#   release         CMAKE_BUILD_TYPE=Release (-O3)
#   relwithdebinfo  CMAKE_BUILD_TYPE=RelWithDebInfo
#   debug           CMAKE_BUILD_TYPE=Debug
#   debian          Debian's package flags (dpkg-buildflags with all hardening:
#                   fortify, format-security, stack protector), build type None
#                   as a Debian package build has it
#   clang           clang++, RelWithDebInfo; built, not run
# Warnings are errors in each (LTR_WERROR=OFF to build as a user does). Every
# build runs even when an earlier one failed; the failures are listed at the
# end, with each build's time, and the exit code is 1 if there were any.
# Not part of tools/test.sh: it takes five full builds.
#   tools/build_matrix.sh                  all of them
#   tools/build_matrix.sh debian clang     only these
#   LTR_JOBS=N   parallel jobs (default: the number of processors)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
exec </dev/null
jobs=${LTR_JOBS:-$(nproc)}
export LTR_JOBS=$jobs
werror=${LTR_WERROR:-ON}

all=(release relwithdebinfo debug debian clang)
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${all[@]}")

failures=()
times=()

# configure NAME: the build's own cmake arguments and environment.
configure() {
  local dir=build-matrix/$1
  local common=(-S . -B "$dir" -DLTR_WERROR="$werror")
  case $1 in
    release) cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Release ;;
    relwithdebinfo) cmake "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    debug) cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Debug ;;
    debian)
      command -v dpkg-buildflags >/dev/null || { echo "dpkg-buildflags missing (dpkg-dev)"; return 1; }
      local flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
      CXXFLAGS="$("${flags[@]}" CXXFLAGS) $("${flags[@]}" CPPFLAGS)" LDFLAGS="$("${flags[@]}" LDFLAGS)" \
        cmake "${common[@]}" -DCMAKE_BUILD_TYPE=None
      ;;
    clang) cmake "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ ;;
    *) echo "no build named $1 (${all[*]})"; return 1 ;;
  esac
}

for name in "${names[@]}"; do
  echo "== $name"
  dir=build-matrix/$name
  began=$(date +%s)
  # A build folder keeps its compiler and flags: start each afresh.
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! configure "$name" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    failures+=("$name: configure")
  elif ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
    grep -E -A3 'error|warning' "$dir/build.log" | head -40
    echo "(whole log: $dir/build.log)"
    failures+=("$name: build")
  elif [ "$name" != clang ]; then
    built=$(date +%s)
    echo "built in $((built - began)) s"
    if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
      list="$dir/Testing/Temporary/LastTestsFailed.log"
      if [ -s "$list" ]; then
        while IFS= read -r t; do failures+=("$name: ${t#*:}"); done <"$list"
      else
        failures+=("$name: tests")
      fi
    fi
  fi
  times+=("$name: $(($(date +%s) - began)) s")
done

echo
printf '  %s\n' "${times[@]}"
if [ ${#failures[@]} -eq 0 ]; then
  echo "all builds and tests passed"
  exit 0
fi
echo "FAILED (${#failures[@]}):"
printf '  %s\n' "${failures[@]}"
exit 1
