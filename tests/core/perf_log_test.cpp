// The performance log: its switch (FX_PERF or a "perf_on" marker in one of
// the candidate folders), the line it appends every 5 seconds, and what it
// costs when off. The log's clock is driven by the test, so no test waits
// for real seconds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fxbase/diag/PerfLog.h"
#include "platform/Platform.h"
#include "support/core/InProcessPlugin.h"
#include "support/render_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace perf = fxbase::diag::perf_testing;
using ffglhost::HostFramebuffer;

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}
void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // an empty value removes the variable
#else
  unsetenv(name);
#endif
}

// The log's clock: each read answers gNow and then moves it on by gStep.
double gNow = 0.0;
double gStep = 0.0;
double TestClock() {
  const double t = gNow;
  gNow += gStep;
  return t;
}

// Render_Scale option indices.
constexpr float kFull = 1, k75 = 2;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Touch(const fs::path& path) { std::ofstream(path).put('\n'); }

// A fresh folder tree in the temporary folder, removed at the end of the test.
struct TempTree {
  fs::path root;
  TempTree() {
    static int serial = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root = fs::temp_directory_path() /
           ("lumen-perf-" + std::to_string(stamp) + "-" + std::to_string(++serial));
    fs::create_directories(root);
  }
  ~TempTree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

class PerfLog : public lumentest::RenderTest {
 protected:
  void SetUp() override {
    UnsetEnv("FX_PERF");
    for (const char* name : {"a", "b", "c"}) {
      fs::create_directories(tree_.root / name);
      folders_.push_back((tree_.root / name).string() + "/");
    }
    perf::ResetSwitch();
    perf::SetCandidateFolders(&folders_);
    perf::SetClock(&TestClock);
    gNow = 100.0;
    gStep = 0.0;
    SetUpWithLibrary(lumentest::InProcessPlugin());
    input_ = lumentest::MakeTexture(lumentest::PerformerBlock(160, 90, 60, 0, 100, 75));
  }
  void TearDown() override {
    input_.reset();
    RenderTest::TearDown();
    perf::SetClock(nullptr);
    perf::SetCandidateFolders(nullptr);
    perf::ResetSwitch();
    UnsetEnv("FX_PERF");
  }
  fs::path LogIn(int folder) const { return fs::path(folders_[size_t(folder)]) / "perf.log"; }
  fs::path MarkerIn(int folder) const { return fs::path(folders_[size_t(folder)]) / "perf_on"; }

  // One frame at log-clock time `t` (both reads of the frame see t).
  void FrameAt(lumentest::Instance& instance, double t, const HostFramebuffer& fb,
               const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    gNow = t;
    gStep = 0.0;
    instance.Frame(input_.get(), fb, file, line);
  }

  TempTree tree_;
  std::vector<std::string> folders_;
  std::unique_ptr<ffglhost::HostTexture> input_;
};

// Date and time, plugin name, size, scale, fps, GPU and CPU columns.
const std::regex kLine(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Kor LumenDrifter  [ \d]{5}x[\d ]{5} scale [ \d]{3}%  [ \d]{2}\d\.\d fps  gpu [ \d-]{2}\d\.\d\d ms \(max [ \d]{2}\d\.\d\d\)  cpu [ \d]\d\.\d\d ms \(max [ \d]\d\.\d\d\)$)");

TEST_F(PerfLog, MarkerInThirdFolderAppendsALineEveryFiveSeconds) {
  Touch(MarkerIn(2));
  HostFramebuffer fb(160, 90);
  auto instance = Instantiate(160, 90);
  // Frames one second apart: switched on at 0, lines due at 5 and 10.
  for (int s = 0; s <= 11; ++s) FrameAt(*instance, 100.0 + s, fb);

  EXPECT_FALSE(fs::exists(LogIn(0)));
  EXPECT_FALSE(fs::exists(LogIn(1)));
  const std::vector<std::string> lines = Lines(ReadFile(LogIn(2)));
  ASSERT_EQ(lines.size(), 2u) << ReadFile(LogIn(2));
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(std::regex_match(line, kLine));
    EXPECT_NE(line.find("    160x90    scale 100%  "), std::string::npos);
    // Both reads of a frame see the same clock: no CPU time.
    EXPECT_NE(line.find("  cpu  0.00 ms (max  0.00)"), std::string::npos);
  }
  // Six frames in the first window (0 .. 5), five in the second (6 .. 10).
  EXPECT_NE(lines[0].find("    1.2 fps"), std::string::npos);
  EXPECT_NE(lines[1].find("    1.0 fps"), std::string::npos);
  // Earlier frames' timestamps have landed by the second window.
  EXPECT_EQ(lines[1].find("gpu  -1.00"), std::string::npos);

