// The player's logic without a window: its command line, the panel it builds
// from what a plugin reports (this plugin and a minimal one of the tests),
// value texts, the look line, the host clock, bar phase and tap tempo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HostClock.h"
#include "PanelModel.h"
#include "PlayOptions.h"
#include "host/PluginLibrary.h"

using namespace lumenplay;

namespace {

// Taking args by value lets the function prepend the program name, so argv looks the way main
// receives it. Without a message pointer, errors go into a local string that is thrown away.
ParseResult Parse(std::vector<std::string> args, PlayOptions* o, std::string* message = nullptr) {
  args.insert(args.begin(), "lumen_play");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::string ignored;
  return ParsePlayOptions(static_cast<int>(argv.size()), argv.data(), o,
                          message ? message : &ignored);
}

// The panel of a plugin file, read the way the player reads it.
PanelModel ReadModel(const std::string& path) {
  // On a failed load this returns an empty model, so the caller's size ASSERT fails cleanly.
  // EXPECT is used because gtest's ASSERT only works in functions returning void.
  std::string error;
  auto plugin = ffglhost::PluginLibrary::Load(path, &error);
  EXPECT_TRUE(plugin) << error;
  PanelModel model;
  if (!plugin) return model;
  EXPECT_TRUE(plugin->Initialise().ok());
  EXPECT_TRUE(ReadPanelModel(*plugin, &model, &error)) << error;
  // Deinitialise runs after reading, so each call leaves the library as it found it.
  plugin->Deinitialise();
  return model;
}

}  // namespace

TEST(PlayOptions, ReadsEveryPanelValueAndScriptedStep) {
  PlayOptions o;
  ASSERT_EQ(Parse({"--plugin",
                   "x.so",
                   "--input",
                   "clip.mov",
                   "--size",
                   "320x180",
                   "--no-panel",
                   "--background",
                   "black",
                   "--param",
                   "Reach=0.9",
                   "--param",
                   "Material=Leaf Paper",
                   "--bpm",
                   "128.5",
                   "--time-scale",
                   "0.5",
                   "--paused",
                   "--fps",
                   "30",
                   "--fixed-step",
                   "--frames",
                   "90",
                   "--screenshot",
                   "a.png",
                   "--screenshot-at",
                   "3:b.png",
                   "--set-at",
                   "45:Mix=0",
                   "--press-at",
                   "10:R",
                   "--resize-at",
                   "20:200x150",
                   "--check",
                   "--record-to",
                   "out.mov",
                   "--no-vsync"},
                  &o),
            ParseResult::Run);
  EXPECT_EQ(o.plugin, "x.so");
  EXPECT_EQ(o.input, "clip.mov");
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 180);
  EXPECT_TRUE(o.sizeGiven);
  EXPECT_FALSE(o.panel);
  EXPECT_EQ(o.background, Background::Black);
  ASSERT_EQ(o.params.size(), 2u);
  // "Leaf Paper" comes through as one argv entry, so the space stays inside the value.
  EXPECT_EQ(o.params[1], (std::pair<std::string, std::string>("Material", "Leaf Paper")));
  EXPECT_DOUBLE_EQ(o.bpm, 128.5);
  EXPECT_DOUBLE_EQ(o.timeScale, 0.5);
  EXPECT_TRUE(o.paused);
  EXPECT_DOUBLE_EQ(o.fps, 30);
  EXPECT_TRUE(o.fixedStep);
  EXPECT_EQ(o.frames, 90);
  EXPECT_EQ(o.screenshot, "a.png");
  ASSERT_EQ(o.screenshotAt.size(), 1u);
  EXPECT_EQ(o.screenshotAt[0].frame, 3);
  EXPECT_EQ(o.screenshotAt[0].path, "b.png");
  ASSERT_EQ(o.setAt.size(), 1u);
  EXPECT_EQ(o.setAt[0].frame, 45);
  EXPECT_EQ(o.setAt[0].name, "Mix");
  EXPECT_EQ(o.setAt[0].value, "0");
  ASSERT_EQ(o.pressAt.size(), 1u);
  // The key given as "R" is stored lower-case.
  EXPECT_EQ(o.pressAt[0].key, "r");
  ASSERT_EQ(o.resizeAt.size(), 1u);
  EXPECT_EQ(o.resizeAt[0].width, 200);
  EXPECT_EQ(o.resizeAt[0].height, 150);
  EXPECT_TRUE(o.check);
  EXPECT_EQ(o.recordPath, "out.mov");
  EXPECT_FALSE(o.vsync);

  // With no flags at all, the parse must still give Run with these defaults.
  PlayOptions d;
  ASSERT_EQ(Parse({}, &d), ParseResult::Run);
  EXPECT_EQ(d.width, 640);
  EXPECT_EQ(d.height, 360);
  EXPECT_TRUE(d.panel);
  EXPECT_EQ(d.background, Background::Checker);
  EXPECT_EQ(d.frames, 0);
  EXPECT_FALSE(d.fixedStep);
  EXPECT_FALSE(d.camera);

  PlayOptions c;
  ASSERT_EQ(Parse({"--camera"}, &c), ParseResult::Run);
  EXPECT_TRUE(c.camera);
  EXPECT_EQ(c.cameraDevice, "/dev/video0");
  // --camera takes an optional device; the same options object is parsed again and the given path
  // replaces the default.
  ASSERT_EQ(Parse({"--camera", "/dev/video3"}, &c), ParseResult::Run);
  EXPECT_EQ(c.cameraDevice, "/dev/video3");

  std::string help;
  PlayOptions h;
  // --help answers Help, not Run, and puts the usage text in the message.
  EXPECT_EQ(Parse({"--help"}, &h, &help), ParseResult::Help);
  EXPECT_NE(help.find("--set-at"), std::string::npos);
}

