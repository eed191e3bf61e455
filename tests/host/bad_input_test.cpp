// Input no well-behaved host sends: retired and unknown function codes, null
// and stale pointers, bad indices, NaN and huge values, zero and enormous
// sizes. Every case must answer failure (or a safe value), never crash, and
// leave the GL context as the host handed it over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/FfglHost.h"
#include "support/HostTestSupport.h"

using namespace ffglhost;
using lumentest::ScopedStateCheck;

namespace {

// Width of the host framebuffer, the input texture and the live instance's viewport; the size
// tests also derive their nonsense sizes from it (four times, twice).
constexpr int kW = 160;
constexpr int kH = 90;
constexpr float kInf = std::numeric_limits<float>::infinity();
// Sent as raw bits through MixedUInt by NaNRefusedByEveryParameter, so the plugin receives each
// pattern exactly as written here.
constexpr uint32_t kQuietNaN = 0x7FC00000u;
constexpr uint32_t kNegativeNaN = 0xFFC00000u;
constexpr uint32_t kSignallingNaN = 0x7F800001u;
constexpr uint32_t kAllOnesNaN = 0xFFFFFFFFu;  // also the failure value

// Builds a uniform, fully opaque RGBA8 picture of w*h*4 bytes; size_t(w) makes the product be
// computed in size_t rather than int.
std::vector<uint8_t> FilledPicture(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  // One pixel per step of 4 bytes: red, green, blue, alpha.
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 180;
    px[i + 1] = 120;
    px[i + 2] = 60;
    px[i + 3] = 255;
  }
  return px;
}

// What a call must answer.
enum class Expect {
  kFail,     // exactly the failure value
  kNullPtr,  // a pointer answer in its failure form (null or the failure value)
  kAny,      // only: no crash, clean state
};

::testing::AssertionResult Answered(ff::FFMixed answer, Expect expect) {
  // Only kFail and kNullPtr inspect the answer; crashes and GL state are caught elsewhere, by the
  // ScopedStateCheck in Call and the error watch checked in TearDown.
  switch (expect) {
    case Expect::kFail:
      if (answer.UIntValue == ff::kFail) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "answered " << answer.UIntValue << ", not failure";
    case Expect::kNullPtr:
      // IsFailedPointer accepts either failure form of a pointer answer, null or the failure
      // value.
      if (IsFailedPointer(answer)) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "answered pointer " << answer.PointerValue << ", not null";
    case Expect::kAny:
      break;
  }
  // kAny lands here and always succeeds.
  return ::testing::AssertionSuccess();
}

// Each test gets the real plugin loaded and initialised, one live instance in instance_, a host
// framebuffer, a filled input texture and a GL error watch that TearDown checks, so any GL error
// raised during the test fails it.
class BadInput : public lumentest::GLTest {
 protected:
  void SetUp() override {
    lumentest::GLTest::SetUp();
    // Without a working context from GLTest, every GL call below would be meaningless, so setup
    // stops here.
    if (HasFatalFailure()) return;
    std::string error;
    plugin_ = PluginLibrary::Load(LUMEN_PLUGIN_PATH, &error);
    ASSERT_TRUE(plugin_) << error;
    host_ = std::make_unique<HostFramebuffer>(kW, kH);
    const std::vector<uint8_t> picture = FilledPicture(kW, kH);
    input_ = std::make_unique<HostTexture>(kW, kH, picture.data());
    // The host framebuffer is bound before any plugin call, as a host would do, so the state
    // checks start from that binding.
    host_->Bind();
    watch_ = std::make_unique<GLErrorWatch>();
    ASSERT_TRUE(plugin_->Initialise());
    {
      // The check is scoped to the instantiation alone, so whatever InstantiateGL leaves changed
      // is reported under "instantiate".
      ScopedStateCheck check("instantiate");
      instance_ = plugin_->InstantiateGL(kW, kH);
    }
    ASSERT_NE(instance_, nullptr);
  }

