// The two lower layers of a plugin instance: parameter bookkeeping
// (CFFGLPluginManager) and the host-facing instance with its per-instance
// host state and default answers (CFFGLPlugin).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/Abi.h"
#include "ffgl/Params.h"

class CFFGLPluginManager {
 public:
  virtual ~CFFGLPluginManager() = default;

  uint32_t GetNumParams() const { return uint32_t(params_.size()); }
  // Null for an index out of range.
  ffglqs::Param* GetParam(uint32_t index) const {
    return index < params_.size() ? params_[index].get() : nullptr;
  }
  uint32_t GetMinInputs() const { return minInputs_; }
  uint32_t GetMaxInputs() const { return maxInputs_; }

 protected:
  void SetMinInputs(uint32_t n) { minInputs_ = n; }
  void SetMaxInputs(uint32_t n) { maxInputs_ = n; }
  void AppendParam(std::shared_ptr<ffglqs::Param> param) { params_.push_back(std::move(param)); }
  const std::vector<std::shared_ptr<ffglqs::Param>>& Params() const { return params_; }

 private:
  std::vector<std::shared_ptr<ffglqs::Param>> params_;
  uint32_t minInputs_ = 0;
  uint32_t maxInputs_ = 0;
};

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  CFFGLPlugin() = default;
  ~CFFGLPlugin() override = default;
  CFFGLPlugin(const CFFGLPlugin&) = delete;
  CFFGLPlugin& operator=(const CFFGLPlugin&) = delete;

  // GL lifetime (host's context current).
  virtual uint32_t InitGL(const ffgl::FFGLViewportStruct* viewport) = 0;
  virtual uint32_t DeInitGL() = 0;

  // Parameters.
  virtual const char* GetParameterDisplay(uint32_t index);
  virtual uint32_t SetFloatParameter(uint32_t index, float value);
  virtual uint32_t SetTextParameter(uint32_t index, const char* value);
  virtual float GetFloatParameter(uint32_t index);
  virtual const char* GetTextParameter(uint32_t index);

  // Frame.
  virtual uint32_t ProcessOpenGL(ffgl::ProcessOpenGLStruct* pGL) = 0;

  // Host state.
  virtual uint32_t SetTime(double time);
  virtual uint32_t SetBeatInfo(float bpm, float barPhase);
  virtual uint32_t SetHostInfo(const char* name, const char* version);
  virtual uint32_t SetSampleRate(uint32_t sampleRate);
  virtual uint32_t GetInputStatus(uint32_t index);
  virtual void* GetClassInfo() { return nullptr; }
  virtual uint32_t Connect() { return ffgl::kSuccess; }
  virtual uint32_t Disconnect() { return ffgl::kSuccess; }
  virtual uint32_t Resize(const ffgl::FFGLViewportStruct* viewport);

  const ffgl::FFGLViewportStruct& GetViewport() const { return viewport_; }
  double GetHostTime() const { return hostTime_; }
  float GetBpm() const { return bpm_; }
  float GetBarPhase() const { return barPhase_; }
  bool IsConnected() const { return connected_; }
  void SetConnected(bool connected) { connected_ = connected; }
  // The name of the plugin that made this instance (its information
  // record's 16 characters, NUL-terminated), given by the runtime before GL
  // initialisation; empty for an instance made by other means.
  const char* GetPluginName() const { return pluginName_; }
  void SetPluginName(const char (&name)[16]);

 protected:
  void StoreViewport(const ffgl::FFGLViewportStruct& viewport) { viewport_ = viewport; }

  ffgl::FFGLViewportStruct viewport_{0, 0, 0, 0};
  double hostTime_ = 0.0;
  float bpm_ = 120.f;
  float barPhase_ = 0.f;
  uint32_t sampleRate_ = 0;
  bool connected_ = false;

 private:
  char displayText_[64] = {0};
  char pluginName_[17] = {0};
};
