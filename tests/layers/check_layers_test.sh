#!/usr/bin/env bash
# tools/check_layers.sh on small planted trees: each row is a tree, the exit
# code it must give, and a text its output must hold.
set -uo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/tools/check_layers.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/ltr-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
# row NAME WANT_CODE WANT_TEXT FILE=CONTENT...
row() {
  local name=$1 want=$2 text=$3
  shift 3
  local tree="$work/$name"
  mkdir -p "$tree"
  local entry
  for entry in "$@"; do
    mkdir -p "$tree/$(dirname "${entry%%=*}")"
    printf '%b\n' "${entry#*=}" > "$tree/${entry%%=*}"
  done
  local out code
  out=$("$check" "$tree" 2>&1)
  code=$?
  if [ "$code" -ne "$want" ] || [[ $out != *"$text"* ]]; then
    echo "FAIL $name: exit $code (want $want), output:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

row downward 0 "every include goes down" \
  'monitor/loop.cpp=#include "decode/framer.h"\n#include "console/console.h"\n#include <vector>' \
  'decode/framer.h=#include "decode/frame_format.h"' \
  'tests/x.cpp=#include "programs/main.cpp"'
row upward 1 'decode/framer.cpp:2: decode/ includes monitor/' \
  'decode/framer.cpp=#include "decode/framer.h"\n#include "monitor/loop.h"' \
  'monitor/loop.h=// nothing'
row indented 1 'console/a.h:1: console/ includes slicer/' \
  'console/a.h=  #  include "slicer/slicer.h"'
row sibling 1 'monitor/a.cpp:1: monitor/ includes tracker/' \
  'monitor/a.cpp=#include "tracker/model.h"' \
  'tracker/model.h=// nothing'
row newLayerBelowScanner 1 'protocol/p.h:1: protocol/ includes scanner/' \
  'protocol/p.h=#include "scanner/command_set.h"'
row testSideCode 1 'capture/c.cpp:1: capture/ includes tools/' \
  'capture/c.cpp=#include "tools/encode/frame_encoder.h"'
row belowTheProgramsOnly 1 'app/a.cpp:2: app/ includes programs/' \
  'app/a.cpp=// start\n#include "programs/quorvex.cpp"'
row noLayersYet 0 "0 files"

"$check" "$work/not-there" >/dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL: a missing root must give exit 2"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all rows pass"
exit $((failures > 0))