  void TearDown() override {
    if (plugin_) {
      // instance_ is still null if SetUp failed before or at instantiation, so nothing is released
      // in that case.
      if (instance_) {
        host_->Bind();
        ScopedStateCheck check("de-instantiate");
        // Release happens with the host framebuffer bound and its state checked, just as in every
        // other call.
        EXPECT_TRUE(plugin_->DeinstantiateGL(instance_));
      }
      EXPECT_TRUE(plugin_->Deinitialise());
    }
    if (watch_) {
      // Runs after de-instantiation and deinitialisation, so errors raised by the plugin's cleanup
      // are counted too.
      EXPECT_TRUE(lumentest::NoGLErrors(*watch_));
    }
    // The host objects are destroyed before GLTest::TearDown runs, in the reverse order of their
    // creation.
    watch_.reset();
    input_.reset();
    host_.reset();
    plugin_.reset();
    lumentest::GLTest::TearDown();
  }

  // One raw call with the host's framebuffer bound and the state checked.
  ff::FFMixed Call(uint32_t code, ff::FFMixed input, void* instance, const std::string& what) {
    // Every raw call rebinds the host framebuffer first, so each ScopedStateCheck begins from the
    // same state, whatever earlier calls did.
    host_->Bind();
    ScopedStateCheck check(what);
    // The raw entry point is used so that codes and inputs the typed wrappers would never build
    // can still be sent.
    return plugin_->Call(code, input, instance);
  }

  Result ProcessWith(void* instance, const ff::ProcessRecord& record, const std::string& what) {
    // Only the UIntValue of the answer is kept, wrapped as a Result code.
    return {Call(ff::kProcessOpenGL, ff::MixedPtr(&record), instance, what).UIntValue};
  }

  // A normal frame, to show the instance still works.
  Result ProcessGood(void* instance) {
    host_->Bind();
    ScopedStateCheck check("process with input");
    // Draws the real input texture into the host framebuffer; tests end with this call to show the
    // instance survived what came before it.
    return ProcessFrame(*plugin_, instance, input_.get(), host_->Fbo());
  }

  std::unique_ptr<PluginLibrary> plugin_;
  std::unique_ptr<HostFramebuffer> host_;
  std::unique_ptr<HostTexture> input_;
  std::unique_ptr<GLErrorWatch> watch_;
  void* instance_ = nullptr;
};

}  // namespace

TEST_F(BadInput, RetiredAndUnknownCodesFail) {
  // Each of these 16 codes is tried with no instance and with the live one, and with three inputs
  // each, which makes 96 calls in all; every one must fail.
  const uint32_t codes[] = {1,  3,  11, 12, 14,  24,  25,          30,
                            43, 44, 52, 53, 100, 999, 0x80000000u, 0xFFFFFFFFu};
  // A zeroed buffer is passed as a pointer input, so that any write through it shows up in the
  // comparison after the loop.
  std::vector<uint8_t> zeros(256, 0);
  for (uint32_t code : codes) {
    for (void* instance : {static_cast<void*>(nullptr), instance_}) {
      for (const ff::FFMixed input :
           {ff::MixedUInt(0), ff::MixedPtr(zeros.data()), ff::MixedPtr(nullptr)}) {
        const std::string what =
            "code " + std::to_string(code) + (instance ? " with instance" : " without instance");
        EXPECT_TRUE(Answered(Call(code, input, instance, what), Expect::kFail)) << what;
      }
    }
  }
  EXPECT_EQ(zeros, std::vector<uint8_t>(256, 0)) << "an unknown code wrote into its input";
  // After all the refused codes, the live instance must still render.
  EXPECT_TRUE(ProcessGood(instance_));
}

