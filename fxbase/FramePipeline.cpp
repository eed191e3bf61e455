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
  // 1. Input check: without a picture nothing is drawn and nothing changes.
  const ffgl::FFGLTextureStruct* input = FirstInput(pGL);
  if (!input) return false;

  FrameContext frame;
  frame.quad = &quad_;
  // A picture reported larger than its texture is read as filling it.
  frame.maxU = std::min(1.f, float(input->Width) / float(input->HardwareWidth));
  frame.maxV = std::min(1.f, float(input->Height) / float(input->HardwareHeight));

  // 2. Field targets for the plugin viewport's aspect. A host that announced
  // an empty viewport gets the aspect of the area it actually draws into
  // (the formula alone would give an absurdly tall field).
  glGetIntegerv(GL_VIEWPORT, frame.viewport);
  uint32_t aspectW = GetViewport().width, aspectH = GetViewport().height;
  if (aspectW == 0 || aspectH == 0) {
    aspectW = uint32_t(std::max(frame.viewport[2], 0));
    aspectH = uint32_t(std::max(frame.viewport[3], 0));
  }
  frame.field = fxbase::FieldSizeFor(aspectW, aspectH);
  if (!fields_.Allocate(frame.field, needMotionField_, genericInertia_, lastPhysicsTime_)) {
    return false;
  }

  // 3. Mask mode.
  const bool haveScope = param_.scope >= 0;
  const float scope = ParamValue(param_.scope, 1.f);
  float maskMode = ParamValue(param_.maskSource, 0.f);
  if (haveScope && scope < 0.5f) maskMode = 2.f;
  const float lumaKey = ParamValue(param_.lumaKey, 0.12f);

  // 4. The host's framebuffers, read once per frame (the viewport was read above).
  GLint drawFbo = 0, readFbo = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
  frame.hostDrawFbo = GLuint(drawFbo);
  frame.hostReadFbo = GLuint(readFbo);
  perfLog_.BeginFrame();
  const int w = frame.viewport[2], h = frame.viewport[3];
  frame.renderScale =
      fxbase::RenderScaleFor(param_.renderScale >= 0, ParamValue(param_.renderScale, 0.f), w, h);
  frame.render = fxbase::RenderSizeFor(w, h, frame.renderScale);
  frame.largeOutput = fxbase::IsLargeOutput(genericInertia_, frame.render);
  frame.dt = fieldTimeStep_;

  // 5. "stab": input stabilisation and the reveal history.
  diag::BeginStage(diag::kStab);
  const float edgeSmooth = ParamValue(param_.edgeSmooth, 0.8f);
  const float keep = std::pow(std::max(0.f, 0.9f * edgeSmooth), 60.f * frame.dt);
  {
    fxbase::InputStabiliser::Request request;
    if (stdMotion_) {
      request.reveal =
          ParamValue(param_.motionMode, 0.f) > 0.5f && ParamValue(param_.motion, 1.f) > 0.001f;
    }
    request.stabilise = (!haveScope || scope >= 0.5f) && edgeSmooth > 0.001f;
    request.keep = keep;
    request.hostTexture = input->Handle;
    request.hardwareWidth = input->HardwareWidth;
    request.hardwareHeight = input->HardwareHeight;
    request.motionSens = ParamValue(param_.motionSens, 0.6f);
    request.revealDecay = fxbase::MotionDecayFor(ParamValue(param_.motionDecay, 0.92f), frame.dt);
    frame.input = stabiliser_.Run(frame, request, reveal_);
  }

  // 6. "fields": mask field, motion field, body physics, inertia low-pass.
  diag::BeginStage(diag::kFields);
  {
    fxbase::MaskField::Settings mask;
    mask.maskMode = maskMode;
    mask.lumaKey = lumaKey;
    mask.amin = edgeSmooth > 0.001f ? 1.f - keep : 1.f;
    mask.motionSens = ParamValue(param_.motionSens, 0.5f);
    mask.motionDecay = fxbase::MotionDecayFor(ParamValue(param_.motionDecay, 0.9f), frame.dt);
    maskField_.Run(frame, fields_, mask);
  }
  frame.maskReach = maskReach_.Run(frame, fields_, maskMode, lumaKey);
  fieldTimeStep_ = fxbase::AdvanceFieldTimeStep(GetHostTime(), lastPhysicsTime_);
  const float inertia = ParamValue(param_.inertia, 1.f);
  physics_.Run(frame, fields_, fieldTimeStep_, inertia);
  if (frame.largeOutput && inertia > 0.f && fields_.inertia.Exists()) {
    physics_.RunInertiaLowPass(frame, fields_);
  }
  // Where the displacement can shift the picture, for the main pass's taps.
  // Only the default program's frames are drawn in tiles.
  frame.movingBlocks = genericInertia_ && !frame.largeOutput && inertia > 0.f &&
                       FrameProgramIndex() == fxbase::kMainLeanAlpha && !onePiece_ &&
                       movingRegion_.Run(frame, fields_);
  fxbase::RestoreFrameViewport(frame);
  OnFieldsDone();

  // 7-9. "hist", "pre", "state": effect memory, for effects that keep any.
  diag::BeginStage(diag::kHist);
  if (memory_.echoCount > 0) {
    const float interval =
        param_.delay >= 0 ? std::max(0.02f, ParamValue(param_.delay, 0.f)) : memory_.echoInterval;
    echoes_.Run(frame, memory_.echoCount, memory_.echoScale, GetHostTime(), interval);
  }
  diag::BeginStage(diag::kPre);
  const fxbase::MemoryInputs memoryIn{&fields_, needMotionField_,
                                      lumen::PeekBeatClock(bars_, GetBarPhase())};
  if (memory_.preEnabled) pre_.Run(frame, *this, memory_, memoryIn);
  diag::BeginStage(diag::kState);
  if (memory_.stateEnabled) {
    state_.Run(frame, *this, memory_, memoryIn, memory_.preEnabled ? &pre_ : nullptr,
               GetHostTime());
  }

  // 10. "main": choose the route.
  diag::BeginStage(diag::kMain);
  const float debrisAmount = ParamValue(param_.debris, 0.f);
  const float material = ParamValue(param_.material, 0.f);
  const int materialRow = fxbase::DebrisMaterialRow(material, autoMaterial_);
  enum class Route { kDirect, kScaled, kDebris } route = Route::kDirect;
  if (fxbase::DebrisWanted(material, debrisAmount) && debris_.Prepare(frame, materialRow)) {
    route = Route::kDebris;
  } else if (frame.renderScale < 0.999f) {
    if (blit_.EnsureProgram() &&
        fxbase::AcquirePooledTarget(scaledSlot_, frame.render.width, frame.render.height)) {
      scaledSize_ = frame.render;
      route = Route::kScaled;
    } else {
      scaledSize_ = Size();
    }
  }

  // 11. The main pass: into the debris effect target or the scaled output
  // target at its own size, or straight into the host's framebuffer.
  const Size mainArea = route == Route::kDirect   ? Size{frame.viewport[2], frame.viewport[3]}
                        : route == Route::kDebris ? debris_.EffectSize()
                                                  : frame.render;
  PrepareMainTiles(frame, mainArea, route == Route::kDirect ? 0.f : float(mainArea.width),
                   route == Route::kDirect ? 0.f : float(mainArea.height));
  const fxbase::PassTarget mainTarget =
      route == Route::kDirect   ? fxbase::PassTarget::Host()
      : route == Route::kDebris ? fxbase::PassTarget::Of(debris_.EffectFramebuffer(), mainArea)
                                : fxbase::PassTarget::Of(scaledSlot_.Framebuffer(), mainArea);
  DrawMainPass(frame, mainTarget);

  // 12. "blit".
  diag::BeginStage(diag::kBlit);
  if (route == Route::kScaled) blit_.Run(frame, scaledSlot_.Texture());

  // 13. "debris": simulate, capture and composite into the host's framebuffer.
  diag::BeginStage(diag::kDebris);
  if (route == Route::kDebris) {
    fxbase::Debris::Settings settings;
    settings.materialRow = materialRow;
    settings.amount = debrisAmount;
    settings.inertia = inertia;
    settings.collide = ParamValue(param_.collide, 1.f);
    settings.ground = ParamValue(param_.ground, 1.f);
    settings.dt = fieldTimeStep_;
    debris_.Run(frame, fields_, needMotionField_, settings);
  }

  // 14. Hosts expect unit 0 active, which every scope above leaves behind.
  fxbase::RestoreFrameViewport(frame);
  diag::EndFrame();
  perfLog_.EndFrame(GetPluginName(), w, h, frame.renderScale);
  return true;
}

