/*
 * Loads a plugin library, resolves its plugMain and optional SetLogCallback exports, and turns
 * each function code into a typed call. Every typed call goes through the one raw Call, either via
 * CallUInt with an integer input or via CallPtr with a pointer to a record built on the stack for
 * the length of the call. The answer is then narrowed: Result keeps the raw code, FloatAnswer
 * turns kFail into nullopt, and TextAnswer uses IsFailedPointer to reject null or kFail pointers
 * before copying. The handle opened by Load is closed by the destructor; the wrapping constructor
 * leaves it null, so nothing is unloaded.
 */
#include "host/PluginLibrary.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ffglhost {

namespace ff {
// memcpy moves the bytes unchanged without breaking aliasing rules; for example 1.0f gives
// 0x3F800000 and 0.5f gives 0x3F000000.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
float BitsToFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
}  // namespace ff

namespace {

// A text with no NUL in its first 4096 bytes comes back cut to 4096 characters rather than read
// further.
constexpr size_t kMaxText = 4096;  // bound for texts the plugin terminates itself

// Stops at the first NUL or at width, whichever comes first, so a full 16-byte name with no
// terminator still yields all 16 characters and nothing past the field is read; field itself must
// not be null.
std::string FixedText(const char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return std::string(field, n);
}

// A float whose bit pattern equals kFail (all ones, a NaN) cannot be told apart from failure and
// also comes back as nullopt.
std::optional<float> FloatAnswer(uint32_t bits) {
  if (bits == ff::kFail) return std::nullopt;
  return ff::BitsToFloat(bits);
}

#ifdef _WIN32
void* OpenLibrary(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module && error)
    *error = "LoadLibraryA failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}
void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { FreeLibrary(reinterpret_cast<HMODULE>(handle)); }
#else
void* OpenLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW resolves every import at load, so a plugin with a missing symbol fails here instead
  // of at its first call; RTLD_LOCAL keeps its symbols, plugMain included, from resolving
  // references in other plugins.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    // dlerror can answer null, so the path-based message is the fallback.
    const char* why = dlerror();
    *error = why ? why : ("dlopen failed for " + path);
  }
  return handle;
}
void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

// The width is the field's own size because the ID is not guaranteed to be NUL-terminated.
std::string PluginInfo::Id() const {
  return FixedText(record.PluginUniqueID, sizeof record.PluginUniqueID);
}
std::string PluginInfo::Name() const {
  return FixedText(record.PluginName, sizeof record.PluginName);
}

// Both views of the same answer are checked: a pointer can be non-null yet carry kFail in its low
// 32 bits.
bool IsFailedPointer(ff::FFMixed answer) {
  return answer.PointerValue == nullptr || answer.UIntValue == ff::kFail;
}

std::optional<std::string> TextAnswer(ff::FFMixed answer, size_t maxChars) {
  if (IsFailedPointer(answer)) return std::nullopt;
  // The pointer is read only after both failure forms are excluded.
  return FixedText(static_cast<const char*>(answer.PointerValue), maxChars);
}

// ------------------------------------------------------------------ lifetime

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  void* handle = OpenLibrary(path, error);
  if (!handle) return nullptr;
  void* plugMain = FindSymbol(handle, "plugMain");
  if (!plugMain) {
    // The handle is closed before returning so a library without plugMain is not left loaded.
    if (error) *error = "no plugMain export in " + path;
    CloseLibrary(handle);
    return nullptr;
  }
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
  lib->handle_ = handle;
  lib->plugMain_ = reinterpret_cast<ff::PlugMainFn>(plugMain);
  // Absent in many plugins; a null value here makes SetLogCallback answer false instead of calling
  // through.
  lib->setLogCallback_ =
      reinterpret_cast<ff::SetLogCallbackFn>(FindSymbol(handle, "SetLogCallback"));
  return lib;
}

// handle_ stays null here, which is what keeps the destructor from calling CloseLibrary.
PluginLibrary::PluginLibrary(ff::PlugMainFn plugMain, ff::SetLogCallbackFn setLogCallback)
    : plugMain_(plugMain), setLogCallback_(setLogCallback) {}

PluginLibrary::~PluginLibrary() {
  if (handle_) CloseLibrary(handle_);
}

bool PluginLibrary::SetLogCallback(ff::LogFn log) {
  if (!setLogCallback_) return false;
  setLogCallback_(log);
  return true;
}

// ------------------------------------------------------------------ raw calls

ff::FFMixed PluginLibrary::Call(uint32_t code, ff::FFMixed input, void* instance) {
  // Code and input pass through unchanged, so tests can send any code or malformed input.
  return plugMain_(code, input, instance);
}

uint32_t PluginLibrary::CallUInt(uint32_t code, uint32_t input, void* instance) {
  return Call(code, ff::MixedUInt(input), instance).UIntValue;
}

