// Effect memory that an effect may switch on in its constructor: echoes (up
// to four past input pictures, newest first, with their ages), a state pass
// (the effect's text compiled as a state variant, carrying its own data from
// frame to frame in a float ping-pong pair) and a pre pass (the effect's text
// compiled as a pre variant into a smaller float target).
#pragma once

#include "fxbase/PassProgram.h"
#include "fxbase/RenderTargets.h"
#include "fxbase/fields/FieldTargets.h"

namespace ffglqs {
class Plugin;
}

namespace fxbase {

// What an effect asks for (set before Setup, never changed afterwards).
struct MemorySettings {
  int echoCount = 0;  // 0 .. 4; 0 switches echoes off
  float echoScale = 0.5f;
  float echoInterval = 0.1f;  // seconds between captures without a Delay parameter
  bool stateEnabled = false;
  float stateScale = 1.f;
  int stateIterations = 1;
  bool preEnabled = false;
  float preScale = 0.5f;
  double prePixelBudget = 1036800.0;
  Size preFixed;  // width above 0: exactly this size, 32-bit float
};

// ---------------------------------------------------------------- pure rules

// Echo and state size: the frame viewport times `scale` (each side at least
// 8), shrunk to at most 2,073,600 pixels (1920 x 1080) keeping the aspect.
Size MemoryTargetSize(int width, int height, float scale);

// Pre size for frame height `frameHeight` at render scale `renderScale` and
// render size `render`: at least 720 rows when the output is taller than
// that, the full render size when it is not, then within the pixel budget.
Size PreTargetSize(int frameHeight, float renderScale, Size render, const MemorySettings& s);

// True when echoes must be refilled: no capture yet, the host time went
// backwards, or more than 1.5 s passed since the last capture.
bool EchoRestartDue(double now, double lastCapture);

// State time bookkeeping for one frame. Returns true when the state pair must
// be reset (cleared, time step 1/60): first frame, time going backwards, a
// gap over 1 s, or a newly made pair. Updates `last` and `stateDt`.
bool AdvanceStateTime(double now, bool newPair, double& last, float& stateDt);

// Index of the echo target that sampler slot `slot` (0 .. 3) shows: newest
// first, slots beyond the echo count repeat the oldest.
int EchoTargetForSlot(int slot, int writeIndex, int echoCount);

// ---------------------------------------------------------------- passes

// What the pre and state variants read besides their own targets.
struct MemoryInputs {
  const FieldTargets* fields = nullptr;
  bool needMotionField = false;
  float beatClock = 0.f;  // bar counter + bar phase, not advanced here
};

// Echo capture (slot "hist").
class EchoHistory {
 public:
  bool Compile();
  void Release();
  // Captures the current input when due; `interval` in seconds.
  void Run(const FrameContext& frame, int echoCount, float scale, double now, float interval);

  Size CurrentSize() const { return size_; }
  const ffglex::FFGLFBO& Target(int i) const { return targets_[i]; }
  int WriteIndex() const { return writeIndex_; }
  double CaptureTime(int i) const { return captureTimes_[i]; }

 private:
  PassProgram program_;
  ffglex::FFGLFBO targets_[4];
  Size size_;
  int writeIndex_ = 0;
  double captureTimes_[4] = {};
  double lastCapture_ = -1.0;
};

// Pre pass (slot "pre").
class PrePass {
 public:
  bool Compile(std::string_view vertexText, std::string_view fragmentText);
  void Release();
  void Run(const FrameContext& frame, ffglqs::Plugin& host, const MemorySettings& s,
           const MemoryInputs& in);

  Size CurrentSize() const { return size_; }
  GLuint Texture() const { return target_.GetTextureHandle(); }

 private:
  PassProgram program_;
  ffglex::FFGLFBO target_;
  Size size_;
};

// State passes (slot "state").
class StatePass {
 public:
  bool Compile(std::string_view vertexText, std::string_view fragmentText);
  void Release();
  void Run(const FrameContext& frame, ffglqs::Plugin& host, const MemorySettings& s,
           const MemoryInputs& in, const PrePass* pre, double now);

  Size CurrentSize() const { return size_; }
  GLuint Texture() const { return pair_.Current().GetTextureHandle(); }
  float TimeStep() const { return stateDt_; }

 private:
  PassProgram program_;
  TargetPair pair_;
  Size size_;
  double lastTime_ = -1.0;
  float stateDt_ = 1.f / 60.f;
};

}  // namespace fxbase
