#!/usr/bin/env bash
# The main job: installs what is missing, builds the plugin and the render
# tool, then renders the built-in animated performer through the plugin into
# numbered PNGs and a contact sheet.
# Usage: scripts/render-demo.sh [render options...]   (see lumen_render --help)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
"$root/scripts/install-deps.sh" linux
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target KorLumenDrifter lumen_render
export EGL_PLATFORM=surfaceless
"$build/tools/render/lumen_render" --describe
"$build/tools/render/lumen_render" --out "$root/out" "$@"
echo "Frames and contact sheet written to $root/out"
