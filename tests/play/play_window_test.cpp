// lumen_play as a user runs it: a real window on a virtual X server (Xvfb,
// started here), the plugin drawing in the window's GL context, screenshots
// read back and compared with the render tool's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Image.h"
#include "Performer.h"
#include "PlayProcess.h"
#include "Png.h"
#include "media/Media.h"

namespace fs = std::filesystem;
using lumenrender::Image;
using playtest::RunResult;

namespace {

constexpr int kPanelWidth = 360;  // the player's panel column, in pixels
constexpr int kTimeout = 900;     // seconds; llvmpipe on a busy machine is slow

// ImGui's dark style, as the panel draws it.
bool IsPanelBackground(const uint8_t* p) {
  return p[0] < 40 && p[1] < 40 && p[2] < 40 && p[0] == p[1] && p[1] == p[2];
}
bool IsWidgetFrame(const uint8_t* p) { return p[2] > p[0] + 20 && p[2] > p[1] + 10 && p[2] < 160; }
bool IsText(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

Image ReadPicture(const fs::path& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(lumenrender::ReadPng(path.string(), &image, &error)) << error;
  return image;
}

Image Crop(const Image& image, int x, int y, int width, int height) {
  Image out(width, height);
  for (int row = 0; row < height; ++row)
    std::copy_n(image.Pixel(x, y + row), static_cast<size_t>(width) * 4, out.Pixel(0, row));
  return out;
}

// Largest difference of any colour channel (alpha is not compared).
int MaxColourDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  return worst;
}

// The grey of the player's checkerboard at a pixel of a picture area whose
// rows run top to bottom (the board counts its squares from the bottom row).
int CheckerGrey(int x, int yFromTop, int areaHeight) {
  const int y = areaHeight - 1 - yFromTop;
  return ((x / 16 + y / 16) & 1) == 0 ? 102 : 153;
}

// The panel column: mostly ImGui's window background, text, and a band of
// widget frames per row of controls.
::testing::AssertionResult PanelDrawn(const Image& shot, int x0, int minRows) {
  int background = 0, text = 0, rows = 0, total = 0;
  bool inRow = false;
  for (int y = 0; y < shot.height; ++y) {
    int frameRun = 0, longest = 0;
    for (int x = x0; x < shot.width; ++x) {
      const uint8_t* p = shot.Pixel(x, y);
      ++total;
      background += IsPanelBackground(p);
      text += IsText(p);
      frameRun = IsWidgetFrame(p) ? frameRun + 1 : 0;
      longest = std::max(longest, frameRun);
    }
    const bool widgetRow = longest >= 60;
    if (widgetRow && !inRow) ++rows;
    inRow = widgetRow;
  }
  const std::string counts = "background " + std::to_string(background) + " of " +
                             std::to_string(total) + ", text " + std::to_string(text) +
                             ", widget rows " + std::to_string(rows);
  if (background * 4 < total || text < 150 || rows < minRows)
    return ::testing::AssertionFailure() << "no panel: " << counts;
  return ::testing::AssertionSuccess() << counts;
}

struct EffectCounts {
  int outsideColoured = 0;  // coloured pixels away from the performer
  int checker = 0;          // pixels showing exactly the checkerboard
  int darkSquares = 0, lightSquares = 0;
  int area = 0;
};

// Looks at the picture area against the performer's silhouette (alpha of the
// input frame, same size).
EffectCounts CountEffect(const Image& picture, const Image& input) {
  EffectCounts c;
  c.area = picture.width * picture.height;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      bool nearPerformer = false;
      for (int dy = -3; dy <= 3 && !nearPerformer; ++dy)
        for (int dx = -3; dx <= 3 && !nearPerformer; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx >= 0 && sy >= 0 && sx < input.width && sy < input.height &&
              input.Pixel(sx, sy)[3] > 0)
            nearPerformer = true;
        }
      const uint8_t* p = picture.Pixel(x, y);
      const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      if (!nearPerformer && hi - lo > 48 && hi > 80) ++c.outsideColoured;
      const int grey = CheckerGrey(x, y, picture.height);
      if (p[0] == grey && p[1] == grey && p[2] == grey) {
        ++c.checker;
        (grey == 102 ? c.darkSquares : c.lightSquares)++;
      }
    }
  }
  return c;
}

class PlayWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new playtest::VirtualDisplay();
    if (!display_->Start(&displayError_)) {
      delete display_;
      display_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(display_, nullptr) << "no X server for the window: " << displayError_;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("lumen_play_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the player on the test's X server, unless `environment` names
  // another display.
  RunResult Play(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), LUMEN_PLAY_EXE);
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; }))
      environment.push_back("DISPLAY=" + display_->Name());
    return playtest::RunProgram(args, environment, kTimeout, dir_.string());
  }
  RunResult Render(std::vector<std::string> args) {
    args.insert(args.begin(), LUMEN_RENDER_EXE);
    args.push_back("-q");
    return playtest::RunProgram(args, {}, kTimeout);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A clean run: exit 0, every instance released and no GL object left.
  static void ExpectCleanClose(const RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_NE(r.err.find("closed: every instance released, no GL object left"), std::string::npos)
        << r.Describe();
  }

  static playtest::VirtualDisplay* display_;
  static std::string displayError_;
  fs::path dir_;
};

playtest::VirtualDisplay* PlayWindow::display_ = nullptr;
std::string PlayWindow::displayError_;

TEST_F(PlayWindow, PerformerShowsStreamsOverTheCheckerboardBesideThePanel) {
  const int w = 320, h = 240;
  // At frame 89 the performer stands near the right edge; Both sends the
  // streams to its left as well.
  const RunResult r = Play({"--frames", "90", "--screenshot", Path("shot.png"), "--size", "320x240",
                            "--fixed-step", "--fps", "30", "--check", "--param", "Direction=Both"});
  ExpectCleanClose(r);
  EXPECT_NE(r.err.find("check: every plugin call left the context as it was"), std::string::npos)
      << r.Describe();

  const Image shot = ReadPicture(Path("shot.png"));
  ASSERT_EQ(shot.width, w + kPanelWidth);
  ASSERT_EQ(shot.height, h);
  const Image input = lumenrender::Performer(w, h, 30).Render(89);
  const EffectCounts c = CountEffect(Crop(shot, 0, 0, w, h), input);
  SCOPED_TRACE("coloured away from the performer " + std::to_string(c.outsideColoured) +
               ", checkerboard " + std::to_string(c.checker) + " of " + std::to_string(c.area));
  EXPECT_GT(c.outsideColoured, c.area / 50);  // the streams
  EXPECT_GT(c.checker, c.area / 5);           // transparency shows the board
  EXPECT_GT(c.darkSquares, c.area / 20);
  EXPECT_GT(c.lightSquares, c.area / 20);
  EXPECT_TRUE(PanelDrawn(shot, w, 6));
}

TEST_F(PlayWindow, PngSequenceInputLoopsUnderTheEffect) {
  // Twelve frames of the performer as straight-alpha PNGs, played for 30
  // frames: frame 29 shows input frame 29 % 12 = 5.
  const int w = 256, h = 192;
  fs::create_directories(dir_ / "clip");
  const lumenrender::Performer performer(w, h, 30);
  for (int i = 0; i < 12; ++i) {
    Image frame = performer.Render(i);
    lumenrender::Unpremultiply(frame);
    char name[32];
    std::snprintf(name, sizeof name, "clip/in_%02d.png", i);
    std::string error;
    ASSERT_TRUE(lumenrender::WritePng(Path(name), frame, true, &error)) << error;
  }
  const RunResult r = Play({"--input", Path("clip"), "--frames", "30", "--fixed-step", "--fps",
                            "30", "--screenshot", Path("shot.png")});
  ExpectCleanClose(r);
  const Image shot = ReadPicture(Path("shot.png"));
  ASSERT_EQ(shot.width, w + kPanelWidth);  // the picture area takes the clip's size
  ASSERT_EQ(shot.height, h);
  const EffectCounts c = CountEffect(Crop(shot, 0, 0, w, h), performer.Render(5));
  SCOPED_TRACE("coloured away from the performer " + std::to_string(c.outsideColoured) +
               ", checkerboard " + std::to_string(c.checker) + " of " + std::to_string(c.area));
  EXPECT_GT(c.outsideColoured, c.area / 50);
  EXPECT_GT(c.checker, c.area / 5);
  EXPECT_TRUE(PanelDrawn(shot, w, 5));
}