void FXBase::PrepareMainTiles(const FrameContext& frame, Size area, float resW, float resH) {
  belowBandRows_ = 0;
  drewInTiles_ = false;
  // Only the default program's frames are drawn in tiles.
  if (FrameProgramIndex() != fxbase::kMainLeanAlpha || onePiece_) return;
  const float inertia = genericInertia_ ? ParamValue(param_.inertia, 1.f) : 0.f;

  // The rows that lie below the effect's band for every pixel.
  const ffglex::FFGLShader* below = MainProgram(fxbase::kMainLeanAlphaBelowBand);
  int split = 0;
  if (param_.lowerBand >= 0 && below && below->IsReady()) {
    split = fxbase::RowsBelowBand(area.height, ParamValue(param_.lowerBand, 0.f) + lowerBandOffset_,
                                  inertia);
  }

  // The inertia taps' reach: 0.04 of the height, the x offsets scaled by
  // the aspect, and a margin for rounding.
  const float resX = resW > 0.f ? resW : float(GetViewport().width);
  const float resY = resH > 0.f ? resH : float(GetViewport().height);
  const float reachX = 0.04f * 1.001f * resY / resX + 1e-4f;
  const float reachY = 0.04f * 1.001f + 1e-4f;
  const bool blocks = frame.movingBlocks && std::isfinite(reachX) && reachX >= 0.f;

  fxbase::SideTrace trace;
  const bool haveTrace = param_.traceReach >= 0 && param_.traceDirection >= 0;
  if (haveTrace) {
    trace.reach = ParamValue(param_.traceReach, 0.f);
    trace.reachScale = traceReachScale_;
    trace.steps = traceSteps_;
    trace.direction = ParamValue(param_.traceDirection, 2.f);
  }

  fxbase::MainTiles::Request r;
  r.area = area;
  r.belowRows = split;
  r.movingBlocks = blocks ? fields_.movingBlocks.GetTextureHandle() : 0;
  r.field = fields_.size;
  // The wrapper shifts nothing unless Inertia > 0 (never without the generic
  // inertia): then its twins without the taps draw the same everywhere.
  r.nothingMoves = !(inertia > 0.f);
  r.reachX = reachX;
  r.reachY = reachY;
  r.maskReach = frame.maskReach ? fields_.maskReach.GetTextureHandle() : 0;
  r.trace = haveTrace ? &trace : nullptr;
  r.inertia = inertia;
  const bool ran = mainTiles_.Run(frame, r);
  fxbase::RestoreFrameViewport(frame);
  if (!ran) return;
  belowBandRows_ = split;
  drewInTiles_ = true;
}

