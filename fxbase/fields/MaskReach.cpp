#include "fxbase/fields/MaskReach.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool MaskReach::Compile() {
  if (!occupancy_.Compile(fxtext::passes_fields_mask_occupancy_frag)) return false;
  static constexpr UniformName<OccupancyUniforms> kOccupancyUniforms[] = {
      {"inputTexture", &OccupancyUniforms::inputTexture},
      {"maxUV", &OccupancyUniforms::maxUV},
      {"maskMode", &OccupancyUniforms::maskMode},
      {"lumaKey", &OccupancyUniforms::lumaKey},
      {"blocks", &OccupancyUniforms::blocks},
  };
  occupancy_.FindUniforms(kOccupancyUniforms, occupancyLoc_);

  if (!reach_.Compile(fxtext::passes_fields_mask_reach_frag)) return false;
  static constexpr UniformName<ReachUniforms> kReachUniforms[] = {
      {"occupancy", &ReachUniforms::occupancy},
      {"columns", &ReachUniforms::columns},
  };
  reach_.FindUniforms(kReachUniforms, reachLoc_);
  return true;
}

void MaskReach::Release() {
  occupancy_.Release();
  reach_.Release();
}

bool MaskReach::Run(const FrameContext& frame, FieldTargets& t, float maskMode, float lumaKey) {
  if (!occupancy_.Ready() || !reach_.Ready() || !t.maskOccupancy.Exists() ||
      !t.maskReach.Exists()) {
    return false;
  }
  {
    PassScope pass(frame, PassTarget::Of(t.maskOccupancy), occupancy_);
    pass.Input(0, frame.input, occupancyLoc_.inputTexture);
    glUniform2f(occupancyLoc_.maxUV, frame.maxU, frame.maxV);
    glUniform1f(occupancyLoc_.maskMode, maskMode);
    glUniform1f(occupancyLoc_.lumaKey, lumaKey);
    glUniform2f(occupancyLoc_.blocks, float(t.maskReach.GetWidth()),
                float(t.maskReach.GetHeight()));
    pass.Draw();
  }
  {
    PassScope pass(frame, PassTarget::Of(t.maskReach), reach_);
    pass.Input(0, t.maskOccupancy.GetTextureHandle(), reachLoc_.occupancy);
    glUniform1f(reachLoc_.columns, float(t.maskReach.GetWidth()));
    pass.Draw();
  }
  return true;
}

}  // namespace fxbase