TEST_F(PlayWindow, ClipLoopsUnderTheEffect) {
  // Ten frames of the performer in a ProRes 4444 clip with alpha, 25 frames a
  // second, written with the media library; 90 frames of play at 25 fps end
  // at 3.56 s, which is 0.36 s into the 0.4 s clip: its frame 9.
  const int w = 256, h = 192;
  const lumenrender::Performer performer(w, h, 25);
  {
    lumenmedia::WriterSettings settings;
    settings.width = w;
    settings.height = h;
    settings.frameRate = {25, 1};
    std::string error;
    auto writer = lumenmedia::VideoWriter::Open(Path("dancer.mov"), settings, &error);
    ASSERT_TRUE(writer) << error;
    lumenmedia::Frame frame;
    for (int i = 0; i < 10; ++i) {
      frame.image8 = performer.Render(i);
      frame.time = i / 25.0;
      ASSERT_TRUE(writer->Write(frame, &error)) << error;
    }
    ASSERT_TRUE(writer->Finish(&error)) << error;
  }
  const RunResult r =
      Play({"--input", Path("dancer.mov"), "--frames", "90", "--fixed-step", "--fps", "25",
            "--screenshot", Path("shot.png"), "--param", "Direction=Both"});
  ExpectCleanClose(r);
  const Image shot = ReadPicture(Path("shot.png"));
  ASSERT_EQ(shot.width, w + kPanelWidth);  // the picture area takes the clip's size
  ASSERT_EQ(shot.height, h);
  const EffectCounts c = CountEffect(Crop(shot, 0, 0, w, h), performer.Render(9));
  SCOPED_TRACE("coloured away from the performer " + std::to_string(c.outsideColoured) +
               ", checkerboard " + std::to_string(c.checker) + " of " + std::to_string(c.area));
  EXPECT_GT(c.outsideColoured, c.area / 50);
  EXPECT_GT(c.checker, c.area / 5);
  EXPECT_TRUE(PanelDrawn(shot, w, 5));
}

TEST_F(PlayWindow, RecordWritesWhatThePluginDraws) {
  // A lossless FFV1 recording with alpha: frame n at n / fps, and its colour
  // (premultiplied) is what the window shows over black.
  const RunResult r = Play({"--record", "--record-to", Path("take.mkv"), "--fixed-step", "--fps",
                            "25", "--frames", "8", "--size", "160x120", "--no-panel",
                            "--background", "black", "--screenshot-at", "5:" + Path("shown.png")});
  ExpectCleanClose(r);
  EXPECT_NE(r.err.find("recorded 8 frames to " + Path("take.mkv")), std::string::npos)
      << r.Describe();

  std::string error;
  lumenmedia::ReaderOptions options;
  options.keepDeep = false;
  auto clip = lumenmedia::VideoReader::Open(Path("take.mkv"), &error, options);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->Info().width, 160);
  EXPECT_EQ(clip->Info().height, 120);
  EXPECT_TRUE(clip->Info().hasAlpha);
  lumenmedia::Frame frame;
  int count = 0;
  const Image shown = ReadPicture(Path("shown.png"));
  while (clip->Read(&frame, &error)) {
    EXPECT_NEAR(frame.time, count / 25.0, 0.0015) << "frame " << count;
    if (count == 5) {
      EXPECT_LE(MaxColourDifference(frame.image8, shown), 2);
    }
    ++count;
  }
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(count, 8);
}

TEST_F(PlayWindow, ScriptedChangeTakesEffectFromItsFrameAsInTheRenderTool) {
  // Over black, one texel per pixel, the window shows the plugin's bytes: the
  // frames before the change match a render with the default, the frames
  // from it on a render with the new value.
  struct Case {
    const char* name;
    const char* value;
  };
  for (const Case& c : {Case{"Rainbow", "0"}, Case{"Direction", "Both"}}) {
    const std::string assignment = std::string(c.name) + "=" + c.value;
    SCOPED_TRACE(assignment);
    const std::string tag = c.name;
    const RunResult played =
        Play({"--fixed-step", "--fps", "30", "--size", "160x120", "--no-panel", "--background",
              "black", "--frames", "6", "--set-at", "3:" + assignment, "--screenshot-at",
              "2:" + Path(tag + "_2.png"), "--screenshot-at", "3:" + Path(tag + "_3.png"),
              "--screenshot-at", "5:" + Path(tag + "_5.png")});
    ExpectCleanClose(played);
    const RunResult before =
        Render({"--size", "160x120", "--fps", "30", "--frames", "6", "--out", Path("default")});
    ASSERT_EQ(before.exitCode, 0) << before.Describe();
    const RunResult after = Render({"--size", "160x120", "--fps", "30", "--frames", "6", "--out",
                                    Path(tag), "--param", assignment});
    ASSERT_EQ(after.exitCode, 0) << after.Describe();

    const Image old2 = ReadPicture(Path("default/frame_0002.png")),
                old3 = ReadPicture(Path("default/frame_0003.png"));
    const Image new3 = ReadPicture(Path(tag + "/frame_0003.png")),
                new5 = ReadPicture(Path(tag + "/frame_0005.png"));
    ASSERT_GT(MaxColourDifference(old3, new3), 64) << "the value changes nothing visible";
    EXPECT_EQ(MaxColourDifference(ReadPicture(Path(tag + "_2.png")), old2), 0);
    EXPECT_EQ(MaxColourDifference(ReadPicture(Path(tag + "_3.png")), new3), 0);
    EXPECT_EQ(MaxColourDifference(ReadPicture(Path(tag + "_5.png")), new5), 0);
  }
}

