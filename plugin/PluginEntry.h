// The plugin's identity and its process-wide runtime (record, prototype and
// live instances). The exported entry points forward here.
#pragma once

#include "ffgl/Abi.h"
#include "ffgl/PluginInfo.h"

namespace lumen {

const ffgl::CFFGLPluginInfo& PluginInformation();
ffgl::PluginRuntime& Runtime();

// Body of the exported plugMain: never lets an exception reach the host.
ffgl::FFMixed PluginMain(uint32_t functionCode, ffgl::FFMixed input, void* instanceID);

}  // namespace lumen
