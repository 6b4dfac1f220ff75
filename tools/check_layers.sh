#!/usr/bin/env bash
# Fails when a source file includes a folder that is not below its own.
# Layers, top down (a folder may include only those after it; a folder
# missing from the tree is skipped):
#   programs > app > web > monitor, tracker > designations > config >
#   scanner > recording, calllog > events > protocol > decode > capture >
#   sdr > slicer > console
# tools/, tests/ and bench/ may include anything; no layer includes them.
# Usage: tools/check_layers.sh [SOURCE_ROOT]   (default: this checkout)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if [ ! -d "$root" ]; then
  echo "check_layers: $root: no such folder" >&2
  exit 2
fi

declare -A rank=(
  [programs]=20 [app]=19 [web]=18 [monitor]=17 [tracker]=17 [designations]=16 [config]=15
  [scanner]=14 [recording]=13 [calllog]=13 [events]=12 [protocol]=11 [decode]=10 [capture]=9
  [sdr]=8 [slicer]=7 [console]=6
)
declare -A beside=([tools]=1 [tests]=1 [bench]=1)

bad=0
files=0
for layer in "${!rank[@]}"; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r -d '' file; do
    files=$((files + 1))
    lineno=0
    while IFS= read -r line || [ -n "$line" ]; do
      lineno=$((lineno + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"/]+)/ ]] || continue
      target=${BASH_REMATCH[1]}
      [ "$target" = "$layer" ] && continue
      if [ -n "${beside[$target]:-}" ] ||
         { [ -n "${rank[$target]:-}" ] && [ "${rank[$target]}" -ge "${rank[$layer]}" ]; }; then
        echo "${file#"$root"/}:$lineno: $layer/ includes $target/, which is not below it"
        bad=$((bad + 1))
      fi
    done < "$file"
  done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)
done

if [ "$bad" -gt 0 ]; then
  echo "check_layers: $bad include(s) against the layers in $files files" >&2
  exit 1
fi
echo "check_layers: $files files, every include goes down"
