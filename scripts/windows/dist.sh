#!/usr/bin/env bash
# Produces what a user downloads: dist/KorLumenDrifter.dll (Windows x86-64),
# dist/KorLumenDrifter.so (Linux x86-64) and dist/INSTALL.txt.
# Usage: scripts/windows/dist.sh [output dir]   (default <repo>/dist)
# Environment: LUMEN_WIN_BUILD   Windows build folder (default <repo>/build-win)
#              LUMEN_LINUX_BUILD Linux build folder  (default <Windows build>/linux-ref)
# Both plugins are built (incrementally) in release mode of their folders and
# copied without debug information; the DLL is checked as the tests check it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/dist}
win_build=${LUMEN_WIN_BUILD:-$root/build-win}
linux_build=${LUMEN_LINUX_BUILD:-$win_build/linux-ref}

LUMEN_WIN_TARGET=KorLumenDrifter "$here/build-windows.sh" "$win_build"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$linux_build" -DLUMEN_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$linux_build" -j"${LUMEN_JOBS:-2}" --target KorLumenDrifter

dll=$win_build/KorLumenDrifter.dll
so=$linux_build/KorLumenDrifter.so
[ -f "$so" ] || { echo "dist: $so was not produced" >&2; exit 1; }

mkdir -p "$out"
rm -f "$out/KorLumenDrifter.dll" "$out/KorLumenDrifter.so" "$out/INSTALL.txt"
x86_64-w64-mingw32-strip --strip-debug -o "$out/KorLumenDrifter.dll" "$dll"
strip --strip-debug -o "$out/KorLumenDrifter.so" "$so"
"$here/check-dll.sh" "$out/KorLumenDrifter.dll"

version=$(sed -n 's/^project(KorLumenDrifter VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
cat >"$out/INSTALL.txt" <<TEXT
Kor LumenDrifter ${version} - FFGL 2 video effect (plugin ID KR7D)

Windows (64-bit):
  Copy KorLumenDrifter.dll into the folder your host scans for FFGL plugins
  (the FFGL plugin or extra-effects folder named in the host's preferences).
  Restart the host or rescan its plugins; the effect appears as
  "Kor LumenDrifter".

Linux (x86-64):
  Copy KorLumenDrifter.so into your host's FFGL plugin folder and restart it.

Nothing else needs installing: the C and C++ runtimes are built into the
plugin, which uses only system libraries and the graphics driver.
Needs a graphics driver with OpenGL 4.1 or later.
To remove the effect, delete the file.
TEXT
# Windows users read the note with Notepad: CRLF line ends.
sed -i 's/$/\r/' "$out/INSTALL.txt"
ls -l "$out"