TEST_F(PlayWindow, BadInputGivesOneLineAndACleanExitOrFallback) {
  std::ofstream(Path("not_a_plugin.so")) << "text, not a library\n";
  std::ofstream(Path("broken.png")) << "\x89PNG\r\n\x1a\n but nothing after";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int exitCode;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--plugin", Path("missing.so")}, {}, 1, "cannot load plugin " + Path("missing.so")},
      {{"--plugin", Path("not_a_plugin.so")}, {}, 1, "cannot load plugin"},
      {{"--param", "Nope=1"}, {}, 1, "has no parameter 'Nope'"},
      {{"--param", "Reach=7"}, {}, 1, "outside its range"},
      {{"--set-at", "2:Material=Plasma"}, {}, 1, "not one of its options"},
      {{"--input", Path("missing.mov")}, {}, 1, "missing.mov"},
      {{"--input", Path("broken.png")}, {}, 1, "broken.png"},
      {{"--input", Path("not_a_plugin.so")}, {}, 1, "not a video"},
      {{"--record-to", Path("take.avi")}, {}, 1, "--record-to"},
      {{"--frames", "many"}, {}, 2, "--frames"},
      {{"--frames", "2"}, {"DISPLAY=:4242"}, 1, "cannot open a window"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const RunResult r = Play(c.args, c.environment);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.Describe();
    const auto lines = playtest::Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.Describe();
    EXPECT_EQ(lines[0].rfind("lumen_play: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  }

  // A camera that is not there: one line, then the performer plays.
  const RunResult r =
      Play({"--camera", "/dev/video-not-here", "--frames", "2", "--size", "160x120"});
  ExpectCleanClose(r);
  const auto lines = playtest::Lines(r.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("no camera: /dev/video-not-here"), std::string::npos) << r.Describe();
  EXPECT_NE(lines[0].find("built-in performer"), std::string::npos) << r.Describe();
}

TEST_F(PlayWindow, CheckNamesTheCallThatLeftTheContextChanged) {
  // The minimal effect leaves blending on once Misbehave is set (frame 2).
  const RunResult bad = Play({"--plugin", LUMEN_MINIMAL_EFFECT, "--check", "--frames", "4",
                              "--size", "160x120", "--set-at", "2:Misbehave=on"});
  EXPECT_EQ(bad.exitCode, 3) << bad.Describe();
  const auto lines = playtest::Lines(bad.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "lumen_play: check: after process OpenGL, frame 2: GL_BLEND is enabled (and 7 more)")
      << bad.Describe();
  // Still released everything.
  EXPECT_NE(bad.err.find("closed: every instance released, no GL object left"), std::string::npos)
      << bad.Describe();

  const RunResult good =
      Play({"--plugin", LUMEN_MINIMAL_EFFECT, "--check", "--frames", "4", "--size", "160x120"});
  ExpectCleanClose(good);
  EXPECT_NE(good.err.find("check: every plugin call left the context as it was"), std::string::npos)
      << good.Describe();
}

TEST_F(PlayWindow, KeysResizeAndRecreateLeaveNothingBehind) {
  // R re-creates the instance, the window grows, Tab hides the panel, space
  // pauses, S writes a screenshot into the current folder; the context stays
  // clean throughout and closing frees it all.
  const RunResult r = Play({"--fixed-step",    "--check",
                            "--frames",        "9",
                            "--size",          "160x120",
                            "--press-at",      "2:r",
                            "--press-at",      "3:s",
                            "--screenshot-at", "3:" + Path("a.png"),
                            "--resize-at",     "4:200x150",
                            "--screenshot-at", "4:" + Path("b.png"),
                            "--press-at",      "5:tab",
                            "--press-at",      "6:space",
                            "--screenshot-at", "7:" + Path("c.png"),
                            "--screenshot-at", "8:" + Path("d.png")});
  ExpectCleanClose(r);
  EXPECT_NE(r.err.find("check: every plugin call left the context as it was"), std::string::npos)
      << r.Describe();

  const Image a = ReadPicture(Path("a.png")), b = ReadPicture(Path("b.png")),
              c = ReadPicture(Path("c.png"));
  // The S key's picture is the window of that frame, like --screenshot-at's.
  std::vector<fs::path> pressed;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().rfind("lumen_play_", 0) == 0)
      pressed.push_back(entry.path());
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].extension(), ".png");
  EXPECT_EQ(MaxColourDifference(ReadPicture(pressed[0]), a), 0);
  EXPECT_NE(r.err.find("wrote " + pressed[0].filename().string()), std::string::npos)
      << r.Describe();
  EXPECT_EQ(a.width, 160 + kPanelWidth);
  EXPECT_EQ(a.height, 120);
  EXPECT_EQ(b.width, 200 + kPanelWidth);
  EXPECT_EQ(b.height, 150);
  EXPECT_TRUE(PanelDrawn(b, 200, 3));
  // Without the panel the picture takes the whole window: the board shows at
  // its right edge too.
  ASSERT_EQ(c.width, 200 + kPanelWidth);
  int board = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = c.width - 100; x < c.width; ++x)
      board += c.Pixel(x, y)[0] == CheckerGrey(x, y, c.height);
  EXPECT_GT(board, 100 * c.height / 2);
  // Paused: the input and the host time stand still; the effect's own
  // feedback may still settle by a step of rounding.
  EXPECT_LE(MaxColourDifference(c, ReadPicture(Path("d.png"))), 2);
}