TEST(PlayOptions, RejectsMalformedFlagsWithOneLine) {
  // Each entry is wrong in one way: a bad or missing value, a flag that needs another flag, two
  // flags that cannot go together, or an unknown flag.
  const std::vector<std::vector<std::string>> bad = {
      {"--size", "10x10"},
      {"--size", "640"},
      {"--size", "64ox360"},
      {"--param", "Reach"},
      {"--param", "=1"},
      {"--param", "Reach="},
      {"--bpm", "0"},
      {"--bpm", "fast"},
      {"--time-scale", "-1"},
      {"--frames", "-1"},
      {"--fps", "0"},
      {"--background", "white"},
      {"--set-at", "Mix=0"},
      {"--set-at", "x:Mix=0"},
      {"--set-at", "3:Mix"},
      {"--press-at", "3:k"},
      {"--press-at", "space"},
      {"--resize-at", "3:0x0"},
      {"--screenshot-at", "3:"},
      {"--screenshot", "a.png"},
      {"--camera", "/dev/video0", "--input", "a.png"},
      {"--bogus"},
      {"--frames"},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    PlayOptions o;
    std::string message;
    EXPECT_EQ(Parse(args, &o, &message), ParseResult::Error);
    EXPECT_FALSE(message.empty());
    // The message must fit on one line, so the player can print it as a single line of error.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(PlayPanelModel, ListsThisPluginsParametersWithDisplayNamesAndRanges) {
  const PanelModel model = ReadModel(LUMEN_PLUGIN_PATH);
  EXPECT_EQ(model.pluginId, "KR7D");
  EXPECT_EQ(model.pluginName, "Kor LumenDrifter");
  // The list is indexed by e.index below, so parameters must be stored in the plugin's own order,
  // one per index.
  ASSERT_EQ(model.parameters.size(), 29u);

  struct Expected {
    uint32_t index;
    const char* name;
    const char* displayName;
    Control control;
    float min, max, defaultValue;
    size_t labels;
  };
  const Expected expected[] = {
      {0, "Direction", "Direction", Control::Combo, 0, 1, 0, 3},
      {3, "Strands", "Strands", Control::Slider, 20, 200, 70, 0},
      {4, "Reach", "Reach", Control::Slider, 0.1f, 1, 0.65f, 0},
      {12, "Volume_3D", "Volume 3D", Control::Slider, 0, 1, 0, 0},
      {16, "Motion_Sens", "Motion Sens", Control::Slider, 0, 1, 0.6f, 0},
      {17, "Motion_Decay", "Motion Decay", Control::Slider, 0, 0.99f, 0.92f, 0},
      {22, "Material", "Material", Control::Combo, 0, 1, 0, 12},
      {24, "Inertia", "Inertia", Control::Slider, 0, 2, 1, 0},
      {26, "Mask_Source", "Mask Source", Control::Combo, 0, 1, 0, 2},
      {28, "Render_Scale", "Render Scale", Control::Combo, 0, 1, 0, 4},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const PanelParameter& p = model.parameters[e.index];
    EXPECT_EQ(p.index, e.index);
    EXPECT_EQ(p.name, e.name);
    EXPECT_EQ(p.displayName, e.displayName);
    EXPECT_EQ(p.control, e.control);
    EXPECT_EQ(p.labels.size(), e.labels);
    EXPECT_FLOAT_EQ(p.defaultValue, e.defaultValue);
    // Only sliders are checked for a range. The combos here report 0..1.
    if (e.control == Control::Slider) {
      EXPECT_TRUE(p.hasRange);
      EXPECT_FLOAT_EQ(p.min, e.min);
      EXPECT_FLOAT_EQ(p.max, e.max);
    }
  }
  EXPECT_EQ(model.parameters[22].labels[4], "Leaf Paper");
  // Parameter 25's default, mapped through OptionIndex, must land on the label "Person".
  EXPECT_EQ(model.parameters[25]
                .labels[OptionIndex(model.parameters[25], model.parameters[25].defaultValue)],
            "Person");
  // Every parameter has a control that edits it, and the listing names them all.
  const std::string listing = DescribePanel(model);
  for (const PanelParameter& p : model.parameters) {
    EXPECT_NE(p.control, Control::ReadOnly) << p.name;
    EXPECT_NE(listing.find("\"" + p.displayName + "\""), std::string::npos) << p.name;
  }
}

// The minimal effect's reported types decide the controls: standard gives Slider, option Combo,
// integer IntSlider, boolean Toggle and text ReadOnly.
TEST(PlayPanelModel, AnotherEffectGetsItsOwnPanel) {
  const PanelModel model = ReadModel(LUMEN_MINIMAL_EFFECT);
  EXPECT_EQ(model.pluginId, "TMIN");
  EXPECT_EQ(model.pluginName, "Minimal Effect");
  ASSERT_EQ(model.parameters.size(), 6u);
  struct Expected {
    const char* name;
    const char* displayName;
    Control control;
    const char* group;
  };
  const Expected expected[] = {
      {"Level", "Level", Control::Slider, "Colour"},
      {"Tint", "Tint", Control::Combo, "Colour"},
      {"Opacity", "Output Opacity", Control::Slider, "Colour"},
      {"Steps", "Steps", Control::IntSlider, "Colour"},
      {"Misbehave", "Misbehave", Control::Toggle, "Testing"},
      {"Note", "Note", Control::ReadOnly, "Testing"},
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(model.parameters[i].name, expected[i].name);
    EXPECT_EQ(model.parameters[i].displayName, expected[i].displayName);
    EXPECT_EQ(model.parameters[i].control, expected[i].control);
    EXPECT_EQ(model.parameters[i].group, expected[i].group);
  }
  EXPECT_EQ(model.parameters[1].labels, (std::vector<std::string>{"Red", "Green", "Blue"}));
  // Steps keeps its reported range and default in its own units of 2..8.
  EXPECT_FLOAT_EQ(model.parameters[3].min, 2);
  EXPECT_FLOAT_EQ(model.parameters[3].max, 8);
  EXPECT_FLOAT_EQ(model.parameters[3].defaultValue, 4);
}

TEST(PlayPanelModel, ValuesFromTextAndBack) {
  const PanelModel model = ReadModel(LUMEN_PLUGIN_PATH);
  ASSERT_EQ(model.parameters.size(), 29u);
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    float value;
    const char* back;  // TextForValue of the value
  };
  // Lookups ignore case and accept the display name ("motion sens" finds Motion_Sens). Combos take
  // a label or an index, and "12" is refused because Material's labels run 0..11. Render Scale's
  // "50%" is its fourth label, index 3.
  const Case cases[] = {
      {"Reach", "0.9", true, 0.9f, "0.9"},      {"reach", "0.1", true, 0.1f, "0.1"},
      {"Reach", "0.05", false, 0, ""},  // below its range
      {"Reach", "lots", false, 0, ""},          {"Material", "leaf paper", true, 4, "Leaf Paper"},
      {"Material", "4", true, 4, "Leaf Paper"}, {"Material", "12", false, 0, ""},
      {"Material", "Plasma", false, 0, ""},     {"motion sens", "0.25", true, 0.25f, "0.25"},
      {"Render Scale", "50%", true, 3, "50%"},  {"Strands", "200", true, 200, "200"},
      {"Strands", "201", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.text);
    const PanelParameter* p = FindParameter(model, c.name);
    ASSERT_NE(p, nullptr);
    float value = -1;
    std::string error;
    EXPECT_EQ(ValueFromText(*p, c.text, &value, &error), c.ok);
    if (!c.ok) {
      // A refused value's error must name the parameter.
      EXPECT_NE(error.find(p->name), std::string::npos) << error;
      continue;
    }
    EXPECT_FLOAT_EQ(value, c.value);
    EXPECT_EQ(TextForValue(*p, value), c.back);
  }
  EXPECT_EQ(FindParameter(model, "Nope"), nullptr);

  const PanelModel minimal = ReadModel(LUMEN_MINIMAL_EFFECT);
  ASSERT_EQ(minimal.parameters.size(), 6u);
  float v = -1;
  std::string error;
  // A toggle reads "on" as 1.0 and writes it back as "on".
  EXPECT_TRUE(ValueFromText(minimal.parameters[4], "on", &v, &error));
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(TextForValue(minimal.parameters[4], v), "on");
  EXPECT_FALSE(ValueFromText(minimal.parameters[4], "maybe", &v, &error));
  // An integer parameter rejects a fractional text; the text parameter rejects any value.
  EXPECT_FALSE(ValueFromText(minimal.parameters[3], "2.5", &v, &error));   // an integer parameter
  EXPECT_FALSE(ValueFromText(minimal.parameters[5], "text", &v, &error));  // read-only
}

