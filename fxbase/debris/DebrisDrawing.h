// The debris drawing pass: the effect picture stretched over the frame
// viewport of the host's framebuffer, with every living piece drawn in its
// material's shape in front of or behind it, their glow and floor shadow.
#pragma once

#include <string_view>

#include "fxbase/PassProgram.h"
#include "fxbase/debris/DebrisMaterials.h"
#include "fxbase/debris/DebrisState.h"

namespace fxbase {

class DebrisDrawing {
 public:
  bool Compile();
  bool Ready() const { return program_.Ready(); }
  void Release() { program_.Release(); }

  struct Settings {
    float dt = 1.f / 60.f;  // field time step: one frame of shutter
    float aspect = 1.f;
    float ptime = 0.f;
  };
  // Reads the current state and atlas (after the flip).
  void Run(const FrameContext& frame, const DebrisState& state, GLuint effect,
           const Settings& settings, const DebrisMaterial& material);

 private:
  struct Uniforms {
    GLint fxTex, atlasTex, s0Tex, s1Tex, s2Tex, s3Tex;
    GLint lastDt, aspect, ptime;
    GLint mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW, mShape;
  };
  PassProgram program_;
  Uniforms loc_{};
};

}  // namespace fxbase
