#!/usr/bin/env bash
# Fails on an include that runs back up the floors of the code:
#   platform/ < ffgl/ < fxbase/ < plugin/ < tools/
# A file may include headers of its own floor and of the floors below it
# (the generated text headers count as their floor's: FfglText.h ffgl,
# FxText.h fxbase, EffectText.h plugin). The test host (tools/host) keeps its
# own view of the host interface and includes nothing of the plugin's floors.
# Usage: scripts/check-floors.sh [root]   (default: the repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

floor_of_dir() {
  case "$1" in
    platform) echo 0 ;; ffgl) echo 1 ;; fxbase) echo 2 ;; plugin) echo 3 ;; tools) echo 4 ;;
    *) echo -1 ;;
  esac
}
floor_of_include() {
  case "$1" in
    FfglText.h) echo 1 ;; FxText.h) echo 2 ;; EffectText.h) echo 3 ;;
    */*) floor_of_dir "${1%%/*}" ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r file; do
  own=$(floor_of_dir "${file%%/*}")
  host=0
  case "$file" in tools/host/*) host=1 ;; esac
  while IFS=: read -r line inc; do
    want=$(floor_of_include "$inc")
    [ "$want" -lt 0 ] && continue
    if [ "$want" -gt "$own" ] || { [ "$host" = 1 ] && [ "$want" -lt 4 ]; }; then
      echo "$file:$line: includes \"$inc\", which is not on its floor or below" >&2
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(find platform ffgl fxbase plugin tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$bad" != 0 ]; then
  echo "check-floors: includes run back up (platform < ffgl < fxbase < plugin < tools)" >&2
  exit 1
fi
echo "check-floors: every include runs down"
