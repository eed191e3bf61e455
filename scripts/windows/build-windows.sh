#!/usr/bin/env bash
# Cross-builds the Windows x86-64 DLL and the Windows test executables.
# Usage: scripts/windows/build-windows.sh [build dir] [extra cmake args...]
#   default build dir: <repo>/build-win
# Produces <build dir>/KorLumenDrifter.dll. GLEW (from Debian's source
# package) and GoogleTest (from /usr/src/googletest) are built once and kept
# in <build dir>/glew and <build dir>/gtest.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-win}
shift || true
jobs=${LUMEN_JOBS:-2}

if [ "${LUMEN_SKIP_DEPS:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh" windows
fi
mkdir -p "$build"
build=$(cd "$build" && pwd)

t0=$(date +%s)
"$here/build-glew.sh" "$build/glew"
t1=$(date +%s)
"$here/build-gtest.sh" "$build/gtest"
t2=$(date +%s)

cmake -S "$root" -B "$build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMEN_GLEW_ROOT="$build/glew" \
  -DGTest_DIR="$build/gtest/install/lib/cmake/GTest" \
  -DLUMEN_BUILD_TOOLS=OFF \
  "$@" >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; echo "build-windows: configure failed" >&2; exit 1; }
# LUMEN_WIN_TARGET limits the build to one target (dist.sh builds only the DLL).
cmake --build "$build" -j"$jobs" ${LUMEN_WIN_TARGET:+--target "$LUMEN_WIN_TARGET"}
t3=$(date +%s)

dll=$build/KorLumenDrifter.dll
[ -f "$dll" ] || { echo "build-windows: $dll was not produced" >&2; exit 1; }
echo "build-windows: $dll (GLEW $((t1 - t0)) s, GoogleTest $((t2 - t1)) s, configure+build $((t3 - t2)) s)"
