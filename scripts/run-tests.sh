#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all Linux tests.
# Usage: scripts/run-tests.sh [build dir]   (default <repo>/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/install-deps.sh" linux
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
export EGL_PLATFORM=surfaceless
ctest --test-dir "$build" --output-on-failure -j1
# The tests again with the sanitizers, then the leak check: the plugin built
# with AddressSanitizer through a full host cycle.
"$root/scripts/run-sanitized-tests.sh" "${build}-asan"
