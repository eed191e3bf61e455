#!/usr/bin/env bash
# Builds the plugin and its leak test with AddressSanitizer and runs the test:
# initialise, parameter queries, instantiate/process/de-instantiate cycles and
# de-initialise must leave nothing allocated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMEN_SANITIZE=ON \
      -DLUMEN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j2 --target core_leak_test
export EGL_PLATFORM=surfaceless
# Mesa and the GL driver keep process-lifetime allocations of their own;
# only the plugin's allocations count. The leak tracer crashes now and then
# reading the thread-local storage of the driver's worker threads, so that is
# not scanned (stacks, registers and globals still are); the plugin keeps
# nothing in thread-local storage.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:use_tls=0"
export ASAN_OPTIONS="detect_leaks=1"
ctest --test-dir "$build" -R '^core_leak_test$' --output-on-failure
