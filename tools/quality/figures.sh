#!/bin/bash
# The slicer's and decoder's headline figures, each its own run, in parallel:
#   cont_P_RATE_VOICE      continuous streams (transmissions of 10 frames): the 90 % point
#   seed_P_RATE_VOICE_S    the same with seeds 2 to 4: one seed's point moves by some 0.05 dB
#   false_P_RATE_VOICE     10,000 frames at 4, 6 and 8 dB: frames decoded that were never sent
#   rate_P_BPS_FILTER      continuous, voice at the data's level, against the site's bit rate
#                          and transmit filter (2nd order 300 Hz, 4th order 180 Hz)
#   first12_P_BPS_FILTER   first frames of 1600 isolated 4-frame transmissions at 12 dB, voice
#   firstclean_P_RATE      the same, clean audio with voice
#   iso_P_RATE             isolated transmissions with voice: the 90 % point
#   soak_noise|voice_SEED  10 hours of noise or of voice alone: false frames
# Then tools/quality/figures.py OUT prints them, the 90 % points interpolated.
#
#   tools/quality/figures.sh [BUILD_DIR] [OUT_DIR]      LTR_JOBS=N parallel runs
set -eu
build=${1:-build}
out=${2:-$build/figures}
q="$build/quality"
[ -x "$q" ] || { echo "figures.sh: $q not built (cmake --build $build --target quality)" >&2; exit 1; }
mkdir -p "$out"
{
  for p in regular passport multinet; do
    for r in 48000 8000; do
      for v in none 0; do
        vo=""; [ $v = none ] || vo="--voice 0"
        echo "$q sweep --protocol $p --rate $r --frames 4000 --from 3 --to 11 --step 0.5 $vo > $out/cont_${p}_${r}_$v.csv"
        echo "$q sweep --protocol $p --rate $r --frames 10000 --from 4 --to 8 --step 2 $vo > $out/false_${p}_${r}_$v.csv"
        for s in 2 3 4; do
          echo "$q sweep --protocol $p --rate $r --frames 4000 --from 5 --to 9.5 --step 0.5 $vo --seed $s > $out/seed_${p}_${r}_${v}_$s.csv"
        done
      done
    done
  done
  for p in regular passport; do
    for b in 295 297.92 300 302.5 305; do
      for f in "2 300" "4 180"; do
        set -- $f
        echo "$q sweep --protocol $p --frames 4000 --from 4 --to 13 --step 0.5 --voice 0 --bit-rate $b --tx-order $1 --tx-cut $2 > $out/rate_${p}_${b}_$1at$2.csv"
        echo "$q acquire --protocol $p --transmissions 1600 --ebn0 12 --voice 0 --bit-rate $b --tx-order $1 --tx-cut $2 > $out/first12_${p}_${b}_$1at$2.csv"
      done
    done
    for r in 48000 8000; do
      echo "$q acquire --protocol $p --rate $r --transmissions 1600 --voice 0 > $out/firstclean_${p}_$r.csv"
      echo "$q sweep --protocol $p --rate $r --frames 4000 --from 4 --to 16 --step 0.5 --voice 0 --isolated on > $out/iso_${p}_$r.csv"
    done
  done
  for s in 7 8; do
    echo "$q soak --seconds 36000 --seed $s > $out/soak_noise_$s.csv 2>/dev/null"
    echo "$q soak --seconds 36000 --seed $s --noise off --voice 0 > $out/soak_voice_$s.csv 2>/dev/null"
  done
} | xargs -P "${LTR_JOBS:-$(nproc)}" -I CMD sh -c 'CMD'
echo "wrote $out"
