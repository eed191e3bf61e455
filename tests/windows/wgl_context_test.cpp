// The host library's WGL context and the plugin DLL as a Windows host loads
// them. Under Wine these run on Mesa's llvmpipe through WGL.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/glew.h>

#include <memory>
#include <string>

#include "host/HeadlessGL.h"
#include "host/PluginLibrary.h"

namespace {

using ffglhost::HeadlessGL;

std::unique_ptr<HeadlessGL> MakeContext() {
  std::string error;
  auto context = HeadlessGL::Create({}, &error);
  EXPECT_TRUE(context) << error;
  return context;
}

TEST(WglContext, IsCurrentCoreProfileOfAtLeast41) {
  auto context = MakeContext();
  ASSERT_TRUE(context);
  RecordProperty("GL_VERSION", context->Version());
  RecordProperty("GL_RENDERER", context->Renderer());
  std::printf("GL_VERSION  %s\nGL_RENDERER %s\n", context->Version().c_str(),
              context->Renderer().c_str());

  EXPECT_GE(context->Major() * 100 + context->Minor(), 401) << context->Version();
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_TRUE(context->IsCurrent());
  // The handle a plugin keys its shared resources by is the HGLRC WGL reports.
  EXPECT_EQ(context->NativeHandle(), reinterpret_cast<void*>(wglGetCurrentContext()));
  EXPECT_NE(wglGetCurrentDC(), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(WglContext, SeveralContextsAreDistinctAndSwitchable) {
  auto first = MakeContext();
  auto second = MakeContext();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->NativeHandle(), second->NativeHandle());
  EXPECT_TRUE(second->IsCurrent());
  EXPECT_FALSE(first->IsCurrent());

  ASSERT_TRUE(first->MakeCurrent());
  EXPECT_EQ(reinterpret_cast<void*>(wglGetCurrentContext()), first->NativeHandle());
  EXPECT_FALSE(second->IsCurrent());

  // An object made in one context is not visible in the other (no sharing).
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_TRUE(glIsTexture(texture));
  ASSERT_TRUE(second->MakeCurrent());
  EXPECT_FALSE(glIsTexture(texture));
  ASSERT_TRUE(first->MakeCurrent());
  glDeleteTextures(1, &texture);

  ASSERT_TRUE(first->ReleaseCurrent());
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  second.reset();
  first.reset();
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST(WglContext, DestroyingTheCurrentContextLeavesNoneCurrent) {
  auto context = MakeContext();
  ASSERT_TRUE(context && context->IsCurrent());
  context.reset();
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  // A new context afterwards works as the first did.
  auto again = MakeContext();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->IsCurrent());
}

TEST(PluginDll, LoadsByPathAndResolvesBothEntryPoints) {
  std::string error;
  auto plugin = ffglhost::PluginLibrary::Load(LUMEN_PLUGIN_PATH, &error);
  ASSERT_TRUE(plugin) << error;
  EXPECT_NE(plugin->PlugMain(), nullptr);
  EXPECT_TRUE(plugin->HasSetLogCallback());

  // Loading does not pull any DLL other than the system ones into the
  // process: the runtimes are linked into the DLL.
  for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"})
    EXPECT_EQ(GetModuleHandleA(runtime), nullptr) << runtime << " was loaded";
}

}  // namespace
