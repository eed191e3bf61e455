// The debris drawing: the effect picture stretched over the frame viewport
// of the host's framebuffer, with every living piece drawn in its material's
// shape in front of or behind it, their glow and floor shadow. Two passes: a
// tile list of the pieces that can touch each 16 x 16 pixel tile of the
// output, then the composite, which visits only those pieces.
#pragma once

#include <string_view>

#include "fxbase/PassProgram.h"
#include "fxbase/debris/DebrisMaterials.h"
#include "fxbase/debris/DebrisState.h"

namespace fxbase {

// Tiles of the output for a viewport: 16 x 16 pixels each, at least one.
constexpr int kDebrisTilePixels = 16;
Size DebrisTileCount(int viewportWidth, int viewportHeight);

class DebrisDrawing {
 public:
  bool Compile();
  // The same library with another main for the drawing program (tests
  // compare the tiled pass with a plain loop over all pieces).
  bool CompileWith(std::string_view drawText);
  bool Ready() const { return tiles_.Ready() && program_.Ready(); }
  void Release();

  // The tile list target for the frame viewport; false when it cannot be made.
  bool EnsureTiles(int viewportWidth, int viewportHeight);
  const ffglex::FFGLFBO& Tiles() const { return tileTarget_; }

  struct Settings {
    float dt = 1.f / 60.f;  // field time step: one frame of shutter
    float aspect = 1.f;
    float ptime = 0.f;
  };
  // Reads the current state and atlas (after the flip).
  void Run(const FrameContext& frame, const DebrisState& state, GLuint effect,
           const Settings& settings, const DebrisMaterial& material);

 private:
  struct TileUniforms {
    GLint s0Tex, s1Tex, s2Tex, s3Tex, lastDt, aspect, mStretch, mExpand, mFlutA, tileCount;
  };
  struct Uniforms {
    GLint fxTex, atlasTex, s0Tex, s1Tex, s2Tex, s3Tex, tileTex, tileCount;
    GLint lastDt, aspect, ptime;
    GLint mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW, mShape;
  };
  PassProgram tiles_, program_;
  TileUniforms tileLoc_{};
  Uniforms loc_{};
  ffglex::FFGLFBO tileTarget_;
};

}  // namespace fxbase
