#include "fxbase/fields/MaskField.h"

#include <optional>
#include <string>

#include "FxText.h"
#include "ffgl/ScopedBindings.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool MaskField::CompileMask(bool withMotion) {
  // The motion field is written by the mask pass: both condense the same
  // four input reads per field texel, which cost more than the rest of
  // either pass.
  const std::string library = std::string(withMotion ? "#define MASK_WITH_MOTION\n" : "") +
                              std::string(fxtext::passes_host_texel);
  if (!mask_.Compile(fxtext::passes_fields_mask_frag, library)) return false;
  withMotion_ = withMotion;
  return true;
}

bool MaskField::CompileBlur() {
  if (!blur_.Compile(fxtext::passes_fields_blur_frag)) return false;
  return marks_.Compile(1u | 8u, true);  // coverage (r) and luma (a)
}

bool MaskField::CompileSmoothing() {
  return smooth_.Compile(fxtext::passes_fields_mask_smooth_frag);
}

void MaskField::Release() {
  mask_.Release();
  blur_.Release();
  smooth_.Release();
  marks_.Release();
}

void MaskField::Run(const FrameContext& frame, FieldTargets& t, const Settings& s) {
  if (!mask_.Ready() || !blur_.Ready() || !smooth_.Ready()) return;
  // With the motion field: the output with the motion pair's next member.
  const int out = withMotion_ ? 1 - t.motion.index : 0;
  if (!t.mask.Exists() || !t.blur.Exists() || !t.smoothed.AllExist() || !t.maskOut[out].Exists() ||
      !t.blurOut.Exists() || !t.smoothedOut[0].Exists() || !t.smoothedOut[1].Exists() ||
      (withMotion_ && !t.motion.AllExist())) {
    return;
  }
  const float texelX = 1.f / float(t.size.width), texelY = 1.f / float(t.size.height);

  {  // mask, its coverage for the horizontal blur's taps, and the motion field
    PassScope pass(frame, PassTarget::Of(t.maskOut[out].Id(), t.size), mask_);
    pass.Input("inputTexture", frame.input)
        .Set("maxUV", frame.maxU, frame.maxV)
        .Set("fieldTexel", texelX, texelY)
        .Set("maskMode", s.maskMode)
        .Set("lumaKey", s.lumaKey);
    if (withMotion_) {
      pass.Input("motionPrev", t.motion.Current().GetTextureHandle())
          .Set("sens", s.motionSens)
          .Set("decay", s.motionDecay)
          .Set("motionWarm", t.motion.Warm() ? 1.f : 0.f);
    }
    pass.Draw();
  }
  if (withMotion_) t.motion.Flip();
  // Separable blur: mask -> blur (horizontal, with its results for the
  // vertical taps) -> mask (vertical), only where the stencil marks the
  // texels within reach of the mask. Out of that reach every channel of the
  // mask is 0 and so is all the blur gives: the mask pass wrote the mask
  // there, and the horizontal pass's targets are cleared to 0 first (a
  // clear costs a software renderer next to nothing, a target more in the
  // mask pass a good deal).
  std::optional<ffglex::ScopedStencilTest> withinReach;
  if (!blurEverything_ && MarkBlurReach(frame, t)) {
    ffglex::ScopedFBOBinding bind(t.blurOut.Id(), frame.hostDrawFbo, frame.hostReadFbo);
    const GLfloat zero[4] = {0.f, 0.f, 0.f, 0.f};
    glClearBufferfv(GL_COLOR, 0, zero);
    glClearBufferfv(GL_COLOR, 1, zero);
    withinReach.emplace(GL_EQUAL, 1, GL_KEEP);
  }
  const struct {
    GLuint src, taps;
    PassTarget to;
    float dirX, dirY, passIndex;
  } blurPasses[2] = {{t.mask.GetTextureHandle(), t.maskTaps.GetTextureHandle(),
                      PassTarget::Of(t.blurOut.Id(), t.size), texelX, 0.f, 0.f},
                     {t.blur.GetTextureHandle(), t.blurTaps.GetTextureHandle(),
                      PassTarget::Of(t.mask), 0.f, texelY, 1.f}};
  for (const auto& blur : blurPasses) {
    PassScope pass(frame, blur.to, blur_);
    pass.Input("src", blur.src)
        .Input("taps", blur.taps)
        .Set("dir", blur.dirX, blur.dirY)
        .Set("passIndex", blur.passIndex)
        .Draw();
  }
  withinReach.reset();
  {  // temporal smoothing
    TargetPair& pair = t.smoothed;
    PassScope pass(frame, PassTarget::Of(t.smoothedOut[1 - pair.index].Id(), t.size), smooth_);
    pass.Input("curTex", t.mask.GetTextureHandle())
        .Input("prevTex", pair.Current().GetTextureHandle())
        .Set("amin", s.amin)
        .Set("warm", pair.Warm() ? 1.f : 0.f)
        .Draw();
  }
  t.smoothed.Flip();
}

bool MaskField::MarkBlurReach(const FrameContext& frame, FieldTargets& t) {
  if (!marks_.Ready() || !t.blurBlocks.Exists() || !t.blurStencil.Exists()) return false;
  // Blocks with any coverage or luma (r or a other than 0, or not a
  // number); the blur's 22 texels reach three blocks (block_reach.vert.glsl).
  marks_.MarkBlocks(frame, t.blurBlocks, t.mask.GetTextureHandle(),
                    {0u, 0xffffffffu, 0xffffffffu, 0u});
  marks_.MarkReach(frame, t.blurStencil.Framebuffer(), t.size, t.blurBlocks, -3, 3,
                   {t.blurBlocks.GetWidth(), t.blurBlocks.GetHeight()});
  return true;
}

}  // namespace fxbase
