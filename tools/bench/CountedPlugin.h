// The plugin's own code, linked in, as a host library whose every call is
// counted (GLCallCounter): what the plugin makes and calls inside a host
// call, without what the host itself does around it.
#pragma once

#include "host/FfglHost.h"

namespace lumenbench {

// plugMain of the linked-in plugin, entering the counting hooks for the call.
ffglhost::ff::FFMixed FFGLHOST_CALL CountedPlugMain(uint32_t code, ffglhost::ff::FFMixed input,
                                                    void* instance);

}  // namespace lumenbench
