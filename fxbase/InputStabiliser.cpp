#include "fxbase/InputStabiliser.h"

#include <algorithm>
#include <string>

#include "FxText.h"
#include "fxbase/PassScope.h"

namespace fxbase {

bool InputStabiliser::Compile() {
  const std::string sameSizeLibrary =
      "#define STABILISE_SAME_SIZE\n" + std::string(fxtext::passes_host_texel);
  return sameSize_.Compile(fxtext::passes_stabilise_frag, sameSizeLibrary) &&
         resample_.Compile(fxtext::passes_stabilise_frag, fxtext::passes_host_texel);
}

void InputStabiliser::Release() {
  sameSize_.Release();
  resample_.Release();
  pair_.Release();
  size_ = Size();
  active_ = false;
  revealActive_ = false;
}

GLuint InputStabiliser::Run(const FrameContext& frame, const Request& r, RevealHistory& reveal) {
  // 1. Latches.
  if (!r.stabilise && !r.reveal) {
    active_ = false;
    revealActive_ = false;
    return r.hostTexture;
  }
  if (!active_) {
    pair_.Restart();
    reveal.RestartCountdown();
  }
  if (r.reveal && !revealActive_) reveal.RestartCountdown();
  active_ = true;
  revealActive_ = r.reveal;

  // 2. Size: the input's hardware size, limited to the render size when the
  // main pass renders reduced.
  int sw = int(std::clamp<uint32_t>(r.hardwareWidth, 1, 1u << 30));
  int sh = int(std::clamp<uint32_t>(r.hardwareHeight, 1, 1u << 30));
  if (frame.renderScale < 0.999f) {
    sw = std::min(sw, frame.render.width);
    sh = std::min(sh, frame.render.height);
  }

  // 3. Pair. New members start transparent: the first passes read the
  // previous member before it was ever written.
  const Size want{sw, sh};
  if (want != size_ || !pair_.AllExist()) {
    if (!CreateMember(pair_, 0, sw, sh, GL_RGBA8, true)) pair_.Release();
    reveal.ReleaseTargets();
    size_ = want;
    pair_.Restart();
    reveal.RestartCountdown();
  }

  // 4. Reveal preparation.
  bool revealRuns = false;
  if (r.reveal && reveal.EnsureProgram() && pair_.AllExist()) {
    revealRuns = reveal.EnsureTargets(sw, sh);
  }

  // 5. Without both members nothing runs; the host's picture stays the input.
  const bool sameSize = uint32_t(sw) == r.hardwareWidth && uint32_t(sh) == r.hardwareHeight;
  const PassProgram& program = sameSize ? sameSize_ : resample_;
  if (!pair_.AllExist() || !program.Ready()) return r.hostTexture;

  // 6. Stabiliser pass.
  {
    PassScope pass(frame, PassTarget::Of(pair_.Next()), program);
    pass.Input("inputTexture", r.hostTexture)
        .Input("prevTex", pair_.Current().GetTextureHandle())
        .Set("amin", 1.f - r.keep)
        .Set("warm", pair_.Warm() ? 1.f : 0.f)
        .Draw();
  }
  pair_.Flip();

  // 7. The member just written is the input of the rest of the frame.
  const GLuint written = pair_.Current().GetTextureHandle();

  // 8. Reveal pass.
  if (revealRuns) {
    reveal.Run(frame, written, pair_.Next().GetTextureHandle(), r.motionSens, r.revealDecay,
               pair_.Warm());
  }
  return written;
}

}  // namespace fxbase
