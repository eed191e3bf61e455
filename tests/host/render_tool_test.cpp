// The render tool's own pieces: command-line parsing, keyframes, the bar
// phase, the frame plan, output types, input patterns, the PNG round trip and
// the built-in performer that every render and benchmark uses as its input.
#include <gtest/gtest.h>

#ifdef LUMEN_HAVE_RENDER_SUPPORT

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "render/FramePlan.h"
#include "render/Image.h"
#include "render/InputSequence.h"
#include "render/Keyframes.h"
#include "render/Options.h"
#include "render/Performer.h"
#include "render/Png.h"
#include "render/media/OutputFormat.h"

using namespace lumenrender;

namespace {

// ParseOptions expects a real argv, so the program name is put in front as argv[0]. The pointers
// in argv point into `args`, which lives until the call returns. Callers that pass no error string
// get their message written to a local and dropped.
bool Parse(std::vector<std::string> args, Options* o, std::string* error = nullptr) {
  args.insert(args.begin(), "lumen_render");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::string ignored;
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error ? error : &ignored);
}

// Each option is given in one of its two forms, "--name value" or "--name=value". In "Odd=a=b"
// only the first '=' splits the parameter from its value.
TEST(RenderOptions, ParsesValuesInBothForms) {
  Options o;
  ASSERT_TRUE(Parse(
      {"--size", "320x180", "--frames=24", "--fps", "60", "--param", "Render_Scale=50%", "--param",
       "Odd=a=b", "--input", "in_%04d.png", "--premultiplied", "--every", "3", "--alpha"},
      &o));
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 180);
  EXPECT_TRUE(o.sizeGiven);
  EXPECT_EQ(o.frames, 24);
  EXPECT_DOUBLE_EQ(o.fps, 60.0);
  ASSERT_EQ(o.params.size(), 2u);
  EXPECT_EQ(o.params[0], (std::pair<std::string, std::string>("Render_Scale", "50%")));
  EXPECT_EQ(o.params[1], (std::pair<std::string, std::string>("Odd", "a=b")));  // first '=' splits
  EXPECT_EQ(o.input, "in_%04d.png");
  EXPECT_TRUE(o.premultipliedInput);
  EXPECT_EQ(o.every, 3);
  EXPECT_TRUE(o.alpha);

  Options d;  // defaults
  ASSERT_TRUE(Parse({}, &d));
  EXPECT_EQ(d.width, 640);
  EXPECT_EQ(d.height, 360);
  EXPECT_EQ(d.frames, 48);
  EXPECT_TRUE(d.input.empty());
  EXPECT_FALSE(d.premultipliedInput);
  // The expected contact-sheet steps: with default options, 12 frames keep every frame, 13 keep
  // every second and 48 every fourth. The --every 3 given to `o` sets the step to 3 for 48 frames.
  EXPECT_EQ(ContactSheetStep(d, 48), 4);
  EXPECT_EQ(ContactSheetStep(d, 12), 1);
  EXPECT_EQ(ContactSheetStep(d, 13), 2);
  EXPECT_EQ(ContactSheetStep(o, 48), 3);
}

// Each line must fail with a non-empty, one-line message. "--loop" alone is refused here, but with
// --frames (further down) it is accepted, and "--loop 0" is refused. The last case gives
// --performer and --input together.
TEST(RenderOptions, RejectsMalformedCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {"--size", "0x10"},
      {"--size", "640"},
      {"--size", "99999x10"},
      {"--size"},
      {"--frames", "-1"},
      {"--frames", "12abc"},
      {"--fps", "nan"},
      {"--fps", "0"},
      {"--param", "=3"},
      {"--param", "Direction"},
      {"--param", "Mix="},
      {"--every", "0"},
      {"--alpha=1"},
      {"--bogus"},
      {"--plugin"},
      {"-x"},
      {"--fps", "inf"},
      {"--start", "-1"},
      {"--duration", "0"},
      {"--loop", "0"},
      {"--loop"},
      {"--background", "blue"},
      {"--output"},
      {"stray"},
      {"--performer", "--input", "a.mov"},
  };
  for (const auto& args : bad) {
    // Every case has at least one argument, so args[0] exists; the second is added only when
    // present.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(args, &o, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;  // one line
  }
}

