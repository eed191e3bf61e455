# Cross build for Windows x86-64 with Debian's mingw-w64 toolchain.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DLUMEN_GLEW_ROOT=<static GLEW build>
#
# scripts/windows/build-windows.sh does all of this (GLEW and GoogleTest
# included). The posix-thread variant of the compiler is used because the
# win32 variant of GCC 12 has no std::mutex / std::call_once. The GCC, C++ and
# winpthread runtimes are linked statically into every binary, so the DLL
# imports only system DLLs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMEN_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(LUMEN_MINGW_CC  NAMES ${LUMEN_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(LUMEN_MINGW_CXX NAMES ${LUMEN_MINGW_TRIPLE}-g++-posix REQUIRED)
set(CMAKE_C_COMPILER   ${LUMEN_MINGW_CC})
set(CMAKE_CXX_COMPILER ${LUMEN_MINGW_CXX})
set(CMAKE_RC_COMPILER  ${LUMEN_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${LUMEN_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${LUMEN_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${LUMEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtimes for executables and DLLs alike. -static makes the linker
# take libwinpthread.a rather than its import library; system DLLs still come
# from their import libraries.
set(LUMEN_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${LUMEN_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${LUMEN_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${LUMEN_MINGW_STATIC_RUNTIME}")

# Test executables run under Wine (ctest, gtest discovery). The wrapper
# expects a display and a Wine prefix; scripts/windows/run-windows-tests.sh
# provides both.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run.sh)