  // Appended, never truncated: a new instance adds its lines after these.
  instance->Release();
  auto second = Instantiate(160, 90);
  for (int s = 20; s <= 25; ++s) FrameAt(*second, 100.0 + s, fb);
  EXPECT_EQ(Lines(ReadFile(LogIn(2))).size(), 3u);
}

TEST_F(PerfLog, FirstLineColumns) {
  // Each read of the log clock moves it on by 5 s, so the frame that switches
  // the log on also ends its window: one frame, no GPU result yet, 5 s of CPU.
  struct Case {
    const char* what;
    int w, h;
    float scale;
    const char* expected;
  };
  const Case cases[] = {
      {"1920x1080 at 75%", 1920, 1080, k75,
       "  1920x1080  scale  75%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
       "5000.00)"},
      {"160x90 at full size", 160, 90, kFull,
       "    160x90    scale 100%    0.2 fps  gpu  -1.00 ms (max   0.00)  cpu 5000.00 ms (max "
       "5000.00)"},
  };
  Touch(MarkerIn(0));
  HostFramebuffer fb(160, 90);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    perf::ResetSwitch();
    fs::remove(LogIn(0));
    auto instance = Instantiate(160, 90);
    instance->Set("Render_Scale", c.scale);
    gNow = 200.0;
    gStep = 5.0;
    instance->FrameIn(input_.get(), fb, 0, 0, c.w, c.h);
    const std::vector<std::string> lines = Lines(ReadFile(LogIn(0)));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
  }
}

TEST_F(PerfLog, BothSwitchesOffMakeNoFileAndNoQuery) {
  // Every query the plugin's code makes goes through the loader's pointers.
  static PFNGLGENQUERIESPROC realGen;
  static PFNGLQUERYCOUNTERPROC realCounter;
  static int generated, stamped;
  realGen = __glewGenQueries;
  realCounter = __glewQueryCounter;
  generated = stamped = 0;
  struct Restore {
    ~Restore() {
      __glewGenQueries = realGen;
      __glewQueryCounter = realCounter;
    }
  } restore;
  __glewGenQueries = [](GLsizei n, GLuint* ids) {
    generated += n;
    realGen(n, ids);
  };
  __glewQueryCounter = [](GLuint id, GLenum target) {
    ++stamped;
    realCounter(id, target);
  };

  HostFramebuffer fb(160, 90);
  auto instance = Instantiate(160, 90);
  for (int s = 0; s <= 12; ++s) FrameAt(*instance, 100.0 + s, fb);
  EXPECT_EQ(ffglhost::CountLiveGLObjects().queries, 0);
  instance->Release();
  EXPECT_EQ(generated, 0);
  EXPECT_EQ(stamped, 0);
  for (int folder = 0; folder < 3; ++folder) EXPECT_FALSE(fs::exists(LogIn(folder)));

  // The same run with FX_PERF set writes into the first folder, and the
  // instance's queries go with its GL release.
  SetEnv("FX_PERF", "1");
  perf::ResetSwitch();
  auto logging = Instantiate(160, 90);
  for (int s = 0; s <= 6; ++s) FrameAt(*logging, 100.0 + s, fb);
  EXPECT_GT(generated, 0);
  EXPECT_GT(ffglhost::CountLiveGLObjects().queries, 0);
  logging->Release();
  EXPECT_EQ(ffglhost::CountLiveGLObjects().queries, 0);
  EXPECT_EQ(Lines(ReadFile(LogIn(0))).size(), 1u);
  EXPECT_FALSE(fs::exists(LogIn(1)));
}

TEST_F(PerfLog, MarkerSwitchesTheLogOffAndOnWhileRunning) {
  Touch(MarkerIn(1));
  HostFramebuffer fb(160, 90);
  auto instance = Instantiate(160, 90);
  // Frames every second; returns the log-clock times at which a line was
  // appended.
  auto run = [&](double from, double to) {
    std::vector<double> appended;
    for (double t = from; t <= to; t += 1.0) {
      const auto before = fs::exists(LogIn(1)) ? fs::file_size(LogIn(1)) : 0;
      FrameAt(*instance, t, fb);
      const auto after = fs::exists(LogIn(1)) ? fs::file_size(LogIn(1)) : 0;
      if (after != before) appended.push_back(t);
    }
    return appended;
  };
  EXPECT_EQ(run(100.0, 119.0), (std::vector<double>{105.0, 110.0, 115.0}));

  // Deleted at 120: both re-checks (process and instance) see it within 6 s.
  fs::remove(MarkerIn(1));
  const std::vector<double> afterDelete = run(120.0, 140.0);
  ASSERT_LE(afterDelete.size(), 1u);
  if (!afterDelete.empty()) {
    EXPECT_LE(afterDelete[0], 126.0);
  }

  // Back at 141: a fresh window starts within 6 s and its line follows 5 s later.
  Touch(MarkerIn(1));
  const std::vector<double> afterCreate = run(141.0, 153.0);
  ASSERT_FALSE(afterCreate.empty());
  EXPECT_GE(afterCreate[0], 146.0);
  EXPECT_LE(afterCreate[0], 152.0);
}

