#!/bin/sh
# CPU share of one core taken by a live, real-pace run of the burst monitor
# or the trunk tracker in an 80 x 43 tmux terminal, from utime + stime in
# /proc/PID/stat over SECONDS. Keeps the last screen and what the program
# wrote, so that two builds can be compared for what they decode and show.
#
#   tools/quality/cpu_share.sh [quorvex|talvesk] [BUILD_DIR] [SECONDS] [INPUT] [OUT_DIR]
#
# quorvex (the default) plays INPUT, an edge log (samples/edges/regular.edges),
# and leaves OUT_DIR/quorvex.txt; talvesk plays INPUT, sound or an edge log
# (samples/tracker/busy.flac, through the software slicer), on the bundled
# site's files, with no receiver, and leaves the site's files. An INPUT
# ending in .flac or .wav is sound, anything else an edge log.
# Prints "cpu_share_percent=N.NN" and leaves OUT_DIR/pane.txt (default
# OUT_DIR: BUILD_DIR/cpu_share, or BUILD_DIR/cpu_share_talvesk).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
program=quorvex
case "${1:-}" in
  quorvex | talvesk) program=$1; shift ;;
esac
build=$(cd "${1:-build}" && pwd)
seconds=${2:-40}
case "$seconds" in
  '' | *[!0-9]* | 0) echo "cpu_share.sh: SECONDS is a whole number above 0, not '$seconds'" >&2; exit 2 ;;
esac
if [ "$program" = quorvex ]; then
  default_input=$here/samples/edges/regular.edges
  default_out=$build/cpu_share
else
  default_input=$here/samples/tracker/busy.flac
  default_out=$build/cpu_share_talvesk
fi
input=${3:-$default_input}
input=$(cd "$(dirname "$input")" && pwd)/$(basename "$input")
out=${4:-$default_out}
bin="$build/$program"
[ -x "$bin" ] || { echo "cpu_share.sh: $bin not built" >&2; exit 1; }
[ -r "$input" ] || { echo "cpu_share.sh: $input cannot be read" >&2; exit 1; }
command -v tmux >/dev/null || { echo "cpu_share.sh: tmux not installed" >&2; exit 1; }
case "$input" in
  *.flac | *.wav) port="audio:$input" ;;
  *) port="edges:$input" ;;
esac
mkdir -p "$out"
rm -f "$out/quorvex.txt" "$out/pane.txt" "$out/pid" "$out"/0001* "$out"/1234*
if [ "$program" = talvesk ]; then
  cp "$here/samples/tracker/0001Sys.txt" "$here/samples/tracker/0001Grp.txt" "$out/"
  receiver="TRACKSCAN=NONE TRACKSCANPORT=COM2 TRACKCOM2=none"
  quit="q x"  # the quit prompt, then leave without saving
else
  receiver=""
  quit="Space"
fi
session="cpushare$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true' EXIT INT TERM

tmux new-session -d -s "$session" -x 80 -y 43 \
  "cd '$out' && echo \$\$ > pid && exec env $receiver TRACKCOM1='$port' '$bin'"
pid=""
for _ in $(seq 1 50); do
  [ -s "$out/pid" ] && pid=$(cat "$out/pid") && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "cpu_share.sh: the program did not start" >&2; exit 1; }

# Fields 14 and 15 of /proc/PID/stat; the name in field 2 has no blanks here.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N)
c0=$(ticks)
sleep "$seconds"
c1=$(ticks)
t1=$(date +%s.%N)
tmux capture-pane -p -t "$session" > "$out/pane.txt"
for k in $quit; do tmux send-keys -t "$session" "$k"; done
for _ in $(seq 1 50); do
  [ -d "/proc/$pid" ] || break
  sleep 0.1
done
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v p="$program" 'BEGIN {
  printf "program=%s cpu_seconds=%.2f wall_seconds=%.1f\n", p, (c1 - c0) / hz, t1 - t0
  printf "cpu_share_percent=%.2f\n", 100 * (c1 - c0) / hz / (t1 - t0)
}'
