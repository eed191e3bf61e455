// The plugin's own code linked into a test (tests/core): its plugMain wrapped
// in the host library, so core tests drive it exactly like the loaded library
// while still reaching its internals.
#pragma once

#include <memory>

#include "host/FfglHost.h"

namespace lumentest {

// A host-library view of the in-process plugin (lumen::PluginMain).
std::unique_ptr<ffglhost::PluginLibrary> InProcessPlugin();

}  // namespace lumentest
