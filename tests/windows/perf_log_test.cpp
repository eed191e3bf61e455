// The performance log's folders on Windows: the shell's documents folder
// (looked up by the plugin at run time in shell32.dll), then %OneDrive%,
// %USERPROFILE% and %PUBLIC%, each with its KorFX suffix. The documents
// folder is asked of the shell here through a different call
// (SHGetKnownFolderPath), and folder names in other scripts must survive
// the trip through UTF-8.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h first: the shell's headers build on its macros.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fxbase/diag/PerfLog.h"
#include "support/core/InProcessPlugin.h"
#include "support/render_fixture.h"

namespace {

namespace perf = fxbase::diag::perf_testing;
using ffglhost::HostFramebuffer;

// The log's clock in seconds, handed to the log through TestClock so that its timing follows
// RunSixSeconds instead of the wall clock.
double gNow = 0.0;
double TestClock() { return gNow; }

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  // The first call asks only for the UTF-8 byte count and the second fills a string of exactly
  // that size; empty input returns earlier instead.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

std::wstring ShellDocuments() {
  PWSTR path = nullptr;
  std::wstring folder;
  // Answers an empty string when the shell fails; the buffer is freed in either case, and freeing
  // a null pointer does nothing.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) folder = path;
  CoTaskMemFree(path);
  return folder;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// CREATE_ALWAYS leaves an empty file, truncating any existing one; a failing ASSERT returns from
// this function but not from the calling test.
void Touch(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// Creates every missing folder of `path` (ending in a backslash); answers
// the folders it made, deepest last.
std::vector<std::wstring> MakeFolders(const std::wstring& path) {
  std::vector<std::wstring> made;
  // The search starts at index 3 to step over the drive root; "C:\A\B\" visits "C:\A" and then
  // "C:\A\B", and only folders this call created are recorded, so cleanup removes nothing that was
  // already there.
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    const std::wstring folder = path.substr(0, at);
    if (!Exists(folder) && CreateDirectoryW(folder.c_str(), nullptr)) made.push_back(folder);
  }
  return made;
}

std::vector<std::string> LogLines(const std::wstring& path) {
  std::vector<std::string> lines;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return lines;
  std::string text;
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  size_t start = 0;
  // Splits on '\n' only; text after the last newline is not returned as a line.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Sets an environment variable for the test's lifetime, restoring it after.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::wstring* value) : name_(name) {
    // 32768 wide characters is the largest value an environment variable can hold, so any value
    // fits.
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    // A zero length with any error other than "not found" counts as an existing, empty variable; a
    // null value removes the variable.
    had_ = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (had_) saved_.assign(buffer, n);
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_, had_ ? saved_.c_str() : nullptr); }

 private:
  const wchar_t* name_;
  bool had_ = false;
  std::wstring saved_;
};

class WindowsPerfLog : public lumentest::RenderTest {
 protected:
  void SetUp() override {
    // Clears FX_PERF and resets the switch, so the marker files are the only thing that can turn
    // logging on and no state carries over from an earlier test.
    SetEnvironmentVariableW(L"FX_PERF", nullptr);
    perf::SetClock(&TestClock);
    perf::ResetSwitch();
    SetUpWithLibrary(lumentest::InProcessPlugin());
    input_ = lumentest::MakeTexture(lumentest::PerformerBlock(96, 54, 36, 0, 60, 45));
  }
  void TearDown() override {
    // The texture is dropped while the fixture's context still exists, before
    // RenderTest::TearDown.
    input_.reset();
    RenderTest::TearDown();
    perf::SetClock(nullptr);
    perf::ResetSwitch();
  }
  // Frames one log-clock second apart from 0 to 5: one line when switched on.
  void RunSixSeconds() {
    HostFramebuffer fb(96, 54);
    auto instance = Instantiate(96, 54);
    for (int s = 0; s <= 5; ++s) {
      gNow = 1000.0 + s;
      // Each frame reads the log clock from gNow at 1000 to 1005 s, independent of the instance's
      // own frame/60 host time.
      instance->Frame(input_.get(), fb);
    }
  }
  std::unique_ptr<ffglhost::HostTexture> input_;
};

