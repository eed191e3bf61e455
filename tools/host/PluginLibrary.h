// PluginLibrary: a loaded FFGL plugin and one typed call per function code.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/FfglAbi.h"

namespace ffglhost {

// Outcome of a call that answers success or failure. `code` is the raw
// answer; ok() is true only for exactly kSuccess, failed() only for exactly
// kFail (anything else is neither and worth a test failure of its own).
struct Result {
  uint32_t code = ff::kFail;
  bool ok() const { return code == ff::kSuccess; }
  bool failed() const { return code == ff::kFail; }
  explicit operator bool() const { return ok(); }
};

// Copy of the information record, with helpers for its fixed-width fields.
struct PluginInfo {
  ff::PluginInfoRecord record{};
  std::string Id() const;    // the 4 ID bytes, up to the first NUL
  std::string Name() const;  // the 16 name bytes, up to the first NUL
};

// Copy of the extended record; the texts are copied too (empty for null).
struct ExtendedInfo {
  ff::ExtendedInfoRecord record{};
  std::string description;
  std::string about;
};

struct Range {
  float min = 0.0f;
  float max = 0.0f;
};

// Owns a plugin library (or wraps an in-process plugMain) and calls it.
//
// Conventions of the typed calls:
//  - calls answering success/failure return Result;
//  - calls answering a count, code or flag return the raw uint32 answer
//    (kFail on failure);
//  - calls answering a float return nullopt when the answer is kFail;
//  - calls answering a text return nullopt for a null pointer or a kFail
//    answer (low 32 bits all ones), otherwise a copy of the text.
// `instance` is the pointer InstantiateGL returned; calls without one go to
// the plugin as a whole (the prototype). Floats cross bit-copied in UIntValue.
class PluginLibrary {
 public:
  // dlopen(RTLD_NOW | RTLD_LOCAL) / LoadLibraryA the file and resolve plugMain
  // (required) and SetLogCallback (optional). Null on failure, with the reason
  // in *error.
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error = nullptr);

  // Wrap a plugMain linked into this process. Nothing is unloaded.
  explicit PluginLibrary(ff::PlugMainFn plugMain, ff::SetLogCallbackFn setLogCallback = nullptr);
  ~PluginLibrary();  // unloads the library, if loaded from a file
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  ff::PlugMainFn PlugMain() const { return plugMain_; }
  bool HasSetLogCallback() const { return setLogCallback_ != nullptr; }
  // Hands the logger to the plugin; false when the plugin does not export it.
  bool SetLogCallback(ff::LogFn log);

  // Raw call for arbitrary or deliberately bad input.
  ff::FFMixed Call(uint32_t code, ff::FFMixed input, void* instance = nullptr);
  // Raw call with an integer input; returns the UIntValue of the answer.
  uint32_t CallUInt(uint32_t code, uint32_t input, void* instance = nullptr);
  // Raw call with a pointer input; returns the UIntValue of the answer.
  uint32_t CallPtr(uint32_t code, const void* input, void* instance = nullptr);

  // -- plugin as a whole
  std::optional<PluginInfo> GetInfo();               // 0
  Result Deinitialise();                             // 2
  std::optional<ExtendedInfo> GetExtendedInfo();     // 13
  uint32_t Capability(uint32_t capability);          // 10
  std::optional<std::string> ShortName();            // 33
  Result Initialise();                               // 34
  Result GetThumbnail(ff::ThumbnailRecord* record);  // 42

  // -- parameter queries (answered by the prototype)
  uint32_t NumParameters();                                                           // 4
  std::optional<std::string> ParameterName(uint32_t index, size_t maxChars = 16);     // 5
  std::optional<float> ParameterDefault(uint32_t index);                              // 6
  uint32_t ParameterType(uint32_t index);                                             // 15
  uint32_t NumParameterElements(uint32_t index);                                      // 31
  uint32_t ParameterUsage(uint32_t index);                                            // 32
  std::optional<std::string> ParameterElementName(uint32_t index, uint32_t element);  // 35
  std::optional<float> ParameterElementValue(uint32_t index, uint32_t element);       // 36
  std::optional<Range> GetRange(uint32_t index);                                      // 41
  uint32_t ParameterVisibility(uint32_t index);                                       // 45
  uint32_t NumElementSeparators(uint32_t index);                                      // 47
  uint32_t SeparatorElementIndex(uint32_t index, uint32_t separator);                 // 48
  // 50: the host lends a buffer of maxToWrite bytes. nullopt also when the
  // plugin wrote past maxToWrite (checked with guard bytes).
  std::optional<std::string> ParameterGroup(uint32_t index, uint32_t maxToWrite = 64);
  std::optional<std::string> ParameterDisplayName(uint32_t index);  // 51

  // -- instance calls
  // 18: the new instance, or null on failure (kFail or null answer).
  void* InstantiateGL(const ff::Viewport& viewport);
  void* InstantiateGL(uint32_t width, uint32_t height) {
    return InstantiateGL({0, 0, width, height});
  }
  Result DeinstantiateGL(void* instance);                                       // 19
  Result ProcessOpenGL(void* instance, const ff::ProcessRecord* record);        // 17
  Result Resize(void* instance, const ff::Viewport& viewport);                  // 23
  Result Connect(void* instance);                                               // 21
  Result Disconnect(void* instance);                                            // 22
  Result SetParameter(void* instance, uint32_t index, float value);             // 8
  std::optional<float> GetParameter(void* instance, uint32_t index);            // 9
  std::optional<std::string> ParameterDisplay(void* instance, uint32_t index);  // 7
  Result SetParameterElementValue(void* instance, uint32_t index, uint32_t element,
                                  float value);                                   // 37
  uint32_t InputStatus(void* instance, uint32_t input);                           // 16
  Result SetTime(void* instance, double seconds);                                 // 20
  Result SetBeatInfo(void* instance, float bpm, float barPhase);                  // 38
  Result SetHostInfo(void* instance, const char* name, const char* version);      // 39
  Result SetSampleRate(void* instance, uint32_t sampleRate);                      // 40
  Result SendParameterEvents(void* instance, ff::ParameterEventsRecord* record);  // 46
  Result EnableCapability(void* instance, uint32_t capability);                   // 49

 private:
  PluginLibrary() = default;

  void* handle_ = nullptr;  // dlopen / HMODULE handle; null when wrapping
  ff::PlugMainFn plugMain_ = nullptr;
  ff::SetLogCallbackFn setLogCallback_ = nullptr;
};

// Text answer of a pointer result: nullopt for null/kFail, else up to
// maxChars characters (stops at the first NUL).
std::optional<std::string> TextAnswer(ff::FFMixed answer, size_t maxChars);
// True for the failure forms of a pointer answer: null, or low 32 bits kFail.
bool IsFailedPointer(ff::FFMixed answer);

}  // namespace ffglhost