TEST_F(PlayWindow, MinimalEffectPlaysWithItsOwnPanel) {
  // Level 0.25 posterised to 4 steps is 1/3, Tint Red at full: opaque
  // (255, 85, 85). From frame 2, Blue at Level 0 and half opacity: the
  // premultiplied (0, 0, 0.5, 0.5) over the board's greys.
  const int w = 200, h = 240;
  const RunResult r =
      Play({"--plugin", LUMEN_MINIMAL_EFFECT, "--frames", "4", "--size", "200x240", "--set-at",
            "2:Tint=Blue", "--set-at", "2:Level=0", "--set-at", "2:Output Opacity=0.5",
            "--screenshot-at", "1:" + Path("a.png"), "--screenshot-at", "3:" + Path("b.png")});
  ExpectCleanClose(r);
  const Image a = ReadPicture(Path("a.png")), b = ReadPicture(Path("b.png"));
  ASSERT_EQ(a.width, w + kPanelWidth);
  ASSERT_EQ(b.height, h);
  int wrongBefore = 0, wrongAfter = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = a.Pixel(x, y);
      wrongBefore += !(p[0] == 255 && p[1] == 85 && p[2] == 85);
      const int grey = CheckerGrey(x, y, h);
      const uint8_t* q = b.Pixel(x, y);
      const int expected[3] = {grey / 2, grey / 2, 128 + grey / 2};
      for (int ch = 0; ch < 3; ++ch) wrongAfter += std::abs(q[ch] - expected[ch]) > 1;
    }
  }
  EXPECT_EQ(wrongBefore, 0);
  EXPECT_EQ(wrongAfter, 0);
  EXPECT_TRUE(PanelDrawn(a, w, 5));
}

TEST_F(PlayWindow, ListPanelNamesEveryParameterOfEachPlugin) {
  struct Case {
    std::string plugin;
    size_t parameters;
    std::vector<std::string> shows;
  };
  const std::vector<Case> cases = {
      {LUMEN_PLUGIN_PATH,
       29,
       {"Kor LumenDrifter (KR7D): 29 parameters", "\"Motion Sens\"",
        "slider     0..0.99; default 0.92", "Right | Left | Both", "Alpha (KorMatte) | Luma Key",
        "20..200; default 70"}},
      {LUMEN_MINIMAL_EFFECT,
       6,
       {"Minimal Effect (TMIN): 6 parameters", "\"Output Opacity\"", "integer    2..8; default 4",
        "Red | Green | Blue", "toggle", "read-only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    const RunResult r =
        Play({"--plugin", c.plugin, "--list-panel"}, {"DISPLAY="});  // needs no window
    ASSERT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(playtest::Lines(r.out).size(), c.parameters + 1) << r.out;
    for (const std::string& text : c.shows)
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

}  // namespace
