/*
 * Wraps the linked-in lumen::PluginMain in a host PluginLibrary. It does this through a thunk that
 * copies the host's FFMixed union into the plugin's, byte for byte, and copies the result back the
 * same way.
 */
#include "support/core/InProcessPlugin.h"

#include <cstring>

#include "plugin/PluginEntry.h"

namespace lumentest {

namespace {

ffglhost::ff::FFMixed FFGLHOST_CALL Thunk(uint32_t code, ffglhost::ff::FFMixed input,
                                          void* instance) {
  ffgl::FFMixed in;
  static_assert(sizeof in == sizeof input, "same union");
  std::memcpy(&in, &input, sizeof in);
  ffgl::FFMixed out = lumen::PluginMain(code, in, instance);
  ffglhost::ff::FFMixed result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

}  // namespace

std::unique_ptr<ffglhost::PluginLibrary> InProcessPlugin() {
  return std::make_unique<ffglhost::PluginLibrary>(&Thunk);
}

}  // namespace lumentest
