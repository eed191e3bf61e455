/*
 * Binds the frame inputs that the effect's programs sample, each on its fixed EffectUnit, then
 * sets the matching uniforms; BindFieldInputs ends with SetFieldUniforms, which a program made
 * current later calls alone.
 */
#include "fxbase/EffectInputs.h"

namespace fxbase {

void BindFieldInputs(PassScope& pass, const FrameContext& frame, const FieldTargets& f,
                     bool withMotion) {
  pass.InputAt(kUnitInput, "inputTexture", frame.input)
      .InputAt(kUnitMask, "maskField", f.smoothed.Current().GetTextureHandle());
  if (withMotion) pass.InputAt(kUnitMotion, "motionField", f.motion.Current().GetTextureHandle());
  pass.InputAt(kUnitPhysics, "physField", f.physics.Phys().GetTextureHandle());
  SetFieldUniforms(pass, frame, f);
}

void SetFieldUniforms(PassScope& pass, const FrameContext& frame, const FieldTargets& f) {
  pass.Set("maxUV", frame.maxU, frame.maxV)
      .Set("fieldTexel", 1.f / float(f.size.width), 1.f / float(f.size.height));
}

}  // namespace fxbase