TEST_F(BadInput, NullRecordPointersFail) {
  struct Case {
    uint32_t code;
    Expect expect;
  };
  // Every code here reads a record through its input pointer. InstantiateGL and
  // GetParameterElementName answer pointers, so for them a failure is the null or failure form.
  const Case cases[] = {
      {ff::kSetParameter, Expect::kFail},
      {ff::kProcessOpenGL, Expect::kFail},
      {ff::kInstantiateGL, Expect::kNullPtr},
      {ff::kSetTime, Expect::kFail},
      {ff::kResize, Expect::kFail},
      {ff::kGetParameterElementName, Expect::kNullPtr},
      {ff::kGetParameterElementValue, Expect::kFail},
      {ff::kSetParameterElementValue, Expect::kFail},
      {ff::kSetBeatInfo, Expect::kFail},
      {ff::kSetHostInfo, Expect::kFail},
      {ff::kGetRange, Expect::kFail},
      {ff::kGetThumbnail, Expect::kFail},
      {ff::kGetParameterEvents, Expect::kFail},
      {ff::kGetSeparatorElementIndex, Expect::kFail},
      {ff::kGetParameterGroup, Expect::kFail},
  };
  // All parameter values are taken beforehand; none of the null-record calls may change one, which
  // the loop at the end checks.
  const uint32_t count = plugin_->NumParameters();
  std::vector<std::optional<float>> before;
  for (uint32_t i = 0; i < count; ++i) before.push_back(plugin_->GetParameter(instance_, i));

  for (const Case& c : cases) {
    const std::string what = "code " + std::to_string(c.code) + " with a null record";
    EXPECT_TRUE(Answered(Call(c.code, ff::MixedPtr(nullptr), instance_, what), c.expect)) << what;
    EXPECT_TRUE(
        Answered(Call(c.code, ff::MixedPtr(nullptr), nullptr, what + ", no instance"), c.expect))
        << what << ", no instance";
  }

  // Records whose own pointers are null.
  ff::ParameterGroupRecord group{0, {nullptr, 64}};
  // The buffer address is null while the size claims 64 bytes.
  EXPECT_TRUE(
      Answered(Call(ff::kGetParameterGroup, ff::MixedPtr(&group), nullptr, "group, null buffer"),
               Expect::kFail));
  char one = 'x';
  // Here the buffer is real but has room 0; the check below shows that nothing at all was written
  // into it, not even a terminator.
  ff::ParameterGroupRecord noRoom{0, {&one, 0}};
  EXPECT_TRUE(
      Answered(Call(ff::kGetParameterGroup, ff::MixedPtr(&noRoom), nullptr, "group, no room"),
               Expect::kFail));
  EXPECT_EQ(one, 'x') << "wrote into a buffer of size 0";
  // Claims a 16 by 16 thumbnail but supplies no pixel pointer.
  ff::ThumbnailRecord thumbnail{16, 16, nullptr};
  EXPECT_TRUE(
      Answered(Call(ff::kGetThumbnail, ff::MixedPtr(&thumbnail), nullptr, "thumbnail, null pixels"),
               Expect::kFail));
  ff::HostInfoRecord hostInfo{nullptr, nullptr};
  // Null host texts may be accepted or refused; the call must only leave the state intact.
  EXPECT_TRUE(
      Answered(Call(ff::kSetHostInfo, ff::MixedPtr(&hostInfo), instance_, "host info, null texts"),
               Expect::kAny));
  // A count of 5 events with a null list; as above, only a clean return is required.
  ff::ParameterEventsRecord events{5, nullptr};
  EXPECT_TRUE(
      Answered(Call(ff::kGetParameterEvents, ff::MixedPtr(&events), instance_, "events, null list"),
               Expect::kAny));

  // Compared with the snapshot taken before any null record was sent.
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(plugin_->GetParameter(instance_, i), before[i]) << "parameter " << i << " changed";
  }
  // The instance must still render after every refused call.
  EXPECT_TRUE(ProcessGood(instance_));
}

