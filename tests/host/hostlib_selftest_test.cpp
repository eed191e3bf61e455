// The host library on its own, without the plugin: contexts, textures and
// framebuffers, the state check, object counting, error watch, stdout
// capture and the call marshalling of PluginLibrary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/FfglHost.h"
#include "support/HostTestSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace ffglhost;

namespace {

// Reads one integer GL state value; a query that sets nothing returns 0.
GLint GetInt(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Builds a minimal GLSL 4.10 core program and answers 0 if linking fails. The shaders are marked
// for deletion here but stay alive while attached, which the object-count test relies on.
GLuint BuildTrivialProgram() {
  const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fs = "#version 410 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
  GLuint v = glCreateShader(GL_VERTEX_SHADER);
  glShaderSource(v, 1, &vs, nullptr);
  glCompileShader(v);
  GLuint f = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(f, 1, &fs, nullptr);
  glCompileShader(f);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint linked = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &linked);
  return linked ? p : 0;
}

}  // namespace

// ------------------------------------------------------------------ contexts

TEST(HeadlessContext, TwoIndependentCoreContexts) {
  std::string error;
  auto a = HeadlessGL::Create({}, &error);
  ASSERT_TRUE(a) << error;
  // The version is encoded as major * 100 + minor, so 4.1 gives 401 and 4.6 gives 406.
  EXPECT_GE(a->Major() * 100 + a->Minor(), 401) << a->Version();
  EXPECT_TRUE(GetInt(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_CORE_PROFILE_BIT);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // A generated name becomes a texture object only at its first bind; glIsTexture in context a
  // depends on this bind.
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Creating b makes b current, as the next two checks confirm.
  auto b = HeadlessGL::Create({}, &error);
  ASSERT_TRUE(b) << error;
  EXPECT_TRUE(b->IsCurrent());
  EXPECT_FALSE(a->IsCurrent());
  EXPECT_NE(a->NativeHandle(), b->NativeHandle());
  // The name made in a is not a texture while b is current.
  EXPECT_FALSE(glIsTexture(texture)) << "contexts must not share objects";

  ASSERT_TRUE(a->MakeCurrent());
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);
  // After the release, neither context is current.
  ASSERT_TRUE(a->ReleaseCurrent());
  EXPECT_FALSE(a->IsCurrent());
  EXPECT_FALSE(b->IsCurrent());
}

// ------------------------------------------------------------------ textures and framebuffers

class HostResources : public lumentest::GLTest {};

