#!/usr/bin/env bash
# Builds GoogleTest for Windows x86-64 from the sources Debian's package
# `googletest` installs in /usr/src/googletest, once, and installs it into
# <output dir> (lib/cmake/GTest/GTestConfig.cmake for find_package(GTest)).
# Usage: scripts/windows/build-gtest.sh <output dir>
set -euo pipefail
out=${1:?usage: build-gtest.sh <output dir>}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
src=${LUMEN_GTEST_SOURCE:-/usr/src/googletest}
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -f "$out/.built" ] && [ -f "$out/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  exit 0
fi
[ -f "$src/CMakeLists.txt" ] || { echo "build-gtest: no GoogleTest sources in $src (package googletest)" >&2; exit 1; }
rm -rf "$out/build" "$out/install"
cmake -S "$src" -B "$out/build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$out/install" \
  -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF \
  -Dgtest_force_shared_crt=ON -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$out/build" -j2 >/dev/null
cmake --install "$out/build" >/dev/null
rm -rf "$out/build"
touch "$out/.built"
echo "build-gtest: installed into $out/install"
