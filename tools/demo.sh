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
build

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
    mkdir -p "$here/build/demo-tracker"
    cd "$here/build/demo-tracker"
    for f in "$here"/samples/tracker/0001*.txt; do
      [ -e "$(basename "$f")" ] || cp "$f" .
    done
    # No receiver is attached: the tracker follows the calls on screen only.
    TRACKSCAN=NONE TRACKSCANPORT=COM2 TRACKCOM2=none \
      play_looped "$here/samples/tracker/busy.flac" "$here/build/talvesk"
    ;;
  quorvex)
    # quorvex writes quorvex.txt where it runs; keep it out of the source tree.
    mkdir -p "$here/build/demo"
    cd "$here/build/demo"
    case "$mode" in
      edges) TRACKCOM1="edges:$here/samples/edges/$site.edges" exec "$here/build/quorvex" ;;
      once)  TRACKCOM1="audio:$recording" exec "$here/build/quorvex" ;;
      *)     play_looped "$recording" "$here/build/quorvex" ;;
    esac
    ;;
esac