TEST(PlayPanelModel, LookLineReopensTheSameValues) {
  const PanelModel model = ReadModel(LUMEN_PLUGIN_PATH);
  ASSERT_EQ(model.parameters.size(), 29u);
  std::vector<float> values;
  for (const PanelParameter& p : model.parameters) values.push_back(p.defaultValue);
  // TextForValue must print enough digits for ValueFromText to give back exactly this float; the
  // comparison further down uses exact equality.
  values[4] = 0.8123457f;  // Reach: a value no short decimal gives
  values[22] = 4;          // Material = Leaf Paper (a label with a space)
  values[13] = 0;          // Mix

  // The parameters come in index order (Reach 4, Mix 13, Material 22), then the transport flags.
  const std::vector<std::string> look =
      LookArguments(model, values, 128, 0.5, true, Background::Black);
  // Only what differs from the defaults, then the transport.
  EXPECT_EQ(look, (std::vector<std::string>{
                      "--param", "Reach=" + TextForValue(model.parameters[4], values[4]), "--param",
                      "Mix=0", "--param", "Material=Leaf Paper", "--bpm", "128", "--time-scale",
                      "0.5", "--paused", "--background", "black"}));
  // Words with spaces or quotes are put in single quotes, and an inner quote becomes '\''.
  EXPECT_EQ(ShellLine({"lumen_play", "--param", "Material=Leaf Paper", "--input", "it's.mov"}),
            "lumen_play --param 'Material=Leaf Paper' --input 'it'\\''s.mov'");

  PlayOptions o;
  std::string message;
  std::vector<std::string> args = look;
  ASSERT_EQ(Parse(args, &o, &message), ParseResult::Run) << message;
  std::vector<float> reopened;
  for (const PanelParameter& p : model.parameters) reopened.push_back(p.defaultValue);
  for (const auto& [name, text] : o.params) {
    const PanelParameter* p = FindParameter(model, name);
    ASSERT_NE(p, nullptr) << name;
    ASSERT_TRUE(ValueFromText(*p, text, &reopened[p->index], &message)) << message;
  }
  EXPECT_EQ(reopened, values);
  EXPECT_EQ(o.bpm, 128);
  EXPECT_EQ(o.timeScale, 0.5);
  EXPECT_TRUE(o.paused);
  EXPECT_EQ(o.background, Background::Black);

  std::vector<float> defaults;
  for (const PanelParameter& p : model.parameters) defaults.push_back(p.defaultValue);
  // 120 bpm, time scale 1, not paused and the checkerboard are exactly the values LookArguments
  // leaves out.
  EXPECT_TRUE(LookArguments(model, defaults, 120, 1, false, Background::Checker).empty());
}

