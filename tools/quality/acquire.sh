#!/bin/sh
# First frames of isolated transmissions of 4 frames after every lead-in kind
# and length, with voice at the data's level, both polarities, with and
# without a level and DC step at key-up, at 48 and 8 kHz; clean and at
# 12 dB Eb/N0. Writes OUT/acquire.csv.
#
#   tools/quality/acquire.sh [BUILD_DIR] [OUT_DIR] [TRANSMISSIONS]
set -eu
build=${1:-build}
out=${2:-$build/quality}
n=${3:-400}
q="$build/quality"
[ -x "$q" ] || { echo "acquire.sh: $q not built (cmake --build $build --target quality)" >&2; exit 1; }
mkdir -p "$out"
csv="$out/acquire.csv"
"$q" acquire --transmissions 1 | head -1 > "$csv"
jobs=""
for rate in 48000 8000; do
  for p in regular passport; do
    for e in inf 12; do
      ebn0=""; [ $e = inf ] || ebn0="--ebn0 $e"
      for step in off on; do
        for inv in off on; do
          for lead in none one:0.05 one:0.5 one:3 zero:0.05 zero:0.5 zero:3 centre:0.05 centre:0.5 centre:3 tail:0.5 tail:3 dotting; do
            echo "$q acquire --protocol $p --rate $rate --lead $lead --key-step $step --invert $inv --voice 0 --transmissions $n $ebn0"
          done
        done
      done
    done
  done
done | xargs -P 8 -I CMD sh -c 'CMD | tail -n +2' >> "$csv"
echo "wrote $csv"
