#!/usr/bin/env bash
# Checks the Windows plugin DLL as a Windows host and a Windows user see it:
#  - a PE32+ x86-64 DLL;
#  - its export table holds exactly plugMain and SetLogCallback, undecorated;
#  - its import table names only DLLs every Windows installation has
#    (KERNEL32, OPENGL32, GDI32, USER32, the C runtime msvcrt or api-ms-win-crt-*).
# Usage: scripts/windows/check-dll.sh <dll>
# Prints one "[  PASSED  ]" / "[  FAILED  ]" line per check; exits 1 on any failure.
set -uo pipefail
dll=${1:?usage: check-dll.sh <dll>}
objdump=${LUMEN_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}
[ -f "$dll" ] || { echo "[  FAILED  ] dll: $dll does not exist"; exit 1; }

dump=$("$objdump" -p "$dll" 2>&1) || { echo "[  FAILED  ] dll: objdump could not read $dll"; echo "$dump"; exit 1; }
failed=0
pass() { echo "[  PASSED  ] $1"; }
fail() { echo "[  FAILED  ] $1"; failed=1; }

# -- format
# (here-strings, not pipes: grep -q closing early would fail the pipe)
characteristics=$(sed -n 's/^Characteristics 0x\([0-9a-fA-F]*\).*/\1/p' <<<"$dump")
if grep -q "file format pei-x86-64" <<<"$dump" && grep -q "(PE32+)" <<<"$dump" &&
   [ -n "$characteristics" ] && (( (16#$characteristics & 0x2000) != 0 )); then
  pass "dll.format (PE32+ x86-64 DLL)"
else
  fail "dll.format: not a PE32+ x86-64 DLL"
  echo "$dump" | head -5
fi

# -- exports: the name table lines "[   n] Name" after "[Ordinal/Name Pointer] Table"
exports=$(echo "$dump" | awk '
  /\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^[ \t]*\[ *[0-9]+\] / { sub(/^[ \t]*\[ *[0-9]+\] /, ""); print; next }
  on && /^[ \t]*$/ { on = 0 }' | sort)
expected=$(printf '%s\n' SetLogCallback plugMain | sort)
if [ "$exports" = "$expected" ]; then
  pass "dll.exports (exactly: $(echo $exports))"
else
  fail "dll.exports: expected exactly plugMain and SetLogCallback, found: $(echo ${exports:-nothing})"
fi

# -- imports
imports=$(echo "$dump" | sed -n 's/^[ \t]*DLL Name: //p' | sort -u)
bad=""
for name in $imports; do
  lower=$(echo "$name" | tr '[:upper:]' '[:lower:]')
  case "$lower" in
    kernel32.dll|opengl32.dll|gdi32.dll|user32.dll|msvcrt.dll|api-ms-win-crt-*.dll) ;;
    *) bad="$bad $name" ;;
  esac
done
if [ -z "$imports" ]; then
  fail "dll.imports: no import table found"
elif [ -n "$bad" ]; then
  fail "dll.imports: depends on non-system DLLs:$bad (all: $(echo $imports))"
else
  pass "dll.imports (only system DLLs: $(echo $imports))"
fi
exit $failed
