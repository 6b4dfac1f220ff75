#!/bin/sh
# CPU share of one core taken by a live, real-pace run of the burst monitor
# in an 80 x 43 tmux terminal, from utime + stime in /proc/PID/stat over
# SECONDS. Keeps the last screen and the log so that two builds can be
# compared for what they decode and show.
#
#   tools/quality/cpu_share.sh [BUILD_DIR] [SECONDS] [EDGE_LOG] [OUT_DIR]
#
# Prints "cpu_share_percent=N.NN" and leaves OUT_DIR/pane.txt and
# OUT_DIR/quorvex.txt (default OUT_DIR: BUILD_DIR/cpu_share).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
seconds=${2:-40}
edges=$(cd "$(dirname "${3:-$here/samples/edges/regular.edges}")" && pwd)/$(basename "${3:-regular.edges}")
out=${4:-$build/cpu_share}
bin="$build/quorvex"
[ -x "$bin" ] || { echo "cpu_share.sh: $bin not built" >&2; exit 1; }
[ -r "$edges" ] || { echo "cpu_share.sh: $edges cannot be read" >&2; exit 1; }
command -v tmux >/dev/null || { echo "cpu_share.sh: tmux not installed" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out/quorvex.txt" "$out/pane.txt" "$out/pid"
session="cpushare$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true' EXIT INT TERM

tmux new-session -d -s "$session" -x 80 -y 43 \
  "cd '$out' && echo \$\$ > pid && exec env TRACKCOM1='edges:$edges' '$bin'"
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
tmux send-keys -t "$session" Space
for _ in $(seq 1 50); do
  [ -d "/proc/$pid" ] || break
  sleep 0.1
done
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
  printf "cpu_seconds=%.2f wall_seconds=%.1f\n", (c1 - c0) / hz, t1 - t0
  printf "cpu_share_percent=%.2f\n", 100 * (c1 - c0) / hz / (t1 - t0)
}'
