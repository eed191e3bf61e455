// The frame: eight stage slots in a fixed order ("stab", "fields", "hist",
// "pre", "state", "main", "blit", "debris"), from the host's input texture to
// the picture in the host's framebuffer.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ffgl/ScopedBindings.h"
#include "fxbase/EffectInputs.h"
#include "fxbase/FXBase.h"
#include "fxbase/ShaderAssembly.h"
#include "fxbase/diag/PassTiming.h"
#include "fxbase/fields/MotionField.h"

using fxbase::FrameContext;
using fxbase::Size;
namespace diag = fxbase::diag;

namespace {

// A usable first input, or null.
const ffgl::FFGLTextureStruct* FirstInput(const ffgl::ProcessOpenGLStruct* pGL) {
  if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures) return nullptr;
  const ffgl::FFGLTextureStruct* t = pGL->inputTextures[0];
  if (!t || t->Handle == 0) return nullptr;
  if (t->Width == 0 || t->Height == 0 || t->HardwareWidth == 0 || t->HardwareHeight == 0) {
    return nullptr;
  }
  return t;
}

}  // namespace

bool FXBase::Render(ffgl::ProcessOpenGLStruct* pGL) {
  // Without a picture nothing is drawn and nothing changes.
  const ffgl::FFGLTextureStruct* input = FirstInput(pGL);
  if (!input) return false;
  const fxbase::FrameParams p = fxbase::ReadFrameParams(Params(), params_);
  FrameContext frame;
  if (!BeginFrame(*input, frame, p)) return false;
  StabiliseInput(frame, p, *input);
  RunFields(frame, p);
  RunMemory(frame, p);
  const Route route = ChooseRoute(frame, p);
  RunMainPass(frame, p, route);
  RunBlit(frame, route);
  RunDebris(frame, p, route);
  EndFrame(frame);
  return true;
}

bool FXBase::BeginFrame(const ffgl::FFGLTextureStruct& input, FrameContext& frame,
                        const fxbase::FrameParams& p) {
  frame.quad = &quad_;
  // A picture reported larger than its texture is read as filling it.
  frame.maxU = std::min(1.f, float(input.Width) / float(input.HardwareWidth));
  frame.maxV = std::min(1.f, float(input.Height) / float(input.HardwareHeight));

  // Field targets for the plugin viewport's aspect. A host that announced an
  // empty viewport gets the aspect of the area it actually draws into (the
  // formula alone would give an absurdly tall field).
  glGetIntegerv(GL_VIEWPORT, frame.viewport);
  uint32_t aspectW = GetViewport().width, aspectH = GetViewport().height;
  if (aspectW == 0 || aspectH == 0) {
    aspectW = uint32_t(std::max(frame.viewport[2], 0));
    aspectH = uint32_t(std::max(frame.viewport[3], 0));
  }
  frame.field = fxbase::FieldSizeFor(aspectW, aspectH);
  if (!gl_.fields.Allocate(frame.field, needMotionField_, genericInertia_, lastPhysicsTime_)) {
    return false;
  }

  // The host's framebuffers, read once per frame.
  GLint drawFbo = 0, readFbo = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  frame.hostDrawFbo = GLuint(drawFbo);
  frame.hostReadFbo = GLuint(readFbo);
  gl_.perfLog.BeginFrame();
  const int w = frame.viewport[2], h = frame.viewport[3];
  frame.renderScale =
      fxbase::RenderScaleFor(p.Has(fxbase::kParamRenderScale), p[fxbase::kParamRenderScale], w, h);
  frame.render = fxbase::RenderSizeFor(w, h, frame.renderScale);
  frame.largeOutput = fxbase::IsLargeOutput(genericInertia_, frame.render);
  frame.dt = fieldTimeStep_;
  return true;
}

void FXBase::StabiliseInput(FrameContext& frame, const fxbase::FrameParams& p,
                            const ffgl::FFGLTextureStruct& input) {
  using namespace fxbase;
  diag::BeginStage(diag::kStab);
  InputStabiliser::Request request;
  request.reveal = stdMotion_ && p.RevealWanted();
  request.stabilise = p[kParamScope] >= 0.5f && p[kParamEdgeSmooth] > 0.001f;
  request.keep = p.Keep(frame.dt);
  request.hostTexture = input.Handle;
  request.hardwareWidth = input.HardwareWidth;
  request.hardwareHeight = input.HardwareHeight;
  request.motionSens = p[kParamRevealSens];
  request.revealDecay = MotionDecayFor(p[kParamRevealDecay], frame.dt);
  frame.input = gl_.stabiliser.Run(frame, request, gl_.reveal);
}