TEST(PlayClock, FixedStepShowsFrameNAtNOverFps) {
  for (double fps : {30.0, 29.97, 25.0, 60.0}) {
    SCOPED_TRACE(fps);
    HostClock clock(true, fps);
    for (int n = 0; n < 400; ++n) {
      // Fixed step ignores the wall time, and frame n must show exactly n / fps; 29.97 is the rate
      // where a loose sum or product could drift off n.
      const double t = clock.Advance(123.0);  // the wall time does not count
      ASSERT_EQ(t, n / fps) << "frame " << n;
      ASSERT_EQ(SequenceFrameAt(t, fps, 1000000), n) << "frame " << n;
    }
  }
}

TEST(PlayClock, PauseAndTimeScale) {
  HostClock fixed(true, 10);
  // At 10 fps the first Advance shows 0, so the second one reaches 0.1.
  fixed.Advance(0);  // frame 0 at 0
  fixed.Advance(0);
  EXPECT_DOUBLE_EQ(fixed.Time(), 0.1);
  fixed.SetPaused(true);
  fixed.Advance(0);
  fixed.Advance(0);
  EXPECT_DOUBLE_EQ(fixed.Time(), 0.1);
  fixed.SetPaused(false);
  fixed.SetTimeScale(0.5);
  fixed.Advance(0);
  // At scale 0.5 one step of 0.1 adds 0.05: 0.1 + 0.05 = 0.15.
  EXPECT_DOUBLE_EQ(fixed.Time(), 0.15);
  fixed.SetTimeScale(-3);  // counts as stopped
  fixed.Advance(0);
  EXPECT_DOUBLE_EQ(fixed.Time(), 0.15);

  HostClock live(false, 60);
  // The first frame shows 0 however large the wall delta.
  EXPECT_EQ(live.Advance(5.0), 0.0);  // the first frame shows time 0
  live.Advance(0.02);
  live.SetTimeScale(2);
  live.Advance(0.01);
  // 0.02 at scale 1, then 0.01 at scale 2, gives 0.02 + 0.02 = 0.04.
  EXPECT_DOUBLE_EQ(live.Time(), 0.04);
  live.SetPaused(true);
  live.Advance(1.0);
  EXPECT_DOUBLE_EQ(live.Time(), 0.04);
}

