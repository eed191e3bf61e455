#!/usr/bin/env bash
# The main job: installs what is missing, builds the plugin and the render
# tool, then renders the built-in animated performer through the plugin into
# an alpha master, out/performer_fx.mov (ProRes 4444 with alpha), and a
# contact sheet, out/contact_sheet.png.
# Usage: scripts/render-demo.sh [render options...]   (see lumen_render --help)
# Options given here come after the defaults and win over them, e.g. for a
# clip of your own:
#   scripts/render-demo.sh --input my_keyed_clip.mov --output out/my_clip_fx.mov
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
"$root/scripts/install-deps.sh" linux
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target KorLumenDrifter lumen_render
export EGL_PLATFORM=surfaceless
"$build/tools/render/lumen_render" --describe
"$build/tools/render/lumen_render" --output "$root/out/performer_fx.mov" --sheet "$root/out/contact_sheet.png" "$@"