TEST_F(PerfLog, UnopenableLogLosesTheLineOnly) {
  // FX_PERF with a first folder that does not exist: the line is lost, the
  // frame renders and the next window starts as if it had been written.
  SetEnv("FX_PERF", "1");
  std::vector<std::string> missing = {(tree_.root / "missing").string() + "/"};
  perf::SetCandidateFolders(&missing);
  perf::ResetSwitch();
  HostFramebuffer fb(160, 90);
  auto instance = Instantiate(160, 90);
  for (int s = 0; s <= 11; ++s) FrameAt(*instance, 100.0 + s, fb);
  EXPECT_FALSE(fs::exists(tree_.root / "missing"));
  // Made now, the folder receives the next line at 15.
  fs::create_directories(tree_.root / "missing");
  for (int s = 12; s <= 15; ++s) FrameAt(*instance, 100.0 + s, fb);
  const std::vector<std::string> lines = Lines(ReadFile(tree_.root / "missing" / "perf.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("    1.0 fps"), std::string::npos) << lines[0];
}

// ---------------------------------------------------------------- folders

TEST(PerfLogFolders, WindowsCandidatesInOrderWithBackslashSuffixes) {
  fxbase::diag::FolderSources all;
  all.haveShell = all.haveOneDrive = all.haveUserProfile = all.havePublic = true;
  all.shell = "C:\\Users\\Zoë\\Documents";
  all.oneDrive = "C:\\Users\\Zoë\\OneDrive";
  all.userProfile = "C:\\Users\\Zoë";
  all.publicFolder = "C:\\Users\\Public";
  EXPECT_EQ(
      fxbase::diag::WindowsCandidateFolders(all),
      (std::vector<std::string>{
          "C:\\Users\\Zoë\\Documents\\KorFX\\", "C:\\Users\\Zoë\\OneDrive\\Documents\\KorFX\\",
          "C:\\Users\\Zoë\\Documents\\KorFX\\", "C:\\Users\\Public\\Documents\\KorFX\\"}));
  // Only sources that exist; a shell answer must not be empty; an empty
  // variable still counts as set.
  fxbase::diag::FolderSources some;
  some.haveShell = true;
  some.havePublic = true;
  EXPECT_EQ(fxbase::diag::WindowsCandidateFolders(some),
            (std::vector<std::string>{"\\Documents\\KorFX\\"}));
}

TEST(PerfLogFolders, XdgDocumentsEntry) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/home/zoë/Dokumente"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/old\"\n  XDG_DOCUMENTS_DIR = \"/srv/docs/\"", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/zoë/b"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/zoë/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", ""},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::XdgDocumentsEntry(c.text, "/home/zoë"), c.expected);
  }
  EXPECT_EQ(platform::XdgDocumentsEntry("XDG_DOCUMENTS_DIR=\"$HOME/x\"", ""), "");
}

#ifndef _WIN32
TEST(PerfLogFolders, LinuxCandidateIsTheXdgDocumentsFolder) {
  TempTree tree;
  const std::string home = tree.root.string();
  std::string savedHome, savedConfig;
  const bool hadHome = platform::GetEnvironment("HOME", &savedHome);
  const bool hadConfig = platform::GetEnvironment("XDG_CONFIG_HOME", &savedConfig);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  perf::SetCandidateFolders(nullptr);

  perf::ResetSwitch();
  EXPECT_EQ(perf::CandidateFolders(), std::vector<std::string>{home + "/Documents/KorFX/"});

  fs::create_directories(tree.root / ".config");
  std::ofstream(tree.root / ".config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente ü\"\n";
  perf::ResetSwitch();
  EXPECT_EQ(perf::CandidateFolders(), std::vector<std::string>{home + "/Dokumente ü/KorFX/"});

  fs::create_directories(tree.root / "cfg");
  std::ofstream(tree.root / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/elsewhere\"\n";
  setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
  perf::ResetSwitch();
  EXPECT_EQ(perf::CandidateFolders(), std::vector<std::string>{"/elsewhere/KorFX/"});

  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  perf::ResetSwitch();
  EXPECT_TRUE(perf::CandidateFolders().empty());

  if (hadHome) setenv("HOME", savedHome.c_str(), 1);
  if (hadConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  perf::ResetSwitch();
}
#endif

}  // namespace
