// The few things the plugin needs from the operating system and the GL
// window-system layer: which GL context is current, environment look-up,
// clocks, local time, the user's documents folder, files by UTF-8 path, log
// output and the one-time GL loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Identity of the GL context current on this thread (the HGLRC on Windows; on
// Linux the current EGL context, else the current GLX context); null when none.
void* CurrentGLContext();

// True when the environment variable exists, whatever its value (an empty
// value counts). `value` receives the value when given, in UTF-8 (on Windows
// the environment is read as UTF-16, so folder names in any script survive).
bool GetEnvironment(const char* name, std::string* value = nullptr);

// Nanoseconds of the system's real-time (wall) clock.
int64_t RealTimeNanoseconds();

// Seconds of a monotonic clock.
double MonotonicSeconds();

// The local date and time now as "%Y-%m-%d %H:%M:%S" in `out` (at least 20
// bytes; shorter buffers get an empty text).
void LocalTimeText(char* out, size_t size);

// The user's documents folder, UTF-8, without a trailing separator; false when
// the system does not say. Windows: the shell's personal folder, looked up at
// run time in shell32.dll and asked once per process. Linux: the XDG
// documents directory (XDG_DOCUMENTS_DIR in $XDG_CONFIG_HOME/user-dirs.dirs,
// default ~/.config/user-dirs.dirs), else $HOME/Documents.
bool DocumentsFolder(std::string* utf8Path);

// The XDG_DOCUMENTS_DIR entry of a user-dirs.dirs text with "$HOME"
// expanded to `home`, without a trailing slash; empty when there is none.
std::string XdgDocumentsEntry(std::string_view userDirsText, std::string_view home);

// File-system calls by UTF-8 path (converted to UTF-16 on Windows, or read
// in the system code page when the text is not valid UTF-8).
bool FileExists(const std::string& utf8Path);
// fopen with `mode`; null when the file cannot be opened.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode);

// One log line to the platform's debug output and to standard output.
void WriteLogLine(const char* message);

// Loads the GL entry points once per process. The first call decides; a
// failure is remembered and every later call fails too. Needs a current
// context of OpenGL 4.1 or later.
bool InitialiseGLLoaderOnce();

}  // namespace platform
