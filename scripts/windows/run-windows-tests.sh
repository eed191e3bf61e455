#!/usr/bin/env bash
# Builds the Windows DLL and the Windows test executables (incrementally),
# checks the DLL's export and import tables, then runs every Windows test
# executable under Wine on a virtual X display (OpenGL through WGL onto Mesa's
# llvmpipe), and compares frames the DLL renders under Wine with frames the
# Linux .so renders from the same inputs, parameters and host times.
# Fails when any check or test fails.
# Usage: scripts/windows/run-windows-tests.sh [build dir]   (default <repo>/build-win)
# Environment: LUMEN_LINUX_BUILD=<dir>  Linux build folder of the same tree for
#                the reference frames (its lumen_frame_dump target is built if
#                missing); default <build dir>/linux-ref, configured here
#                (in CI, with CI=true: <repo>/build when it exists);
#              LUMEN_SKIP_BUILD=1 runs what is already built;
#              LUMEN_SKIP_DEPS=1 skips scripts/install-deps.sh.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine=${LUMEN_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

# Frame comparisons: name, then lumen_frame_dump render options.
frame_configs=(
  "defaults|--size 256x144 --frames 24 --fps 30"
  "features|--size 192x192 --frames 16 --fps 24 --param Direction=2 --param Studio_3D=1 --param Volume_3D=0.7 --param Motion_Mode=1 --param Debris=1"
  # Debris (Material 9 Sparks, 7 Gas Fire, 5 Water): walking and the hop, then
  # the arm flung out and lowered slowly (drips), at full and at 50 % scale.
  "debris|--size 192x108 --frames 24 --fps 30 --param Material=9 --param Debris=0.8"
  "debris-arm|--size 192x108 --frames 30 --start 48 --fps 30 --param Material=5 --param Debris=1 --param Render_Scale=3"
  "debris-gas|--size 160x90 --frames 16 --start 20 --fps 30 --param Material=7 --param Debris=1 --param Ground=0"
)

# ---------------------------------------------------------------- inner part
# Runs inside xvfb-run with WINEPREFIX set: starts Wine once, then ctest.
if [ "${1:-}" = --under-display ]; then
  build=$2
  t0=$(date +%s)
  # First start of a fresh prefix: creates it (about ten seconds). The Wine
  # server is kept alive for the whole run so each test starts quickly.
  "$wine" wineboot -i >"$build/wineboot.log" 2>&1
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "run-windows-tests: wineboot failed ($rc)"; cat "$build/wineboot.log"; exit 2
  fi
  "$wineserver" -p
  t1=$(date +%s)
  echo "run-windows-tests: Wine prefix ready in $((t1 - t0)) s"
  ctest --test-dir "$build" --output-on-failure --no-tests=ignore -j1 2>&1 | tee "$build/ctest-windows.log"
  rc=${PIPESTATUS[0]}
  t2=$(date +%s)
  echo "run-windows-tests: tests ran in $((t2 - t1)) s"
  # Frames of the DLL for the comparison with the Linux .so.
  dump=$build/tests/lumen_frame_dump.exe
  mkdir -p "$build/frames"
  for config in "${frame_configs[@]}"; do
    name=${config%%|*}
    rm -f "$build/frames/windows-$name.raw"
    if [ -f "$dump" ]; then
      # shellcheck disable=SC2086
      "$wine" "$dump" render "$build/frames/windows-$name.raw" ${config#*|} >"$build/frames/windows-$name.log" 2>&1 ||
        { echo "run-windows-tests: the DLL's frames ($name) failed:"; cat "$build/frames/windows-$name.log"; }
    fi
  done
  t3=$(date +%s)
  echo "run-windows-tests: DLL frames rendered in $((t3 - t2)) s"
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  exit $rc
fi

# ---------------------------------------------------------------- outer part
build=${1:-$root/build-win}
passed=0
failed=0
failures=()
count_check() {  # name status
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$1"); fi
}
summary() {
  echo "[==========] Windows: $((passed + failed)) checks and tests ran."
  echo "[  PASSED  ] $passed"
  if [ $failed -gt 0 ]; then
    echo "[  FAILED  ] $failed, listed below:"
    for f in "${failures[@]}"; do echo "[  FAILED  ] $f"; done
  fi
  echo "windows: $passed passed, $failed failed"
}

t_start=$(date +%s)
if [ "${LUMEN_SKIP_BUILD:-0}" != 1 ]; then
  if ! "$here/build-windows.sh" "$build"; then
    count_check "windows build" 1
    summary
    exit 1
  fi
fi
build=$(cd "$build" && pwd)
t_built=$(date +%s)

# DLL checks, one line each.
while IFS= read -r line; do
  echo "$line"
  case "$line" in
    "[  PASSED  ]"*) count_check "${line#\[  PASSED  \] }" 0 ;;
    "[  FAILED  ]"*) count_check "${line#\[  FAILED  \] }" 1 ;;
  esac