TEST_F(HostResources, TextureSitsInLowerLeftOfHardwareSize) {
  // A 5 by 3 picture inside an 8 by 4 texture, so both the padding columns and the padding row can
  // be checked.
  const int w = 5, h = 3, hw = 8, hh = 4;
  std::vector<uint8_t> pixels(w * h * 4);
  // The values fall between 1 and 250, never 0, so they can be told apart from the zero padding.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + i * 7 % 250);
  HostFramebuffer host(16, 16);
  host.Bind();
  // The check brackets only the texture's construction, which must leave the bound state as it
  // was.
  GLStateCheck check;
  HostTexture texture(w, h, pixels.data(), hw, hh);
  EXPECT_TRUE(lumentest::StateClean(check, "creating a texture"));

  const ff::TextureRecord record = texture.Record();
  EXPECT_EQ(record.Width, 5u);
  EXPECT_EQ(record.HardwareHeight, 4u);
  EXPECT_EQ(record.Handle, texture.Handle());

  std::vector<uint8_t> back(hw * hh * 4, 0xEE);
  glBindTexture(GL_TEXTURE_2D, texture.Handle());
  // Packing alignment 1 makes the rows come back tightly packed; it is then set back to 4, the GL
  // default.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x)
      for (int c = 0; c < 4; ++c) {
        // Source rows are w pixels wide and texture rows hw wide; everything outside the
        // lower-left 5 by 3 corner must read 0.
        const int expected = (x < w && y < h) ? pixels[(y * w + x) * 4 + c] : 0;
        ASSERT_EQ(back[(y * hw + x) * 4 + c], expected) << "x " << x << " y " << y << " c " << c;
      }

  GLint filter = 0, wrap = 0;
  glBindTexture(GL_TEXTURE_2D, texture.Handle());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(filter, GL_LINEAR);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

TEST_F(HostResources, FramebufferClearAndReadBack) {
  HostFramebuffer fb8(7, 5);
  HostFramebuffer fb32(7, 5, GL_RGBA32F);
  HostFramebuffer other(4, 4);
  // Another framebuffer is bound, so the check shows that clearing and reading fb8 and fb32 never
  // changes the binding.
  other.Bind();
  GLStateCheck check;
  EXPECT_EQ(fb8.ReadRgba8(), std::vector<uint8_t>(7 * 5 * 4, 0)) << "starts cleared";

  fb8.Clear(0.0f, 1.0f, 0.5f, 1.0f);
  fb32.Clear(2.5f, -1.0f, 0.125f, 1e6f);
  // Reads the single top-right pixel at x 6, y 4.
  const std::vector<uint8_t> px = fb8.ReadRgba8(6, 4, 1, 1);
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  // 0.5 scales to 127.5, and the driver may round it to either neighbour.
  EXPECT_NEAR(px[2], 128, 1);
  EXPECT_EQ(px[3], 255);
  const std::vector<float> f = fb32.ReadRgba32F();
  ASSERT_EQ(f.size(), 7u * 5u * 4u);
  // The float target keeps values outside 0 to 1 as they were written (2.5, -1, 1e6).
  EXPECT_EQ(f[f.size() - 4], 2.5f);
  EXPECT_EQ(f[f.size() - 3], -1.0f);
  EXPECT_EQ(f[f.size() - 1], 1e6f);
  // Reading must leave the pack alignment at 4.
  EXPECT_EQ(GetInt(GL_PACK_ALIGNMENT), 4);
  EXPECT_TRUE(lumentest::StateClean(check, "clearing and reading other framebuffers"));
  // Starting at x 5, a width of 3 reaches x 8, which is past the 7 columns.
  EXPECT_THROW(fb8.ReadRgba8(5, 0, 3, 1), std::out_of_range);
}

// ------------------------------------------------------------------ state check

TEST_F(HostResources, StateCheckPassesOnCleanContext) {
  HostFramebuffer host(8, 8);
  host.Bind();
  GLStateCheck check;
  EXPECT_TRUE(lumentest::StateClean(check));
}

// Each case changes one piece of state; Verify must report it with the expected text and leave the
// active unit alone, and after the undo the state must be clean again.
TEST_F(HostResources, StateCheckCatchesEachDirtyState) {
  HostFramebuffer host(8, 8);
  HostFramebuffer plugins(8, 8);
  GLuint program = BuildTrivialProgram();
  ASSERT_NE(program, 0u);
  GLuint texture = 0, buffer = 0, vao = 0;
  glGenTextures(1, &texture);
  glGenBuffers(1, &buffer);
  glGenVertexArrays(1, &vao);

  struct Case {
    const char* name;
    std::function<void()> dirty;
    std::function<void()> undo;
    const char* expected;  // text the violation must contain
  };
  const std::vector<Case> cases = {
      {"texture on unit 3",
       [&] {
         glActiveTexture(GL_TEXTURE3);
         glBindTexture(GL_TEXTURE_2D, texture);
         glActiveTexture(GL_TEXTURE0);
       },
       [&] {
         glActiveTexture(GL_TEXTURE3);
         glBindTexture(GL_TEXTURE_2D, 0);
         glActiveTexture(GL_TEXTURE0);
       },
       "texture unit 3"},
      {"active unit 1", [] { glActiveTexture(GL_TEXTURE1); }, [] { glActiveTexture(GL_TEXTURE0); },
       "active texture unit is 1"},
      {"blend", [] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }, "GL_BLEND"},
      {"scissor", [] { glEnable(GL_SCISSOR_TEST); }, [] { glDisable(GL_SCISSOR_TEST); },
       "GL_SCISSOR_TEST"},
      {"program", [&] { glUseProgram(program); }, [] { glUseProgram(0); }, "current program"},
      {"viewport", [] { glViewport(1, 0, 7, 8); }, [] { glViewport(0, 0, 8, 8); }, "viewport"},
      {"array buffer", [&] { glBindBuffer(GL_ARRAY_BUFFER, buffer); },
       [] { glBindBuffer(GL_ARRAY_BUFFER, 0); }, "array buffer"},
      {"vertex array", [&] { glBindVertexArray(vao); }, [] { glBindVertexArray(0); },
       "vertex array"},
      {"draw framebuffer", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, plugins.Fbo()); },
       [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.Fbo()); }, "draw framebuffer"},
      {"pending error", [] { glEnable(0xFFFF); }, [] {}, "GL_INVALID_ENUM"},
  };

  // The check is taken once, with the host framebuffer bound, and every case is measured against
  // it.
  host.Bind();
  GLStateCheck check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.dirty();
    // Taken after dirty(), because the active-unit case changes it on purpose.
    const GLint activeBefore = GetInt(GL_ACTIVE_TEXTURE);
    const std::vector<std::string> problems = check.Verify();
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), activeBefore) << "the check must restore the active unit";
    const std::string text = JoinLines(problems);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    // The pending-error case needs no undo: the state check must pass right after it, so the
    // check's own reading has cleared the error.
    c.undo();
    EXPECT_TRUE(lumentest::StateClean(check, std::string("undoing ") + c.name));
  }
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(1, &buffer);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
}

