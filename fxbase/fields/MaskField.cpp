#include "fxbase/fields/MaskField.h"

#include "EmbeddedText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool MaskField::CompileMask() {
  if (!mask_.Compile(shadertext::shaders_passes_mask_frag, shadertext::shaders_passes_host_texel)) {
    return false;
  }
  static constexpr UniformName<MaskUniforms> kUniforms[] = {
      {"inputTexture", &MaskUniforms::inputTexture}, {"maxUV", &MaskUniforms::maxUV},
      {"fieldTexel", &MaskUniforms::fieldTexel},     {"maskMode", &MaskUniforms::maskMode},
      {"lumaKey", &MaskUniforms::lumaKey},
  };
  mask_.FindUniforms(kUniforms, maskLoc_);
  return true;
}

bool MaskField::CompileBlur() {
  if (!blur_.Compile(shadertext::shaders_passes_blur_frag)) return false;
  static constexpr UniformName<BlurUniforms> kUniforms[] = {
      {"src", &BlurUniforms::src},
      {"taps", &BlurUniforms::taps},
      {"dir", &BlurUniforms::dir},
      {"passIndex", &BlurUniforms::passIndex},
  };
  blur_.FindUniforms(kUniforms, blurLoc_);
  return true;
}

bool MaskField::CompileSmoothing() {
  if (!smooth_.Compile(shadertext::shaders_passes_mask_smooth_frag)) return false;
  static constexpr UniformName<SmoothUniforms> kUniforms[] = {
      {"curTex", &SmoothUniforms::curTex},
      {"prevTex", &SmoothUniforms::prevTex},
      {"amin", &SmoothUniforms::amin},
      {"warm", &SmoothUniforms::warm},
  };
  smooth_.FindUniforms(kUniforms, smoothLoc_);
  return true;
}

void MaskField::Release() {
  mask_.Release();
  blur_.Release();
  smooth_.Release();
}

void MaskField::Run(const FrameContext& frame, FieldTargets& t, const Settings& s) {
  if (!mask_.Ready() || !blur_.Ready() || !smooth_.Ready()) return;
  if (!t.mask.Exists() || !t.blur.Exists() || !t.smoothed.AllExist() || !t.maskOut.Exists() ||
      !t.blurOut.Exists() || !t.smoothedOut[0].Exists() || !t.smoothedOut[1].Exists()) {
    return;
  }
  const float texelX = 1.f / float(t.size.width), texelY = 1.f / float(t.size.height);

  {  // mask, and its coverage for the horizontal blur's taps
    PassScope pass(frame, PassTarget::Of(t.maskOut.Id(), t.size), mask_);
    pass.Input(0, frame.input, maskLoc_.inputTexture);
    glUniform2f(maskLoc_.maxUV, frame.maxU, frame.maxV);
    glUniform2f(maskLoc_.fieldTexel, texelX, texelY);
    glUniform1f(maskLoc_.maskMode, s.maskMode);
    glUniform1f(maskLoc_.lumaKey, s.lumaKey);
    pass.Draw();
  }
  // Separable blur: mask -> blur (horizontal, with its results for the
  // vertical taps) -> mask (vertical).
  const struct {
    GLuint src, taps;
    PassTarget to;
    float dirX, dirY, passIndex;
  } blurPasses[2] = {
      {t.mask.GetTextureHandle(), t.maskTaps.GetTextureHandle(),
       PassTarget::Of(t.blurOut.Id(), t.size), texelX, 0.f, 0.f},
      {t.blur.GetTextureHandle(), t.blurTaps.GetTextureHandle(), PassTarget::Of(t.mask), 0.f,
       texelY, 1.f}};
  for (const auto& blur : blurPasses) {
    PassScope pass(frame, blur.to, blur_);
    pass.Input(0, blur.src, blurLoc_.src);
    pass.Input(1, blur.taps, blurLoc_.taps);
    glUniform2f(blurLoc_.dir, blur.dirX, blur.dirY);
    glUniform1f(blurLoc_.passIndex, blur.passIndex);
    pass.Draw();
  }
  {  // temporal smoothing
    TargetPair& pair = t.smoothed;
    PassScope pass(frame, PassTarget::Of(t.smoothedOut[1 - pair.index].Id(), t.size), smooth_);
    pass.Input(0, t.mask.GetTextureHandle(), smoothLoc_.curTex);
    pass.Input(1, pair.Current().GetTextureHandle(), smoothLoc_.prevTex);
    glUniform1f(smoothLoc_.amin, s.amin);
    glUniform1f(smoothLoc_.warm, pair.Warm() ? 1.f : 0.f);
    pass.Draw();
  }
  t.smoothed.Flip();
}

}  // namespace fxbase