// Calls that need an instance, with no instance, a pointer the plugin never
// handed out, and one it handed out and has since released. A second,
// live instance must not notice any of it.
TEST_F(BadInput, UnknownInstancePointersFail) {
  // A second instance is made and released at once, to get a pointer the plugin did hand out but
  // no longer owns.
  void* stale = nullptr;
  {
    ScopedStateCheck check("instantiate");
    stale = plugin_->InstantiateGL(kW, kH);
  }
  ASSERT_NE(stale, nullptr);
  // It must differ from the live instance, otherwise releasing it would have released instance_.
  ASSERT_NE(stale, instance_);
  {
    ScopedStateCheck check("de-instantiate");
    ASSERT_TRUE(plugin_->DeinstantiateGL(stale));
  }
  // Nothing is instantiated from here on, so `stale` cannot be handed out again.
  alignas(16) unsigned char garbage[4096];
  // A buffer filled with 0xAB serves as an instance pointer the plugin never issued; it is
  // compared afterwards to prove nothing was written through it.
  std::memset(garbage, 0xAB, sizeof garbage);

  // The records below are all valid, so the instance pointer is the only thing wrong in each call.
  ff::TextureRecord texture = input_->Record();
  ff::TextureRecord* textures[1] = {&texture};
  const ff::ProcessRecord process{1, textures, host_->Fbo()};
  // Would set parameter 3 to 150; the live instance must still hold its own value afterwards.
  const ff::SetParameterRecord setStrands{3, ff::MixedUInt(ff::FloatBits(150.f))};
  const ff::SetElementValueRecord setElement{0, 1, ff::MixedUInt(ff::FloatBits(1.f))};
  const double time = 2.0;
  const ff::Viewport viewport{0, 0, kW, kH};
  const ff::BeatInfoRecord beat{128.f, 0.5f};
  const ff::HostInfoRecord hostInfo{"host", "1.0"};
  struct Case {
    uint32_t code;
    ff::FFMixed input;
    Expect expect;
  };
  // Calls that need a pointer answer expect the null or failure form; all the others expect
  // exactly failure.
  const Case cases[] = {
      {ff::kGetParameterDisplay, ff::MixedUInt(3), Expect::kNullPtr},
      {ff::kSetParameter, ff::MixedPtr(&setStrands), Expect::kFail},
      {ff::kGetParameter, ff::MixedUInt(3), Expect::kFail},
      {ff::kGetInputStatus, ff::MixedUInt(0), Expect::kFail},
      {ff::kProcessOpenGL, ff::MixedPtr(&process), Expect::kFail},
      {ff::kSetTime, ff::MixedPtr(&time), Expect::kFail},
      {ff::kConnect, ff::MixedUInt(0), Expect::kFail},
      {ff::kDisconnect, ff::MixedUInt(0), Expect::kFail},
      {ff::kResize, ff::MixedPtr(&viewport), Expect::kFail},
      {ff::kSetParameterElementValue, ff::MixedPtr(&setElement), Expect::kFail},
      {ff::kSetBeatInfo, ff::MixedPtr(&beat), Expect::kFail},
      {ff::kSetHostInfo, ff::MixedPtr(&hostInfo), Expect::kFail},
      {ff::kSetSampleRate, ff::MixedUInt(44100), Expect::kFail},
      {ff::kEnablePluginCap, ff::MixedUInt(ff::kCapSetTime), Expect::kFail},
      {ff::kDeinstantiateGL, ff::MixedUInt(0),
       Expect::kFail},  // last: a double release would crash
  };
  // A copy of the buffer is taken before any call, for the memcmp after the loop.
  const std::vector<uint8_t> garbageBefore(garbage, garbage + sizeof garbage);
  struct Who {
    const char* name;
    void* pointer;
  };
  // Each of the three kinds of bad pointer receives every case in turn.
  for (const Who& who :
       {Who{"null", nullptr}, Who{"never issued", garbage}, Who{"released", stale}}) {
    for (const Case& c : cases) {
      const std::string what = "code " + std::to_string(c.code) + ", instance " + who.name;
      EXPECT_TRUE(Answered(Call(c.code, c.input, who.pointer, what), c.expect)) << what;
    }
  }
  EXPECT_TRUE(std::memcmp(garbage, garbageBefore.data(), sizeof garbage) == 0)
      << "the plugin wrote through it";

  // This test never sets the live instance, so it must still hold the values it had from
  // instantiation; had a bad call reached it, setStrands would have left 150 here.
  EXPECT_EQ(plugin_->GetParameter(instance_, 3), 70.f) << "the live instance's Strands changed";
  EXPECT_EQ(plugin_->GetParameter(instance_, 0), 0.f) << "the live instance's Direction changed";
  EXPECT_TRUE(ProcessGood(instance_));
}