void FXBase::DrawMainPass(const FrameContext& frame, const fxbase::PassTarget& target) {
  using namespace fxbase;
  const FieldTargets& f = fields_;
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
  const ffglex::FFGLFBO* reveal = stdMotion_ ? reveal_.Current() : nullptr;
  if (reveal) pass.InputAt(kUnitReveal, "revealField", reveal->GetTextureHandle());
  // Where the sideways trace can meet the performer; without it the trace
  // searches every step.
  if (frame.maskReach) pass.InputAt(kUnitMaskReach, "fxMaskReach", f.maskReach.GetTextureHandle());

  // Effect memory.
  const bool pre = memory_.preEnabled && pre_.CurrentSize() != Size();
  const bool state = memory_.stateEnabled && state_.CurrentSize() != Size();
  const bool echoes = memory_.echoCount > 0 && echoes_.CurrentSize() != Size();
  if (pre) pass.InputAt(kUnitPre, "preTex", pre_.Texture());
  if (state) pass.InputAt(kUnitState, "stateTex", state_.Texture());
  float echoAge[4] = {0.f, 0.f, 0.f, 0.f};
  if (echoes) {
    static constexpr const char* kEchoTex[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    const double now = GetHostTime();
    for (int i = 0; i < 4; ++i) {
      const int index = EchoTargetForSlot(i, echoes_.WriteIndex(), memory_.echoCount);
      pass.InputAt(kUnitEcho0 + GLuint(i), kEchoTex[i], echoes_.Target(index).GetTextureHandle());
      const double a = now - echoes_.CaptureTime(index);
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
      pass.Set("preTexel", 1.f / float(pre_.CurrentSize().width),
               1.f / float(pre_.CurrentSize().height));
    }
    if (state) {
      pass.Set("stateTexel", 1.f / float(state_.CurrentSize().width),
               1.f / float(state_.CurrentSize().height))
          .Set("stateDt", state_.TimeStep());
    }
    if (echoes) {
      pass.Set("echoAge", echoAge[0], echoAge[1], echoAge[2], echoAge[3])
          .Set("echoCount", memory_.echoCount);
    }
  };
  setFrameUniforms();

  if (brandKit_) OnExtraPreDraw(FrameProgram().GetGLID());
  OnBeforeDraw();
  if (!drewInTiles_) {
    pass.Draw();
  } else {
    // Each tile by the program that leaves out the most of what cannot show
    // in it, the frame's own program first.
    bool ready[kMainProgramKinds] = {};
    for (int kind = kMainLeanAlpha; kind < kMainProgramKinds; ++kind) {
      const ffglex::FFGLShader* p = MainProgram(kind);
      ready[kind] = p && p->IsReady();
    }
    pass.InputAt(kUnitTileClasses, "fxTileClasses", mainTiles_.Classes());
    ffglex::ScopedVAOBinding points(mainTiles_.PointArray());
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
      glDrawArrays(GL_POINTS, 0, mainTiles_.TileCount());
      if (mainTiles_.EdgeTileCount() > 0) {
        pass.Set("fxTileEdges", 1);
        glDrawArrays(GL_TRIANGLES, 0, 6 * mainTiles_.EdgeTileCount());
      }
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
  }
  OnAfterDraw();
  if (brandKit_) OnExtraPostDraw();
}
