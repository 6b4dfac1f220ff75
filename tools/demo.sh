#!/usr/bin/env bash
# Set-up, build, then the burst monitor in this terminal on a bundled
# recording of a busy site, at real pace. Space or Esc ends it.
#   tools/demo.sh            Regular LTR
#   tools/demo.sh multinet   or passport
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh"

site=${1:-regular}
input="edges:$here/samples/edges/$site.edges"
[ -f "$here/samples/edges/$site.edges" ] || { echo "no bundled site '$site'" >&2; exit 2; }

# quorvex writes quorvex.txt where it runs; keep it out of the source tree.
mkdir -p "$here/build/demo"
cd "$here/build/demo"
TRACKCOM1="$input" exec "$here/build/quorvex"