void FXBase::RunFields(FrameContext& frame, const fxbase::FrameParams& p) {
  using namespace fxbase;
  diag::BeginStage(diag::kFields);
  MaskField::Settings mask;
  mask.maskMode = p.MaskMode();
  mask.lumaKey = p[kParamLumaKey];
  mask.amin = p[kParamEdgeSmooth] > 0.001f ? 1.f - p.Keep(frame.dt) : 1.f;
  mask.motionSens = p[kParamMotionSens];
  mask.motionDecay = MotionDecayFor(p[kParamMotionDecay], frame.dt);
  gl_.mask.Run(frame, gl_.fields, mask);
  frame.maskReach = gl_.maskReach.Run(frame, gl_.fields, mask.maskMode, mask.lumaKey);
  fieldTimeStep_ = AdvanceFieldTimeStep(GetHostTime(), lastPhysicsTime_);
  const float inertia = p[kParamInertia];
  gl_.physics.Run(frame, gl_.fields, fieldTimeStep_, inertia);
  if (frame.largeOutput && inertia > 0.f && gl_.fields.inertia.Exists()) {
    gl_.physics.RunInertiaLowPass(frame, gl_.fields);
  }
  // Where the displacement can shift the picture, for the main pass's taps.
  // Only the default program's frames are drawn in tiles.
  frame.movingBlocks = genericInertia_ && !frame.largeOutput && inertia > 0.f &&
                       FrameProgramIndex() == kMainLeanAlpha && !onePiece_ &&
                       gl_.movingRegion.Run(frame, gl_.fields);
  RestoreFrameViewport(frame);
  OnFieldsDone();
}

void FXBase::RunMemory(const FrameContext& frame, const fxbase::FrameParams& p) {
  using namespace fxbase;
  diag::BeginStage(diag::kHist);
  if (memory_.echoCount > 0) {
    const float interval =
        p.Has(kParamDelay) ? std::max(0.02f, p[kParamDelay]) : memory_.echoInterval;
    gl_.echoes.Run(frame, memory_.echoCount, memory_.echoScale, GetHostTime(), interval);
  }
  diag::BeginStage(diag::kPre);
  const MemoryInputs in{&gl_.fields, needMotionField_, lumen::PeekBeatClock(bars_, GetBarPhase())};
  if (memory_.preEnabled) gl_.pre.Run(frame, *this, memory_, in);
  diag::BeginStage(diag::kState);
  if (memory_.stateEnabled) {
    gl_.state.Run(frame, *this, memory_, in, memory_.preEnabled ? &gl_.pre : nullptr,
                  GetHostTime());
  }
}

FXBase::Route FXBase::ChooseRoute(const FrameContext& frame, const fxbase::FrameParams& p) {
  using namespace fxbase;
  diag::BeginStage(diag::kMain);
  const float material = p[kParamMaterial];
  if (DebrisWanted(material, p[kParamDebris]) &&
      gl_.debris.Prepare(frame, DebrisMaterialRow(material, autoMaterial_))) {
    return Route::kDebris;
  }
  if (frame.renderScale < 0.999f) {
    if (gl_.blit.EnsureProgram() &&
        AcquirePooledTarget(gl_.scaledOutput, frame.render.width, frame.render.height)) {
      gl_.scaledSize = frame.render;
      return Route::kScaled;
    }
    gl_.scaledSize = Size();
  }
  return Route::kDirect;
}

