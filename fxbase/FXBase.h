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
#include "fxbase/FrameParams.h"
#include "fxbase/PassScope.h"
#include "fxbase/Pipeline.h"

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
  const fxbase::TargetSlot& ScaledOutputSlot() const { return gl_.scaledOutput; }
  const fxbase::FieldTargets& Fields() const { return gl_.fields; }
  fxbase::Size ScaledSize() const { return gl_.scaledSize; }
  const fxbase::Debris& Pieces() const { return gl_.debris; }
  // For tests: the rows the last main pass counted as below the band;
  // whether it was drawn in tiles, each by the program that leaves out what
  // cannot show there; and a switch that draws every main pass in one piece
  // instead, blurs every field texel, not only those within reach, and
  // measures body motion at every texel.
  int BelowBandRows() const { return gl_.tiles.BelowRows(); }
  bool DrewInTiles() const { return gl_.tiles.InTiles(); }
  // How many tiles of the last main pass drawn in tiles fell in each class
  // (fxbase::MainTileClass flags); reads them back from the GPU.
  void CountTileClasses(int (&counts)[8]) const { gl_.tiles.CountClasses(counts); }
  void DrawInOnePiece(bool on) {
    onePiece_ = on;
    gl_.mask.BlurEverything(on);
    gl_.physics.MeasureEverywhere(on);
  }

 protected:
  // Adds the standard parameters, names them for the host and assembles the
  // fragment shader. Called once, last in the effect's constructor.
  void Setup(std::string_view fragmentBody, int make3D, int autoMaterial, int maskPreset);
  // Another main for the debris drawing program (it is compiled with the
  // debris library in front); the tests use a broken one. The text must
  // outlive the instance.
  void UseDebrisDrawingText(std::string_view mainText) { gl_.debris.UseDrawingText(mainText); }

  // Rows whose picture lies at or below the value of parameter `param` plus
  // `offset` (uv height, after the inertia shift) are drawn, in the default
  // program's frames, by a twin compiled with FX_BELOW_BAND, which the body
  // uses to leave out what cannot show there. Called before Setup.
  void SetLowerBand(std::string_view param, float offset) {
    effectParams_.lowerBand = param;
    tileEffect_.band = true;
    tileEffect_.bandOffset = offset;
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
    effectParams_.traceReach = reachParam;
    effectParams_.traceDirection = directionParam;
    tileEffect_.trace = true;
    tileEffect_.traceReachScale = reachScale;
    tileEffect_.traceSteps = steps;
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
  // The main pass's routes: straight into the host's framebuffer, into the
  // scaled output target that the blit stretches, or into the debris effect
  // target that the debris passes composite.
  enum class Route { kDirect, kScaled, kDebris };

  // The frame, one function per step (FramePipeline.cpp). Each step after
  // the first begins its stage slot.
  bool BeginFrame(const ffgl::FFGLTextureStruct& input, fxbase::FrameContext& frame,
                  const fxbase::FrameParams& p);
  void StabiliseInput(fxbase::FrameContext& frame, const fxbase::FrameParams& p,
                      const ffgl::FFGLTextureStruct& input);
  void RunFields(fxbase::FrameContext& frame, const fxbase::FrameParams& p);
  void RunMemory(const fxbase::FrameContext& frame, const fxbase::FrameParams& p);
  Route ChooseRoute(const fxbase::FrameContext& frame, const fxbase::FrameParams& p);
  void RunMainPass(const fxbase::FrameContext& frame, const fxbase::FrameParams& p, Route route);
  void RunBlit(const fxbase::FrameContext& frame, Route route);
  void RunDebris(const fxbase::FrameContext& frame, const fxbase::FrameParams& p, Route route);
  void EndFrame(const fxbase::FrameContext& frame);

  // The main pass into `target` (the host's framebuffer, or the debris or
  // scaled output target, which it clears first), in one piece or in the
  // planned tiles.
  void DrawMainPass(const fxbase::FrameContext& frame, const fxbase::PassTarget& target);

  // Settings decided at construction.
  bool stdMotion_ = false;
  bool needMotionField_ = false;
  bool genericInertia_ = false;
  bool brandKit_ = false;
  fxbase::MemorySettings memory_;
  int autoMaterial_ = 0;
  std::string preSource_;
  std::string stateSource_;
  fxbase::EffectParamNames effectParams_;
  fxbase::TileEffect tileEffect_;
  fxbase::FrameParamIndices params_{};

  // Every GL object of the instance.
  fxbase::Pipeline gl_;
  bool onePiece_ = false;

  // Time.
  float fieldTimeStep_ = 1.f / 60.f;
  double lastPhysicsTime_ = -1.0;
  lumen::BarCounter bars_;
};