TEST_F(BadInput, OutOfRangeIndicesFail) {
  const uint32_t count = plugin_->NumParameters();
  // The parameter count is pinned because the element cases below name parameters by number (0
  // Direction, 1 Warmth).
  ASSERT_EQ(count, 29u);
  // count is the first index past the end; 0x7FFFFFFF and 0xFFFFFFFF also catch index arithmetic
  // that wraps around or treats the index as signed.
  const uint32_t badIndices[] = {count, count + 1, 1000, 0x7FFFFFFFu, 0xFFFFFFFFu};
  struct IndexCode {
    uint32_t code;
    bool instance;
    Expect expect;
  };
  // instance says whether the code is sent to the live instance or with no instance.
  const IndexCode byIndex[] = {
      {ff::kGetParameterName, false, Expect::kNullPtr},
      {ff::kGetParameterDefault, false, Expect::kFail},
      {ff::kGetParameterType, false, Expect::kFail},
      {ff::kGetNumParameterElements, false, Expect::kFail},
      {ff::kGetParameterUsage, false, Expect::kFail},
      {ff::kGetParameterVisibility, false, Expect::kFail},
      {ff::kGetNumElementSeparators, false, Expect::kFail},
      {ff::kGetParameterDisplayName, false, Expect::kNullPtr},
      {ff::kGetParameterDisplay, true, Expect::kNullPtr},
      {ff::kGetParameter, true, Expect::kFail},
  };
  // One text buffer is used for every index and refilled with 'x' before each use.
  char groupText[64];
  for (uint32_t index : badIndices) {
    const std::string at = " index " + std::to_string(index);
    for (const IndexCode& c : byIndex) {
      const std::string what = "code " + std::to_string(c.code) + at;
      EXPECT_TRUE(Answered(
          Call(c.code, ff::MixedUInt(index), c.instance ? instance_ : nullptr, what), c.expect))
          << what;
    }
    // Sets a valid value, 0.5, so that only the index is wrong.
    const ff::SetParameterRecord set{index, ff::MixedUInt(ff::FloatBits(0.5f))};
    EXPECT_TRUE(Answered(Call(ff::kSetParameter, ff::MixedPtr(&set), instance_, "set" + at),
                         Expect::kFail));
    const ff::ElementRecord element{index, 0};
    EXPECT_TRUE(Answered(
        Call(ff::kGetParameterElementName, ff::MixedPtr(&element), nullptr, "element name" + at),
        Expect::kNullPtr));
    EXPECT_TRUE(Answered(
        Call(ff::kGetParameterElementValue, ff::MixedPtr(&element), nullptr, "element value" + at),
        Expect::kFail));
    const ff::SetElementValueRecord setElement{index, 0, ff::MixedUInt(ff::FloatBits(0.f))};
    EXPECT_TRUE(Answered(Call(ff::kSetParameterElementValue, ff::MixedPtr(&setElement), instance_,
                              "set element value" + at),
                         Expect::kFail));
    // The range record starts out prefilled with -7 in both fields; only the answer is checked
    // here.
    ff::RangeRecord range{index, -7.f, -7.f};
    EXPECT_TRUE(
        Answered(Call(ff::kGetRange, ff::MixedPtr(&range), nullptr, "range" + at), Expect::kFail));
    const ff::SeparatorRecord separator{index, 0};
    EXPECT_TRUE(Answered(
        Call(ff::kGetSeparatorElementIndex, ff::MixedPtr(&separator), nullptr, "separator" + at),
        Expect::kFail));
    std::memset(groupText, 'x', sizeof groupText);
    ff::ParameterGroupRecord group{index, {groupText, sizeof groupText}};
    EXPECT_TRUE(Answered(Call(ff::kGetParameterGroup, ff::MixedPtr(&group), nullptr, "group" + at),
                         Expect::kFail));
  }

  // Elements out of range, for an option (Direction has 3) and for a ranged
  // parameter (Warmth has none).
  struct ElementCase {
    uint32_t param;
    uint32_t element;
  };
  // {0, 3} is one past Direction's three labels and {1, 0} asks Warmth, which has no elements, for
  // one; the larger numbers probe overflow.
  for (const ElementCase& e : {ElementCase{0, 3}, ElementCase{0, 1000}, ElementCase{0, 0xFFFFFFFFu},
                               ElementCase{1, 0}, ElementCase{22, 12}}) {
    const std::string at =
        " parameter " + std::to_string(e.param) + " element " + std::to_string(e.element);
    const ff::ElementRecord element{e.param, e.element};
    EXPECT_TRUE(Answered(
        Call(ff::kGetParameterElementName, ff::MixedPtr(&element), nullptr, "element name" + at),
        Expect::kNullPtr));
    EXPECT_TRUE(Answered(
        Call(ff::kGetParameterElementValue, ff::MixedPtr(&element), nullptr, "element value" + at),
        Expect::kFail));
    const ff::SetElementValueRecord setElement{e.param, e.element,
                                               ff::MixedUInt(ff::FloatBits(0.f))};
    EXPECT_TRUE(Answered(Call(ff::kSetParameterElementValue, ff::MixedPtr(&setElement), instance_,
                              "set element value" + at),
                         Expect::kFail));
  }

  // Inputs: exactly one, index 0.
  EXPECT_EQ(plugin_->InputStatus(instance_, 0), 1u);
  // Any input index past 0 must be refused, including the largest unsigned value.
  for (uint32_t input : {1u, 2u, 0xFFFFFFFFu}) {
    EXPECT_EQ(plugin_->InputStatus(instance_, input), ff::kFail) << "input " << input;
  }
  EXPECT_TRUE(ProcessGood(instance_));
}