TEST_F(WindowsPerfLog, MarkerInTheShellsDocumentsFolder) {
  const std::wstring documents = ShellDocuments();
  ASSERT_FALSE(documents.empty());
  const std::wstring folder = documents + L"\\KorFX\\";
  const std::vector<std::wstring> made = MakeFolders(folder);
  ASSERT_TRUE(Exists(folder));
  // Stops rather than append to, or later delete, a log that this test did not write.
  ASSERT_FALSE(Exists(folder + L"perf.log")) << "a perf.log from elsewhere is in the way";
  Touch(folder + L"perf_on");

  ASSERT_FALSE(perf::CandidateFolders().empty());
  EXPECT_EQ(perf::CandidateFolders()[0], Utf8(folder));
  RunSixSeconds();
  const std::vector<std::string> lines = LogLines(folder + L"perf.log");
  ASSERT_EQ(lines.size(), 1u);
  // "1.2 fps" is consistent with six frames over five seconds of the log clock.
  EXPECT_NE(lines[0].find("  Kor LumenDrifter     96x54    scale 100%    1.2 fps  gpu "),
            std::string::npos)
      << lines[0];

  DeleteFileW((folder + L"perf.log").c_str());
  DeleteFileW((folder + L"perf_on").c_str());
  // Deepest first, because RemoveDirectoryW removes only empty folders.
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());
}

TEST_F(WindowsPerfLog, MarkerInTheThirdFolderUnderANonAsciiName) {
  wchar_t temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // The process id in the root name keeps concurrent runs from sharing folders.
  const std::wstring root =
      std::wstring(temp) + L"lumen-perf-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  const std::wstring oneDrive = root + L"OneDrive Zoë";
  const std::wstring profile = root + L"Prófil Ünïcødé 日本語 Ελληνικά";
  const std::wstring publicFolder = root + L"Public";
  // The three redirected variables are restored by these objects' destructors, after the folders
  // are removed.
  ScopedEnv setOneDrive(L"OneDrive", &oneDrive);
  ScopedEnv setProfile(L"USERPROFILE", &profile);
  ScopedEnv setPublic(L"PUBLIC", &publicFolder);
  const std::wstring logFolder = profile + L"\\Documents\\KorFX\\";
  MakeFolders(logFolder);
  MakeFolders(oneDrive + L"\\Documents\\KorFX\\");
  ASSERT_TRUE(Exists(logFolder));
  Touch(logFolder + L"perf_on");

  const std::vector<std::string>& candidates = perf::CandidateFolders();
  // The order of the four candidates is the shell's folder, then OneDrive, the profile and Public;
  // the marker sits only in the third, and the OneDrive folder exists without one.
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0], Utf8(ShellDocuments() + L"\\KorFX\\"));
  EXPECT_EQ(candidates[1], Utf8(oneDrive + L"\\Documents\\KorFX\\"));
  EXPECT_EQ(candidates[2], Utf8(logFolder));
  EXPECT_EQ(candidates[3], Utf8(publicFolder + L"\\Documents\\KorFX\\"));

  RunSixSeconds();
  const std::vector<std::string> lines = LogLines(logFolder + L"perf.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("  Kor LumenDrifter     96x54    scale 100%"), std::string::npos)
      << lines[0];
  // The log goes to the folder holding the marker, not to the first candidate folder that exists.
  EXPECT_FALSE(Exists(oneDrive + L"\\Documents\\KorFX\\perf.log"));

  // Off again once the marker is gone (a fresh switch state reads it now).
  DeleteFileW((logFolder + L"perf_on").c_str());
  perf::ResetSwitch();
  RunSixSeconds();
  // Still one line, so the second run appended nothing.
  EXPECT_EQ(LogLines(logFolder + L"perf.log").size(), 1u);

  // An error_code is used so that a failed cleanup does not throw from the test.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(root), ignored);
}

}  // namespace
