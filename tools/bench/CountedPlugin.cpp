/*
 * Passes each host plugMain call to the linked-in plugin, copying the FFMixed union bytewise
 * between the host's type and the plugin's.
 */
#include "CountedPlugin.h"

#include <cstring>

#include "GLCallCounter.h"
#include "plugin/PluginEntry.h"

namespace lumenbench {

ffglhost::ff::FFMixed FFGLHOST_CALL CountedPlugMain(uint32_t code, ffglhost::ff::FFMixed input,
                                                    void* instance) {
  ffgl::FFMixed in;
  static_assert(sizeof in == sizeof input, "same union");
  std::memcpy(&in, &input, sizeof in);
  // Counting is switched on only around the plugin's own call.
  EnterPlugin();
  ffgl::FFMixed out = lumen::PluginMain(code, in, instance);
  LeavePlugin();
  ffglhost::ff::FFMixed result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

}  // namespace lumenbench
