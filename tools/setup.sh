#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (when missing) and
# builds the project into build/. Safe to run again.
#   tools/setup.sh            everything: the programs, their tools, the tests
#                             and benchmarks, and what the tests run
#                             (tools/test.sh starts with this)
#   tools/setup.sh programs   only what the programs, their tools and
#                             tools/demo.sh need, and only those built
#                             (tools/demo.sh starts with this)
#   LTR_WERROR=ON   warnings fail the build (tools/test.sh sets it)
#   LTR_DEBUG_LINES_ONLY=ON   debug information of line tables only (CI sets it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

mode=${1:-all}
case "$mode" in
  all | programs) ;;
  *) echo "usage: tools/setup.sh [programs]" >&2; exit 2 ;;
esac

# The programs' build, and what the demo plays and steers.
programs=(g++ make cmake pkg-config libncurses-dev libsndfile1-dev nlohmann-json3-dev
          libmosquitto-dev flac libhamlib-utils libliquid-dev libsoapysdr-dev libasound2-dev
          libsqlite3-dev libcpp-httplib-dev)
# The tests, benchmarks, fuzz targets, package and what they run.
rest=(build-essential libgtest-dev libgmock-dev libbenchmark-dev tmux sox clang libclang-rt-14-dev
      mosquitto mosquitto-clients python3-jsonschema jq file man-db python3-yaml python3-jinja2
      lintian soapysdr-tools chromium chromium-driver python3-selenium postgresql python3-psycopg2)
packages=("${programs[@]}")
apt_options=(--no-install-recommends)
if [ "$mode" = all ]; then
  packages+=("${rest[@]}")
  apt_options=()
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${apt_options[@]}" "${missing[@]}" </dev/null
fi

jobs=${LTR_JOBS:-$(nproc)}
if [ "$mode" = all ]; then
  configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTR_WERROR="${LTR_WERROR:-OFF}" -DLTR_TESTS=ON
             -DLTR_DEBUG_LINES_ONLY="${LTR_DEBUG_LINES_ONLY:-OFF}")
  target=all
elif [ -f build/CMakeCache.txt ]; then
  # A build folder keeps what it was made with (the tests' debug information
  # and warnings as errors too): a change would rebuild it all.
  configure=()
  [ -z "${LTR_WERROR:-}" ] || configure+=(-DLTR_WERROR="$LTR_WERROR")
  target=programs
else
  # A new one gets the programs as a user runs them: without debug
  # information (a shorter build) or GoogleTest, and -O2 as Debian builds
  # its packages (GCC 12 warns falsely at -O3).
  configure=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
             -DLTR_WERROR="${LTR_WERROR:-OFF}" -DLTR_TESTS=OFF)
  target=programs
fi
cmake -S . -B build "${configure[@]}" >/dev/null
cmake --build build -j "$jobs" --target "$target"
