// Linked programs are shared through the process-wide store: per GL context
// and exact source text, with use counts.
#include <gtest/gtest.h>

#include <vector>

#include "FxText.h"
#include "ffgl/PluginInfo.h"
#include "ffgl/ProgramStore.h"
#include "ffgl/Shader.h"
#include "fxbase/FXBase.h"
#include "platform/Platform.h"
#include "support/HostTestSupport.h"
#include "support/core/InProcessPlugin.h"

namespace {

using ffglhost::HostFramebuffer;
using ffglhost::HostTexture;

// Keeps the store's entries for one GL context in the order the store lists them; the tests below
// compare such lists index by index, so that order must be the same between calls.
std::vector<lumen::ProgramStore::EntryView> EntriesOf(void* context) {
  std::vector<lumen::ProgramStore::EntryView> out;
  for (const auto& e : lumen::ProgramStore::Instance().Entries()) {
    if (e.context == context) out.push_back(e);
  }
  return out;
}

// Transparent RGBA8 picture with one opaque block over the middle fifth of the columns, from a
// quarter of the height to the bottom; for 96 x 54 that is x 38..57 and y 13..53.
std::vector<uint8_t> Performer(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  for (int y = h / 4; y < h; ++y) {
    for (int x = w * 2 / 5; x < w * 3 / 5; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = 180, p[1] = 140, p[2] = 120, p[3] = 255;
    }
  }
  return px;
}

class ProgramSharing : public lumentest::GLTest {};

TEST_F(ProgramSharing, SecondInstanceInOneContextCompilesNothing) {
  HostFramebuffer target(96, 54);
  target.Bind();
  const auto pixels = Performer(96, 54);
  HostTexture input(96, 54, pixels.data());
  // Taken before the plugin is initialised, so the final comparison covers every GL object the
  // plugin and both instances made.
  const auto baselineObjects = ffglhost::CountLiveGLObjects();
  auto plugin = lumentest::InProcessPlugin();
  ASSERT_TRUE(plugin->Initialise().ok());
  // The store keys its entries by this context pointer; the same call after instantiation must
  // give the same value for EntriesOf to find them.
  void* context = platform::CurrentGLContext();
  ASSERT_TRUE(EntriesOf(context).empty());

  void* first = nullptr;
  {
    lumentest::ScopedStateCheck check("first instantiate");
    first = plugin->InstantiateGL(96, 54);
  }
  ASSERT_NE(first, nullptr);
  const auto afterFirst = EntriesOf(context);
  ASSERT_FALSE(afterFirst.empty());
  // An instance may use one program for two passes with the same sources.
  for (const auto& e : afterFirst) EXPECT_GE(e.useCount, 1);

  // Output is captured around the second instantiation so that any compile it wrongly starts would
  // show a shader error in the log.
  ffglhost::StdoutCapture capture;
  void* second = nullptr;
  {
    lumentest::ScopedStateCheck check("second instantiate");
    second = plugin->InstantiateGL(96, 54);
  }
  const std::string log = capture.Stop();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(log.find("Shader error"), std::string::npos) << log;
  const auto afterSecond = EntriesOf(context);
  // Equal sizes and equal program names below mean the second instance only took references to the
  // first instance's entries.
  ASSERT_EQ(afterSecond.size(), afterFirst.size())
      << "the second instance linked programs of its own";
  for (size_t i = 0; i < afterSecond.size(); ++i) {
    EXPECT_EQ(afterSecond[i].program, afterFirst[i].program);
    // Each instance adds the same references it added the first time, so an entry used twice by
    // one instance goes from 2 to 4.
    EXPECT_EQ(afterSecond[i].useCount, 2 * afterFirst[i].useCount);
  }

  // The first goes; the second keeps rendering with the shared programs.
  {
    lumentest::ScopedStateCheck check("de-instantiate first");
    EXPECT_TRUE(plugin->DeinstantiateGL(first).ok());
  }
  const auto afterFirstGone = EntriesOf(context);
  ASSERT_EQ(afterFirstGone.size(), afterFirst.size());
  for (size_t i = 0; i < afterFirst.size(); ++i) {
    // Releasing the first instance must give back exactly its own references, leaving each count
    // where it stood after the first instantiation.
    EXPECT_EQ(afterFirstGone[i].useCount, afterFirst[i].useCount);
  }
  for (int frame = 0; frame < 3; ++frame) {
    lumentest::ScopedStateCheck check("process second");
    plugin->SetTime(second, frame / 60.0);
    ASSERT_TRUE(ffglhost::ProcessFrame(*plugin, second, &input, target).ok());
  }
  const auto out = target.ReadRgba8();
  size_t drawn = 0;
  // Counts pixels with any alpha; out.size() / 4 is the pixel count, so at 96 x 54 more than 518
  // of 5184 pixels must be drawn.
  for (size_t i = 3; i < out.size(); i += 4) drawn += out[i] != 0;
  EXPECT_GT(drawn, out.size() / 4 / 10) << "the remaining instance drew nearly nothing";

  {
    lumentest::ScopedStateCheck check("de-instantiate second");
    EXPECT_TRUE(plugin->DeinstantiateGL(second).ok());
  }
  EXPECT_TRUE(EntriesOf(context).empty()) << "the last user must delete the programs";
  EXPECT_TRUE(plugin->Deinitialise().ok());
  // Matching the baseline shows the last release deleted the shared programs and nothing else was
  // kept.
  EXPECT_EQ(ffglhost::CountLiveGLObjects().ToString(), baselineObjects.ToString());
}

TEST_F(ProgramSharing, SameSourcesInTwoContextsGiveTwoPrograms) {
  std::string error;
  // A second headless context; creating it may make it current, so the fixture's context is made
  // current again next.
  auto other = ffglhost::HeadlessGL::Create({}, &error);
  ASSERT_TRUE(other) << error;
  gl_->MakeCurrent();

  auto plugin = lumentest::InProcessPlugin();
  ASSERT_TRUE(plugin->Initialise().ok());
  HostFramebuffer targetA(64, 36);
  targetA.Bind();
  void* a = plugin->InstantiateGL(64, 36);
  ASSERT_NE(a, nullptr);
  void* contextA = platform::CurrentGLContext();

  // From here on CurrentGLContext and the store see the other context, which shares no entries
  // with contextA.
  other->MakeCurrent();
  void* b = nullptr;
  {
    // The target is scoped so its framebuffer is destroyed while its own context is still current.
    HostFramebuffer targetB(64, 36);
    targetB.Bind();
    b = plugin->InstantiateGL(64, 36);
    ASSERT_NE(b, nullptr);
    void* contextB = platform::CurrentGLContext();
    ASSERT_NE(contextA, contextB);
    const auto inA = EntriesOf(contextA), inB = EntriesOf(contextB);
    EXPECT_FALSE(inB.empty());
    EXPECT_EQ(inA.size(), inB.size());
    for (size_t i = 0; i < inA.size() && i < inB.size(); ++i) {
      // Same sources in both contexts give entries with the same use counts, one set per context.
      EXPECT_EQ(inA[i].useCount, inB[i].useCount);
    }
    EXPECT_TRUE(plugin->DeinstantiateGL(b).ok());
    EXPECT_TRUE(EntriesOf(contextB).empty());
  }
  // Context A must be current again before instance a is released, because its programs belong to
  // that context.
  gl_->MakeCurrent();
  EXPECT_FALSE(EntriesOf(contextA).empty()) << "releasing in one context touched the other";
  EXPECT_TRUE(plugin->DeinstantiateGL(a).ok());
  EXPECT_TRUE(EntriesOf(contextA).empty());
  plugin->Deinitialise();
}

// An effect whose GLSL does not compile.
class BrokenEffect : public FXBase {
 public:
  // The fragment source lacks a semicolon, so linking fails when the host instantiates the effect.
  BrokenEffect() {
    AddParam(ffglqs::ParamRange::Create("Mix", 1.f, {0.f, 1.f}));
    Setup("void main() { fragColor = vec4( 1.0 ) }\n", 1, 0, 0);  // missing ';'
  }
};

// Factory handed to the plugin info; the runtime calls it to make each instance.
uint32_t CreateBroken(CFFGLPlugin** instance) {
  *instance = new BrokenEffect();
  return ffgl::kSuccess;
}

TEST_F(ProgramSharing, CompileErrorFailsInstantiationAndLeavesNothing) {
  const ffgl::CFFGLPluginInfo info(CreateBroken, "TBRK", "Broken", 2, 1, 1, 0, ffgl::kTypeEffect,
                                   "", "");
  ffgl::PluginRuntime runtime(&info);
  void* context = platform::CurrentGLContext();
  HostFramebuffer target(64, 36);
  target.Bind();
  const auto baseline = ffglhost::CountLiveGLObjects();

  // The instantiate call takes the viewport through PointerValue; the same FFMixed is reused for
  // deinitialise with the pointer cleared.
  ffgl::FFGLViewportStruct viewport{0, 0, 64, 36};
  ffgl::FFMixed in;
  in.PointerValue = &viewport;
  ffglhost::StdoutCapture capture;
  ffgl::FFMixed answer;
  {
    lumentest::ScopedStateCheck check("failed instantiate");
    answer = runtime.Dispatch(ffgl::kInstantiateGL, in, nullptr);
  }
  const std::string log = capture.Stop();
  EXPECT_EQ(answer.UIntValue, ffgl::kFail);
  // No live instance after kFail means the runtime discarded the half-made effect.
  EXPECT_EQ(runtime.LiveInstanceCount(), 0u);
  EXPECT_NE(log.find("Fragment Shader error: "), std::string::npos) << log;
  EXPECT_NE(log.find("error"), log.find("Fragment Shader error: "))
      << "the driver's log must follow";
  EXPECT_TRUE(EntriesOf(context).empty());
  EXPECT_EQ(ffglhost::CountLiveGLObjects().ToString(), baseline.ToString());
  in.PointerValue = nullptr;
  runtime.Dispatch(ffgl::kDeinitialise, in, nullptr);
}

TEST_F(ProgramSharing, ShaderObjectEdgeCases) {
  ffglex::FFGLShader shader;
  // Freeing an object that never compiled must be harmless, since cleanup paths call it
  // unconditionally.
  shader.FreeGLResources();  // releasing an empty object does nothing
  EXPECT_FALSE(shader.IsReady());

  ASSERT_TRUE(shader.Compile(fxtext::passes_fullscreen_vert, fxtext::passes_blit_frag));
  const GLuint program = shader.GetGLID();
  // Empty vertex or fragment text is refused before anything is compiled, so the earlier program
  // and its GL name stay as they were.
  EXPECT_FALSE(shader.Compile("", fxtext::passes_blit_frag));
  EXPECT_FALSE(shader.Compile(fxtext::passes_fullscreen_vert, ""));
  EXPECT_EQ(shader.GetGLID(), program) << "a refused compile must leave the program alone";

  ffglhost::StdoutCapture capture;
  // A malformed source that reaches the driver fails, is logged, and leaves the object not ready
  // and the store without an entry.
  EXPECT_FALSE(
      shader.Compile(fxtext::passes_fullscreen_vert, "#version 410 core\nvoid main( {}\n"));
  EXPECT_NE(capture.Stop().find("Fragment Shader error: "), std::string::npos);
  EXPECT_FALSE(shader.IsReady());
  EXPECT_TRUE(EntriesOf(platform::CurrentGLContext()).empty());
}

}  // namespace