done < <("$here/check-dll.sh" "$build/KorLumenDrifter.dll")

# Reference frames from the Linux .so of the same tree.
t_ref0=$(date +%s)
linux_build=${LUMEN_LINUX_BUILD:-$build/linux-ref}
# In CI the Linux stage has just built the same tree in <repo>/build.
if [ -z "${LUMEN_LINUX_BUILD:-}" ] && [ "${CI:-}" = true ] && [ -f "$root/build/CMakeCache.txt" ]; then
  linux_build=$root/build
fi
mkdir -p "$build/frames"
rm -f "$build"/frames/linux-*.raw
linux_dump=""
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$linux_build" -DLUMEN_BUILD_TOOLS=OFF >"$build/frames/linux-configure.log" 2>&1 ||
    cat "$build/frames/linux-configure.log"
fi
if cmake --build "$linux_build" -j"${LUMEN_JOBS:-2}" --target lumen_frame_dump >"$build/frames/linux-build.log" 2>&1; then
  linux_dump=$linux_build/tests/lumen_frame_dump
else
  tail -30 "$build/frames/linux-build.log"
  echo "run-windows-tests: could not build the Linux lumen_frame_dump in $linux_build"
fi
if [ -n "$linux_dump" ]; then
  for config in "${frame_configs[@]}"; do
    name=${config%%|*}
    # shellcheck disable=SC2086
    EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
      "$linux_dump" render "$build/frames/linux-$name.raw" ${config#*|} >"$build/frames/linux-$name.log" 2>&1 ||
      { echo "run-windows-tests: the .so's frames ($name) failed:"; cat "$build/frames/linux-$name.log"; }
  done
fi
t_ref1=$(date +%s)
echo "run-windows-tests: Linux reference frames in $((t_ref1 - t_ref0)) s"

# Tests under Wine, with a throw-away prefix.
for tool in "$wine" "$wineserver"; do
  [ -x "$tool" ] || { echo "run-windows-tests: $tool missing (package wine64)"; count_check "wine" 1; summary; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "run-windows-tests: xvfb-run missing (package xvfb)"; count_check "xvfb" 1; summary; exit 1; }
prefix=$(mktemp -d /tmp/lumen-wineprefix.XXXXXX)
cleanup() {
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}   # no Mono/Gecko install prompts
export WINEARCH=win64
unset DISPLAY
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --under-display "$build"
ctest_rc=$?
t_end=$(date +%s)

# Per-test results from ctest's log.
log=$build/ctest-windows.log
if [ -f "$log" ]; then
  while IFS= read -r line; do
    name=$(sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/' <<<"$line")
    if grep -q " Passed " <<<"$line"; then count_check "$name" 0; else count_check "$name" 1; fi
  done < <(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log")
fi
if [ $ctest_rc -ne 0 ] && [ $failed -eq 0 ]; then
  count_check "wine test run (exit $ctest_rc)" 1
fi
# The DLL's frames against the .so's: every channel within 2/255 on at least
# 99 % of the pixels.
for config in "${frame_configs[@]}"; do
  name=${config%%|*}
  lin=$build/frames/linux-$name.raw
  win=$build/frames/windows-$name.raw
  if [ -z "$linux_dump" ] || [ ! -f "$lin" ]; then
    echo "[  FAILED  ] frames.$name: no Linux reference frames"; count_check "frames.$name (no Linux reference)" 1
  elif [ ! -f "$win" ]; then
    echo "[  FAILED  ] frames.$name: the DLL rendered no frames"; count_check "frames.$name (no DLL frames)" 1
  elif figure=$("$linux_dump" compare "$lin" "$win" --tolerance 2 --min-share 0.99); then
    echo "[  PASSED  ] frames.$name: DLL vs .so: $figure"; count_check "frames.$name" 0
  else
    echo "[  FAILED  ] frames.$name: DLL vs .so: $figure"; count_check "frames.$name" 1
  fi
done
echo "run-windows-tests: build $((t_built - t_start)) s, Linux reference $((t_ref1 - t_ref0)) s, Wine tests and frames $((t_end - t_ref1)) s"
summary
[ $failed -eq 0 ]
