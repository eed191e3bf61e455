// The plugin-information record a host reads before any instance exists,
// the factory that makes instances, and the dispatcher behind plugMain.
#pragma once

#include <mutex>
#include <vector>

#include "ffgl/Abi.h"
#include "ffgl/Plugin.h"

namespace ffgl {

// Allocates one instance and stores it in *instance; answers kSuccess.
using FactoryFunc = uint32_t (*)(CFFGLPlugin** instance);

class CFFGLPluginInfo {
 public:
  CFFGLPluginInfo(FactoryFunc factory, const char* id, const char* name, uint32_t apiMajor,
                  uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor,
                  uint32_t pluginType, const char* description, const char* about);

  const PluginInfoStruct* GetPluginInfo() const { return &info_; }
  const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extended_; }
  FactoryFunc GetFactory() const { return factory_; }

 private:
  PluginInfoStruct info_{};
  PluginExtendedInfoStruct extended_{};
  FactoryFunc factory_;
};

// What one loaded plugin keeps between host calls: its record, the prototype
// instance that answers parameter queries, and the instances handed to the
// host (so that a stale or foreign instance pointer is refused, not used).
class PluginRuntime {
 public:
  explicit PluginRuntime(const CFFGLPluginInfo* info) : info_(info) {}
  FFMixed Dispatch(uint32_t functionCode, FFMixed input, void* instanceID);

  // Tests and diagnostics.
  size_t LiveInstanceCount() const;
  bool HasPrototype() const;

 private:
  CFFGLPlugin* EnsurePrototype();
  CFFGLPlugin* LiveInstance(void* instanceID) const;
  FFMixed Instantiate(const FFGLViewportStruct* viewport);
  FFMixed Deinstantiate(CFFGLPlugin* instance);
  FFMixed ParameterQuery(uint32_t functionCode, FFMixed input);
  FFMixed InstanceCall(uint32_t functionCode, FFMixed input, CFFGLPlugin* instance);

  const CFFGLPluginInfo* info_;
  mutable std::mutex mutex_;  // guards the prototype and the instance list
  CFFGLPlugin* prototype_ = nullptr;
  std::vector<CFFGLPlugin*> instances_;
};

}  // namespace ffgl
