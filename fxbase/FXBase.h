// The effect framework every effect derives from. An effect registers its
// own parameters and then calls Setup() with its GLSL; FXBase adds the
// standard controls, assembles the fragment shader, and runs the frame:
// input stabilisation, the field passes, the effect's main pass and the
// output routes.
#pragma once

#include <string>
#include <string_view>

#include "ffgl/FrameClock.h"
#include "ffgl/Quickstart.h"
#include "fxbase/EffectMemory.h"
#include "fxbase/InputStabiliser.h"
#include "fxbase/MainTiles.h"
#include "fxbase/OutputBlit.h"
#include "fxbase/PassProgram.h"
#include "fxbase/PassScope.h"
#include "fxbase/TargetPool.h"
#include "fxbase/debris/Debris.h"
#include "fxbase/diag/PerfLog.h"
#include "fxbase/fields/BodyPhysics.h"
#include "fxbase/fields/FieldTargets.h"
#include "fxbase/fields/MaskField.h"
#include "fxbase/fields/MaskReach.h"
#include "fxbase/fields/MotionField.h"
#include "fxbase/fields/MovingRegion.h"
#include "fxbase/fields/RevealHistory.h"

class FXBase : public ffglqs::Effect {
 public:
  FXBase() = default;
  ~FXBase() override = default;

  bool Init() override;
  bool Render(ffgl::ProcessOpenGLStruct* pGL) override;
  void Clean() override;
  // The leanest main program that draws this frame's picture
  // (fxbase::ChooseMainProgram).
  int MainVariant() override;

  // Hooks an effect may override; all do nothing here.
  virtual void OnBeforeDraw() {}
  virtual void OnAfterDraw() {}
  virtual void OnFieldsDone() {}
  virtual void OnExtraPreDraw(GLuint mainProgram) {}
  virtual void OnExtraPostDraw() {}

  // Settings decided at construction.
  bool StdMotion() const { return stdMotion_; }
  bool NeedMotionField() const { return needMotionField_; }
  bool GenericInertia() const { return genericInertia_; }
  int AutoMaterial() const { return autoMaterial_; }
  const fxbase::MemorySettings& Memory() const { return memory_; }
  const std::string& PreSource() const { return preSource_; }
  const std::string& StateSource() const { return stateSource_; }

  // For tests and diagnostics: the pooled output slots, the field targets and
  // the debris.
  const fxbase::TargetSlot& ScaledOutputSlot() const { return scaledSlot_; }
  const fxbase::FieldTargets& Fields() const { return fields_; }
  fxbase::Size ScaledSize() const { return scaledSize_; }
  const fxbase::Debris& Pieces() const { return debris_; }
  // For tests: the rows the last main pass counted as below the band;
  // whether it was drawn in tiles, each by the program that leaves out what
  // cannot show there; and a switch that draws every main pass in one piece
  // instead, blurs every field texel, not only those within reach, and
  // measures body motion at every texel.
  int BelowBandRows() const { return belowBandRows_; }
  bool DrewInTiles() const { return drewInTiles_; }
  // How many tiles of the last main pass drawn in tiles fell in each class
  // (fxbase::MainTileClass flags); reads them back from the GPU.
  void CountTileClasses(int (&counts)[8]) const { mainTiles_.CountClasses(counts); }
  void DrawInOnePiece(bool on) {
    onePiece_ = on;
    maskField_.BlurEverything(on);
    physics_.MeasureEverywhere(on);
  }

 protected:
  // Adds the standard parameters, names them for the host and assembles the
  // fragment shader. Called once, last in the effect's constructor.
  void Setup(std::string_view fragmentBody, int make3D, int autoMaterial, int maskPreset);
  // Another main for the debris drawing program (it is compiled with the
  // debris library in front); the tests use a broken one. The text must
  // outlive the instance.
  void UseDebrisDrawingText(std::string_view mainText) { debris_.UseDrawingText(mainText); }

  // Rows whose picture lies at or below the value of parameter `param` plus
  // `offset` (uv height, after the inertia shift) are drawn, in the default
  // program's frames, by a twin compiled with FX_BELOW_BAND, which the body
  // uses to leave out what cannot show there. Called before Setup.
  void SetLowerBand(std::string_view param, float offset) {
    lowerBandParam_ = param;
    lowerBandOffset_ = offset;
  }

