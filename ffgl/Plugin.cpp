/*
 * Base behaviour of the plugin class for calls the dispatcher forwards: parameter access by index,
 * storage of host time, beat, sample rate and viewport, and input status. Values are checked here
 * before they are stored.
 */
#include "ffgl/Plugin.h"

#include <cmath>
#include <cstring>

const char* CFFGLPlugin::GetParameterDisplay(uint32_t index) {
  ffglqs::Param* param = GetParam(index);
  if (!param) return nullptr;
  // Every call overwrites the same buffer, so the previous pointer now shows the new text.
  param->FormatDisplay(displayText_, sizeof displayText_);
  return displayText_;
}

uint32_t CFFGLPlugin::SetFloatParameter(uint32_t index, float value) {
  ffglqs::Param* param = GetParam(index);
  // Text parameters are refused, and SetValue refuses values that are not numbers; both cases
  // answer kFail.
  if (!param || param->GetType() == ffgl::kTypeText) return ffgl::kFail;
  return param->SetValue(value) ? ffgl::kSuccess : ffgl::kFail;
}

// The base class has no text parameters, so this always answers kFail.
uint32_t CFFGLPlugin::SetTextParameter(uint32_t, const char*) { return ffgl::kFail; }

float CFFGLPlugin::GetFloatParameter(uint32_t index) {
  ffglqs::Param* param = GetParam(index);
  return param ? param->GetValue() : 0.f;
}

const char* CFFGLPlugin::GetTextParameter(uint32_t) { return nullptr; }

void CFFGLPlugin::SetPluginName(const char (&name)[16]) {
  std::memcpy(pluginName_, name, sizeof name);
  // This writes the byte after the sixteen copied ones, so pluginName_ needs room for seventeen
  // bytes. The incoming name may have no terminator.
  pluginName_[sizeof name] = '\0';
}

uint32_t CFFGLPlugin::SetTime(double time) {
  // A clock that is not a number would poison every time-driven value.
  if (!std::isfinite(time)) return ffgl::kFail;
  hostTime_ = time;
  return ffgl::kSuccess;
}

uint32_t CFFGLPlugin::SetBeatInfo(float bpm, float barPhase) {
  // Both values must be finite; otherwise the previous beat and phase are kept.
  if (!std::isfinite(bpm) || !std::isfinite(barPhase)) return ffgl::kFail;
  bpm_ = bpm;
  barPhase_ = barPhase;
  return ffgl::kSuccess;
}

uint32_t CFFGLPlugin::SetHostInfo(const char*, const char*) { return ffgl::kSuccess; }

uint32_t CFFGLPlugin::SetSampleRate(uint32_t sampleRate) {
  sampleRate_ = sampleRate;
  return ffgl::kSuccess;
}

uint32_t CFFGLPlugin::GetInputStatus(uint32_t index) {
  // Every index below GetMaxInputs is reported as in use.
  if (index >= GetMaxInputs()) return ffgl::kFail;
  return 1;  // in use
}

uint32_t CFFGLPlugin::Resize(const ffgl::FFGLViewportStruct* viewport) {
  if (!viewport) return ffgl::kFail;
  viewport_ = *viewport;
  return ffgl::kSuccess;
}
