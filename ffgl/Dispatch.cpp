/*
 * Routes each host function code to an answer packed into an FFMixed slot. Info and capability
 * codes are answered directly. Parameter metadata comes from a prototype plugin that the factory
 * builds on first need and that kDeinitialise deletes. Per-instance codes go through a registry of
 * live instances: kInstantiateGL adds to it, each later call must name a registered pointer, and
 * kDeinstantiateGL removes it. One mutex guards both the prototype pointer and the registry, but
 * it is never held while an instance runs.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "ffgl/PluginInfo.h"
#include "platform/Platform.h"

namespace ffgl {

namespace {

// Clearing the pointer-wide slot before writing the 32-bit value makes the upper half zero on
// 64-bit builds, so the host never reads leftover bytes there.
FFMixed Answer(uint32_t value) {
  FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = value;
  return m;
}
// The const is dropped only because FFMixed has no const pointer member.
FFMixed AnswerPointer(const void* p) {
  FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
FFMixed Fail() { return Answer(kFail); }
// A float travels as its bit pattern in UIntValue, as the host does for parameter values.
FFMixed AnswerFloat(float f) { return Answer(BitsFromFloat(f)); }

// Copies at most `width` bytes, stopping after the first terminator.
void CopyFixed(char* out, const char* in, size_t width) {
  // Zero-filling first pads a short input with zeros, but an input of width or more characters
  // fills every byte and leaves no terminator; a four-character id fills PluginUniqueID
  // completely.
  std::memset(out, 0, width);
  if (!in) return;
  for (size_t i = 0; i < width && in[i]; ++i) out[i] = in[i];
}

}  // namespace

// The id and name are copied into the fixed arrays, but description and about are stored as
// pointers, so those strings must outlive this object.
CFFGLPluginInfo::CFFGLPluginInfo(FactoryFunc factory, const char* id, const char* name,
                                 uint32_t apiMajor, uint32_t apiMinor, uint32_t pluginMajor,
                                 uint32_t pluginMinor, uint32_t pluginType, const char* description,
                                 const char* about)
    : factory_(factory) {
  info_.APIMajorVersion = apiMajor;
  info_.APIMinorVersion = apiMinor;
  CopyFixed(info_.PluginUniqueID, id, sizeof info_.PluginUniqueID);
  CopyFixed(info_.PluginName, name, sizeof info_.PluginName);
  info_.PluginType = pluginType;
  extended_.PluginMajorVersion = pluginMajor;
  extended_.PluginMinorVersion = pluginMinor;
  extended_.Description = description;
  extended_.About = about;
  extended_.FreeFrameExtendedDataSize = 0;
  extended_.FreeFrameExtendedDataBlock = nullptr;
}

size_t PluginRuntime::LiveInstanceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return instances_.size();
}

bool PluginRuntime::HasPrototype() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return prototype_ != nullptr;
}

// Builds the prototype on the first call and returns the same object after that. A factory failure
// or exception leaves prototype_ null, so a later call tries again. The lock is held across the
// factory call, so concurrent callers wait instead of each building one.
CFFGLPlugin* PluginRuntime::EnsurePrototype() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (prototype_) return prototype_;
  if (!info_ || !info_->GetFactory()) return nullptr;
  CFFGLPlugin* made = nullptr;
  try {
    if (info_->GetFactory()(&made) != kSuccess) made = nullptr;
  } catch (...) {
    made = nullptr;  // out of memory while building; nothing escapes into the host
  }
  prototype_ = made;
  return prototype_;
}

// A host id is accepted only when it equals a registered pointer, so an unknown id or one already
// deinstantiated yields null.
CFFGLPlugin* PluginRuntime::LiveInstance(void* instanceID) const {
  if (!instanceID) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (CFFGLPlugin* p : instances_) {
    if (p == instanceID) return p;
  }
  return nullptr;
}

// Steps run in this order: prototype, new instance, defaults, name, GL loader, InitGL,
// registration. Every failure deletes the instance before it is registered.
FFMixed PluginRuntime::Instantiate(const FFGLViewportStruct* viewport) {
  if (!info_ || !viewport) return Fail();
  CFFGLPlugin* prototype = EnsurePrototype();
  if (!prototype) return Fail();

  CFFGLPlugin* instance = nullptr;
  try {
    if (info_->GetFactory()(&instance) != kSuccess) instance = nullptr;
  } catch (...) {
    instance = nullptr;
  }
  if (!instance) return Fail();

  // A new instance starts at the prototype's defaults.
  for (uint32_t i = 0; i < prototype->GetNumParams(); ++i) {
    const ffglqs::Param* p = prototype->GetParam(i);
    const uint32_t result = p->GetType() == kTypeText
                                ? instance->SetTextParameter(i, "")
                                : instance->SetFloatParameter(i, p->GetDefault());
    if (result != kSuccess) {
      delete instance;
      return Fail();
    }
  }

  if (const PluginInfoStruct* info = info_->GetPluginInfo()) instance->SetPluginName(info->PluginName);
  if (!platform::InitialiseGLLoaderOnce()) {
    delete instance;  // nothing of GL was touched
    return Fail();
  }
  // DeInitGL runs before delete so that whatever InitGL managed to create is released.
  if (instance->InitGL(viewport) != kSuccess) {
    instance->DeInitGL();
    delete instance;
    return Fail();
  }
  {
    // Registration comes last, so LiveInstance can never return an instance that is still being
    // set up.
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.push_back(instance);
  }
  return AnswerPointer(instance);
}

// The id is removed from the registry first, so later lookups of it fail. A connected instance is
// then disconnected before its GL state is released and it is deleted.
FFMixed PluginRuntime::Deinstantiate(CFFGLPlugin* instance) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    instances_.erase(std::remove(instances_.begin(), instances_.end(), instance), instances_.end());
  }
  if (instance->IsConnected()) {
    instance->Disconnect();
    instance->SetConnected(false);
  }
  instance->DeInitGL();
  delete instance;
  return Answer(kSuccess);
}

// Metadata is answered from the prototype, so it works before any instance exists. With no
// prototype, the name codes answer a null pointer and every other code answers kFail.
FFMixed PluginRuntime::ParameterQuery(uint32_t code, FFMixed input) {
  CFFGLPlugin* proto = EnsurePrototype();
  if (!proto)
    return code == kGetParameterName || code == kGetParameterDisplayName ? AnswerPointer(nullptr)
                                                                         : Fail();

  if (code == kGetNumParameters) return Answer(proto->GetNumParams());

  // Codes whose input is a record pointer.
  switch (code) {
    case kGetParameterElementName:
    case kGetParameterElementValue: {
      auto* q = static_cast<const GetParameterElementStruct*>(input.PointerValue);
      // For these codes the input is a pointer to a record, not an index. A null record or an
      // unknown parameter answers the way the code's result type requires.
      if (!q) return code == kGetParameterElementName ? AnswerPointer(nullptr) : Fail();
      const ffglqs::Param* p = proto->GetParam(q->ParameterNumber);
      if (!p) return code == kGetParameterElementName ? AnswerPointer(nullptr) : Fail();
      if (code == kGetParameterElementName)
        return AnswerPointer(p->GetElementName(q->ElementNumber));
      float value = 0.f;
      return p->GetElementValue(q->ElementNumber, &value) ? AnswerFloat(value) : Fail();
    }
    case kGetRange: {
      auto* q = static_cast<GetRangeStruct*>(input.PointerValue);
      if (!q) return Fail();
      const ffglqs::Param* p = proto->GetParam(q->parameterNumber);
      if (!p) return Fail();
      // The range is written into the host's record; the return value only signals success.
      q->range.min = p->GetRangeMin();
      q->range.max = p->GetRangeMax();
      return Answer(kSuccess);
    }
    case kGetSeparatorElementIndex: {
      // No parameter of this plugin has separators.
      return Fail();
    }
    case kGetParameterGroup: {
      auto* q = static_cast<GetParameterGroupStruct*>(input.PointerValue);
      // Needs a writable buffer of at least one byte, because the answer is an empty string.
      if (!q || !q->stringBuffer.address || q->stringBuffer.maxToWrite == 0) return Fail();
      if (!proto->GetParam(q->parameterNumber)) return Fail();
      q->stringBuffer.address[0] = '\0';  // parameters are not grouped
      return Answer(kSuccess);
    }
    default:
      break;
  }

  // For every remaining code the input is the parameter index itself.
  const uint32_t index = input.UIntValue;
  const ffglqs::Param* p = proto->GetParam(index);
  const bool isPointerAnswer = code == kGetParameterName || code == kGetParameterDisplayName;
  if (!p) return isPointerAnswer ? AnswerPointer(nullptr) : Fail();
  switch (code) {
    case kGetParameterName:
      // The pointer refers to the prototype's string, so it stays valid only while the prototype
      // lives, until kDeinitialise.
      return AnswerPointer(p->GetName().c_str());
    case kGetParameterDisplayName:
      return AnswerPointer(p->GetDisplayName().c_str());
    case kGetParameterDefault:
      return AnswerFloat(p->GetDefault());
    case kGetParameterType:
      return Answer(p->GetType());
    case kGetNumParameterElements:
      return Answer(p->GetNumElements());
    case kGetParameterUsage:
      // Usage 0, visibility 1 and no separators are the same for every parameter.
      return Answer(0);
    case kGetParameterVisibility:
      return Answer(1);
    case kGetNumElementSeparators:
      return Answer(0);
    default:
      return Fail();
  }
}

FFMixed PluginRuntime::InstanceCall(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
  switch (code) {
    case kGetParameterDisplay:
      // The text lives in a per-instance buffer that the next display call for that instance
      // overwrites.
      if (!instance->GetParam(input.UIntValue)) return AnswerPointer(nullptr);
      return AnswerPointer(instance->GetParameterDisplay(input.UIntValue));
    case kSetParameter: {
      auto* q = static_cast<const SetParameterStruct*>(input.PointerValue);
      if (!q) return Fail();
      const ffglqs::Param* p = instance->GetParam(q->ParameterNumber);
      if (!p) return Fail();
      // A text parameter receives a string pointer. Every other type receives a float decoded from
      // the bits.
      if (p->GetType() == kTypeText) {
        return Answer(instance->SetTextParameter(
            q->ParameterNumber, static_cast<const char*>(q->NewParameterValue.PointerValue)));
      }
      return Answer(instance->SetFloatParameter(q->ParameterNumber,
                                                FloatFromBits(q->NewParameterValue.UIntValue)));
    }
    case kGetParameter: {
      const ffglqs::Param* p = instance->GetParam(input.UIntValue);
      if (!p) return Fail();
      if (p->GetType() == kTypeText)
        return AnswerPointer(instance->GetTextParameter(input.UIntValue));
      return AnswerFloat(instance->GetFloatParameter(input.UIntValue));
    }
    case kSetParameterElementValue: {
      auto* q = static_cast<const SetParameterElementValueStruct*>(input.PointerValue);
      if (!q) return Fail();
      ffglqs::Param* p = instance->GetParam(q->ParameterNumber);
      if (!p) return Fail();
      return Answer(
          p->SetElementValue(q->ElementNumber, FloatFromBits(q->NewParameterValue.UIntValue))
              ? kSuccess
              : kFail);
    }
    case kGetInputStatus:
      return Answer(instance->GetInputStatus(input.UIntValue));
    case kProcessOpenGL:
      // The record pointer is passed to the instance as it is. The kResize viewport is handled the
      // same way, and the base Resize answers kFail for null.
      return Answer(instance->ProcessOpenGL(static_cast<ProcessOpenGLStruct*>(input.PointerValue)));
    case kSetTime: {
      // The kSetTime input points to a double holding seconds.
      auto* t = static_cast<const double*>(input.PointerValue);
      if (!t) return Fail();
      return Answer(instance->SetTime(*t));
    }
    case kConnect:
      return Answer(instance->Connect());
    case kDisconnect:
      return Answer(instance->Disconnect());
    case kResize:
      return Answer(instance->Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
    case kSetBeatInfo: {
      auto* b = static_cast<const SetBeatInfoStruct*>(input.PointerValue);
      if (!b) return Fail();
      return Answer(instance->SetBeatInfo(b->bpm, b->barPhase));
    }
    case kSetHostInfo: {
      auto* h = static_cast<const SetHostInfoStruct*>(input.PointerValue);
      if (!h) return Fail();
      return Answer(instance->SetHostInfo(h->name, h->version));
    }
    case kSetSampleRate:
      return Answer(instance->SetSampleRate(input.UIntValue));
    case kEnablePluginCap:
      return Fail();  // nothing of this plugin can be switched on by the host
    case kDeinstantiateGL:
      // After this call the instance is deleted and its id is no longer valid.
      return Deinstantiate(instance);
    default:
      return Fail();
  }
}

FFMixed PluginRuntime::Dispatch(uint32_t code, FFMixed input, void* instanceID) {
  switch (code) {
    case kGetInfo:
      return AnswerPointer(info_ ? info_->GetPluginInfo() : nullptr);
    case kGetExtendedInfo:
      return AnswerPointer(info_ ? info_->GetPluginExtendedInfo() : nullptr);
    case kInitialiseV2:
      return EnsurePrototype() ? Answer(kSuccess) : Fail();
    case kDeinitialise: {
      // The prototype is detached under the lock and deleted outside it. Live instances are not
      // affected.
      CFFGLPlugin* prototype;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        prototype = prototype_;
        prototype_ = nullptr;
      }
      delete prototype;  // never had a GL context: no GL call
      return Answer(kSuccess);
    }
    case kGetPluginCaps: {
      CFFGLPlugin* proto = EnsurePrototype();
      // Any capability not listed answers 0. Without a prototype, the minimum and maximum input
      // counts are also 0.
      switch (input.UIntValue) {
        case kCapSetTime:
          return Answer(1);
        case kCapMinInputFrames:
          return Answer(proto ? proto->GetMinInputs() : 0);
        case kCapMaxInputFrames:
          return Answer(proto ? proto->GetMaxInputs() : 0);
        case kCapTopLeftTextureOrientation:
          return Answer(0);
        default:
          return Answer(0);
      }
    }
    case kGetPluginShortName:
      return AnswerPointer(nullptr);
    case kGetThumbnail:
      return Fail();
    case kGetParameterEvents:
      // Any non-null record succeeds, and nothing is written into it.
      return input.PointerValue ? Answer(kSuccess) : Fail();
    case kGetNumParameters:
    case kGetParameterName:
    case kGetParameterDefault:
    case kGetParameterType:
    case kGetNumParameterElements:
    case kGetParameterUsage:
    case kGetParameterElementName:
    case kGetParameterElementValue:
    case kGetRange:
    case kGetParameterVisibility:
    case kGetNumElementSeparators:
    case kGetSeparatorElementIndex:
    case kGetParameterGroup:
    case kGetParameterDisplayName:
      return ParameterQuery(code, input);
    case kInstantiateGL:
      return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case kGetParameterDisplay:
    case kSetParameter:
    case kGetParameter:
    case kSetParameterElementValue:
    case kGetInputStatus:
    case kProcessOpenGL:
    case kDeinstantiateGL:
    case kSetTime:
    case kConnect:
    case kDisconnect:
    case kResize:
    case kSetBeatInfo:
    case kSetHostInfo:
    case kSetSampleRate:
    case kEnablePluginCap: {
      CFFGLPlugin* instance = LiveInstance(instanceID);
      if (!instance) {
        // kGetParameterDisplay expects a string, so a bad id answers a null pointer instead of
        // kFail.
        return code == kGetParameterDisplay ? AnswerPointer(nullptr) : Fail();
      }
      return InstanceCall(code, input, instance);
    }
    default:
      // Retired CPU-interface codes (1, 3, 11, 12, 14) and unknown codes.
      return Fail();
  }
}

}  // namespace ffgl
