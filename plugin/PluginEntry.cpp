#include "plugin/PluginEntry.h"

#include <new>

#include "plugin/MIRA_LumenDrifter.h"

namespace lumen {

namespace {

uint32_t CreateLumenDrifter(CFFGLPlugin** instance) {
  // An exception from the constructor releases the memory and propagates.
  *instance = new MIRA_LumenDrifter();
  return ffgl::kSuccess;
}

// Built at load, before the host can call in; never changed afterwards.
const ffgl::CFFGLPluginInfo gPluginInfo(CreateLumenDrifter, "KR7D", "Kor LumenDrifter", 2,
                                        1,     // API version
                                        1, 0,  // plugin version
                                        ffgl::kTypeEffect, "", "");
ffgl::PluginRuntime gRuntime(&gPluginInfo);

}  // namespace

const ffgl::CFFGLPluginInfo& PluginInformation() { return gPluginInfo; }
ffgl::PluginRuntime& Runtime() { return gRuntime; }

ffgl::FFMixed PluginMain(uint32_t functionCode, ffgl::FFMixed input, void* instanceID) {
  try {
    return gRuntime.Dispatch(functionCode, input, instanceID);
  } catch (...) {
    ffgl::FFMixed failed;
    failed.PointerValue = nullptr;
    failed.UIntValue = ffgl::kFail;
    return failed;
  }
}

}  // namespace lumen
