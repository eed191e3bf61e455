// A minimal FFGL 2.x effect for the player's tests: a plain plugMain with a
// handful of parameters of different kinds, so the player's panel can be
// shown to come from what a plugin reports and not from knowledge of ours.
//
// It fills the host's framebuffer with one premultiplied colour:
//   colour = Level (posterised to Steps levels) in every channel, the Tint
//            channel at full; alpha = Opacity; colour times alpha.
// With Misbehave on it leaves blending enabled after each process call, which
// a host's context-state check must catch.
//
// Only GL 1.0 calls are used, straight from libGL, so it needs no loader.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The few pieces of the interface this effect answers, written from its side.
union Mixed {
  // One word that travels both ways through plugMain, holding either a 32-bit number or a pointer;
  // floats cross it as their raw bits in UIntValue (see Bits and FromBits).
  uint32_t UIntValue;
  void* PointerValue;
};
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFail = 0xFFFFFFFFu;

// Code 0 returns a pointer to this record. id is four characters with no terminator, and name has
// fourteen characters followed by two zero bytes from the initialiser.
struct InfoRecord {
  uint32_t apiMajor;
  uint32_t apiMinor;
  char id[4];
  char name[16];
  uint32_t type;  // 0 effect
};
// Read by code 8: index picks the parameter and value.UIntValue carries the new value as float
// bits.
struct SetParameterRecord {
  uint32_t index;
  Mixed value;
};
// Read by codes 35 and 36, which accept only parameter kTint with element below kTintCount.
struct ElementRecord {
  uint32_t parameter;
  uint32_t element;
};
// Filled in place by code 41.
struct RangeRecord {
  uint32_t parameter;
  float min;
  float max;
};
// Code 50 writes the group name into address; snprintf cuts it to maxToWrite bytes, terminator
// included.
struct GroupRecord {
  uint32_t parameter;
  char* address;
  uint32_t maxToWrite;
};

// These are the numbers code 15 reports as each parameter's type. kText marks a parameter that
// every value call refuses.
enum Type : uint32_t { kBoolean = 0, kStandard = 10, kOption = 11, kInteger = 13, kText = 100 };

// defaultValue, min and max are in the parameter's own units (Steps runs 2..8), not normalised to
// 0..1.
struct Parameter {
  const char* name;
  const char* displayName;
  uint32_t type;
  float defaultValue;
  float min;
  float max;
  const char* group;
};

// Listed in option order: element e has the value e (code 36) and the label kTintLabels[e].
const char* const kTintLabels[] = {"Red", "Green", "Blue"};
constexpr uint32_t kTintCount = 3;

// Each enumerator is both a row of kParameters and a slot of Instance::values. kParameterCount
// must stay last so that it counts the rows.
enum Index : uint32_t { kLevel, kTint, kOpacity, kSteps, kMisbehave, kNote, kParameterCount };
const Parameter kParameters[kParameterCount] = {
    {"Level", "Level", kStandard, 0.25f, 0.0f, 1.0f, "Colour"},
    {"Tint", "Tint", kOption, 0.0f, 0.0f, 2.0f, "Colour"},
    {"Opacity", "Output Opacity", kStandard, 1.0f, 0.0f, 1.0f, "Colour"},
    {"Steps", "Steps", kInteger, 4.0f, 2.0f, 8.0f, "Colour"},
    {"Misbehave", "Misbehave", kBoolean, 0.0f, 0.0f, 1.0f, "Testing"},
    {"Note", "Note", kText, 0.0f, 0.0f, 1.0f, "Testing"},
};

InfoRecord info = {2,
                   1,
                   {'T', 'M', 'I', 'N'},
                   {'M', 'i', 'n', 'i', 'm', 'a', 'l', ' ', 'E', 'f', 'f', 'e', 'c', 't'},
                   0};

// display belongs to the instance, so the pointer code 7 returns stays valid until the next code 7
// call on the same instance.
struct Instance {
  float values[kParameterCount];
  char display[32];
};

// Setting PointerValue to null first zeroes the whole word, so on 64-bit hosts the bytes beyond
// UIntValue hold no leftovers.
Mixed Answer(uint32_t value) {
  Mixed m;
  m.PointerValue = nullptr;
  m.UIntValue = value;
  return m;
}
Mixed Pointer(const void* pointer) {
  Mixed m;
  m.PointerValue = const_cast<void*>(pointer);
  return m;
}
// memcpy copies the float's bits without type punning; 1.0f becomes 0x3F800000.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
// index is unsigned, so a negative index from the host wraps to a large number and is refused
// here.
bool ValidIndex(uint32_t index) { return index < kParameterCount; }