TEST(PlayClock, BarPhaseRunsOnAcrossTempoChangesAndTaps) {
  // One tempo from the start: the render tool's beats = t * bpm / 60.
  BeatClock beat(120);
  // At t = 1.9, 120 bpm gives 3.8 beats and a bar phase of 3.8 / 4 = 0.95. Both sides are compared
  // as floats.
  for (double t : {0.0, 0.3, 1.9, 2.0, 7.77}) {
    const double beats = t * 120 / 60;
    EXPECT_EQ(static_cast<float>(beat.BarPhaseAt(t)),
              static_cast<float>(beats / 4 - std::floor(beats / 4)))
        << t;
  }
  // A tempo change keeps the phase at the moment of the change.
  const double before = beat.BarPhaseAt(1.25);
  // The change is made at 1.25, so beats are continuous there and only their rate changes
  // afterwards.
  beat.SetBpm(90, 1.25);
  EXPECT_NEAR(beat.BarPhaseAt(1.25), before, 1e-12);
  EXPECT_NEAR(beat.BeatsAt(1.25 + 2.0 / 3.0), beat.BeatsAt(1.25) + 1.0,
              1e-12);  // 90 bpm: a beat per 2/3 s
  beat.SetBpm(1000, 2.0);
  // A tempo above the limit is clamped to kMaxBpm, not refused.
  EXPECT_EQ(beat.Bpm(), BeatClock::kMaxBpm);
  // A tap makes its moment the start of a beat.
  beat.AlignBeat(3.1);
  EXPECT_NEAR(beat.BeatsAt(3.1), std::round(beat.BeatsAt(3.1)), 1e-12);
  // The phase stays in [0, 1) at every sampled time, across the tempo changes and the tap.
  for (double t = 0; t < 20; t += 0.37) {
    const double phase = beat.BarPhaseAt(t);
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, 1.0);
  }
}

TEST(PlayClock, TapTempo) {
  TapTempo tap;
  // A single tap has no interval yet, so it gives no tempo.
  EXPECT_FALSE(tap.Tap(10.0));
  EXPECT_NEAR(*tap.Tap(10.5), 120, 1e-9);
  EXPECT_NEAR(*tap.Tap(11.0), 120, 1e-9);
  // The intervals are 0.5, 0.5 and 0.6: 1.6 s over 3 beats is 112.5 bpm.
  EXPECT_NEAR(*tap.Tap(11.6), 60.0 / (1.6 / 3), 1e-9);  // mean of the series
  // A long pause starts a new series.
  EXPECT_FALSE(tap.Tap(20.0));
  EXPECT_EQ(tap.TapsInSeries(), 1);
  // 20.0 came 8.4 s after the last tap, so the series restarts; the 0.4 s interval gives 150 bpm.
  EXPECT_NEAR(*tap.Tap(20.4), 150, 1e-9);
  // Only the last taps count.
  for (int i = 1; i <= 20; ++i) tap.Tap(20.4 + i * 0.25);
  EXPECT_EQ(tap.TapsInSeries(), static_cast<int>(TapTempo::kMaxTaps));
  // Once the older taps drop out, only the 0.25 s intervals remain: 60 / 0.25 = 240 bpm.
  EXPECT_NEAR(*tap.Tap(20.4 + 21 * 0.25), 240, 1e-6);
}