void FXBase::RunMainPass(const FrameContext& frame, const fxbase::FrameParams& p, Route route) {
  using namespace fxbase;
  // Into the debris effect target or the scaled output target at its own
  // size, or straight into the host's framebuffer.
  const Size area = route == Route::kDirect   ? Size{frame.viewport[2], frame.viewport[3]}
                    : route == Route::kDebris ? gl_.debris.EffectSize()
                                              : frame.render;
  const PassTarget target = route == Route::kDirect ? PassTarget::Host()
                            : route == Route::kDebris
                                ? PassTarget::Of(gl_.debris.EffectFramebuffer(), area)
                                : PassTarget::Of(gl_.scaledOutput.Framebuffer(), area);

  // Only the default program's frames are drawn in tiles.
  if (FrameProgramIndex() != kMainLeanAlpha || onePiece_) {
    gl_.tiles.PlanOnePiece();
  } else {
    MainTiles::FrameInputs in;
    in.area = area;
    // The programs see the target's size, or on the host's framebuffer the
    // plugin viewport.
    in.resolution =
        route == Route::kDirect ? Size{int(GetViewport().width), int(GetViewport().height)} : area;
    const ffglex::FFGLShader* below = MainProgram(kMainLeanAlphaBelowBand);
    in.belowBandReady = p.Has(kParamLowerBand) && below && below->IsReady();
    in.band = p[kParamLowerBand];
    in.inertia = genericInertia_ ? p[kParamInertia] : 0.f;
    in.haveTrace = p.Has(kParamTraceReach) && p.Has(kParamTraceDirection);
    in.traceReach = p[kParamTraceReach];
    in.traceDirection = p[kParamTraceDirection];
    in.movingBlocks = frame.movingBlocks ? gl_.fields.movingBlocks.GetTextureHandle() : 0;
    in.maskReach = frame.maskReach ? gl_.fields.maskReach.GetTextureHandle() : 0;
    in.field = gl_.fields.size;
    gl_.tiles.Plan(frame, tileEffect_, in);
  }
  DrawMainPass(frame, target);
}

void FXBase::RunBlit(const FrameContext& frame, Route route) {
  fxbase::diag::BeginStage(fxbase::diag::kBlit);
  if (route == Route::kScaled) gl_.blit.Run(frame, gl_.scaledOutput.Texture());
}

void FXBase::RunDebris(const FrameContext& frame, const fxbase::FrameParams& p, Route route) {
  using namespace fxbase;
  // Simulate, capture and composite into the host's framebuffer.
  diag::BeginStage(diag::kDebris);
  if (route != Route::kDebris) return;
  Debris::Settings settings;
  settings.materialRow = DebrisMaterialRow(p[kParamMaterial], autoMaterial_);
  settings.amount = p[kParamDebris];
  settings.inertia = p[kParamInertia];
  settings.collide = p[kParamCollide];
  settings.ground = p[kParamGround];
  settings.dt = fieldTimeStep_;
  gl_.debris.Run(frame, gl_.fields, needMotionField_, settings);
}

void FXBase::EndFrame(const FrameContext& frame) {
  // Hosts expect unit 0 active, which every scope above leaves behind.
  fxbase::RestoreFrameViewport(frame);
  fxbase::diag::EndFrame();
  gl_.perfLog.EndFrame(GetPluginName(), frame.viewport[2], frame.viewport[3], frame.renderScale);
}