  // The effect traces sideways from each pixel toward the body (see
  // fxbase::SideTrace): `steps` + 1 steps of (value of parameter
  // `reachParam`) x `reachScale` / `steps`, starting at the bound the
  // pipeline's reach field gives (fxMaskDistance), with the streams kept for
  // the sides that parameter `directionParam` names. In the default
  // program's frames the tiles where no such trace can meet the body on a
  // kept side are drawn by a twin compiled with FX_NO_STREAM, which the
  // body uses to leave the trace and all it feeds out. Called before Setup.
  void SetSideTrace(std::string_view reachParam, float reachScale, int steps,
                    std::string_view directionParam) {
    traceReachParam_ = reachParam;
    traceReachScale_ = reachScale;
    traceSteps_ = steps;
    traceDirectionParam_ = directionParam;
  }

  // Effect memory, switched on in the effect's constructor before Setup.
  // Echoes: `count` past input pictures (at most 4) as echoTex0..3, captured
  // every `interval` seconds unless the effect has a Delay parameter.
  void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);
  // State pass: the effect's fxState() run `iterations` times a frame into a
  // float pair read back as stateTex.
  void EnableState(float scale = 1.f, int iterations = 1);
  // Pre pass: the effect's fxPre() run once a frame into a smaller float
  // target read as preTex; a fixed width above 0 fixes its size (32-bit).
  void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0,
                 int fixedHeight = 0);

 private:
  // Indices of the parameters the frame reads, resolved once after Setup
  // (the list never changes afterwards); -1 when the effect has none.
  struct ParamIndex {
    int maskSource = -1, scope = -1, lumaKey = -1, renderScale = -1, edgeSmooth = -1;
    int motionMode = -1, motion = -1, motionSens = -1, motionDecay = -1, inertia = -1;
    int debris = -1, material = -1, collide = -1, ground = -1, delay = -1;
    int studio3D = -1, volume3D = -1, lowerBand = -1;
    int traceReach = -1, traceDirection = -1;
  };
  float ParamValue(int index, float fallback) const;
  void ResolveParamIndices();

  // The tiles of the coming main pass over an area of `area`, when it is
  // drawn in tiles: sets belowBandRows_ and drewInTiles_.
  void PrepareMainTiles(const fxbase::FrameContext& frame, fxbase::Size area, float resW,
                        float resH);
  // The main pass into `target` (the host's framebuffer, or the debris or
  // scaled output target, which it clears first).
  void DrawMainPass(const fxbase::FrameContext& frame, const fxbase::PassTarget& target);

  // Settings.
  bool stdMotion_ = false;
  bool needMotionField_ = false;
  bool genericInertia_ = false;
  bool brandKit_ = false;
  fxbase::MemorySettings memory_;
  int autoMaterial_ = 0;
  std::string preSource_;
  std::string stateSource_;
  std::string lowerBandParam_;  // empty: no lower band
  float lowerBandOffset_ = 0.f;
  std::string traceReachParam_;  // empty: no side trace
  std::string traceDirectionParam_;
  float traceReachScale_ = 0.f;
  int traceSteps_ = 0;
  ParamIndex param_;

  // GL side.
  fxbase::MaskField maskField_;
  fxbase::BodyPhysics physics_;
  fxbase::MaskReach maskReach_;
  fxbase::MovingRegion movingRegion_;
  fxbase::MainTiles mainTiles_;
  fxbase::InputStabiliser stabiliser_;
  fxbase::RevealHistory reveal_;
  fxbase::OutputBlit blit_;
  fxbase::FieldTargets fields_;
  fxbase::TargetSlot scaledSlot_;
  fxbase::Debris debris_;
  fxbase::Size scaledSize_;
  int belowBandRows_ = 0;
  bool drewInTiles_ = false;
  bool onePiece_ = false;
  fxbase::diag::PerfLog perfLog_;
  fxbase::EchoHistory echoes_;
  fxbase::PrePass pre_;
  fxbase::StatePass state_;

  // Time.
  float fieldTimeStep_ = 1.f / 60.f;
  double lastPhysicsTime_ = -1.0;
  lumen::BarCounter bars_;
};