// NaN is refused and leaves the value alone, for every parameter: a value
// that is not a number has no place in a range or in a list of labels. (The
// failure value 0xFFFFFFFF is itself a NaN pattern.)
TEST_F(BadInput, NaNRefusedByEveryParameter) {
  // Bypasses the float-taking SetParameter so the exact NaN bit pattern is what arrives in the
  // record.
  auto setBits = [&](uint32_t index, uint32_t bits) {
    const ff::SetParameterRecord record{index, ff::MixedUInt(bits)};
    return Result{plugin_->CallPtr(ff::kSetParameter, &record, instance_)};
  };
  const uint32_t count = plugin_->NumParameters();
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i) + " " + plugin_->ParameterName(i).value_or("?"));
    const std::optional<Range> range = plugin_->GetRange(i);
    ASSERT_TRUE(range);
    // A valid value away from both ends and from 0.
    const float start = plugin_->ParameterType(i) == ff::kTypeOption
                            ? 1.f
                            : range->min + 0.3f * (range->max - range->min);
    ASSERT_TRUE(plugin_->SetParameter(instance_, i, start));
    // Each of the four NaN patterns must be refused and leave the start value in place.
    for (uint32_t nan : {kQuietNaN, kNegativeNaN, kSignallingNaN, kAllOnesNaN}) {
      EXPECT_TRUE(setBits(i, nan).failed()) << "NaN bits " << std::hex << nan << " accepted"
                                            << (plugin_->ParameterType(i) == ff::kTypeOption
                                                    ? " (option parameters take NaN as a value "
                                                      "naming no label: stored 0, answered success)"
                                                    : "");
      EXPECT_EQ(plugin_->GetParameter(instance_, i), start)
          << "NaN bits " << std::hex << nan << " changed it";
    }
    // The element setter must refuse NaN too; element 0 is used for every parameter.
    EXPECT_EQ(plugin_->SetParameterElementValue(instance_, i, 0, std::nanf("")).code, ff::kFail);
  }
  EXPECT_TRUE(ProcessGood(instance_));
}

