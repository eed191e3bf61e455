/*
 * Fills maskReach in two ordered passes: the occupancy program reads the frame input with the mask
 * settings into maskOccupancy, sized by maskReach's block counts, and then the reach program reads
 * that texture back. Run draws nothing unless both programs compiled and both targets exist.
 */
#include "fxbase/fields/MaskReach.h"

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool MaskReach::Compile() {
  return occupancy_.Compile(fxtext::passes_fields_mask_occupancy_frag) &&
         reach_.Compile(fxtext::passes_fields_mask_reach_frag);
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
    pass.Input("inputTexture", frame.input)
        .Set("maxUV", frame.maxU, frame.maxV)
        .Set("maskMode", maskMode)
        .Set("lumaKey", lumaKey)
        .Set("blocks", float(t.maskReach.GetWidth()), float(t.maskReach.GetHeight()))
        .Draw();
  }
  {
    // Runs second because it samples the occupancy written just above.
    PassScope pass(frame, PassTarget::Of(t.maskReach), reach_);
    pass.Input("occupancy", t.maskOccupancy.GetTextureHandle())
        .Set("columns", float(t.maskReach.GetWidth()))
        .Draw();
  }
  return true;
}

}  // namespace fxbase
