#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (when missing) and
# builds the project into build/. Safe to run again.
#   LTR_WERROR=ON   warnings fail the build (tools/test.sh sets it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libsndfile1-dev tmux flac sox clang libclang-rt-14-dev
          libhamlib-utils nlohmann-json3-dev libmosquitto-dev mosquitto mosquitto-clients
          python3-jsonschema jq file man-db python3-yaml python3-jinja2 lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" </dev/null
fi

jobs=${LTR_JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTR_WERROR="${LTR_WERROR:-OFF}" >/dev/null
cmake --build build -j "$jobs"