namespace {

// A compile started without waiting is listed at once: a second request for
// the same sources shares it instead of compiling again, either holder
// finishes it, and the program is usable by both.
TEST_F(ProgramSharing, StartedCompileIsSharedAndFinishedOnce) {
  void* context = platform::CurrentGLContext();
  ASSERT_TRUE(EntriesOf(context).empty());
  ffglex::FFGLShader first, second;
  // StartCompile returns at once and lists the entry, so the second request with identical sources
  // finds it and only raises the use count to 2.
  ASSERT_TRUE(first.StartCompile(fxtext::passes_fullscreen_vert, {}, fxtext::passes_blit_frag));
  EXPECT_TRUE(first.CompilePending());
  EXPECT_FALSE(first.IsReady()) << "not usable before it is finished";
  ASSERT_TRUE(second.StartCompile(fxtext::passes_fullscreen_vert, {}, fxtext::passes_blit_frag));
  auto entries = EntriesOf(context);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].useCount, 2);

  // Waiting is allowed to take time, not forever: the driver ends up done.
  while (!second.CompileDone()) {
  }
  // The busy wait above relies on CompileDone becoming true; either holder may then finish, and
  // the other's FinishCompile picks up the same result.
  ASSERT_TRUE(second.FinishCompile());
  ASSERT_TRUE(first.FinishCompile());
  EXPECT_TRUE(first.IsReady());
  EXPECT_EQ(first.GetGLID(), second.GetGLID());
  EXPECT_FALSE(first.CompilePending());
  // A second FinishCompile on a finished object must return true without relinking.
  EXPECT_TRUE(first.FinishCompile()) << "finishing twice changes nothing";
  EXPECT_TRUE(glIsProgram(first.GetGLID()));

  // Freeing one holder only drops its reference; the program stays until the second holder frees
  // it and the entry disappears.
  first.FreeGLResources();
  EXPECT_TRUE(glIsProgram(second.GetGLID())) << "the other holder still uses it";
  second.FreeGLResources();
  EXPECT_TRUE(EntriesOf(context).empty());
}

