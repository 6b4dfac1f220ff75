#!/bin/sh
# Decode rate against Eb/N0 for each protocol, with and without voice at the
# data's level, the data-carrier detector on and off, beside the ideal
# detector; and, with voice, for isolated transmissions of 4 frames, each
# keyed up out of loud noise after a lead of every kind and length in turn.
# Then the site's transmitter: the 90 % point with voice at the data's level
# against the bit rate (295 to 305 bit/s, two transmit filters) and against
# the transmit filter's cut-off (150 to 300 Hz, 2nd and 4th order, at 300
# bit/s), and the first frames of isolated 4-frame transmissions at 12 dB
# on the same rate axis.
# Writes OUT/quality.csv and OUT/quality-PROTOCOL.png, OUT/rates.csv,
# OUT/first.csv, OUT/rate-PROTOCOL.png and OUT/filter-PROTOCOL.png. Column "scored": which
# sent frames count ("all": every one sent), or "isolated-acquire-on|off" for the isolated transmissions with the sync
# acquisition on and off.
#
#   tools/quality/sweep.sh [BUILD_DIR] [OUT_DIR] [FRAMES]
set -eu
build=${1:-build}
out=${2:-$build/quality}
frames=${3:-400}
q="$build/quality"
[ -x "$q" ] || { echo "sweep.sh: $q not built (cmake --build $build --target quality)" >&2; exit 1; }
mkdir -p "$out"
csv="$out/quality.csv"
echo "protocol,ebn0_db,voice_db,squelch,sent,decoded,unsent,fraction,ideal,scored,bit_rate,tx_filter" > "$csv"
for p in regular multinet passport; do
  for v in none 0; do
    for s in on off; do
      voice=""; [ "$v" = none ] || voice="--voice $v"
      "$q" sweep --protocol $p --frames "$frames" --from 0 --to 15 --step 1 --squelch $s $voice |
        tail -n +2 >> "$csv" &
    done
  done
  for a in on off; do
    "$q" sweep --protocol $p --frames "$frames" --from 0 --to 15 --step 1 --voice 0 --isolated on --acquire $a |
      sed "s/,isolated\$/,isolated-acquire-$a/" | tail -n +2 >> "$csv" &
  done
  wait
done
for p in regular multinet passport; do
  grep "^$p," "$csv" | sort -t, -k10,10 -k3,3 -k4,4 -k2,2n > "$out/$p.csv"
  scored=""
  gnuplot <<GP
set terminal pngcairo size 900,600
set output "$out/quality-$p.png"
set datafile separator ","
set title "$p: bursts decoded against Eb/N0 (48 kHz, $frames frames a point)"
set xlabel "Eb/N0 (dB)"; set ylabel "fraction of bursts decoded"
set key bottom right; set grid; set yrange [0:1.02]
plot "$out/$p.csv" using (strcol(3) eq "none" && strcol(4) eq "on" ? \$2 : 1/0):8 with linespoints title "slicer, no voice", \
     "$out/$p.csv" using (strcol(3) ne "none" && strcol(4) eq "on" && strcol(10)[1:8] ne "isolated" ? \$2 : 1/0):8 with linespoints title "slicer, voice at data level", \
     "$out/$p.csv" using (strcol(10) eq "isolated-acquire-on" ? \$2 : 1/0):8 with linespoints lw 2 title "isolated 4-frame transmissions, voice", \
     "$out/$p.csv" using (strcol(10) eq "isolated-acquire-off" ? \$2 : 1/0):8 with linespoints dt 3 title "isolated, sync acquisition off", \
     "$out/$p.csv" using (strcol(3) ne "none" && strcol(4) eq "off" && strcol(10)[1:8] ne "isolated" ? \$2 : 1/0):8 with linespoints dt 2 title "voice, carrier detector off", \
     "$out/$p.csv" using (strcol(3) eq "none" && strcol(4) eq "on" ? \$2 : 1/0):9 with lines lw 2 title "ideal detector"
