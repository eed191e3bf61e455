// One fixed pass program: the shared full-screen vertex shader with the
// pass's own fragment shader, compiled through the shared program store.
// Uniform locations are looked up once after the compile, through a table
// that names each uniform beside the member that keeps its location.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <string_view>

#include "ffgl/Shader.h"
#include "fxbase/RenderScale.h"

namespace ffglex {
class FFGLScreenQuad;
}

namespace fxbase {

// One row of a uniform table: the GLSL name and the member of `Locations`
// that receives its location.
template <class Locations>
struct UniformName {
  const char* name;
  GLint Locations::*location;
};

// Fills `locations` from `table` (a name the program lacks gives -1).
template <class Locations, size_t N>
void FindUniforms(ffglex::FFGLShader& shader, const UniformName<Locations> (&table)[N],
                  Locations& locations) {
  for (const UniformName<Locations>& row : table)
    locations.*row.location = shader.FindUniform(row.name);
}

class PassProgram {
 public:
  bool Compile(std::string_view fragmentText);
  // The same with `library` (GLSL functions) put right after the fragment
  // text's first line, its #version directive.
  bool Compile(std::string_view fragmentText, std::string_view library);
  // The same with a vertex shader of the pass's own.
  bool Compile(std::string_view vertexText, std::string_view fragmentText,
               std::string_view library);
  // A program with its own vertex shader (the effect's, for the pre and
  // state variants of the effect's text).
  bool CompileWithVertex(std::string_view vertexText, std::string_view fragmentText) {
    return shader_.Compile(vertexText, fragmentText);
  }
  void Release() { shader_.FreeGLResources(); }
  bool Ready() const { return shader_.IsReady(); }
  GLuint Id() const { return shader_.GetGLID(); }
  GLint Uniform(const char* name) { return shader_.FindUniform(name); }
  // The shader object, for the host's standard and parameter uniforms.
  ffglex::FFGLShader& Shader() { return shader_; }

  // Fills `locations` from `table` (a name the program lacks gives -1).
  template <class Locations, size_t N>
  void FindUniforms(const UniformName<Locations> (&table)[N], Locations& locations) {
    fxbase::FindUniforms(shader_, table, locations);
  }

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
  bool maskReach = false;     // the trace bound of the main pass is this frame's
  bool movingBlocks = false;  // the moving region's blocks are this frame's
};

void SetPassViewport(int width, int height);
void RestoreFrameViewport(const FrameContext& frame);

}  // namespace fxbase
