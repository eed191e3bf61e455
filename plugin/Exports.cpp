// The two symbols the library exports.
#include "ffgl/Abi.h"
#include "ffgl/Log.h"
#include "plugin/PluginEntry.h"

// Forwards every host call to PluginMain, which turns any exception into a failure result.
FFGL_EXPORT ffgl::FFMixed FFGL_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input,
                                             void* instanceID) {
  return lumen::PluginMain(functionCode, input, instanceID);
}

// Stores the host's log function.
FFGL_EXPORT void FFGL_CALL SetLogCallback(ffgl::LogFunc logCallback) {
  ffgl::SetHostLogCallback(logCallback);
}
