#!/usr/bin/env bash
# Set-up, build, then the burst monitor in this terminal on a bundled
# discriminator recording of a busy site, decoded by the software slicer at
# real pace. The recording is fed in a loop through standard input, the way
# an SDR demodulator would pipe it, so the site stays busy until Space or Esc.
#   tools/demo.sh            Regular LTR
#   tools/demo.sh multinet   or passport
#   tools/demo.sh regular once    the recording played once as a file
#   tools/demo.sh regular edges   the same site from an edge log
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

site=${1:-regular}
mode=${2:-loop}
recording="$here/samples/audio/$site.flac"
usage() {
  echo "$1" >&2
  echo "usage: tools/demo.sh [regular|multinet|passport] [loop|once|edges]" >&2
  exit 2
}
# Checked before the build, which may take minutes on a fresh clone.
case "$site" in */* | .*) usage "no bundled site '$site'" ;; esac
[ -f "$recording" ] || usage "no bundled site '$site'"
case "$mode" in loop | once | edges) ;; *) usage "no way to play it called '$mode'" ;; esac

# The build's progress as it goes; one line when there was nothing to do.
build() {
  "$here/tools/setup.sh" 2>&1 | awk '
    /^\[ *[0-9]+%\] Built target / { next }
    { print; fflush(); said = 1 }
    END { if (!said) print "build up to date (build/)" }'
}
build

# quorvex writes quorvex.txt where it runs; keep it out of the source tree.
mkdir -p "$here/build/demo"
cd "$here/build/demo"
case "$mode" in
  edges) TRACKCOM1="edges:$here/samples/edges/$site.edges" exec "$here/build/quorvex" ;;
  once)  TRACKCOM1="audio:$recording" exec "$here/build/quorvex" ;;
  *)
    rate=$(metaflac --show-sample-rate "$recording")
    # The loop ends when quorvex exits and the decoder's write fails.
    while flac -s -c -d --force-raw-format --endian=little --sign=signed "$recording"; do :; done |
      TRACKCOM1=audio:- TRACKAUDIORATE="$rate" "$here/build/quorvex"
    ;;
esac
