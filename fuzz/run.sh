#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ and runs each one for
# SECONDS (default 5) on a corpus seeded from samples/. Fails on any
# finding; the input that caused it is kept in build-fuzz/artifacts/TARGET/.
#   fuzz/run.sh            a few seconds each (what tools/test.sh runs)
#   fuzz/run.sh 3600       an hour each
#   fuzz/run.sh 600 slicer_floats sound_file    only these
# The site files' readers (tests/fuzz/*_fuzz.cpp) run too, on their own corpora.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-5}
shift || true
out=build-fuzz
cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DLTR_FUZZ=ON -DLTR_BENCH=OFF -DLTR_WERROR="${LTR_WERROR:-OFF}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLTR_DEBUG_LINES_ONLY="${LTR_DEBUG_LINES_ONLY:-OFF}" >/dev/null
cmake --build "$out" -j "${LTR_JOBS:-8}" --target fuzzers

# Seeds, made afresh from the bundled samples each run.
seeds=$out/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{edge_log_monitor,trackenv,scenario,slicer_floats,sound_file,pcm_stream,iq_raw,sigmf_meta}
cp samples/edges/*.edges "$seeds/edge_log_monitor/"
printf '# a gap of two hours\n4005 1\n2147483647 1\n2147483647 1\n2147483647 1\n2147483647 1\n53775887 0\n' \
  >"$seeds/edge_log_monitor/gap.edges"
cp fuzz/seeds/trackenv/* "$seeds/trackenv/"
cp samples/audio/*.scn "$seeds/scenario/"
for site in regular multinet passport; do
  flac=samples/audio/$site.flac
  sox "$flac" -r 8000 "$seeds/sound_file/$site.wav" trim 1 0.5
  sox "$flac" -r 8000 "$seeds/sound_file/$site.flac" trim 1 0.5
  sox "$flac" -r 8000 -e floating-point -b 32 "$seeds/sound_file/$site-float.wav" trim 1 0.25
  head -c 6000 "$flac" >"$seeds/sound_file/$site-cut.flac"
  sox "$flac" -r 8000 -t s16 "$seeds/pcm_stream/$site.raw" trim 1 0.5
  # Rate 8000, blocks of 17; half a second of floats with NaN, +Inf, -Inf.
  { printf '\x00\x10'; sox "$flac" -r 8000 -t f32 - trim 1 0.5
    printf '\x00\x00\xc0\x7f\x00\x00\x80\x7f\x00\x00\x80\xff'; } >"$seeds/slicer_floats/$site.f32"
  # A format byte (0 cu8 .. 3 cf32), then the recording's audio bytes as IQ.
  for f in 0 1 2 3; do { printf "\\x0$f"; head -c 3001 "$flac"; } >"$seeds/iq_raw/$site-$f.iq"; done
done
cp fuzz/seeds/sigmf_meta/* "$seeds/sigmf_meta/"

site_files=(desig_file system_file map_file msg_file)
for t in "${site_files[@]}"; do
  mkdir -p "$seeds/$t"
  cp tests/fuzz/corpus/${t}_fuzz/* "$seeds/$t/"
done

targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(edge_log_monitor trackenv scenario slicer_floats sound_file pcm_stream iq_raw sigmf_meta "${site_files[@]}")
failed=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  log=$out/artifacts/$t/last-run.log
  bin=$out/fuzz/fuzz_$t
  [ -x "$bin" ] || bin=$out/fuzz/${t}_fuzz
  if "$bin" "$out/corpus/$t" "$seeds/$t" -max_total_time="$seconds" -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/artifacts/$t/" -print_final_stats=1 \
      >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$(basename "$bin"): ${runs:-?} executions in ${seconds} s, no findings"
  else
    echo "$(basename "$bin"): FINDING (see $log)"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true
    failed+=("$t")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz findings: ${failed[*]}"; exit 1; }
