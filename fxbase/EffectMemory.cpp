/*
 * Runs the optional effect memory: echo captures of the input, a state pair fed back into itself,
 * and a pre target. Pure size and timing rules decide when targets are remade, refilled or
 * cleared; each Run remakes its targets on a size change, draws through PassScope and restores the
 * frame viewport. A size of Size() marks a target that could not be made, and its pass is skipped
 * while it holds.
 */
#include "fxbase/EffectMemory.h"

#include <algorithm>
#include <cmath>

#include "FxText.h"
#include "ffgl/Quickstart.h"
#include "fxbase/EffectInputs.h"

namespace fxbase {

namespace {

// Example: 3840 x 2160 is 8,294,400 pixels, four times the cap, so FitPixels scales each side by
// 1/sqrt(4) = 0.5, giving 1920 x 1080.
constexpr double kMemoryPixelCap = 1920.0 * 1080.0;
constexpr double kEchoGapLimit = 1.5;   // seconds without a capture before echoes restart
constexpr double kStateGapLimit = 1.0;  // seconds without an update before the state resets

// Scales w x h down to at most `pixels`, keeping the aspect; each side at least 8.
Size FitPixels(int w, int h, double pixels) {
  const double count = double(w) * double(h);
  if (count <= pixels) return {w, h};
  const double k = 1.0 / std::sqrt(count / pixels);
  return {std::max(8, int(w * k)), std::max(8, int(h * k))};
}

}  // namespace

Size MemoryTargetSize(int width, int height, float scale) {
  const int w = std::max(8, int(std::lroundf(float(width) * scale)));
  const int h = std::max(8, int(std::lroundf(float(height) * scale)));
  return FitPixels(w, h, kMemoryPixelCap);
}

Size PreTargetSize(int frameHeight, float renderScale, Size render, const MemorySettings& s) {
  // A fixed size is returned as it stands, outside the pixel budget.
  if (s.preFixed.width > 0) return s.preFixed;
  float f = s.preScale;
  const float H = float(render.height);
  // The 720-row rule looks at the frame height times the render scale, not at the render height
  // the factor is applied to.
  const long rawHeight = std::lroundf(float(frameHeight) * renderScale);
  float ph = H * f;
  if (rawHeight > 720) {
    // Large outputs keep at least 720 rows.
    if (ph < 720.f) {
      // Example: render height 1080 and preScale 0.5 give 540 rows, so f becomes 720/1080 and the
      // target gets 720 rows.
      f = 720.f / H;
      ph = H * f;
    }
  } else if (f < 1.f) {
    // Small outputs are not reduced.
    f = 1.f;
    ph = H;
  }
  const int pw = std::max(8, int(std::lroundf(f * float(render.width))));
  const int rows = std::max(8, int(std::lroundf(ph)));
  return FitPixels(pw, rows, std::max(4096.0, s.prePixelBudget));
}

bool EchoRestartDue(double now, double lastCapture) {
  if (lastCapture < 0.0) return true;
  const double gap = now - lastCapture;
  return !(gap >= 0.0 && gap <= kEchoGapLimit);  // also a time that is not a number
}

bool AdvanceStateTime(double now, bool newPair, double& last, float& stateDt) {
  const double gap = now - last;
  // A negative last means no update yet; the gap test fails for time going backwards, gaps over 1
  // s and NaN.
  bool reset = last < 0.0 || !(gap >= 0.0 && gap <= kStateGapLimit);
  if (!reset) {
    // The step is clamped to 1/240 .. 1/15 s: a 1 ms gap counts as 1/240, a 0.2 s gap as 1/15.
    stateDt = float(std::clamp(gap, 1.0 / 240.0, 1.0 / 15.0));
    if (newPair) {
      // A new pair is reset even after a normal gap, and the reset below overwrites the clamped
      // step with 1/60.
      reset = true;
    } else {
      last = now;
    }
  }
  if (reset) {
    stateDt = 1.f / 60.f;
    last = now;
  }
  return reset;
}

int EchoTargetForSlot(int slot, int writeIndex, int echoCount) {
  if (echoCount <= 0) return 0;
  const int j = std::min(slot, echoCount - 1);
  // The newest capture sits one behind writeIndex, and the double modulo brings negatives back
  // into range. With 4 echoes and writeIndex 1, slot 0 gives 0 and slot 1 gives (-1 % 4 + 4) % 4 =
  // 3.
  return ((writeIndex - 1 - j) % echoCount + echoCount) % echoCount;
}

// ---------------------------------------------------------------- echoes

bool EchoHistory::Compile() { return program_.Compile(fxtext::passes_echo_copy_frag); }

void EchoHistory::Release() {
  program_.Release();
  for (ffglex::FFGLFBO& target : targets_) target.Release();
  size_ = Size();
  writeIndex_ = 0;
  // A last capture of -1 makes the next Run restart and refill every echo.
  lastCapture_ = -1.0;
}

void EchoHistory::Run(const FrameContext& frame, int echoCount, float scale, double now,
                      float interval) {
  echoCount = std::clamp(echoCount, 0, 4);
  if (echoCount == 0) return;
  // 1. Targets for this frame's size; new ones are filled by a restart.
  const Size want = MemoryTargetSize(frame.viewport[2], frame.viewport[3], scale);
  bool restart = false;
  if (want != size_ || !targets_[0].Exists()) {
    bool made = true;
    // Every target is released and only the first echoCount are remade; once an Initialise fails
    // the rest stay empty and size_ becomes Size(), so each later frame tries again.
    for (int i = 0; i < 4; ++i) {
      targets_[i].Release();
      if (i < echoCount && made) made = targets_[i].Initialise(want.width, want.height, GL_RGBA8);
    }
    size_ = made ? want : Size();
    restart = true;
  }
  // 2-4. Due?
  if (EchoRestartDue(now, lastCapture_)) restart = true;
  if (size_ == Size() || !program_.Ready()) return;
  if (!restart && now - lastCapture_ < double(interval)) return;

  // 5-6. Copy the current input into every target (restart) or the next one.
  const int first = restart ? 0 : writeIndex_;
  const int last = restart ? echoCount - 1 : writeIndex_;
  for (int i = first; i <= last; ++i) {
    PassScope pass(frame, PassTarget::Of(targets_[i]), program_);
    pass.Input("inputTexture", frame.input).Set("maxUV", frame.maxU, frame.maxV).Draw();
    captureTimes_[i] = now;
  }
  // writeIndex_ names the next target to overwrite, so the newest is the one before it, as
  // EchoTargetForSlot expects.
  writeIndex_ = restart ? 0 : (writeIndex_ + 1) % echoCount;
  // 7.
  lastCapture_ = now;
  // The captures drew at the target size, so the frame viewport is put back for the stages after.
  RestoreFrameViewport(frame);
}

// ---------------------------------------------------------------- pre pass

bool PrePass::Compile(std::string_view vertexText, std::string_view fragmentText) {
  return program_.CompileWhole(vertexText, fragmentText);
}

void PrePass::Release() {
  program_.Release();
  target_.Release();
  size_ = Size();
}

void PrePass::Run(const FrameContext& frame, ffglqs::Plugin& host, const MemorySettings& s,
                  const MemoryInputs& in) {
  // 1. The target, remade when its size changes; a failure skips the pass.
  const Size want = PreTargetSize(frame.viewport[3], frame.renderScale, frame.render, s);
  if (want != size_ || !target_.Exists()) {
    target_.Release();
    const GLenum format = s.preFixed.width > 0 ? GL_RGBA32F : GL_RGBA16F;
    size_ = target_.Initialise(want.width, want.height, format) ? want : Size();
  }
  // 2-3.
  if (size_ != Size() && program_.Ready()) {
    PassScope pass(frame, PassTarget::Of(target_), program_);
    host.SendDefaultUniforms(program_.Shader());
    host.SendParams(program_.Shader());
    pass.Set("resolution", float(frame.render.width), float(frame.render.height));
    BindFieldInputs(pass, frame, *in.fields, in.needMotionField);
    pass.Set("beatClock", in.beatClock)
        .Set("preTexel", 1.f / float(size_.width), 1.f / float(size_.height))
        .Draw();
  }
  // 4.
  RestoreFrameViewport(frame);
}

// ---------------------------------------------------------------- state passes

bool StatePass::Compile(std::string_view vertexText, std::string_view fragmentText) {
  return program_.CompileWhole(vertexText, fragmentText);
}

void StatePass::Release() {
  program_.Release();
  pair_.Release();
  size_ = Size();
  lastTime_ = -1.0;
}

void StatePass::Run(const FrameContext& frame, ffglqs::Plugin& host, const MemorySettings& s,
                    const MemoryInputs& in, const PrePass* pre, double now) {
  // 1. The pair, remade (and so reset) when its size changes.
  const int w = frame.viewport[2], h = frame.viewport[3];
  const Size want = MemoryTargetSize(w, h, s.stateScale);
  bool newPair = false;
  if (want != size_ || !pair_.target[0][0].Exists()) {
    pair_.Release();
    ffglex::FFGLFBO(&members)[2] = pair_.target[0];
    const bool made = members[0].Initialise(want.width, want.height, GL_RGBA16F) &&
                      members[1].Initialise(want.width, want.height, GL_RGBA16F);
    size_ = made ? want : Size();
    // Only a pair that was made counts as new and forces the reset below.
    newPair = made;
  }
  // 2. Time, also when the pair could not be made.
  if (AdvanceStateTime(now, newPair, lastTime_, stateDt_) && size_ != Size()) {
    ClearTarget(pair_.target[0][0]);
    ClearTarget(pair_.target[0][1]);
  }
  // 3-4.
  if (size_ != Size() && program_.Ready()) {
    // The pre target is bound only when a pre pass was given and its target exists.
    const bool withPre = pre && pre->CurrentSize() != Size();
    for (int k = 0; k < s.stateIterations; ++k) {
      {
        // Each iteration writes Next and reads Current, so iteration k sees the output of
        // iteration k - 1.
        PassScope pass(frame, PassTarget::Of(pair_.Next()), program_);
        pass.Set("stateIter", k);
        host.SendDefaultUniforms(program_.Shader());
        host.SendParams(program_.Shader());
        pass.Set("resolution", float(w), float(h));
        BindFieldInputs(pass, frame, *in.fields, in.needMotionField);
        pass.Set("beatClock", in.beatClock);
        if (withPre) {
          pass.InputAt(kUnitPre, "preTex", pre->Texture())
              .Set("preTexel", 1.f / float(pre->CurrentSize().width),
                   1.f / float(pre->CurrentSize().height));
        }
        pass.InputAt(kUnitState, "stateTex", pair_.Current().GetTextureHandle())
            .Set("stateTexel", 1.f / float(size_.width), 1.f / float(size_.height))
            .Set("stateDt", stateDt_)
            .Draw();
      }
      // The inner block closes the PassScope before Flip swaps the roles of the two members.
      pair_.Flip();
    }
  }
  // 5.
  RestoreFrameViewport(frame);
}

}  // namespace fxbase
