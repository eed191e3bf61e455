#!/usr/bin/env bash
# Does a change keep the picture? Builds the plugin of an earlier commit and
# of the working tree side by side, renders the same sequences of the built-in
# performer through both (with the working tree's render tool) and prints,
# per sequence, the share of pixels within 2/255, the worst frame's share and
# the largest difference.
# Usage: scripts/compare-frames.sh [COMMIT] [build dir]
#   COMMIT defaults to main; the working tree's build dir to <repo>/build.
#   COMPARE_DEBRIS=0 leaves out the debris sequences (one per shape).
# The earlier commit is built once per commit under <build dir>/compare-base/.
# Exit status 1 when a frame keeps less than 99.9 % of its pixels within 2/255.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ref=${1:-main}
build=${2:-$root/build}
commit=$(git -C "$root" rev-parse --verify --quiet "${ref}^{commit}") || {
  echo "compare-frames: '$ref' is not a commit" >&2
  exit 2
}

"$root/scripts/install-deps.sh" linux
base=$build/compare-base/$commit
if [ ! -f "$base/build/KorLumenDrifter.so" ]; then
  rm -rf "$base"
  mkdir -p "$base/src"
  git -C "$root" archive "$commit" | tar -x -C "$base/src"
  cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMEN_BUILD_TESTS=OFF -DLUMEN_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$base/build" -j2 --target KorLumenDrifter >/dev/null
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target KorLumenDrifter lumen_render lumen_compare >/dev/null

export EGL_PLATFORM=surfaceless
render=$build/tools/render/lumen_render
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT

# name|parameters (space-separated NAME=VALUE; values may not contain blanks
# here, option labels with blanks are written with '+')
sequences=(
  "default|"
  "Direction=Both|Direction=Both"
  "Studio_3D|Studio_3D=1"
  "Volume_3D|Volume_3D=1"
  "Luma_Key|Mask_Source=Luma+Key"
  "Full_Frame|Scope=Full+Frame"
  "Motion|Motion_Mode=Motion"
  "Render_Scale_50%|Render_Scale=50%"
)
# One debris sequence per shape the drawing knows (chunk, polygon, leaf,
# droplet, cloud, light point, spark, grain, digital), unless COMPARE_DEBRIS=0.
if [ "${COMPARE_DEBRIS:-1}" = 1 ]; then
  for material in Fragment Solid Leaf+Paper Water Gas+Fire Light Sparks Sand+Dust Digital; do
    sequences+=("${material}|Material=${material} Debris=0.8")
  done
fi

echo "base $(git -C "$root" log -1 --format='%h %s' "$commit")"
echo "against the working tree of $root"
status=0
for entry in "${sequences[@]}"; do
  name=${entry%%|*}
  params=()
  for p in ${entry#*|}; do params+=(--param "${p//+/ }"); done
  for side in base work; do
    plugin=$base/build/KorLumenDrifter.so
    [ "$side" = work ] && plugin=$build/KorLumenDrifter.so
    "$render" --plugin "$plugin" --size 640x360 --frames 48 --alpha --quiet \
      --out "$frames/$name/$side" ${params[@]+"${params[@]}"} >/dev/null
  done
  "$build/tools/compare/lumen_compare" --label "$name" "$frames/$name/base" "$frames/$name/work" || status=1
done
exit $status
