// The FFGL 2.x binary interface between a host and this plugin: function
// codes, result values and the records that cross the boundary. Layouts are
// fixed by the interface; nothing here may change size or order.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// On Windows the entry point uses the stdcall convention; other platforms use the default.
#define FFGL_CALL __stdcall
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
#define FFGL_CALL
// Default visibility keeps the entry point exported even when a build hides symbols by default.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ffgl {

using GLuintAbi = unsigned int;

// This is the single argument and result slot. The function code decides whether the integer or
// the pointer member is meaningful.
union FFMixed {
  uint32_t UIntValue;
  void* PointerValue;
};
// The union is as wide as a pointer, so writing UIntValue alone leaves the upper bytes unchanged
// on 64-bit builds.
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed is pointer sized");

using PlugMainFunc = FFMixed(FFGL_CALL*)(uint32_t functionCode, FFMixed input, void* instanceID);
using LogFunc = void (*)(char* message);

constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFail = 0xFFFFFFFFu;

// Gaps in the numbering, such as 24 to 30 and 43 to 44, are codes this enum does not name. The
// dispatcher answers them with kFail.
enum FunctionCode : uint32_t {
  kGetInfo = 0,
  kInitialise = 1,  // retired CPU interface
  kDeinitialise = 2,
  kProcessFrame = 3,  // retired
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kInstantiate = 11,    // retired
  kDeinstantiate = 12,  // retired
  kGetExtendedInfo = 13,
  kProcessFrameCopy = 14,  // retired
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

// Capabilities not listed here are answered with 0 by the dispatcher.
enum PluginCapability : uint32_t {
  kCapSetTime = 5,
  kCapMinInputFrames = 10,
  kCapMaxInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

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

enum PluginType : uint32_t { kTypeEffect = 0, kTypeSource = 1, kTypeMixer = 2 };

struct PluginInfoStruct {
  uint32_t APIMajorVersion;
  uint32_t APIMinorVersion;
  // Both arrays are filled by CopyFixed, so an id of four characters or a name of sixteen
  // characters carries no terminator.
  char PluginUniqueID[4];
  char PluginName[16];
  uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
  uint32_t PluginMajorVersion;
  uint32_t PluginMinorVersion;
  const char* Description;
  const char* About;
  uint32_t FreeFrameExtendedDataSize;
  void* FreeFrameExtendedDataBlock;
};

struct FFGLTextureStruct {
  uint32_t Width;
  uint32_t Height;
  uint32_t HardwareWidth;
  uint32_t HardwareHeight;
  GLuintAbi Handle;
};

struct ProcessOpenGLStruct {
  uint32_t numInputTextures;
  // numInputTextures counts the pointers in inputTextures.
  FFGLTextureStruct** inputTextures;
  GLuintAbi HostFBO;
};

struct FFGLViewportStruct {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
};

struct SetParameterStruct {
  uint32_t ParameterNumber;
  FFMixed NewParameterValue;
};

struct GetParameterElementStruct {
  uint32_t ParameterNumber;
  uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
  uint32_t ParameterNumber;
  uint32_t ElementNumber;
  FFMixed NewParameterValue;
};

struct SetBeatInfoStruct {
  float bpm;
  float barPhase;
};

struct SetHostInfoStruct {
  const char* name;
  const char* version;
};

struct RangeStruct {
  float min;
  float max;
};

struct GetRangeStruct {
  uint32_t parameterNumber;
  RangeStruct range;
};

struct GetThumbnailStruct {
  uint32_t width;
  uint32_t height;
  void* rgbaPixels;
};

struct ParameterEventStruct {
  uint32_t ParameterNumber;
  uint32_t eventFlags;
};

struct ParamEventsStruct {
  uint32_t numEvents;
  ParameterEventStruct* events;
};

struct GetSeparatorElementIndexStruct {
  uint32_t ParameterNumber;
  uint32_t SeparatorIndex;
};

struct GetStringStruct {
  char* address;
  // maxToWrite is the capacity of address in bytes, including the terminator.
  uint32_t maxToWrite;
};

struct GetParameterGroupStruct {
  uint32_t parameterNumber;
  GetStringStruct stringBuffer;
};

// Copying the bytes reinterprets the bits without type punning through a union or a pointer cast.
// A float passed through BitsFromFloat and back comes out unchanged.
inline float FloatFromBits(uint32_t bits) {
  float f;
  static_assert(sizeof f == sizeof bits, "float is 32 bits");
  __builtin_memcpy(&f, &bits, sizeof f);
  return f;
}
inline uint32_t BitsFromFloat(float f) {
  uint32_t bits;
  __builtin_memcpy(&bits, &f, sizeof f);
  return bits;
}

}  // namespace ffgl
