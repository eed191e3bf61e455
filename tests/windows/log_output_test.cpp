// The plugin's log on Windows: every message reaches the Windows debug output
// (what a debugger or a debug-output viewer shows) and standard output. The
// debug output is read here the way viewers read it, through the shared
// DBWIN buffer that OutputDebugString fills when no debugger is attached.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/glew.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ffgl/Log.h"
#include "ffgl/Shader.h"
#include "host/HeadlessGL.h"
#include "platform/Platform.h"

namespace {

// Collects this process's debug-output messages while it exists.
class DebugOutputListener {
 public:
  DebugOutputListener() {
    bufferReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    dataReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    mapping_ =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "DBWIN_BUFFER");
    if (mapping_)
      view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kSize));
    if (Ready()) thread_ = std::thread([this] { Run(); });
  }
  ~DebugOutputListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (view_) UnmapViewOfFile(view_);
    for (HANDLE h : {mapping_, dataReady_, bufferReady_})
      if (h) CloseHandle(h);
  }
  bool Ready() const { return bufferReady_ && dataReady_ && view_; }

  // Everything this process wrote so far. A writer returns as soon as its
  // text is in the buffer, so a marker written last (which waits for the
  // listener to have taken everything before it) shows when the text is
  // complete; the marker itself is not part of the answer.
  std::string Drain() {
    static const char kMarker[] = "\x01drained\x01";
    OutputDebugStringA(kMarker);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t at = text_.find(kMarker);
        if (at != std::string::npos) return text_.substr(0, at);
      }
      Sleep(5);
    }
    ADD_FAILURE() << "the debug-output listener did not see the end marker";
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  static constexpr DWORD kSize = 4096;  // DWORD process id, then the text

  void Run() {
    const DWORD self = GetCurrentProcessId();
    while (!stop_) {
      SetEvent(bufferReady_);
      if (WaitForSingleObject(dataReady_, 50) != WAIT_OBJECT_0) continue;
      DWORD pid = 0;
      std::memcpy(&pid, view_, sizeof pid);
      if (pid != self) continue;
      const char* text = view_ + sizeof pid;
      std::lock_guard<std::mutex> lock(mutex_);
      text_.append(text, strnlen(text, kSize - sizeof pid));
    }
  }

  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string text_;
  std::thread thread_;
};

// Runs `action` with standard output captured and the debug output listened
// to; answers {stdout text, debug-output text}.
template <typename Action>
std::pair<std::string, std::string> CaptureLog(Action action) {
  DebugOutputListener listener;
  EXPECT_TRUE(listener.Ready()) << "could not open the DBWIN buffer";
  testing::internal::CaptureStdout();
  action();
  std::string out = testing::internal::GetCapturedStdout();
  return {out, listener.Drain()};
}

TEST(WindowsLog, MessageReachesDebugOutputAndStandardOutput) {
  auto [out, debug] = CaptureLog([] { ffglex::FFGLLogf("log check %d", 42); });
  EXPECT_EQ(out, "log check 42\n");
  EXPECT_EQ(debug, "log check 42\n");
}

TEST(WindowsLog, ShaderCompileErrorReachesBothOutputs) {
  std::string error;
  auto context = ffglhost::HeadlessGL::Create({}, &error);
  ASSERT_TRUE(context) << error;
  ASSERT_TRUE(platform::InitialiseGLLoaderOnce());

  const char* vertex =
      "#version 410 core\n"
      "layout(location = 0) in vec2 p;\n"
      "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
  const char* brokenFragment =
      "#version 410 core\n"
      "out vec4 color;\n"
      "void main() { color = undefinedThing; }\n";
  ffglex::FFGLShader shader;
  bool compiled = true;
  auto [out, debug] = CaptureLog([&] { compiled = shader.Compile(vertex, brokenFragment); });
  EXPECT_FALSE(compiled);
  EXPECT_FALSE(shader.IsReady());
  shader.FreeGLResources();

  EXPECT_NE(out.find("undefinedThing"), std::string::npos) << "standard output: " << out;
  EXPECT_NE(debug.find("undefinedThing"), std::string::npos) << "debug output: " << debug;
  EXPECT_EQ(out, debug);
}

}  // namespace
