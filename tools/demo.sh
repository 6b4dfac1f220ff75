#!/usr/bin/env bash
# Set-up, build, then a program in this terminal on a bundled discriminator
# recording of a busy site, decoded by the software slicer at real pace. The
# recording is fed in a loop through standard input, the way an SDR
# demodulator would pipe it, so the site stays busy until you leave.
#   tools/demo.sh                      the trunk tracker, talvesk, on a busy
#                                      Regular LTR site (Q then Q to leave)
#   tools/demo.sh quorvex              the burst monitor on Regular LTR
#                                      (Space or Esc to leave)
#   tools/demo.sh quorvex multinet     or passport
#   tools/demo.sh quorvex regular once    the recording played once as a file
#   tools/demo.sh quorvex regular edges   the same site from an edge log
# The tracker steers the rig-control daemon's dummy rig (rigctld, package
# libhamlib-utils) on a free loopback port; the port is written to
# build/demo-tracker/rigctld.port for `rigctl -m 2 -r 127.0.0.1:PORT f`.
#
# LTR_DEMO_BUILD=DIR runs the programs of a build made already (no set-up);
# LTR_DEMO_DIR=DIR keeps the tracker's site files there instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "$1" >&2
  echo "usage: tools/demo.sh [talvesk | quorvex [regular|multinet|passport] [loop|once|edges]]" >&2
  exit 2
}

# Checked before the build, which may take minutes on a fresh clone.
program=${1:-talvesk}
case "$program" in
  talvesk)
    [ $# -le 1 ] || usage "talvesk plays its one bundled site"
    ;;
  quorvex)
    site=${2:-regular}
    mode=${3:-loop}
    recording="$here/samples/audio/$site.flac"
    case "$site" in */* | .*) usage "no bundled site '$site'" ;; esac
    [ -f "$recording" ] || usage "no bundled site '$site'"
    case "$mode" in loop | once | edges) ;; *) usage "no way to play it called '$mode'" ;; esac
    ;;
  *) usage "no program called '$program'" ;;
esac

# The build's progress as it goes, line by line (awk would hold lines back
# in a pipe); one line when there was nothing to do.
build() {
  "$here/tools/setup.sh" programs 2>&1 | {
    said=""
    while IFS= read -r line; do
      case $line in "["*"%] Built target "*) continue ;; esac
      printf '%s\n' "$line"
      said=1
    done
    [ -n "$said" ] || echo "build up to date (build/)"
  }
}
if [ -n "${LTR_DEMO_BUILD:-}" ]; then
  bin=$(cd "$LTR_DEMO_BUILD" && pwd)
else
  build
  bin=$here/build
fi

# The dummy rig behind a rig-control daemon of our own, on a loopback port
# nothing answered on (a daemon already there may steer a real radio).
rig_pid=""
rig_port=""
port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
stop_rigctld() {
  [ -n "$rig_pid" ] || return 0
  kill "$rig_pid" 2>/dev/null || true
  wait "$rig_pid" 2>/dev/null || true
  rig_pid=""
}
start_rigctld() {
  command -v rigctld >/dev/null 2>&1 || return 1
  local port
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    ! port_answers "$port" || continue
    # Started in the background, it ignores Ctrl-C: the tracker parks it
    # on the way out, then the exit trap stops it.
    rigctld -m 1 -T 127.0.0.1 -t "$port" >rigctld.log 2>&1 </dev/null &
    rig_pid=$!
    for _ in $(seq 1 50); do
      kill -0 "$rig_pid" 2>/dev/null || break  # the port was taken meanwhile
      if port_answers "$port"; then
        rig_port=$port
        return 0
      fi
      sleep 0.1
    done
    stop_rigctld
  done
  return 1
}

# Feeds a recording to standard input of the rest of the command line, over
# and over; the loop ends when the program exits and the decoder's write fails.
play_looped() {
  local recording=$1
  shift
  local rate
  rate=$(metaflac --show-sample-rate "$recording")
  while flac -s -c -d --force-raw-format --endian=little --sign=signed "$recording"; do :; done |
    TRACKCOM1=audio:- TRACKAUDIORATE="$rate" "$@"
}

case "$program" in
  talvesk)
    # The site's files live where the tracker runs; the bundled ones are
    # copied once, so titles and priorities you save stay for the next run.
    demo_dir=${LTR_DEMO_DIR:-$here/build/demo-tracker}
    mkdir -p "$demo_dir"
    cd "$demo_dir"
    for f in "$here"/samples/tracker/0001*.txt; do
      [ -e "$(basename "$f")" ] || cp "$f" .
    done
    # The daemon goes when the tracker ends, however it ends (q q, Ctrl-C,
    # a closed terminal).
    trap stop_rigctld EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    rm -f rigctld.port
    if start_rigctld; then
      echo "$rig_port" >rigctld.port
      echo "rigctld (dummy rig) on 127.0.0.1:$rig_port; its frequency: rigctl -m 2 -r 127.0.0.1:$rig_port f"
      # Parked on a frequency the site does not use when no call qualifies.
      TRACKSCAN=RIGCTL TRACKSCANPORT=COM2 TRACKCOM2="tcp:127.0.0.1:$rig_port" TRACKSCANPARK=854.0000 \
        play_looped "$here/samples/tracker/busy.flac" "$bin/talvesk" && status=0 || status=$?
    else
      why="rigctld is not installed (Debian package libhamlib-utils)"
      command -v rigctld >/dev/null 2>&1 && why="rigctld did not start (see $PWD/rigctld.log)"
      echo "$why: no receiver, so the tracker follows no call"
      TRACKSCAN=NONE TRACKSCANPORT=COM2 TRACKCOM2=none \
        play_looped "$here/samples/tracker/busy.flac" "$bin/talvesk" && status=0 || status=$?
      echo "$why: no receiver was followed"
    fi
    exit "$status"
    ;;
  quorvex)
    # quorvex writes quorvex.txt where it runs; keep it out of the source tree.
    mkdir -p "$here/build/demo"
    cd "$here/build/demo"
    case "$mode" in
      edges) TRACKCOM1="edges:$here/samples/edges/$site.edges" exec "$bin/quorvex" ;;
      once)  TRACKCOM1="audio:$recording" exec "$bin/quorvex" ;;
      *)     play_looped "$recording" "$bin/quorvex" ;;
    esac
    ;;
esac