TEST(RenderOptions, ParsesVideoOptions) {
  Options o;
  ASSERT_TRUE(Parse({"--input", "clip.mov", "--output", "out/x.webm", "--start", "1.5",
                     "--duration=4", "--loop", "3", "--bpm", "128", "--param", "Flow=0:0.5,4:2",
                     "--background", "#102030", "--codec", "png", "--output", "out/y.mov"},
                    &o));
  EXPECT_EQ(o.input, "clip.mov");
  EXPECT_EQ(o.output, "out/y.mov");  // the last of a repeated option wins
  EXPECT_DOUBLE_EQ(o.start, 1.5);
  EXPECT_DOUBLE_EQ(o.duration, 4.0);
  EXPECT_TRUE(o.durationGiven);
  EXPECT_EQ(o.loop, 3);
  EXPECT_DOUBLE_EQ(o.bpm, 128.0);
  ASSERT_EQ(o.params.size(), 1u);
  EXPECT_EQ(o.params[0].second, "0:0.5,4:2");  // not split at the commas
  // "#102030" is read as hex bytes: 0x10 red, 0x30 blue.
  EXPECT_EQ(o.background[0], 0x10);
  EXPECT_EQ(o.background[2], 0x30);
  EXPECT_EQ(o.codec, "png");
  EXPECT_FALSE(o.fpsGiven);
  EXPECT_FALSE(WritesPngFrames(o));  // --output alone writes no PNG frames and no sheet
  EXPECT_EQ(ContactSheetPath(o), "");

  Options endless;  // --loop without a count, bounded by --frames
  ASSERT_TRUE(Parse({"--loop", "--frames", "10", "--out", "dir", "--output", "a.mov"}, &endless));
  // A loop count of 0 stands for an endless loop; --frames 10 bounds it.
  EXPECT_EQ(endless.loop, 0);
  EXPECT_TRUE(WritesPngFrames(endless));
  EXPECT_EQ(ContactSheetPath(endless),
            (std::filesystem::path("dir") / "contact_sheet.png").string());

  Options help;
  // -h sets the help flag even after another flag such as --list-params.
  ASSERT_TRUE(Parse({"--list-params", "-h"}, &help));
  EXPECT_TRUE(help.help);
  // The usage text must name the plugin path it is given. It must also list exit codes, including
  // 130, which is 128 plus SIGINT's number 2.
  const std::string usage = Usage("/p/plugin.so");
  for (const char* text :
       {"/p/plugin.so", "--output", "--param", "Examples:", "Exit codes:", "130"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
}

TEST(RenderKeyframes, ParsesListsAndRejectsBadOnes) {
  std::vector<KeyframeText> keys;
  std::string error;
  // Spaces around entries are trimmed, and values stay text, so an option label such as "Both"
  // passes the parse.
  ASSERT_TRUE(ParseKeyframes("0:0.5, 4:2 ,6.5:Both", &keys, &error)) << error;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_DOUBLE_EQ(keys[1].time, 4.0);
  EXPECT_EQ(keys[1].value, "2");
  EXPECT_EQ(keys[2].value, "Both");
  EXPECT_TRUE(IsKeyframeList("0:1"));
  EXPECT_FALSE(IsKeyframeList("Both"));

  // Refused: an empty list, a trailing comma, an entry without ':', a second entry without a time,
  // text, negative, NaN or infinite times, times that decrease or repeat, and an empty value.
  const char* bad[] = {"",      "0:1,",    "1",       "0:1,1", "x:1",  "-1:1",
                       "nan:1", "2:1,1:0", "1:1,1:2", "0:",    "inf:3"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseKeyframes(text, &keys, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(RenderKeyframes, InterpolateHoldAndStep) {
  // The linear track holds its first value before the first key and its last value after the last
  // key, and interpolates in between. At t=2, halfway from 1 to 3, it gives 0.5 + (2.5 - 0.5) / 2
  // = 1.5. At 3.5 it gives 1.25, halfway from 2.5 down to 0. The stepped track keeps a key's value
  // until the next key's time.
  const ParameterTrack linear(3, "Flow", {{1.0, 0.5f}, {3.0, 2.5f}, {4.0, 0.0f}}, false);
  const ParameterTrack stepped(0, "Direction", {{1.0, 0.0f}, {2.0, 2.0f}}, true);
  struct Case {
    double t;
    float linear, stepped;
  } cases[] = {
      {0.0, 0.5f, 0.0f}, {1.0, 0.5f, 0.0f},  {2.0, 1.5f, 2.0f}, {2.5, 2.0f, 2.0f},
      {3.0, 2.5f, 2.0f}, {3.5, 1.25f, 2.0f}, {4.0, 0.0f, 2.0f}, {99.0, 0.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_FLOAT_EQ(linear.ValueAt(c.t), c.linear);
    EXPECT_FLOAT_EQ(stepped.ValueAt(c.t), c.stepped);
  }
  // Just before the key at 2 s, the stepped track still shows the previous key's value.
  EXPECT_FLOAT_EQ(stepped.ValueAt(1.999), 0.0f);
  // A track with a single key counts as constant.
  EXPECT_TRUE(ParameterTrack(1, "Mix", {{0.0, 1.0f}}, false).Constant());
}

// The phase is the fractional part of seconds * bpm / 60 / 4. At 120 bpm, 0.5 s is one beat and
// 0.25 bar; 2 s is a whole bar, so the phase wraps to 0.
TEST(RenderKeyframes, BarPhaseIsTheFractionOfAFourBeatBar) {
  struct Case {
    double seconds, bpm, phase;
  } cases[] = {
      {0.0, 120, 0.0}, {0.5, 120, 0.25}, {1.9, 120, 0.95},          {2.0, 120, 0.0},
      {3.0, 120, 0.5}, {0.5, 60, 0.125}, {10.0, 128, 0.3333333333},  // 21.333 beats: 5 bars and a
                                                                     // third
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.bpm));
    const double phase = BarPhase(c.seconds, c.bpm);
    EXPECT_NEAR(phase, c.phase, 1e-6);
    EXPECT_GE(phase, 0.0);
    // Every phase stays in [0, 1).
    EXPECT_LT(phase, 1.0);
  }
}

// Source frames fed to the picker one by one (the last shown for `last`
// seconds); returns for each output frame the index of the source frame it
// shows and its output time.
std::vector<std::pair<int, double>> Pick(const FramePlanSettings& settings,
                                         const std::vector<double>& times, double last) {
  // The picker stops taking frames once Done() reports true. Whatever output times Take leaves in
  // `out` for a frame are credited to that source index.
  FramePicker picker(settings);
  std::vector<std::pair<int, double>> picked;
  std::vector<double> out;
  for (size_t i = 0; i < times.size() && !picker.Done(); ++i) {
    // A frame is on screen from its own stamp to the next frame's stamp. The last frame has no
    // successor, so `last` gives its length.
    picker.Take(times[i], i + 1 < times.size() ? times[i + 1] : times[i] + last, &out);
    for (double t : out) picked.emplace_back(static_cast<int>(i), t);
  }
  return picked;
}

// In "own times, cut" the frame on screen at the cut start 0.05 (stamped 0.04) becomes time 0.
// Later stamps shift back by 0.05: 0.1 to 0.05, 0.18 to 0.13. In "irregular to a fixed rate" the
// outputs at 0.05 s steps pick 0, 1, 2, 2, 4: at 0.15 the frame stamped 0.18 has not begun.
TEST(RenderFramePlan, PicksTheFrameAtOrBeforeEachOutputTime) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> at25, msRounded30, irregular;
  for (int i = 0; i < 10; ++i) at25.push_back(i / 25.0);
  for (int i = 0; i < 10; ++i)
    msRounded30.push_back(std::round(i * 1000.0 / 30) / 1000);  // WebM/Matroska stamps
  irregular = {0.0, 0.04, 0.1, 0.18, 0.2};
  struct Case {
    const char* name;
    FramePlanSettings plan;
    const std::vector<double>* times;
    double last;
    std::vector<int> sources;
    std::vector<double> outputTimes;
  } cases[] = {
      {"own times",
       {false, 0, 0, inf, -1},
       &irregular,
       0.04,
       {0, 1, 2, 3, 4},
       {0, 0.04, 0.1, 0.18, 0.2}},
      {"own times, cut", {false, 0, 0.05, 0.14, -1}, &irregular, 0.04, {1, 2, 3}, {0, 0.05, 0.13}},
      {"own times, count", {false, 0, 0, inf, 2}, &irregular, 0.04, {0, 1}, {0, 0.04}},
      {"twice the rate",
       {true, 50, 0, inf, -1},
       &at25,
       0.04,
       {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9},
       {}},
      {"half the rate",
       {true, 12.5, 0, inf, -1},
       &at25,
       0.04,
       {0, 2, 4, 6, 8},
       {0, 0.08, 0.16, 0.24, 0.32}},
      {"fixed rate, start between frames",
       {true, 25, 0.05, 0.1, -1},
       &at25,
       0.04,
       {1, 2, 3},
       {0, 0.04, 0.08}},
      {"same rate, stamps in ms",
       {true, 30, 0, inf, -1},
       &msRounded30,
       1 / 30.0,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {}},
      {"irregular to a fixed rate",
       {true, 20, 0, inf, -1},
       &irregular,
       0.04,
       {0, 1, 2, 2, 4},
       {0, 0.05, 0.1, 0.15, 0.2}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resampling gets 0.5 ms of slack so millisecond-rounded stamps still count as at or before an
    // output time. At 30 fps frame 2 is stamped 0.067, about 0.00033 after 2/30. Without the
    // slack, output 2 would show frame 1.
    if (c.plan.resample) c.plan.tolerance = 0.0005;
    const auto picked = Pick(c.plan, *c.times, c.last);
    std::vector<int> sources;
    for (const auto& p : picked) sources.push_back(p.first);
    EXPECT_EQ(sources, c.sources);
    // Only the listed output times are compared; an empty list leaves the check to the resampling
    // loop below.
    for (size_t i = 0; i < c.outputTimes.size() && i < picked.size(); ++i)
      EXPECT_NEAR(picked[i].second, c.outputTimes[i], 1e-9) << i;
    if (c.plan.resample) {
      // Resampled output frames sit exactly on i / fps, whatever the source stamps were.
      for (size_t i = 0; i < picked.size(); ++i)
        EXPECT_NEAR(picked[i].second, i / c.plan.fps, 1e-9) << i;
    }
  }
}

// The extension is matched regardless of case ("SHOW.MOV"), and a codec overrides the container's
// default. A lone .png without a pattern is refused, as is an unsupported codec or extension.
TEST(RenderOutput, ChoosesTheFormatByExtensionAndCodec) {
  struct Case {
    const char* path;
    const char* codec;
    const char* encoder;  // nullptr: rejected
    bool alpha, deep;
  } cases[] = {
      {"show.mov", "", "prores_ks", true, true},   {"SHOW.MOV", "png", "png", true, false},
      {"a/b.webm", "", "libvpx-vp9", true, false}, {"x.mkv", "", "ffv1", true, false},
      {"x.mp4", "", "libx264", false, false},      {"f_%04d.png", "", "png", true, false},
      {"still.png", "", nullptr, false, false},    {"x.mov", "h264", nullptr, false, false},
      {"x.avi", "", nullptr, false, false},        {"noextension", "", nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.codec);
    lumenmedia::OutputFormat format{};
    std::string error;
    const bool ok = lumenmedia::ChooseOutputFormat(c.path, c.codec, &format, &error);
    if (!c.encoder) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error.rfind(c.path, 0), 0u) << error;  // names the file
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_STREQ(format.encoder, c.encoder);
    EXPECT_EQ(format.alpha, c.alpha);
    EXPECT_EQ(format.deep, c.deep);
  }
}

// The names match regardless of case, and '_' matches a space. A shortened name or a differing
// letter does not match.
TEST(RenderOptions, ParameterNamesMatchLikeTheHostShowsThem) {
  EXPECT_TRUE(SameName("Render_Scale", "render scale"));
  EXPECT_TRUE(SameName("Render Scale", "RENDER_SCALE"));
  EXPECT_FALSE(SameName("Render_Scale", "Render_Scal"));
  EXPECT_FALSE(SameName("Mix", "Max"));
}

// A pattern must hold exactly one integer conversion; flags and width are allowed. "%%" is a
// literal percent sign, and a lone trailing '%' is refused.
TEST(RenderInput, PatternsFormatOneIntegerOnly) {
  struct Case {
    const char* pattern;
    int index;
    const char* expected;  // nullptr: rejected
  } cases[] = {
      {"in_%04d.png", 7, "in_0007.png"},
      {"f%d.png", 123, "f123.png"},
      {"a%%b_%d.png", 3, "a%b_3.png"},
      {"x%3d", 5, "x  5"},
      {"%s.png", 1, nullptr},
      {"%d_%d.png", 1, nullptr},
      {"plain.png", 1, nullptr},
      {"%4.2f", 1, nullptr},
      {"trailing%", 1, nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    const bool ok = FormatPattern(c.pattern, c.index, &out);
    if (c.expected) {
      EXPECT_TRUE(ok) << c.pattern;
      EXPECT_EQ(out, c.expected) << c.pattern;
    } else {
      EXPECT_FALSE(ok) << c.pattern;
    }
  }
}

// Writes a few PNGs, then finds them back as a pattern (starting at 1), as a
// folder and as a single file; reading gives the pixels written.
TEST(RenderInput, FindsSequencesAndRoundTripsPng) {
  namespace fs = std::filesystem;
  // A folder named after the test's random seed; anything left from an earlier run is removed
  // first.
  const fs::path dir =
      fs::temp_directory_path() /
      ("lumen_render_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Image img(5, 3);
  // The bytes i * 13 wrap modulo 256 in the cast. This gives varied values in every channel, alpha
  // included, so the round trip checks all four channels.
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>(i * 13);
  std::string error;
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in_%03d.png", i);
    // `true` writes RGBA; the later call with `false` writes RGB.
    ASSERT_TRUE(WritePng((dir / name).string(), img, true, &error)) << error;
  }
  std::vector<std::string> files;
  // The pattern finds in_001 to in_003 even though numbering does not start at 0, and lists them
  // in order.
  ASSERT_TRUE(ResolveInput((dir / "in_%03d.png").string(), &files, &error)) << error;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(fs::path(files[0]).filename(), "in_001.png");
  ASSERT_TRUE(ResolveInput(dir.string(), &files, &error)) << error;
  EXPECT_EQ(files.size(), 3u);
  ASSERT_TRUE(ResolveInput(files[2], &files, &error)) << error;
  EXPECT_EQ(files.size(), 1u);
  // A pattern that matches no file, or a single file that does not exist, is refused.
  EXPECT_FALSE(ResolveInput((dir / "none_%d.png").string(), &files, &error));
  EXPECT_FALSE(ResolveInput((dir / "missing.png").string(), &files, &error));

  Image back;
  ASSERT_TRUE(ReadPng(files[0], &back, &error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.rgba, img.rgba);

  // RGB output drops alpha; reading it back gives opaque pixels.
  ASSERT_TRUE(WritePng((dir / "rgb.png").string(), img, false, &error)) << error;
  ASSERT_TRUE(ReadPng((dir / "rgb.png").string(), &back, &error)) << error;
  EXPECT_EQ(back.rgba[0], img.rgba[0]);
  // The dropped alpha comes back as 255, fully opaque.
  EXPECT_EQ(back.rgba[3], 255);
  fs::remove_all(dir);
}

TEST(RenderImage, PremultiplyRoundTripsAndCompositesOverBlack) {
  Image img(3, 1);
  const uint8_t px[] = {200, 100, 50, 128, 255, 255, 255, 0, 10, 20, 30, 255};
  std::copy(std::begin(px), std::end(px), img.rgba.begin());
  Premultiply(img);
  // Pixel 0: 200 * 128 / 255 = 100.4, rounded to 100. Pixel 2 is opaque, so its colour stays 10.
  EXPECT_EQ(img.rgba[0], 100);  // 200 * 128 / 255, rounded
  EXPECT_EQ(img.rgba[4], 0);    // transparent pixels lose their colour
  EXPECT_EQ(img.rgba[8], 10);
  Image straight = img;
  Unpremultiply(straight);
  // 100 * 255 / 128 = 199.2: the 8-bit round trip loses up to a step or two.
  EXPECT_NEAR(straight.rgba[0], 200, 2);
  // A transparent pixel has nothing left to divide, so its colour stays 0.
  EXPECT_EQ(straight.rgba[4], 0);
  CompositeOverBlack(img);
  EXPECT_EQ(img.rgba[3], 255);
  // The colour is already premultiplied, so compositing over black only sets alpha to 255.
  EXPECT_EQ(img.rgba[0], 100);
}

// ---------------------------------------------------------------- performer

double Coverage(const Image& img) {
  // Mean alpha over all pixels, from 0 (empty) to 1 (all opaque).
  double sum = 0;
  for (size_t i = 3; i < img.rgba.size(); i += 4) sum += img.rgba[i];
  return sum / 255.0 / (img.width * img.height);
}

double CentroidX(const Image& img) {
  // The alpha-weighted mean x, divided by the width so it is comparable across sizes. A picture
  // with no alpha at all gives -1.
  double sum = 0, weight = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      sum += x * img.Pixel(x, y)[3];
      weight += img.Pixel(x, y)[3];
    }
  return weight > 0 ? sum / weight / img.width : -1;
}

TEST(Performer, HasABodyInTheRightOrderAtAnyTime) {
  // Pose heights grow upwards (the head has the greatest y), and the picture spans 0 to 1 in y.
  // The poses are sampled every 0.37 s over 20 s.
  for (double t = 0; t < 20; t += 0.37) {
    const PerformerPose p = Performer::PoseAtTime(t, 16.0 / 9.0);
    for (int k = 0; k < 2; ++k) {
      EXPECT_GT(p.headCentre.y - p.headRadiusY, p.shoulder[k].y) << t;  // head above the shoulders
      EXPECT_GT(p.shoulder[k].y, p.hipJoint[k].y) << t;
      EXPECT_GT(p.hipJoint[k].y, p.knee[k].y) << t;
      EXPECT_GT(p.knee[k].y, p.ankle[k].y) << t;
      EXPECT_GE(p.ankle[k].y, 0.0) << t;  // feet inside the picture
    }
    EXPECT_LT(p.headCentre.y + p.headRadiusY, 1.0) << t;
    EXPECT_GT(p.neckTop.y, p.neckBase.y) << t;
  }
  // The right arm goes up to wave at some point; the left one never does.
  bool waved = false;
  for (double t = 0; t < 5; t += 0.1) {
    const PerformerPose p = Performer::PoseAtTime(t, 16.0 / 9.0);
    // Index 1 is the right arm. A wave is any moment its wrist rises above the head's centre.
    waved = waved || p.wrist[1].y > p.headCentre.y;
    EXPECT_LT(p.wrist[0].y, p.shoulder[0].y) << t;
  }
  EXPECT_TRUE(waved);
}

TEST(Performer, WalksAndHopsSideways) {
  // At 30 fps, frames 15 and 30 are 0.5 s and 1 s in.
  const Performer performer(320, 180, 30);
  const Image a = performer.Render(0), b = performer.Render(15), c = performer.Render(30);
  EXPECT_GT(std::fabs(CentroidX(b) - CentroidX(a)), 0.05);  // half a second of walking
  EXPECT_GT(std::fabs(CentroidX(c) - CentroidX(b)), 0.05);
  // The first hop moves the whole body by a clear step within a tenth of a second.
  const double before = Performer::PoseAtTime(0.89, 16.0 / 9.0).pelvis.x;
  const double after = Performer::PoseAtTime(1.01, 16.0 / 9.0).pelvis.x;
  EXPECT_GT(std::fabs(after - before), 0.06);
}

TEST(Performer, DrawsAPremultipliedSoftEdgedKeyDeterministically) {
  const Performer performer(320, 180, 30);
  const Image img = performer.Render(20);
  ASSERT_EQ(img.width, 320);
  ASSERT_EQ(img.height, 180);
  // Rendering the same frame twice must give identical bytes.
  EXPECT_EQ(img.rgba, performer.Render(20).rgba);

  int opaque = 0, soft = 0;
  double lumaSum = 0, lumaSq = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    const uint8_t* p = &img.rgba[i];
    // Premultiplied colour never exceeds its own alpha.
    ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << "colour above alpha at byte " << i;
    if (p[3] == 255) {
      ++opaque;
      const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      lumaSum += y;
      lumaSq += y * y;
    } else if (p[3] > 0) {
      ++soft;
    }
  }
  EXPECT_GT(opaque, 2000);
  EXPECT_GT(soft, 200);  // an anti-aliased outline, not a hard cut
  const double mean = lumaSum / opaque;
  // The standard deviation of luma over opaque pixels, from the mean of squares minus the squared
  // mean.
  EXPECT_GT(std::sqrt(lumaSq / opaque - mean * mean), 10.0);  // textured, not flat
  // Corners are background.
  EXPECT_EQ(img.Pixel(0, 0)[3], 0);
  EXPECT_EQ(img.Pixel(319, 179)[3], 0);

  // The same frame at twice the size covers the same share of the picture.
  const Performer big(640, 360, 30);
  // Coverage is a share of the picture, so doubling both sides should leave it within 0.01.
  EXPECT_NEAR(Coverage(big.Render(20)), Coverage(img), 0.01);
}

}  // namespace

#else

// Without render support the suite still reports one skipped test, not an empty run.
TEST(RenderTool, NotBuilt) { GTEST_SKIP() << "built without the render tool"; }

#endif
