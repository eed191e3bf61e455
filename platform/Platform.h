// The few things the plugin needs from the operating system and the GL
// window-system layer: which GL context is current, environment look-up,
// clocks, log output and the one-time GL loader.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Identity of the GL context current on this thread (the HGLRC on Windows; on
// Linux the current EGL context, else the current GLX context); null when none.
void* CurrentGLContext();

// True when the environment variable exists, whatever its value (an empty
// value counts). `value` receives the value when given.
bool GetEnvironment(const char* name, std::string* value = nullptr);

// Nanoseconds of the system's real-time (wall) clock.
int64_t RealTimeNanoseconds();

// Seconds of a monotonic clock.
double MonotonicSeconds();

// One log line to the platform's debug output and to standard output.
void WriteLogLine(const char* message);

// Loads the GL entry points once per process. The first call decides; a
// failure is remembered and every later call fails too. Needs a current
// context of OpenGL 4.1 or later.
bool InitialiseGLLoaderOnce();

}  // namespace platform