// A started compile that fails is logged once and fails for every holder;
// the next request compiles the sources again.
TEST_F(ProgramSharing, StartedCompileFailureFailsEveryHolder) {
  void* context = platform::CurrentGLContext();
  const char* broken = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4( 1.0 ) }\n";
  const auto baseline = ffglhost::CountLiveGLObjects();
  ffglex::FFGLShader first, second;
  ffglhost::StdoutCapture capture;
  // Both starts succeed even for broken sources, because errors are only known when the compile is
  // finished.
  ASSERT_TRUE(first.StartCompile(fxtext::passes_fullscreen_vert, {}, broken));
  ASSERT_TRUE(second.StartCompile(fxtext::passes_fullscreen_vert, {}, broken));
  EXPECT_FALSE(first.FinishCompile());
  EXPECT_FALSE(second.FinishCompile());
  const std::string log = capture.Stop();
  EXPECT_NE(log.find("Fragment Shader error: "), std::string::npos) << log;
  // The first and last positions of the prefix match only when it appears once, so the second
  // holder must reuse the failure, not report it again.
  EXPECT_EQ(log.find("Fragment Shader error: "), log.rfind("Fragment Shader error: "))
      << "logged once: " << log;
  EXPECT_FALSE(first.IsReady());
  EXPECT_FALSE(second.IsReady());
  // A failed compile removes its entry, so a later request compiles the sources again.
  EXPECT_TRUE(EntriesOf(context).empty());
  EXPECT_EQ(ffglhost::CountLiveGLObjects().ToString(), baseline.ToString());
}

