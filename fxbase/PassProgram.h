// One fixed pass program: the shared full-screen vertex shader with the
// pass's own fragment shader, compiled through the shared program store.
// Uniform locations are looked up once after the compile and kept by the
// pass that owns the program.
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
  bool Compile(std::string_view fragmentText);
  // The same with `library` (GLSL functions) put right after the fragment
  // text's first line, its #version directive.
  bool Compile(std::string_view fragmentText, std::string_view library);
  void Release() { shader_.FreeGLResources(); }
  bool Ready() const { return shader_.IsReady(); }
  GLuint Id() const { return shader_.GetGLID(); }
  GLint Uniform(const char* name) { return shader_.FindUniform(name); }

 private:
  ffglex::FFGLShader shader_;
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
};

// Binds `fbo` for the rest of the scope with viewport 0,0,w,h.
void SetPassViewport(int width, int height);
void RestoreFrameViewport(const FrameContext& frame);

}  // namespace fxbase