void Draw(const Instance& in) {
  // Clamping to at least 2 keeps steps - 1 from reaching zero. With the defaults (Steps 4, Level
  // 0.25): round(0.25 * 3) / 3 = 1/3, Tint 0 sets red to 1, and opacity 1 clears to (1, 1/3, 1/3,
  // 1).
  const float steps = std::fmax(2.0f, std::round(in.values[kSteps]));
  const float level = std::round(in.values[kLevel] * (steps - 1.0f)) / (steps - 1.0f);
  const float opacity = in.values[kOpacity];
  float colour[3] = {level, level, level};
  const int tint = static_cast<int>(std::lround(in.values[kTint]));
  if (tint >= 0 && tint < 3) colour[tint] = 1.0f;

  // The previous clear colour is saved and put back, so only the framebuffer changes and
  // GL_COLOR_CLEAR_VALUE stays as the host set it.
  GLfloat previous[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
  glClearColor(colour[0] * opacity, colour[1] * opacity, colour[2] * opacity, opacity);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(previous[0], previous[1], previous[2], previous[3]);
  if (in.values[kMisbehave] >= 0.5f) glEnable(GL_BLEND);
}

Mixed Display(Instance* in, uint32_t index) {
  const float v = in->values[index];
  const Parameter& p = kParameters[index];
  if (p.type == kOption) {
    // The option index is clamped to 0..2, so a value outside the range shows an end label instead
    // of reading past kTintLabels.
    const int e = static_cast<int>(std::lround(v));
    std::snprintf(in->display, sizeof in->display, "%s", kTintLabels[e < 0 ? 0 : e > 2 ? 2 : e]);
  } else if (p.type == kBoolean) {
    std::snprintf(in->display, sizeof in->display, "%s", v >= 0.5f ? "on" : "off");
  } else if (p.type == kText) {
    std::snprintf(in->display, sizeof in->display, "a text parameter");
  } else if (p.type == kInteger) {
    std::snprintf(in->display, sizeof in->display, "%d steps", static_cast<int>(std::lround(v)));
  } else {
    // Standard parameters show as a percentage: Level 0.25 gives "25%".
    std::snprintf(in->display, sizeof in->display, "%.0f%%", v * 100.0f);
  }
  return Pointer(in->display);
}

// The first switch answers calls that need no instance, creation among them. Every other code
// falls through to the second switch, and only when an instance is given.
Mixed Dispatch(uint32_t code, Mixed input, void* instance) {
  auto* in = static_cast<Instance*>(instance);
  const uint32_t index = input.UIntValue;
  switch (code) {
    case 0:
      return Pointer(&info);
    case 2:
    case 34:
      return Answer(kSuccess);
    case 4:
      return Answer(kParameterCount);
    case 5:
      return ValidIndex(index) ? Pointer(kParameters[index].name) : Answer(kFail);
    case 51:
      return ValidIndex(index) ? Pointer(kParameters[index].displayName) : Answer(kFail);
    case 6:
      // A text parameter has no numeric default, so it is refused.
      if (!ValidIndex(index) || kParameters[index].type == kText) return Answer(kFail);
      return Answer(Bits(kParameters[index].defaultValue));
    case 15:
      return ValidIndex(index) ? Answer(kParameters[index].type) : Answer(kFail);
    case 31:
      return ValidIndex(index) ? Answer(kParameters[index].type == kOption ? kTintCount : 0)
                               : Answer(kFail);
    case 32:
      return Answer(0);
    case 45:
      return ValidIndex(index) ? Answer(1) : Answer(kFail);
    case 47:
      return Answer(0);
    case 35:
    case 36: {
      const auto* r = static_cast<const ElementRecord*>(input.PointerValue);
      if (!r || r->parameter != kTint || r->element >= kTintCount) return Answer(kFail);
      // Element 2 answers "Blue" for code 35 and the bits of 2.0f for code 36.
      return code == 35 ? Pointer(kTintLabels[r->element])
                        : Answer(Bits(static_cast<float>(r->element)));
    }
    case 41: {
      auto* r = static_cast<RangeRecord*>(input.PointerValue);
      if (!r || !ValidIndex(r->parameter) || kParameters[r->parameter].type == kText)
        return Answer(kFail);
      r->min = kParameters[r->parameter].min;
      r->max = kParameters[r->parameter].max;
      return Answer(kSuccess);
    }
    case 50: {
      auto* r = static_cast<GroupRecord*>(input.PointerValue);
      if (!r || !ValidIndex(r->parameter) || !r->address || r->maxToWrite == 0)
        return Answer(kFail);
      std::snprintf(r->address, r->maxToWrite, "%s", kParameters[r->parameter].group);
      return Answer(kSuccess);
    }
    case 10:
      // The answer depends on the index passed in; any index not listed answers 0.
      switch (index) {
        case 5:
          return Answer(1);  // takes set time
        case 10:
          return Answer(1);  // one input at least
        case 11:
          return Answer(1);  // and at most
        default:
          return Answer(0);
      }
    case 18: {
      // nothrow turns a failed allocation into kFail instead of an exception thrown across the C
      // boundary. Each value is then set to its parameter's default.
      Instance* created = new (std::nothrow) Instance();
      if (!created) return Answer(kFail);
      for (uint32_t i = 0; i < kParameterCount; ++i)
        created->values[i] = kParameters[i].defaultValue;
      return Pointer(created);
    }
    default:
      break;
  }
  if (!in) return Answer(kFail);
  switch (code) {
    case 19:
      // After this call the host's instance pointer is dangling and must not be passed again.
      delete in;
      return Answer(kSuccess);
    case 17:
      Draw(*in);
      return Answer(kSuccess);
    case 8: {
      const auto* r = static_cast<const SetParameterRecord*>(input.PointerValue);
      if (!r || !ValidIndex(r->index) || kParameters[r->index].type == kText) return Answer(kFail);
      // The value is stored as given, with no clamping to the parameter's range.
      in->values[r->index] = FromBits(r->value.UIntValue);
      return Answer(kSuccess);
    }
    case 9:
      if (!ValidIndex(index) || kParameters[index].type == kText) return Answer(kFail);
      return Answer(Bits(in->values[index]));
    case 7:
      return ValidIndex(index) ? Display(in, index) : Answer(kFail);
    case 16:
      return Answer(index == 0 ? 1 : kFail);
    // These codes are accepted and do nothing.
    case 20:
    case 21:
    case 22:
    case 23:
    case 38:
    case 39:
    case 40:
    case 46:
      return Answer(kSuccess);
    default:
      return Answer(kFail);
  }
}

}  // namespace

// C linkage and default visibility keep the symbol findable by its plain name, even in a build
// that hides symbols by default.
extern "C" __attribute__((visibility("default"))) Mixed plugMain(uint32_t code, Mixed input,
                                                                 void* instance) {
  return Dispatch(code, input, instance);
}
