// The FFGL 2.x host interface as the host sees it: entry point types, function
// codes, results and the records that cross plugMain.
//
// Written from the host side on purpose and kept apart from the plugin's own
// definitions, so that a layout mistake on either side shows up as a failing
// call instead of two matching mistakes.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define FFGLHOST_CALL __stdcall
#else
#define FFGLHOST_CALL
#endif

namespace ffglhost {
namespace ff {

// The value that crosses plugMain in both directions. Integers (and floats,
// bit-copied) travel in UIntValue, pointers in PointerValue.
union FFMixed {
  uint32_t UIntValue;
  void* PointerValue;
};

using PlugMainFn = FFMixed(FFGLHOST_CALL*)(uint32_t functionCode, FFMixed input, void* instance);
using LogFn = void (*)(char* message);
using SetLogCallbackFn = void(FFGLHOST_CALL*)(LogFn log);

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFail = 0xFFFFFFFFu;

// Function codes (first argument of plugMain).
enum Code : uint32_t {
  kGetInfo = 0,
  kDeinitialise = 2,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kGetExtendedInfo = 13,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeinstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumParameterElements = 31,
  kGetParameterUsage = 32,
  kGetPluginShortName = 33,
  kInitialiseV2 = 34,
  kGetParameterElementName = 35,
  kGetParameterElementValue = 36,
  kSetParameterElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementSeparators = 47,
  kGetSeparatorElementIndex = 48,
  kEnablePluginCap = 49,
  kGetParameterGroup = 50,
  kGetParameterDisplayName = 51,
};

// Codes of the retired CPU interface; a GL plugin answers failure.
constexpr uint32_t kRetiredCodes[] = {1, 3, 11, 12, 14};

// Capability codes for kGetPluginCaps / kEnablePluginCap.
enum Capability : uint32_t {
  kCapSetTime = 5,
  kCapMinInputFrames = 10,
  kCapMaxInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

// Parameter type codes (answer of kGetParameterType).
enum ParameterType : uint32_t {
  kTypeBoolean = 0,
  kTypeEvent = 1,
  kTypeRed = 2,
  kTypeGreen = 3,
  kTypeBlue = 4,
  kTypeXPos = 5,
  kTypeYPos = 6,
  kTypeStandard = 10,
  kTypeOption = 11,
  kTypeBuffer = 12,
  kTypeInteger = 13,
  kTypeFile = 14,
  kTypeText = 100,
  kTypeHue = 200,
  kTypeSaturation = 201,
  kTypeBrightness = 202,
  kTypeAlpha = 203,
};

// Plugin type (PluginInfoRecord::PluginType).
enum PluginType : uint32_t { kEffect = 0, kSource = 1, kMixer = 2 };

// ------------------------------------------------------------------ records

// Answer of kGetInfo. ID and name are fixed width and not terminated.
struct PluginInfoRecord {
  uint32_t APIMajorVersion;
  uint32_t APIMinorVersion;
  char PluginUniqueID[4];
  char PluginName[16];
  uint32_t PluginType;
};

// Answer of kGetExtendedInfo.
struct ExtendedInfoRecord {
  uint32_t PluginMajorVersion;
  uint32_t PluginMinorVersion;
  const char* Description;
  const char* About;
  uint32_t FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};

// Input of kInstantiateGL and kResize.
struct Viewport {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
};

// One input texture of kProcessOpenGL. Handle is a GL texture name (GLuint).
struct TextureRecord {
  uint32_t Width;
  uint32_t Height;
  uint32_t HardwareWidth;
  uint32_t HardwareHeight;
  uint32_t Handle;
};

// Input of kProcessOpenGL.
struct ProcessRecord {
  uint32_t numInputTextures;
  TextureRecord** inputTextures;
  uint32_t HostFBO;  // GLuint
};

// Input of kSetParameter.
struct SetParameterRecord {
  uint32_t ParameterNumber;
  FFMixed NewParameterValue;
};

// Input of kGetParameterElementName / kGetParameterElementValue.
struct ElementRecord {
  uint32_t ParameterNumber;
  uint32_t ElementNumber;
};

// Input of kSetParameterElementValue.
struct SetElementValueRecord {
  uint32_t ParameterNumber;
  uint32_t ElementNumber;
  FFMixed NewParameterValue;
};

// Input of kSetBeatInfo.
struct BeatInfoRecord {
  float bpm;
  float barPhase;
};

// Input of kSetHostInfo.
struct HostInfoRecord {
  const char* name;
  const char* version;
};

// Input of kGetRange; the plugin fills min and max.
struct RangeRecord {
  uint32_t parameterNumber;
  float min;
  float max;
};

// Input of kGetThumbnail.
struct ThumbnailRecord {
  uint32_t width;
  uint32_t height;
  void* rgbaPixels;
};

// Input of kGetParameterEvents. The event entries are opaque to this host.
struct ParameterEventsRecord {
  uint32_t numEvents;
  void* events;
};

// Input of kGetSeparatorElementIndex.
struct SeparatorRecord {
  uint32_t parameterNumber;
  uint32_t separatorIndex;
};

// Input of kGetParameterGroup; the plugin copies the group name into address,
// writing at most maxToWrite bytes.
struct StringBuffer {
  char* address;
  uint32_t maxToWrite;
};
struct ParameterGroupRecord {
  uint32_t parameterNumber;
  StringBuffer stringBuffer;
};

// Layout on x86-64, where hosts and plugins meet as compiled binaries.
#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes");
static_assert(sizeof(PluginInfoRecord) == 32, "info record size");
static_assert(offsetof(PluginInfoRecord, PluginUniqueID) == 8, "info ID offset");
static_assert(offsetof(PluginInfoRecord, PluginName) == 12, "info name offset");
static_assert(offsetof(PluginInfoRecord, PluginType) == 28, "info type offset");
static_assert(offsetof(ExtendedInfoRecord, Description) == 8, "extended description offset");
static_assert(offsetof(ExtendedInfoRecord, About) == 16, "extended about offset");
static_assert(offsetof(ExtendedInfoRecord, FreeFrameExtendedDataSize) == 24,
              "extended size offset");
static_assert(offsetof(ExtendedInfoRecord, FreeFrameExtendedDataBlock) == 32,
              "extended block offset");
static_assert(sizeof(ExtendedInfoRecord) == 40, "extended record size");
static_assert(sizeof(Viewport) == 16, "viewport size");
static_assert(sizeof(TextureRecord) == 20 && offsetof(TextureRecord, Handle) == 16,
              "texture record");
static_assert(offsetof(ProcessRecord, inputTextures) == 8 &&
                  offsetof(ProcessRecord, HostFBO) == 16 && sizeof(ProcessRecord) == 24,
              "process record");
static_assert(offsetof(SetParameterRecord, NewParameterValue) == 8 &&
                  sizeof(SetParameterRecord) == 16,
              "set parameter record");
static_assert(sizeof(ElementRecord) == 8, "element record");
static_assert(offsetof(SetElementValueRecord, NewParameterValue) == 8 &&
                  sizeof(SetElementValueRecord) == 16,
              "set element value record");
static_assert(sizeof(BeatInfoRecord) == 8, "beat info record");
static_assert(sizeof(HostInfoRecord) == 16, "host info record");
static_assert(offsetof(RangeRecord, min) == 4 && offsetof(RangeRecord, max) == 8 &&
                  sizeof(RangeRecord) == 12,
              "range record");
static_assert(offsetof(ThumbnailRecord, rgbaPixels) == 8 && sizeof(ThumbnailRecord) == 16,
              "thumbnail record");
static_assert(offsetof(ParameterEventsRecord, events) == 8 && sizeof(ParameterEventsRecord) == 16,
              "events record");
static_assert(offsetof(ParameterGroupRecord, stringBuffer) == 8 &&
                  sizeof(ParameterGroupRecord) == 24,
              "group record");
#endif

// ------------------------------------------------------------------ helpers

inline FFMixed MixedUInt(uint32_t value) {
  FFMixed m;
  m.PointerValue = nullptr;  // clear the upper half
  m.UIntValue = value;
  return m;
}
inline FFMixed MixedPtr(const void* pointer) {
  FFMixed m;
  m.PointerValue = const_cast<void*>(pointer);
  return m;
}
uint32_t FloatBits(float value);
float BitsToFloat(uint32_t bits);

}  // namespace ff
}  // namespace ffglhost
