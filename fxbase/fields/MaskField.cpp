#include "fxbase/fields/MaskField.h"

#include "EmbeddedText.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"

namespace fxbase {

bool MaskField::CompileMask() {
  if (!mask_.Compile(shadertext::shaders_passes_mask_frag, shadertext::shaders_passes_host_texel)) return false;
  maskLoc_ = {mask_.Uniform("inputTexture"), mask_.Uniform("maxUV"), mask_.Uniform("fieldTexel"),
              mask_.Uniform("maskMode"), mask_.Uniform("lumaKey")};
  return true;
}

bool MaskField::CompileBlur() {
  if (!blur_.Compile(shadertext::shaders_passes_blur_frag)) return false;
  blurLoc_ = {blur_.Uniform("src"), blur_.Uniform("dir"), blur_.Uniform("passIndex")};
  return true;
}

bool MaskField::CompileSmoothing() {
  if (!smooth_.Compile(shadertext::shaders_passes_mask_smooth_frag)) return false;
  smoothLoc_ = {smooth_.Uniform("curTex"), smooth_.Uniform("prevTex"), smooth_.Uniform("amin"),
                smooth_.Uniform("warm")};
  return true;
}

void MaskField::Release() {
  mask_.Release();
  blur_.Release();
  smooth_.Release();
}

void MaskField::Run(const FrameContext& frame, FieldTargets& t, const Settings& s) {
  if (!mask_.Ready() || !blur_.Ready() || !smooth_.Ready()) return;
  if (!t.mask.Exists() || !t.blur.Exists() || !t.smoothed.BothExist()) return;
  const int w = t.size.width, h = t.size.height;
  const float texelX = 1.f / float(w), texelY = 1.f / float(h);

  {  // mask
    ffglex::ScopedFBOBinding fbo(t.mask.GetGLID(), frame.hostDrawFbo, frame.hostReadFbo);
    SetPassViewport(w, h);
    ffglex::ScopedShaderBinding program(mask_.Id());
    ffglex::ScopedSamplerBinding input(0, frame.input);
    glUniform1i(maskLoc_.inputTexture, 0);
    glUniform2f(maskLoc_.maxUV, frame.maxU, frame.maxV);
    glUniform2f(maskLoc_.fieldTexel, texelX, texelY);
    glUniform1f(maskLoc_.maskMode, s.maskMode);
    glUniform1f(maskLoc_.lumaKey, s.lumaKey);
    frame.quad->Draw();
  }
  // Separable blur: mask -> blur (horizontal) -> mask (vertical).
  const struct {
    const ffglex::FFGLFBO& from;
    const ffglex::FFGLFBO& to;
    float dirX, dirY, passIndex;
  } blurPasses[2] = {{t.mask, t.blur, texelX, 0.f, 0.f}, {t.blur, t.mask, 0.f, texelY, 1.f}};
  for (const auto& pass : blurPasses) {
    ffglex::ScopedFBOBinding fbo(pass.to.GetGLID(), frame.hostDrawFbo, frame.hostReadFbo);
    SetPassViewport(w, h);
    ffglex::ScopedShaderBinding program(blur_.Id());
    ffglex::ScopedSamplerBinding src(0, pass.from.GetTextureHandle());
    glUniform1i(blurLoc_.src, 0);
    glUniform2f(blurLoc_.dir, pass.dirX, pass.dirY);
    glUniform1f(blurLoc_.passIndex, pass.passIndex);
    frame.quad->Draw();
  }
  {  // temporal smoothing
    TargetPair& pair = t.smoothed;
    ffglex::ScopedFBOBinding fbo(pair.Next().GetGLID(), frame.hostDrawFbo, frame.hostReadFbo);
    SetPassViewport(w, h);
    ffglex::ScopedShaderBinding program(smooth_.Id());
    ffglex::ScopedSamplerBinding cur(0, t.mask.GetTextureHandle());
    ffglex::ScopedSamplerBinding prev(1, pair.Current().GetTextureHandle());
    glUniform1i(smoothLoc_.curTex, 0);
    glUniform1i(smoothLoc_.prevTex, 1);
    glUniform1f(smoothLoc_.amin, s.amin);
    glUniform1f(smoothLoc_.warm, pair.countdown > 0 ? 0.f : 1.f);
    frame.quad->Draw();
  }
  t.smoothed.Flip();
}

}  // namespace fxbase
