#!/usr/bin/env bash
# The floors check passes on the tree, and fails, naming the file, on copies
# of it with an include planted that runs back up.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/scripts/check-floors.sh"
"$check" "$root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Each case: the file that gets the include, and the include.
cases=(
  "ffgl/Log.cpp|plugin/PluginEntry.h"
  "fxbase/diag/PerfLog.cpp|plugin/PluginEntry.h"
  "platform/Platform.cpp|ffgl/Log.h"
  "fxbase/FXBase.cpp|EffectText.h"
  "tools/host/PluginLibrary.cpp|ffgl/Abi.h"
)
for c in "${cases[@]}"; do
  file=${c%%|*} inc=${c#*|}
  rm -rf "$scratch/tree" && mkdir "$scratch/tree"
  cp -r "$root"/{platform,ffgl,fxbase,plugin,tools} "$scratch/tree/"
  printf '#include "%s"\n' "$inc" >> "$scratch/tree/$file"
  if out=$("$check" "$scratch/tree" 2>&1); then
    echo "FAIL: planted include of $inc in $file passed the check" >&2
    exit 1
  fi
  if ! grep -q "^$file:" <<<"$out"; then
    echo "FAIL: planted include of $inc in $file not named:" >&2
    echo "$out" >&2
    exit 1
  fi
  echo "caught: $file includes $inc"
done