void FXBase::DrawMainPass(const FrameContext& frame, const fxbase::PassTarget& target) {
  using namespace fxbase;
  const FieldTargets& f = gl_.fields;
  PassScope pass(frame, target, FrameProgram());
  // A target of the pipeline's own starts transparent and sets the
  // resolution; the host's framebuffer keeps the one the process call sent.
  if (!target.host) {
    const GLfloat transparent[4] = {0.f, 0.f, 0.f, 0.f};
    glClearBufferfv(GL_COLOR, 0, transparent);
  }

  BindFieldInputs(pass, frame, f, needMotionField_);
  // The same displacement in two channels, for the wrapper's inertia taps;
  // at large outputs their mean, precomputed, which the centre tap reads.
  const bool inertiaPre = genericInertia_ && frame.largeOutput;
  pass.InputAt(kUnitDisplacement, "fxDisplacement",
               (inertiaPre ? f.inertia : f.displacement).GetTextureHandle());
  const ffglex::FFGLFBO* reveal = stdMotion_ ? gl_.reveal.Current() : nullptr;
  if (reveal) pass.InputAt(kUnitReveal, "revealField", reveal->GetTextureHandle());
  // Where the sideways trace can meet the performer; without it the trace
  // searches every step.
  if (frame.maskReach) pass.InputAt(kUnitMaskReach, "fxMaskReach", f.maskReach.GetTextureHandle());

  // Effect memory.
  const PrePass& prePass = gl_.pre;
  const StatePass& statePass = gl_.state;
  const EchoHistory& echoHistory = gl_.echoes;
  const bool pre = memory_.preEnabled && prePass.CurrentSize() != Size();
  const bool state = memory_.stateEnabled && statePass.CurrentSize() != Size();
  const bool echoes = memory_.echoCount > 0 && echoHistory.CurrentSize() != Size();
  if (pre) pass.InputAt(kUnitPre, "preTex", prePass.Texture());
  if (state) pass.InputAt(kUnitState, "stateTex", statePass.Texture());
  float echoAge[4] = {0.f, 0.f, 0.f, 0.f};
  if (echoes) {
    static constexpr const char* kEchoTex[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    const double now = GetHostTime();
    for (int i = 0; i < 4; ++i) {
      const int index = EchoTargetForSlot(i, echoHistory.WriteIndex(), memory_.echoCount);
      pass.InputAt(kUnitEcho0 + GLuint(i), kEchoTex[i],
                   echoHistory.Target(index).GetTextureHandle());
      const double a = now - echoHistory.CaptureTime(index);
      echoAge[i] = a > 0.0 ? float(a) : 0.f;
    }
  }
  const float beatClock = lumen::AdvanceBeatClock(bars_, GetBarPhase());

  // The area the pass fills: the frame viewport, or the whole target.
  const GLint area[4] = {target.host ? frame.viewport[0] : 0, target.host ? frame.viewport[1] : 0,
                         target.host ? frame.viewport[2] : target.width,
                         target.host ? frame.viewport[3] : target.height};

  // The frame's own values, for the current main program (its samplers
  // follow the inputs bound above).
  const auto setFrameUniforms = [&] {
    SetFieldUniforms(pass, frame, f);
    pass.Set("fxDrawArea", float(area[0]), float(area[1]), float(area[2]), float(area[3]))
        .Set("fxTileMask", 0)
        .Set("beatClock", beatClock)
        .Set("fxMaskReachOn", frame.maskReach ? 1.f : 0.f);
    if (!target.host) pass.Set("resolution", float(target.width), float(target.height));
    if (genericInertia_) pass.Set("fxInertiaPre", inertiaPre ? 1.f : 0.f);
    if (pre) {
      pass.Set("preTexel", 1.f / float(prePass.CurrentSize().width),
               1.f / float(prePass.CurrentSize().height));
    }
    if (state) {
      pass.Set("stateTexel", 1.f / float(statePass.CurrentSize().width),
               1.f / float(statePass.CurrentSize().height))
          .Set("stateDt", statePass.TimeStep());
    }
    if (echoes) {
      pass.Set("echoAge", echoAge[0], echoAge[1], echoAge[2], echoAge[3])
          .Set("echoCount", memory_.echoCount);
    }
  };
  setFrameUniforms();

  if (brandKit_) OnExtraPreDraw(FrameProgram().GetGLID());
  OnBeforeDraw();
  if (!gl_.tiles.InTiles()) {
    pass.Draw();
  } else {
    // Each tile by the program that leaves out the most of what cannot show
    // in it, the frame's own program first.
    bool ready[kMainProgramKinds] = {};
    for (int kind = kMainLeanAlpha; kind < kMainProgramKinds; ++kind) {
      const ffglex::FFGLShader* p = MainProgram(kind);
      ready[kind] = p && p->IsReady();
    }
    pass.InputAt(kUnitTileClasses, "fxTileClasses", gl_.tiles.Classes());
    ffglex::ScopedVAOBinding points(gl_.tiles.PointArray());
    glEnable(GL_PROGRAM_POINT_SIZE);
    for (int k = kMainLeanAlpha; k < kMainProgramKinds; ++k) {
      const auto kind = MainProgramKind(k);
      const unsigned classes = TileClassesOf(kind, ready);
      if (classes == 0) continue;
      if (kind != kMainLeanAlpha) {
        // Everything the frame sends the main program, for this twin; an
        // effect's own uniforms, which it sets on the main program it is
        // given, belong on the twins as well.
        ffglex::FFGLShader& program = *MainProgram(kind);
        pass.Use(program);
        SendDefaultUniforms(program);
        SendParams(program);
        setFrameUniforms();
        if (brandKit_) OnExtraPreDraw(program.GetGLID());
      }
      pass.Set("fxTileMask", GLint(classes))
          .Set("fxTileSize", float(MainTiles::kTileSize))
          .Set("fxTileEdges", 0);
      glDrawArrays(GL_POINTS, 0, gl_.tiles.TileCount());
      if (gl_.tiles.EdgeTileCount() > 0) {
        pass.Set("fxTileEdges", 1);
        glDrawArrays(GL_TRIANGLES, 0, 6 * gl_.tiles.EdgeTileCount());
      }
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
  }
  OnAfterDraw();
  if (brandKit_) OnExtraPostDraw();
}