uint32_t PluginLibrary::CallPtr(uint32_t code, const void* input, void* instance) {
  return Call(code, ff::MixedPtr(input), instance).UIntValue;
}

// ------------------------------------------------------------------ plugin as a whole

std::optional<PluginInfo> PluginLibrary::GetInfo() {
  ff::FFMixed answer = Call(ff::kGetInfo, ff::MixedUInt(0));
  if (IsFailedPointer(answer)) return std::nullopt;
  PluginInfo info;
  // Copies sizeof record bytes out of the plugin's memory, so the returned info stays valid
  // whatever the plugin later does with its own record.
  std::memcpy(&info.record, answer.PointerValue, sizeof info.record);
  return info;
}

Result PluginLibrary::Deinitialise() { return {CallUInt(ff::kDeinitialise, 0)}; }

std::optional<ExtendedInfo> PluginLibrary::GetExtendedInfo() {
  ff::FFMixed answer = Call(ff::kGetExtendedInfo, ff::MixedUInt(0));
  if (IsFailedPointer(answer)) return std::nullopt;
  ExtendedInfo info;
  std::memcpy(&info.record, answer.PointerValue, sizeof info.record);
  // A null text pointer leaves the string empty; a non-null one is copied up to kMaxText
  // characters.
  if (info.record.Description) info.description = FixedText(info.record.Description, kMaxText);
  if (info.record.About) info.about = FixedText(info.record.About, kMaxText);
  return info;
}

uint32_t PluginLibrary::Capability(uint32_t capability) {
  return CallUInt(ff::kGetPluginCaps, capability);
}

std::optional<std::string> PluginLibrary::ShortName() {
  return TextAnswer(Call(ff::kGetPluginShortName, ff::MixedUInt(0)), kMaxText);
}

Result PluginLibrary::Initialise() { return {CallUInt(ff::kInitialiseV2, 0)}; }

Result PluginLibrary::GetThumbnail(ff::ThumbnailRecord* record) {
  return {CallPtr(ff::kGetThumbnail, record)};
}

// ------------------------------------------------------------------ parameter queries

uint32_t PluginLibrary::NumParameters() { return CallUInt(ff::kGetNumParameters, 0); }

std::optional<std::string> PluginLibrary::ParameterName(uint32_t index, size_t maxChars) {
  return TextAnswer(Call(ff::kGetParameterName, ff::MixedUInt(index)), maxChars);
}

std::optional<float> PluginLibrary::ParameterDefault(uint32_t index) {
  return FloatAnswer(CallUInt(ff::kGetParameterDefault, index));
}

uint32_t PluginLibrary::ParameterType(uint32_t index) {
  return CallUInt(ff::kGetParameterType, index);
}

uint32_t PluginLibrary::NumParameterElements(uint32_t index) {
  return CallUInt(ff::kGetNumParameterElements, index);
}

uint32_t PluginLibrary::ParameterUsage(uint32_t index) {
  return CallUInt(ff::kGetParameterUsage, index);
}

std::optional<std::string> PluginLibrary::ParameterElementName(uint32_t index, uint32_t element) {
  // The record lives on this stack frame and is gone once Call returns.
  ff::ElementRecord record{index, element};
  return TextAnswer(Call(ff::kGetParameterElementName, ff::MixedPtr(&record)), kMaxText);
}

std::optional<float> PluginLibrary::ParameterElementValue(uint32_t index, uint32_t element) {
  ff::ElementRecord record{index, element};
  return FloatAnswer(CallPtr(ff::kGetParameterElementValue, &record));
}

std::optional<Range> PluginLibrary::GetRange(uint32_t index) {
  ff::RangeRecord record{index, 0.0f, 0.0f};
  // Any answer other than exactly kSuccess, not only kFail, yields nullopt; min and max are read
  // only after success.
  if (CallPtr(ff::kGetRange, &record) != ff::kSuccess) return std::nullopt;
  return Range{record.min, record.max};
}

uint32_t PluginLibrary::ParameterVisibility(uint32_t index) {
  return CallUInt(ff::kGetParameterVisibility, index);
}

uint32_t PluginLibrary::NumElementSeparators(uint32_t index) {
  return CallUInt(ff::kGetNumElementSeparators, index);
}

uint32_t PluginLibrary::SeparatorElementIndex(uint32_t index, uint32_t separator) {
  ff::SeparatorRecord record{index, separator};
  return CallPtr(ff::kGetSeparatorElementIndex, &record);
}

