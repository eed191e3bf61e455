/*
 * Writes log lines through the platform layer. The host's log callback is kept in an atomic, so
 * any thread can set or read it.
 */
#include "ffgl/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/Platform.h"

namespace ffglex {

void FFGLLog(const char* message) { platform::WriteLogLine(message ? message : ""); }

void FFGLLogf(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  // Output longer than 2047 characters is cut, and the line always ends with a terminator.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  platform::WriteLogLine(line);
}

}  // namespace ffglex

namespace ffgl {
namespace {
std::atomic<LogFunc> gHostLog{nullptr};
}
void SetHostLogCallback(LogFunc callback) { gHostLog.store(callback); }
LogFunc HostLogCallback() { return gHostLog.load(); }
}  // namespace ffgl