// ------------------------------------------------------------------ objects and errors

TEST_F(HostResources, ObjectCountSeesTextureComeAndGo) {
  const GLObjectCounts before = CountLiveGLObjects();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLuint program = BuildTrivialProgram();
  const GLObjectCounts during = CountLiveGLObjects();
  // The subtraction gives the per-kind difference between the two counts.
  const GLObjectCounts added = during - before;
  EXPECT_EQ(added.textures, 1);
  EXPECT_EQ(added.programs, 1);
  EXPECT_EQ(added.shaders, 2) << "shaders attached to a live program still exist";
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  // Both objects deleted, the counts must equal the starting ones, including the two shaders,
  // which were freed with the program.
  EXPECT_EQ(CountLiveGLObjects(), before) << (CountLiveGLObjects() - before).ToString();
}

// A scope without errors must report none.
TEST_F(HostResources, ErrorWatchReportsRaisedErrors) {
  {
    GLErrorWatch watch;
    glEnable(GL_BLEND);
    glDisable(GL_BLEND);
    EXPECT_TRUE(lumentest::NoGLErrors(watch));
  }
  GLErrorWatch watch;
  glBindTexture(GL_TEXTURE_2D, 0xFFFFFF);  // never generated: invalid operation in core
  const std::vector<std::string> errors = watch.Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(JoinLines(errors).find("INVALID_OPERATION"), std::string::npos) << JoinLines(errors);
  // Reading the errors through the watch drains them, so the GL error flag is clear afterwards.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ------------------------------------------------------------------ stdout capture

TEST(StdoutCaptureTest, CapturesLongOutputOfAllWriters) {
  std::string big(200000, 'x');  // well beyond a pipe's buffer
  // Capture starts at construction and ends at Stop.
  StdoutCapture capture;
  ASSERT_TRUE(capture.Active());
  std::printf("from printf %d\n", 42);
  std::fputs(big.c_str(), stdout);
  std::fflush(stdout);
#ifndef _WIN32
  const char raw[] = "|raw write|";
  // A raw write to descriptor 1 bypasses stdio, so the capture must catch it at the descriptor
  // level; this part is left out on Windows.
  ASSERT_EQ(write(1, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
#endif
  const std::string text = capture.Stop();
  EXPECT_FALSE(capture.Active());
  // rfind at position 0 is a starts-with check: the printf output must come first.
  EXPECT_EQ(text.rfind("from printf 42\n", 0), 0u);
  EXPECT_NE(text.find(big), std::string::npos);
#ifndef _WIN32
  EXPECT_NE(text.find("|raw write|"), std::string::npos);
#endif
  // A second Stop returns the same text again.
  EXPECT_EQ(capture.Stop(), text);
}

// ------------------------------------------------------------------ call marshalling

namespace {

// A stand-in plugMain that checks what the host sends and answers like a
// plugin would.
struct FakeLog {
  // Holds the last code, instance, set record, viewport and time that FakePlugMain received.
  uint32_t lastCode = 0;
  void* lastInstance = nullptr;
  ff::SetParameterRecord lastSet{};
  ff::Viewport lastViewport{};
  double lastTime = 0.0;
};
FakeLog g_fake;
// Its address serves as the instance pointer the fake hands out.
int g_instanceTag = 0;
// 26 characters, longer than the 16 a default name query reads.
const char kLongName[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
ff::PluginInfoRecord g_info = {
    2,
    1,
    {'T', 'E', 'S', 'T'},
    {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'a', 'b', 'c', 'd', 'e', 'f'},
    0};

// Writes down every call and answers only the codes listed; every other code, Connect and code 1
// among them, gets failure.
ff::FFMixed FFGLHOST_CALL FakePlugMain(uint32_t code, ff::FFMixed input, void* instance) {
  g_fake.lastCode = code;
  g_fake.lastInstance = instance;
  switch (code) {
    case ff::kGetInfo:
      return ff::MixedPtr(&g_info);
    case ff::kGetParameterName:
      // Only parameter 0 has a name; every other index gets the failure value in place of a
      // pointer.
      return input.UIntValue == 0 ? ff::MixedPtr(kLongName) : ff::MixedUInt(ff::kFail);
    case ff::kGetParameter:
      return ff::MixedUInt(ff::FloatBits(0.75f));
    case ff::kSetParameter:
      g_fake.lastSet = *static_cast<ff::SetParameterRecord*>(input.PointerValue);
      return ff::MixedUInt(ff::kSuccess);
    case ff::kGetRange: {
      auto* r = static_cast<ff::RangeRecord*>(input.PointerValue);
      // Only parameter 2 reports a range, -3 to 9.
      if (r->parameterNumber != 2) return ff::MixedUInt(ff::kFail);
      r->min = -3.0f;
      r->max = 9.0f;
      return ff::MixedUInt(ff::kSuccess);
    }
    case ff::kGetParameterGroup: {
      auto* g = static_cast<ff::ParameterGroupRecord*>(input.PointerValue);
      // Parameter 1 writes past the lent buffer on purpose.
      const size_t n = g->parameterNumber == 1 ? g->stringBuffer.maxToWrite + 4 : 6;
      std::memcpy(g->stringBuffer.address,
                  "Group\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", n);
      return ff::MixedUInt(ff::kSuccess);
    }
    case ff::kInstantiateGL:
      g_fake.lastViewport = *static_cast<ff::Viewport*>(input.PointerValue);
      // A zero width answers the failure value in place of a pointer.
      return g_fake.lastViewport.width == 0 ? ff::MixedUInt(ff::kFail)
                                            : ff::MixedPtr(&g_instanceTag);
    case ff::kSetTime:
      g_fake.lastTime = *static_cast<double*>(input.PointerValue);
      // Answers 0, which SetTime in the test below must read as success.
      return ff::MixedUInt(0);
    default:
      return ff::MixedUInt(ff::kFail);
  }
}

}  // namespace

TEST(PluginLibraryTest, MarshalsCallsAsTheInterfaceDefines) {
  PluginLibrary plugin(&FakePlugMain);
  EXPECT_FALSE(plugin.HasSetLogCallback());

  const auto info = plugin.GetInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Id(), "TEST");
  // The name field holds exactly 16 bytes with no terminator, so all 16 are taken as the name.
  EXPECT_EQ(info->Name(), "1234567890abcdef");  // 16 bytes, no terminator in the field

  // The default length limit gives the first 16 letters; a limit of 64 gives all 26.
  EXPECT_EQ(plugin.ParameterName(0), "ABCDEFGHIJKLMNOP");  // hosts read 16 characters
  EXPECT_EQ(plugin.ParameterName(0, 64), kLongName);
  EXPECT_FALSE(plugin.ParameterName(1)) << "kFail answer to a text query";

  EXPECT_TRUE(plugin.SetParameter(&g_instanceTag, 7, 0.3f));
  EXPECT_EQ(g_fake.lastInstance, &g_instanceTag);
  EXPECT_EQ(g_fake.lastSet.ParameterNumber, 7u);
  // The float must cross as its exact bit pattern in UIntValue, not as a converted integer.
  EXPECT_EQ(g_fake.lastSet.NewParameterValue.UIntValue, ff::FloatBits(0.3f))
      << "float crosses bit-copied";
  EXPECT_EQ(plugin.GetParameter(&g_instanceTag, 0), 0.75f);

  const auto range = plugin.GetRange(2);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->min, -3.0f);
  EXPECT_EQ(range->max, 9.0f);
  EXPECT_FALSE(plugin.GetRange(3));

  EXPECT_EQ(plugin.ParameterGroup(0, 16), "Group");
  // The fake writes 4 bytes past the 16 it was lent, and the wrapper must answer nothing rather
  // than that text.
  EXPECT_FALSE(plugin.ParameterGroup(1, 16)) << "overrun of the lent buffer must be caught";

  EXPECT_EQ(plugin.InstantiateGL(320, 180), &g_instanceTag);
  EXPECT_EQ(g_fake.lastViewport.width, 320u);
  EXPECT_EQ(g_fake.lastViewport.height, 180u);
  // The fake answers the failure value for width 0, and the wrapper must turn that into null.
  EXPECT_EQ(plugin.InstantiateGL(0, 0), nullptr);

  EXPECT_TRUE(plugin.SetTime(&g_instanceTag, 12.25));
  EXPECT_EQ(g_fake.lastTime, 12.25);

  const Result bad = plugin.Connect(&g_instanceTag);  // fake answers failure
  EXPECT_FALSE(bad);
  EXPECT_TRUE(bad.failed());
  // Code 1 is not listed in the fake, so it falls to the default failure answer.
  EXPECT_EQ(plugin.CallUInt(1, 0), ff::kFail);
}

TEST(PluginLibraryTest, LoadReportsMissingFile) {
  std::string error;
  // A path that does not exist gives null and a non-empty error text.
  EXPECT_EQ(PluginLibrary::Load("/nonexistent/NoSuchPlugin.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
}