std::optional<std::string> PluginLibrary::ParameterGroup(uint32_t index, uint32_t maxToWrite) {
  // Example: maxToWrite 64 gives a 96-byte buffer in which bytes 64 to 95 must still hold the
  // guard byte after the call.
  constexpr size_t kGuard = 32;
  constexpr char kGuardByte = '\x5A';
  std::vector<char> buffer(size_t(maxToWrite) + kGuard, kGuardByte);
  // Pre-terminates so a plugin that succeeds without writing reads as an empty text; with
  // maxToWrite 0 there is nothing to terminate and FixedText returns an empty string.
  if (maxToWrite > 0) buffer[0] = '\0';
  ff::ParameterGroupRecord record{index, {buffer.data(), maxToWrite}};
  if (CallPtr(ff::kGetParameterGroup, &record) != ff::kSuccess) return std::nullopt;
  // Catches only overruns that land within the 32 guard bytes and change them; a write of the
  // guard value itself goes unseen.
  for (size_t i = maxToWrite; i < buffer.size(); ++i)
    if (buffer[i] != kGuardByte) return std::nullopt;  // wrote past the lent buffer
  // Reads at most the lent width, so a group name without a NUL is cut at maxToWrite characters.
  return FixedText(buffer.data(), maxToWrite);
}

std::optional<std::string> PluginLibrary::ParameterDisplayName(uint32_t index) {
  return TextAnswer(Call(ff::kGetParameterDisplayName, ff::MixedUInt(index)), kMaxText);
}

// ------------------------------------------------------------------ instance calls

void* PluginLibrary::InstantiateGL(const ff::Viewport& viewport) {
  ff::FFMixed answer = Call(ff::kInstantiateGL, ff::MixedPtr(&viewport));
  // Both null and a kFail answer become nullptr, so callers test only for null.
  return IsFailedPointer(answer) ? nullptr : answer.PointerValue;
}

Result PluginLibrary::DeinstantiateGL(void* instance) {
  return {CallUInt(ff::kDeinstantiateGL, 0, instance)};
}

Result PluginLibrary::ProcessOpenGL(void* instance, const ff::ProcessRecord* record) {
  return {CallPtr(ff::kProcessOpenGL, record, instance)};
}

Result PluginLibrary::Resize(void* instance, const ff::Viewport& viewport) {
  return {CallPtr(ff::kResize, &viewport, instance)};
}

Result PluginLibrary::Connect(void* instance) { return {CallUInt(ff::kConnect, 0, instance)}; }

Result PluginLibrary::Disconnect(void* instance) {
  return {CallUInt(ff::kDisconnect, 0, instance)};
}

Result PluginLibrary::SetParameter(void* instance, uint32_t index, float value) {
  // The float travels as its bit pattern in UIntValue; 0.5f is sent as 0x3F000000.
  ff::SetParameterRecord record{index, ff::MixedUInt(ff::FloatBits(value))};
  return {CallPtr(ff::kSetParameter, &record, instance)};
}

std::optional<float> PluginLibrary::GetParameter(void* instance, uint32_t index) {
  // The instance's answer is the raw 32 bits, turned back into a float unless they equal kFail.
  return FloatAnswer(CallUInt(ff::kGetParameter, index, instance));
}

std::optional<std::string> PluginLibrary::ParameterDisplay(void* instance, uint32_t index) {
  return TextAnswer(Call(ff::kGetParameterDisplay, ff::MixedUInt(index), instance), kMaxText);
}

Result PluginLibrary::SetParameterElementValue(void* instance, uint32_t index, uint32_t element,
                                               float value) {
  ff::SetElementValueRecord record{index, element, ff::MixedUInt(ff::FloatBits(value))};
  return {CallPtr(ff::kSetParameterElementValue, &record, instance)};
}

uint32_t PluginLibrary::InputStatus(void* instance, uint32_t input) {
  return CallUInt(ff::kGetInputStatus, input, instance);
}

Result PluginLibrary::SetTime(void* instance, double seconds) {
  // The plugin receives a pointer to this local double, valid only during the call.
  return {CallPtr(ff::kSetTime, &seconds, instance)};
}

Result PluginLibrary::SetBeatInfo(void* instance, float bpm, float barPhase) {
  ff::BeatInfoRecord record{bpm, barPhase};
  return {CallPtr(ff::kSetBeatInfo, &record, instance)};
}

Result PluginLibrary::SetHostInfo(void* instance, const char* name, const char* version) {
  ff::HostInfoRecord record{name, version};
  return {CallPtr(ff::kSetHostInfo, &record, instance)};
}

Result PluginLibrary::SetSampleRate(void* instance, uint32_t sampleRate) {
  return {CallUInt(ff::kSetSampleRate, sampleRate, instance)};
}

Result PluginLibrary::SendParameterEvents(void* instance, ff::ParameterEventsRecord* record) {
  return {CallPtr(ff::kGetParameterEvents, record, instance)};
}

Result PluginLibrary::EnableCapability(void* instance, uint32_t capability) {
  return {CallUInt(ff::kEnablePluginCap, capability, instance)};
}

}  // namespace ffglhost
