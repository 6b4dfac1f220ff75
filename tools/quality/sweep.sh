#!/bin/sh
# Decode rate against Eb/N0 for each protocol, with and without voice at the
# data's level, the data-carrier detector on and off, beside the ideal
# detector; and, with voice, for isolated transmissions of 4 frames, each
# keyed up out of loud noise after a lead of every kind and length in turn.
# Writes OUT/quality.csv and OUT/quality-PROTOCOL.png. Column "scored": which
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
echo "protocol,ebn0_db,voice_db,squelch,sent,decoded,unsent,fraction,ideal,scored" > "$csv"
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
echo "wrote $csv and $out/quality-*.png"
