// What a host reads from the plugin before it creates anything: the
// information records, the capabilities and the full parameter list.
//
// This program never creates a GL context: every answer here has to come
// from the plugin's prototype, as hosts ask before they instantiate.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/FfglHost.h"

using namespace ffglhost;

namespace {

// Loads the plugin from LUMEN_PLUGIN_PATH. A failed load only records a non-fatal expectation with
// the loader's error text and returns an empty pointer, so each caller still needs
// ASSERT_TRUE(plugin) to stop its test.
std::unique_ptr<PluginLibrary> LoadPlugin() {
  std::string error;
  auto plugin = PluginLibrary::Load(LUMEN_PLUGIN_PATH, &error);
  EXPECT_TRUE(plugin) << error;
  return plugin;
}

// One parameter as a host should see it. The labels are empty for standard parameters. For
// options, their count fixes the number of elements and the expected range maximum.
struct ParamRow {
  const char* name;
  const char* displayName;
  uint32_t type;
  float defaultValue;  // in the parameter's own units; an option's default index
  float min, max;      // ranged parameters only; options run 0 .. labels - 1
  std::vector<const char*> labels;
};

// Short aliases so that each row in kParams fits on one line.
constexpr uint32_t kStd = ff::kTypeStandard;
constexpr uint32_t kOpt = ff::kTypeOption;

// The host-visible parameter list, in host index order: the effect's own
// fourteen, then the framework's fifteen.
const std::vector<ParamRow> kParams = {
    {"Direction", "Direction", kOpt, 0, 0, 0, {"Right", "Left", "Both"}},
    {"Warmth", "Warmth", kStd, 0.65f, 0, 1, {}},
    {"Flow", "Flow", kStd, 1, 0, 3, {}},
    {"Strands", "Strands", kStd, 70, 20, 200, {}},
    {"Reach", "Reach", kStd, 0.65f, 0.1f, 1, {}},
    {"Rainbow", "Rainbow", kStd, 1, 0, 1, {}},
    {"Glow", "Glow", kStd, 0.8f, 0, 1, {}},
    {"Dark", "Dark", kStd, 0.8f, 0, 1, {}},
    {"Beams", "Beams", kStd, 0.7f, 0, 1, {}},
    {"Wrap", "Wrap", kStd, 0.7f, 0, 1, {}},
    {"Height", "Height", kStd, 0.55f, 0, 1, {}},
    {"Stars", "Stars", kStd, 0.5f, 0, 1, {}},
    {"Volume_3D", "Volume 3D", kStd, 0, 0, 1, {}},
    {"Mix", "Mix", kStd, 1, 0, 1, {}},
    {"Motion_Mode", "Motion Mode", kOpt, 0, 0, 0, {"No Motion", "Motion"}},
    {"Motion", "Motion", kStd, 1, 0, 1, {}},
    {"Motion_Sens", "Motion Sens", kStd, 0.6f, 0, 1, {}},
    {"Motion_Decay", "Motion Decay", kStd, 0.92f, 0, 0.99f, {}},
    {"Studio_3D", "Studio 3D", kStd, 0, 0, 1, {}},
    {"Debris", "Debris", kStd, 0.35f, 0, 1, {}},
    {"Collide", "Collide", kStd, 1, 0, 1, {}},
    {"Ground", "Ground", kStd, 1, 0, 1, {}},
    {"Material",
     "Material",
     kOpt,
     0,
     0,
     0,
     {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
      "Sparks", "Sand Dust", "Digital"}},
    {"Edge_Smooth", "Edge Smooth", kStd, 0.8f, 0, 1, {}},
    {"Inertia", "Inertia", kStd, 1, 0, 2, {}},
    {"Scope", "Scope", kOpt, 1, 0, 0, {"Full Frame", "Person"}},
    {"Mask_Source", "Mask Source", kOpt, 0, 0, 0, {"Alpha (KorMatte)", "Luma Key"}},
    {"Luma_Key", "Luma Key", kStd, 0.12f, 0, 1, {}},
    {"Render_Scale", "Render Scale", kOpt, 0, 0, 0, {"Auto", "Full", "75%", "50%"}},
};

// Reads the whole parameter list and compares it with kParams.
void ExpectParameterList(PluginLibrary& plugin) {
  // A count mismatch ends the check here, before any per-parameter call.
  ASSERT_EQ(plugin.NumParameters(), kParams.size());
  for (uint32_t i = 0; i < kParams.size(); ++i) {
    const ParamRow& row = kParams[i];
    // Every failure below is tagged with index and name, such as "parameter 3 Strands", so a
    // single broken row is easy to find.
    SCOPED_TRACE(std::string("parameter ") + std::to_string(i) + " " + row.name);
    // Hosts read at most 16 characters; read further to see the terminator.
    EXPECT_EQ(plugin.ParameterName(i, 64), row.name);
    EXPECT_EQ(plugin.ParameterDisplayName(i), row.displayName);
    EXPECT_EQ(plugin.ParameterType(i), row.type);
    EXPECT_EQ(plugin.ParameterUsage(i), 0u);
    EXPECT_EQ(plugin.ParameterVisibility(i), 1u);
    EXPECT_EQ(plugin.NumElementSeparators(i), 0u);
    EXPECT_EQ(plugin.ParameterGroup(i), "");

    // A missing default returns from the whole function and skips the parameters after it.
    const std::optional<float> def = plugin.ParameterDefault(i);
    ASSERT_TRUE(def);
    EXPECT_FLOAT_EQ(*def, row.defaultValue);

    // For options, row.min and row.max are ignored and the range comes from the labels. Material
    // has twelve labels and expects 0 .. 11; Direction has three and expects 0 .. 2.
    const bool isOption = row.type == kOpt;
    const float min = isOption ? 0.f : row.min;
    const float max = isOption ? float(row.labels.size() - 1) : row.max;
    const std::optional<Range> range = plugin.GetRange(i);
    ASSERT_TRUE(range);
    EXPECT_FLOAT_EQ(range->min, min);
    EXPECT_FLOAT_EQ(range->max, max);
    // The default must lie inside the reported range. Scope's default index 1 sits in 0 .. 1, and
    // Strands' 70 sits in 20 .. 200.
    EXPECT_GE(*def, range->min);
    EXPECT_LE(*def, range->max);

    // Standard rows have no labels, so they must report zero elements, and the inner loop does not
    // run for them.
    ASSERT_EQ(plugin.NumParameterElements(i), row.labels.size());
    for (uint32_t e = 0; e < row.labels.size(); ++e) {
      SCOPED_TRACE("element " + std::to_string(e));
      EXPECT_EQ(plugin.ParameterElementName(i, e), row.labels[e]);
      // Element values are the element indices as floats, so Direction's "Both" is 2.
      EXPECT_EQ(plugin.ParameterElementValue(i, e), float(e));
    }
  }
}

}  // namespace

