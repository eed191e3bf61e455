// The mask field: the performer's mask, a soft and a wide blur of it and the
// premultiplied luma, at field resolution and smoothed over time.
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/fields/FieldTargets.h"

namespace fxbase {

class MaskField {
 public:
  bool CompileMask();
  bool CompileBlur();
  bool CompileSmoothing();
  void Release();

  struct Settings {
    float maskMode = 0.f;  // 0 alpha, 1 luma key, 2 whole frame
    float lumaKey = 0.12f;
    float amin = 1.f;  // share of a small change accepted per frame
  };
  // Mask, horizontal and vertical blur, then temporal smoothing into the
  // smoothed pair (which flips). Needs the mask, blur and smoothed targets
  // and their two-channel copies.
  void Run(const FrameContext& frame, FieldTargets& targets, const Settings& settings);
  // For tests: blur every texel instead of those within reach of the mask.
  void BlurEverything(bool on) { blurEverything_ = on; }

 private:
  struct MaskUniforms {
    GLint inputTexture, maxUV, fieldTexel, maskMode, lumaKey;
  };
  struct BlurUniforms {
    GLint src, taps, dir, passIndex;
  };
  struct SmoothUniforms {
    GLint curTex, prevTex, amin, warm;
  };
  struct BlockUniforms {
    GLint field, limitBits;
  };
  struct ReachUniforms {
    GLint blocks, fieldSize;
  };
  // Marks the blur's reach in the targets' stencil; false when it did not.
  bool MarkBlurReach(const FrameContext& frame, FieldTargets& t);

  PassProgram mask_, blur_, smooth_, blocks_, reach_;
  MaskUniforms maskLoc_{};
  BlurUniforms blurLoc_{};
  SmoothUniforms smoothLoc_{};
  BlockUniforms blockLoc_{};
  ReachUniforms reachLoc_{};
  GLuint pointArray_ = 0;  // no attributes: the reach's points are placed by gl_VertexID
  bool blurEverything_ = false;
};

}  // namespace fxbase
