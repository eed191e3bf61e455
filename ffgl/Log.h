// The plugin's log: every message goes to the platform's debug output and to
// standard output. The host's log callback is stored but not used.
#pragma once

#include "ffgl/Abi.h"

namespace ffglex {

void FFGLLog(const char* message);
// printf-style; lines longer than the internal buffer are cut.
void FFGLLogf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace ffglex

namespace ffgl {
void SetHostLogCallback(LogFunc callback);
LogFunc HostLogCallback();
}  // namespace ffgl
