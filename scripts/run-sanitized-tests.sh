#!/usr/bin/env bash
# Builds the plugin and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them: a read of freed memory or past
# the end of a block, or undefined behaviour, fails the test that does it,
# in the plugin or in the test. Then the leak check, in the same build.
# Usage: scripts/run-sanitized-tests.sh [build dir]   (default <repo>/build-asan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
# The same configuration as the leak check's, which then builds nothing anew.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMEN_SANITIZE=ON \
      -DLUMEN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j2
export EGL_PLATFORM=surfaceless
# Leaks are the leak check's business: it knows what the GL driver keeps.
ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir "$build" --output-on-failure -j1 -E '^core_leak_test$'
"$root/scripts/run-leak-check.sh" "$build"
