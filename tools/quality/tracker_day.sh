#!/usr/bin/env bash
# The tracker over a day of the busy site of samples/tracker/day.scn: the
# edge log made by ltrgen, then talvesk on it at fast pace without a
# terminal (the whole binary: decoding, site model, call following, the
# site's files), then the main loop alone, one pass a millisecond of the
# recording's time, in bench_tracker_day.
#
#   tools/quality/tracker_day.sh [BUILD_DIR] [HOURS] [OUT_DIR]
#
# HOURS 1 to 24 (24). Prints the fast-pace run's times ("fast_pace ...") and
# the bench's report; leaves OUT_DIR/screen.txt, err.txt, the site's files
# and the edge log (default OUT_DIR: BUILD_DIR/tracker_day).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
hours=${2:-24}
out=${3:-$build/tracker_day}
case "$hours" in
  [1-9] | 1[0-9] | 2[0-4]) ;;
  *) echo "tracker_day.sh: HOURS is a whole number from 1 to 24, not '$hours'" >&2; exit 2 ;;
esac
for b in ltrgen talvesk bench/bench_tracker_day; do
  [ -x "$build/$b" ] || { echo "tracker_day.sh: $build/$b not built" >&2; exit 1; }
done
mkdir -p "$out"
edges="$out/day.edges"
"$build/ltrgen" "$here/samples/tracker/day.scn" --edges "$edges" --duration $((hours * 3600)) >/dev/null

# Fresh site files each run, so two runs start alike.
rm -f "$out"/0001* "$out"/1234* "$out/screen.txt"
cp "$here"/samples/tracker/0001Sys.txt "$here"/samples/tracker/0001Grp.txt "$out/"
TIMEFORMAT="fast_pace hours=$hours wall_seconds=%R cpu_seconds=%U+%S"
run() {
  cd "$out" && env TRACKCONSOLE=none TRACKPACE=fast TRACKSTARTTIME=1100000000 TZ=UTC \
    TRACKCOM1="edges:$edges" TRACKSCAN=NONE TRACKSCANPORT=COM2 TRACKCOM2=none \
    TRACKSCREENDUMP=screen.txt "$build/talvesk" >/dev/null 2>"$out/err.txt"
}
{ time (run) || { cat "$out/err.txt" >&2; exit 1; }; } 2>&1
sed -n 1p "$out/screen.txt"
"$build/bench/bench_tracker_day" "$hours" "$edges"