TEST(Identity, InformationRecordsAsHostsReadThem) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  EXPECT_TRUE(plugin->HasSetLogCallback());

  // Read raw: the fixed-width fields carry no terminator.
  const ff::FFMixed answer = plugin->Call(ff::kGetInfo, ff::MixedUInt(0));
  ASSERT_FALSE(IsFailedPointer(answer));
  const auto* info = static_cast<const ff::PluginInfoRecord*>(answer.PointerValue);
  EXPECT_EQ(info->APIMajorVersion, 2u);
  EXPECT_EQ(info->APIMinorVersion, 1u);
  // The unique ID is four fixed bytes, so it is compared by memcmp rather than as a string.
  EXPECT_EQ(std::memcmp(info->PluginUniqueID, "KR7D", 4), 0);
  // Exactly 16 bytes are taken. The memchr below then finds no NUL, which confirms that the name
  // fills the field with no terminator.
  EXPECT_EQ(std::string(info->PluginName, 16), "Kor LumenDrifter");
  EXPECT_EQ(std::memchr(info->PluginName, '\0', 16), nullptr) << "the name fills its field";
  EXPECT_EQ(info->PluginType, uint32_t(ff::kEffect));

  const std::optional<ExtendedInfo> ext = plugin->GetExtendedInfo();
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->record.PluginMajorVersion, 1u);
  EXPECT_EQ(ext->record.PluginMinorVersion, 0u);
  ASSERT_NE(ext->record.Description, nullptr) << "hosts print it without a null check";
  ASSERT_NE(ext->record.About, nullptr);
  // The pointers must be non-null, but the texts they point to are empty.
  EXPECT_EQ(ext->description, "");
  EXPECT_EQ(ext->about, "");
  EXPECT_EQ(ext->record.FreeFrameExtendedDataSize, 0u);
  EXPECT_EQ(ext->record.FreeFrameExtendedDataBlock, nullptr);
}

TEST(Identity, Capabilities) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  struct Cap {
    uint32_t code;
    uint32_t answer;
  };
  // Each code is paired with its expected answer. The unlisted codes probe numbers around and
  // beyond the known ones, up to the largest 32-bit value, and all of them must answer 0.
  const Cap caps[] = {
      {ff::kCapSetTime, 1},
      {ff::kCapMinInputFrames, 1},
      {ff::kCapMaxInputFrames, 1},
      {ff::kCapTopLeftTextureOrientation, 0},
      // anything else: 0
      {0, 0},
      {1, 0},
      {2, 0},
      {3, 0},
      {4, 0},
      {6, 0},
      {7, 0},
      {8, 0},
      {9, 0},
      {12, 0},
      {13, 0},
      {14, 0},
      {15, 0},
      {17, 0},
      {100, 0},
      {0xFFFFFFFFu, 0},
  };
  // Before and after the host's initialise call: the answers come from the
  // plugin as a whole.
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 checks before Initialise and then initialises. Pass 1 repeats the same checks on the
    // initialised plugin.
    SCOPED_TRACE(pass == 0 ? "before initialise" : "after initialise");
    for (const Cap& c : caps) {
      EXPECT_EQ(plugin->Capability(c.code), c.answer) << "capability " << c.code;
    }
    if (pass == 0) {
      ASSERT_TRUE(plugin->Initialise());
    }
  }
  // Balances the Initialise from pass 0.
  EXPECT_TRUE(plugin->Deinitialise());
}

// Reads the list after Initialise, before any instance exists, as hosts do when they build their
// parameter panels.
TEST(Parameters, ListBeforeAnyInstance) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  ASSERT_TRUE(plugin->Initialise());
  ExpectParameterList(*plugin);
  EXPECT_TRUE(plugin->Deinitialise());
}

// The list must answer with no Initialise at all. De-initialise must succeed twice in a row with
// nothing created. After a fresh Initialise, the list must be unchanged.
TEST(Parameters, AnsweredWithoutInitialiseAndAfterReinitialise) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  {
    SCOPED_TRACE("no initialise call yet");
    ExpectParameterList(*plugin);
  }
  EXPECT_TRUE(plugin->Deinitialise());
  EXPECT_TRUE(plugin->Deinitialise()) << "a second de-initialise has nothing to delete";
  ASSERT_TRUE(plugin->Initialise());
  {
    SCOPED_TRACE("after de-initialise and initialise");
    ExpectParameterList(*plugin);
  }
  EXPECT_TRUE(plugin->Deinitialise());
}