// Every other value is held to what the parameter can take: ranged values at
// their range ends, options whose value names no label at the first label.
TEST_F(BadInput, OutOfRangeValuesHeldInRange) {
  // sent is the value written; expected is what GetParameter must read back afterwards.
  struct Held {
    float sent;
    float expected;
  };
  constexpr float kMaxFloat = std::numeric_limits<float>::max();
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();
  const uint32_t count = plugin_->NumParameters();
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i) + " " + plugin_->ParameterName(i).value_or("?"));
    const std::optional<Range> range = plugin_->GetRange(i);
    ASSERT_TRUE(range);
    const bool isOption = plugin_->ParameterType(i) == ff::kTypeOption;
    // The same start as in the NaN test, so a value that was held shows up as a change from it.
    const float start = isOption ? 1.f : range->min + 0.3f * (range->max - range->min);
    // Sending exactly the label count names one past the last label, so it must read back 0.
    const float labels = float(plugin_->NumParameterElements(i));
    // Options fall back to label 0 for any value that names no label; ranged parameters are held
    // at the nearer end of their range.
    const std::vector<Held> held = isOption
                                       ? std::vector<Held>{{kInf, 0.f}, {-kInf, 0.f}, {labels, 0.f},
                                                           {-1.f, 0.f}, {1e9f, 0.f},  {-1e9f, 0.f}}
                                       : std::vector<Held>{{kInf, range->max},
                                                           {-kInf, range->min},
                                                           {1e9f, range->max},
                                                           {-1e9f, range->min},
                                                           {range->max + 1.f, range->max},
                                                           {range->min - 1.f, range->min},
                                                           {kMaxFloat, range->max},
                                                           {range->min - kTiny, range->min}};
    for (const Held& h : held) {
      // Each case resets to start first, so a held value from an earlier case cannot hide a case
      // that stored nothing.
      ASSERT_TRUE(plugin_->SetParameter(instance_, i, start));
      const Result r = plugin_->SetParameter(instance_, i, h.sent);
      // Both answers are allowed, but only these two codes; what counts is the value read back.
      EXPECT_TRUE(r.ok() || r.failed()) << "answer " << r.code;
      EXPECT_EQ(plugin_->GetParameter(instance_, i), h.expected) << "sent " << h.sent;
    }
  }

  // The cases hosts trip over most, by name.
  constexpr uint32_t kStrands = 3;
  // Strands clamps 1e9 to 200 and negative infinity to 20, the ends of its range.
  EXPECT_TRUE(plugin_->SetParameter(instance_, kStrands, 1e9f));
  EXPECT_EQ(plugin_->GetParameter(instance_, kStrands), 200.f);
  EXPECT_TRUE(plugin_->SetParameter(instance_, kStrands, -kInf));
  EXPECT_EQ(plugin_->GetParameter(instance_, kStrands), 20.f);

  // The instance renders with parameters at the ends of their ranges.
  EXPECT_TRUE(ProcessGood(instance_));
}

TEST_F(BadInput, SetTimeRefusesNonFiniteTimes) {
  // A finite time is accepted first, so the refusals below are compared against a working
  // instance.
  EXPECT_TRUE(plugin_->SetTime(instance_, 1.5));
  for (double t : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    host_->Bind();
    ScopedStateCheck check("set time");
    // Each non-finite time is checked on its own, with the host framebuffer bound.
    EXPECT_TRUE(plugin_->SetTime(instance_, t).failed()) << "time " << t;
  }
  EXPECT_TRUE(ProcessGood(instance_));
  // A later finite time must still be accepted after the refused ones.
  EXPECT_TRUE(plugin_->SetTime(instance_, 1.6));
  EXPECT_TRUE(ProcessGood(instance_));
}

// Process records whose one input has a zero or nonsense size. A zero size
// answers failure and draws nothing; a size the GL cannot allocate (or a
// picture claiming more than its texture) must not crash or raise a GL error.
TEST_F(BadInput, ProcessWithBadInputSizes) {
  // One good frame first, so the bad records reach an instance that has already rendered.
  ASSERT_TRUE(ProcessGood(instance_));
  struct Case {
    const char* name;
    // The record's width, height, hardware width and hardware height, in that order.
    uint32_t w, h, hw, hh;
    Expect expect;
  };
  const Case cases[] = {
      {"width 0", 0, kH, kW, kH, Expect::kFail},
      {"height 0", kW, 0, kW, kH, Expect::kFail},
      {"hardware width 0", kW, kH, 0, kH, Expect::kFail},
      {"hardware height 0", kW, kH, kW, 0, Expect::kFail},
      {"all 0", 0, 0, 0, 0, Expect::kFail},
      {"picture larger than texture", kW * 4, kH * 4, kW, kH, Expect::kAny},
      {"hardware size twice the texture's", kW, kH, kW * 2, kH * 2, Expect::kAny},
      {"hardware size beyond any texture", kW, kH, 1u << 20, 1u << 20, Expect::kAny},
      {"all sizes huge", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, Expect::kAny},
  };
  // The host framebuffer is cleared to a marker colour and read back; a refused frame must leave
  // every byte of it unchanged.
  host_->Clear(0.25f, 0.5f, 0.75f, 1.0f);
  const std::vector<uint8_t> marker = host_->ReadRgba8();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses the real input texture handle; only the sizes it claims are wrong.
    ff::TextureRecord texture{c.w, c.h, c.hw, c.hh, input_->Handle()};
    ff::TextureRecord* textures[1] = {&texture};
    const ff::ProcessRecord record{1, textures, host_->Fbo()};
    const Result r = ProcessWith(instance_, record, std::string("process, ") + c.name);
    EXPECT_TRUE(Answered(ff::MixedUInt(r.code), c.expect));
    // Even where any answer is allowed, it must be success or failure and nothing else.
    EXPECT_TRUE(r.ok() || r.failed()) << "answer " << r.code;
    if (c.expect == Expect::kFail) {
      EXPECT_TRUE(host_->ReadRgba8() == marker) << "drew into the host's framebuffer";
    }
  }
  EXPECT_TRUE(ProcessGood(instance_));
}