GP
done
# The transmitter's axes. A point: the 90 % point, interpolated between the
# Eb/N0 steps, beside the ideal detector's.
rates="295 297.92 300 302.5 305"
cuts="150 180 220 260 300"
ratecsv="$out/rates.csv"
firstcsv="$out/first.csv"
echo "protocol,ebn0_db,voice_db,squelch,sent,decoded,unsent,fraction,ideal,scored,bit_rate,tx_filter" > "$ratecsv"
: > "$firstcsv.body"
for p in regular passport; do
  for r in $rates; do
    for f in "2 300" "4 180"; do
      set -- $f
      "$q" sweep --protocol $p --frames "$frames" --from 3 --to 14 --step 1 --voice 0 --bit-rate $r --tx-order $1 --tx-cut $2 |
        tail -n +2 >> "$ratecsv" &
      "$q" acquire --protocol $p --transmissions $((frames / 4)) --per 4 --ebn0 12 --voice 0 --bit-rate $r \
        --tx-order $1 --tx-cut $2 | tail -n +2 >> "$firstcsv.body" &
    done
    wait
  done
  for o in 2 4; do
    for c in $cuts; do
      "$q" sweep --protocol $p --frames "$frames" --from 3 --to 14 --step 1 --voice 0 --bit-rate 300 --tx-order $o --tx-cut $c |
        tail -n +2 >> "$ratecsv" &
    done
    wait
  done
done
{ "$q" acquire --transmissions 1 --ebn0 12 | head -1; cat "$firstcsv.body"; } > "$firstcsv"
rm -f "$firstcsv.body"
points="$out/points.csv"
# protocol,bit_rate,tx_filter,slicer_db,ideal_db
sort -t, -k1,1 -k11,11n -k12,12 -k2,2n "$ratecsv" | awk -F, '
  function at(e0, f0, e1, f1) { return e0 + (0.9 - f0) * (e1 - e0) / (f1 - f0) }
  $1 == "protocol" { next }
  { k = $1 "," $11 "," $12
    if (k != key) { if (key != "") print key "," (s == "" ? "nan" : s) "," i; key = k; s = ""; i = ""; pe = ""; }
    if (pe != "" && s == "" && pf < 0.9 && $8 >= 0.9) s = at(pe, pf, $2, $8)
    if (pe != "" && i == "" && pi < 0.9 && $9 >= 0.9) i = at(pe, pi, $2, $9)
    pe = $2; pf = $8; pi = $9 }
  END { if (key != "") print key "," (s == "" ? "nan" : s) "," i }' > "$points"
for p in regular passport; do
  gnuplot <<GP
set terminal pngcairo size 900,600
set output "$out/rate-$p.png"
set datafile separator ","
set title "$p: 90 % point against the site's bit rate (voice at data level, $frames frames a point)"
set xlabel "bit rate (bit/s)"; set ylabel "Eb/N0 at 90 % of bursts (dB)"; set y2label "first frames at 12 dB"
set key top left; set grid; set ytics nomirror; set y2tics; set y2range [0.8:1.01]
plot "$points" using (strcol(1) eq "$p" && strcol(3) eq "2@300" ? \$2 : 1/0):4 with linespoints title "slicer, 2nd order at 300 Hz", \
     "$points" using (strcol(1) eq "$p" && strcol(3) eq "4@180" ? \$2 : 1/0):4 with linespoints title "slicer, 4th order at 180 Hz", \
     "$points" using (strcol(1) eq "$p" && strcol(3) eq "2@300" ? \$2 : 1/0):5 with lines lw 2 title "ideal detector", \
     "$firstcsv" using (strcol(1) eq "$p" && strcol(18) eq "2@300" ? \$17 : 1/0):11 axes x1y2 with linespoints dt 2 title "first frames, 2@300", \
     "$firstcsv" using (strcol(1) eq "$p" && strcol(18) eq "4@180" ? \$17 : 1/0):11 axes x1y2 with linespoints dt 2 title "first frames, 4@180"
GP
  gnuplot <<GP
set terminal pngcairo size 900,600
set output "$out/filter-$p.png"
set datafile separator ","
set title "$p: 90 % point against the transmit filter's cut-off (300 bit/s, voice at data level)"
set xlabel "transmit low-pass cut-off (Hz)"; set ylabel "Eb/N0 at 90 % of bursts (dB)"
set key top right; set grid
plot "$points" using (strcol(1) eq "$p" && abs(\$2 - 300) < 0.01 && strcol(3)[1:2] eq "2@" ? real(strcol(3)[3:]) : 1/0):4 with linespoints title "2nd order", \
     "$points" using (strcol(1) eq "$p" && abs(\$2 - 300) < 0.01 && strcol(3)[1:2] eq "4@" ? real(strcol(3)[3:]) : 1/0):4 with linespoints title "4th order", \
     "$points" using (strcol(1) eq "$p" && abs(\$2 - 300) < 0.01 ? real(strcol(3)[3:]) : 1/0):5 with lines lw 2 title "ideal detector"
GP
done
echo "wrote $csv, $ratecsv, $firstcsv, $points and $out/*.png"
