// One fixed pass program: the shared full-screen vertex shader (or the
// pass's own) with the pass's fragment shader, compiled through the shared
// program store. The program reads the locations of its uniforms when it is
// linked, so a pass sets its uniforms by name (PassScope) without a GL
// look-up and without a table of its own.
#pragma once

#include <GL/glew.h>

#include <string_view>

#include "ffgl/Shader.h"
#include "fxbase/RenderScale.h"

namespace ffglex {
class FFGLScreenQuad;
}

namespace fxbase {

class PassProgram {
 public:
  // The fragment text with `library` (GLSL: defines, functions) put right
  // after its first line, its #version directive; with the shared
  // full-screen vertex shader, or `vertexText` when given.
  bool Compile(std::string_view fragmentText, std::string_view library = {},
               std::string_view vertexText = {});
  // A program from whole texts (the effect's vertex stage with a variant of
  // its fragment text).
  bool CompileWhole(std::string_view vertexText, std::string_view fragmentText) {
    return shader_.Compile(vertexText, fragmentText);
  }
  void Release() { shader_.FreeGLResources(); }
  bool Ready() const { return shader_.IsReady(); }
  GLuint Id() const { return shader_.GetGLID(); }
  // The shader object, for the host's standard and parameter uniforms.
  ffglex::FFGLShader& Shader() { return shader_; }
  const ffglex::FFGLShader& Shader() const { return shader_; }

 private:
  ffglex::FFGLShader shader_;
};

// A program compiled when first needed; a failed compile is remembered until
// Forget(), so a broken program costs one attempt, not one every frame.
class CompileOnFirstUse {
 public:
  // Whether the program is there: `ready()` says so, or `compile()` made it
  // now; a failure of `compile()` answers false until Forget().
  template <class Ready, class Compile>
  bool Ensure(Ready ready, Compile compile) {
    if (ready()) return true;
    if (failed_) return false;
    failed_ = !compile();
    return !failed_;
  }
  bool Failed() const { return failed_; }
  void Forget() { failed_ = false; }

 private:
  bool failed_ = false;
};

// What every pass of one frame needs to know about the frame.
struct FrameContext {
  GLuint hostDrawFbo = 0;  // the host's framebuffers, rebound after every pass
  GLuint hostReadFbo = 0;
  GLint viewport[4] = {0, 0, 0, 0};  // the frame viewport
  const ffglex::FFGLScreenQuad* quad = nullptr;
  GLuint input = 0;  // the current input picture
  float maxU = 1.f, maxV = 1.f;
  Size field;
  float dt = 1.f / 60.f;  // field time step as it stood when the frame began
  Size render;
  float renderScale = 1.f;
  bool largeOutput = false;
  bool maskReach = false;     // the trace bound of the main pass is this frame's
  bool movingBlocks = false;  // the moving region's blocks are this frame's
};

void SetPassViewport(int width, int height);
void RestoreFrameViewport(const FrameContext& frame);

}  // namespace fxbase