// Which draw states a program was drawn with is kept with the shared
// program, so a second holder knows what the first warmed; a program linked
// anew starts cold.
TEST_F(ProgramSharing, WarmDrawStatesAreSharedWithTheProgram) {
  // Three draw states that differ from fieldPass only by the input format or the primitive, to
  // show warmth is kept per exact state.
  ffglex::DrawState fieldPass;
  fieldPass.targetFormat = GL_RGBA16F;
  fieldPass.inputs[0] = {GL_TEXTURE_2D, GL_RGBA8};
  ffglex::DrawState otherInput = fieldPass;
  otherInput.inputs[0].format = GL_RGBA16F;
  ffglex::DrawState points = fieldPass;
  points.primitive = GL_POINTS;

  ffglex::FFGLShader first, second;
  EXPECT_FALSE(first.IsWarm(fieldPass)) << "an empty object is never warm";
  ASSERT_TRUE(first.Compile(fxtext::passes_fullscreen_vert, fxtext::passes_blit_frag));
  ASSERT_TRUE(second.Compile(fxtext::passes_fullscreen_vert, fxtext::passes_blit_frag));
  EXPECT_FALSE(second.IsWarm(fieldPass));
  // Marking twice must be the same as marking once; the mark is stored with the shared program, so
  // the second holder sees it.
  first.MarkWarm(fieldPass);
  first.MarkWarm(fieldPass);
  EXPECT_TRUE(second.IsWarm(fieldPass));
  for (const ffglex::DrawState& other : {otherInput, points}) {
    EXPECT_FALSE(second.IsWarm(other));
  }
  first.FreeGLResources();
  second.FreeGLResources();
  // Both holders were freed, so this compile links a new program whose warm set starts empty.
  ASSERT_TRUE(first.Compile(fxtext::passes_fullscreen_vert, fxtext::passes_blit_frag));
  EXPECT_FALSE(first.IsWarm(fieldPass));
  first.FreeGLResources();
}

}  // namespace
