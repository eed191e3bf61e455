#!/usr/bin/env bash
# Runs one Windows program under Wine: wine-run.sh PROGRAM.exe [args...]
# Used as the cross-compiling emulator of the Windows build, so ctest in the
# Windows build folder runs the test executables through it.
# Inside scripts/windows/run-windows-tests.sh the display and the Wine prefix
# are already set up; run alone, it makes a throw-away prefix and a virtual X
# display for this one program.
set -uo pipefail
wine=${LUMEN_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || { echo "wine-run: Wine is not installed (package wine64)" >&2; exit 127; }
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$wine" "$@"
fi

# Standalone: own prefix and display, removed afterwards.
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d /tmp/lumen-wine.XXXXXX)
  export WINEPREFIX=$own_prefix
fi
cleanup() {
  if [ -n "$own_prefix" ]; then
    WINEPREFIX=$own_prefix "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    rm -rf "$own_prefix"
  fi
}
trap cleanup EXIT
if [ -n "${DISPLAY:-}" ]; then
  "$wine" "$@"
else
  # Stop the Wine server before the display goes away.
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    sh -c '"$0" "$@"; rc=$?; "$(dirname "$0")/wineserver" -k 2>/dev/null; exit $rc' "$wine" "$@"
fi
