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
"$here/tools/setup.sh"

site=${1:-regular}
mode=${2:-loop}
recording="$here/samples/audio/$site.flac"
[ -f "$recording" ] || { echo "no bundled site '$site' ($recording)" >&2; exit 2; }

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