// Viewports of zero or enormous size at instantiation and resize: the call
// works or fails cleanly; an instance that was made processes and releases
// everything it made.
TEST_F(BadInput, ZeroAndEnormousViewports) {
  // Sizes of zero in one or both axes, sizes at and beyond what GL can allocate, and an origin at
  // the unsigned maximum.
  const ff::Viewport viewports[] = {
      {0, 0, 0, 0},
      {0, 0, 0, kH},
      {0, 0, kW, 0},
      {0, 0, 65535, 65535},
      {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0xFFFFFFFFu, kW, kH},
  };
  auto nameOf = [](const ff::Viewport& v) {
    return "viewport " + std::to_string(v.x) + "," + std::to_string(v.y) + " " +
           std::to_string(v.width) + "x" + std::to_string(v.height);
  };
  // The counts before and after must match, so every instance made below has to release every GL
  // object it made.
  const GLObjectCounts before = CountLiveGLObjects();
  for (const ff::Viewport& v : viewports) {
    const std::string name = nameOf(v);
    SCOPED_TRACE(name);
    void* instance = nullptr;
    {
      host_->Bind();
      ScopedStateCheck check("instantiate, " + name);
      instance = plugin_->InstantiateGL(v);
    }
    // Refusing a viewport is an accepted answer; only instances that were actually made get
    // processed and released.
    if (!instance) continue;
    const Result r = ProcessGood(instance);
    EXPECT_TRUE(r.ok() || r.failed()) << "answer " << r.code;
    host_->Bind();
    ScopedStateCheck check("de-instantiate, " + name);
    EXPECT_TRUE(plugin_->DeinstantiateGL(instance));
  }
  const GLObjectCounts after = CountLiveGLObjects();
  EXPECT_EQ(after, before) << "left behind: " << (after - before).ToString();

  // Viewports sent to the live instance as a resize. (A zero width with a
  // real height is left out here: it gives the tallest field the plugin
  // allows, which takes seconds a frame on a software renderer, and
  // instantiation above already runs it.)
  const ff::Viewport resizes[] = {
      {0, 0, 0, 0},
      {0, 0, kW, 0},
      {0, 0, 65535, 65535},
      {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0xFFFFFFFFu, kW, kH},
  };
  // Each resize of the live instance is followed by a frame, which may succeed or fail but must
  // leave the state clean.
  for (const ff::Viewport& v : resizes) {
    const std::string name = nameOf(v);
    SCOPED_TRACE(name);
    {
      host_->Bind();
      ScopedStateCheck check("resize, " + name);
      const Result r = plugin_->Resize(instance_, v);
      EXPECT_TRUE(r.ok() || r.failed()) << "answer " << r.code;
    }
    const Result r = ProcessGood(instance_);
    EXPECT_TRUE(r.ok() || r.failed()) << "answer " << r.code;
  }
  // A return to the real size must succeed and render normally.
  EXPECT_TRUE(plugin_->Resize(instance_, {0, 0, kW, kH}));
  EXPECT_TRUE(ProcessGood(instance_));
}
