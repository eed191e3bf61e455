#!/usr/bin/env bash
# Builds GLEW 2.2 as a static library for Windows x86-64 from Debian's source
# package `glew`, once; later runs reuse the result.
# Usage: scripts/windows/build-glew.sh <output dir>
#   <output dir>/include/GL/{glew,wglew}.h and <output dir>/lib/libglew32.a
set -euo pipefail
out=${1:?usage: build-glew.sh <output dir>}
mkdir -p "$out"
out=$(cd "$out" && pwd)
stamp=$out/.built
if [ -f "$stamp" ] && [ -f "$out/lib/libglew32.a" ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

# apt-get source needs a deb-src entry for Debian's main archive. When none is
# configured, add one derived from the configured deb entry of that archive.
have_glew_source() {
  [ -n "$(apt-cache showsrc glew 2>/dev/null | grep -m1 '^Package: glew')" ]
}
add_deb_src() {
  local list=/etc/apt/sources.list.d/lumen-deb-src.sources
  local uri="" suites="" signed=""
  # deb822 files first: the stanza of Types: deb whose URI is the main archive
  # (not the security one).
  local f
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/debian.sources; do
    [ -f "$f" ] || continue
    [ "$f" = "$list" ] && continue
    read -r uri suites signed < <(awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uri ~ /debian\/?$/ && uri !~ /security/ && !done) {
          print uri, suites, (signed == "" ? "-" : signed); done = 1
        }
        types = ""; uri = ""; suites = ""; signed = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]*#/ { next }
      /^Types:/     { sub(/^Types:[ \t]*/, "");     types = $0 }
      /^URIs:/      { sub(/^URIs:[ \t]*/, "");      uri = $1 }
      /^Suites:/    { sub(/^Suites:[ \t]*/, "");    suites = $1 }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $1 }
      END { flush() }' "$f") || true
    [ -n "$uri" ] && break
  done
  # Then one-line entries: "deb [options] URI SUITE components...".
  if [ -z "$uri" ]; then
    local line
    line=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
           grep -E '^[[:space:]]*deb[[:space:]]' | grep -v security | grep -E '/debian/?[[:space:]]' | head -1 || true)
    if [ -n "$line" ]; then
      echo "deb-src${line#*deb}" | $SUDO tee /etc/apt/sources.list.d/lumen-deb-src.list >/dev/null
      return 0
    fi
    echo "build-glew: found no Debian main archive entry to derive a deb-src entry from" >&2
    return 1
  fi
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suites"
    echo "Components: main"
    if [ "$signed" != "-" ]; then echo "Signed-By: $signed"; fi
  } | $SUDO tee "$list" >/dev/null
}

if ! have_glew_source; then
  $SUDO apt-get update -qq || true
fi
if ! have_glew_source; then
  echo "build-glew: adding a deb-src entry for Debian's main archive"
  add_deb_src
  $SUDO apt-get update -qq
fi
have_glew_source || { echo "build-glew: apt knows no source package glew" >&2; exit 1; }

work=$out/src
rm -rf "$work"
mkdir -p "$work"
# The files are extracted as the current user; apt warns about its sandbox
# user when run as root, which is harmless.
(cd "$work" && apt-get source -qq glew 2>&1 | grep -v -E "^(W: Download is performed unsandboxed|dpkg-source: info)" || true)
srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'glew-*' | head -1)
if [ -z "$srcdir" ] || [ ! -f "$srcdir/src/glew.c" ]; then
  echo "build-glew: the glew source package did not unpack (no src/glew.c)" >&2
  exit 1
fi
version=$(sed -n 's/^#define GLEW_VERSION_MAJOR_STRING //p' "$srcdir/src/glew.c" 2>/dev/null | head -1)

CC=${LUMEN_MINGW_CC:-x86_64-w64-mingw32-gcc-posix}
AR=${LUMEN_MINGW_AR:-x86_64-w64-mingw32-ar}
mkdir -p "$out/include/GL" "$out/lib"
cp "$srcdir"/include/GL/glew.h "$srcdir"/include/GL/wglew.h "$out/include/GL/"
$CC -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$srcdir/include" -c "$srcdir/src/glew.c" -o "$out/lib/glew.o"
rm -f "$out/lib/libglew32.a"
$AR rcs "$out/lib/libglew32.a" "$out/lib/glew.o"
rm -f "$out/lib/glew.o"
cp "$srcdir/LICENSE.txt" "$out/LICENSE.txt" 2>/dev/null || true
basename "$srcdir" > "$stamp"
echo "build-glew: built $(cat "$stamp") into $out"
