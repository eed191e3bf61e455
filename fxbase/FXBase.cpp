/*
 * Builds an effect from its fragment body: Setup adds the standard parameters, gives the host
 * their display names and assembles the main text with its lean variants, after the Enable
 * functions have filled memory_. Init then compiles the pipeline's fixed programs, MainVariant
 * picks the main program each frame from parameter values, and Clean releases every GL object.
 */
#include "fxbase/FXBase.h"

#include <algorithm>

#include "FxText.h"
#include "fxbase/ShaderAssembly.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

void FXBase::Setup(std::string_view fragmentBody, int make3D, int autoMaterial, int maskPreset) {
  autoMaterial_ = std::clamp(autoMaterial, 0, 9);

  // The motion block, unless the effect brings its own motion controls.
  if (!FindParam("Motion_Sens")) {
    stdMotion_ = true;
    AddParam(ParamOption::Create("Motion_Mode", {{"No Motion", 0.f}, {"Motion", 0.f}}, 0));
    AddParam(ParamRange::Create("Motion", 1.f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.f, 1.f}));
    AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.f, 0.99f}));
    needMotionField_ = true;
  }
  if (make3D != 0) AddParam(ParamRange::Create("Studio_3D", 0.f, {0.f, 1.f}));

  AddParam(ParamRange::Create("Debris", 0.35f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Collide", 1.f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Ground", 1.f, {0.f, 1.f}));
  AddParam(ParamOption::Create("Material",
                               {{"None", 0.f},
                                {"Auto", 0.f},
                                {"Fragment", 0.f},
                                {"Solid", 0.f},
                                {"Leaf Paper", 0.f},
                                {"Water", 0.f},
                                {"Viscous", 0.f},
                                {"Gas Fire", 0.f},
                                {"Light", 0.f},
                                {"Sparks", 0.f},
                                {"Sand Dust", 0.f},
                                {"Digital", 0.f}},
                               0));
  AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.f, 1.f}));
  AddParam(ParamRange::Create("Inertia", 1.f, {0.f, 2.f}));
  // Scope starts on Full Frame for mask preset 2 and on Person otherwise; Mask_Source starts on
  // Luma Key only for preset 1.
  AddParam(ParamOption::Create("Scope", {{"Full Frame", 0.f}, {"Person", 0.f}},
                               maskPreset == 2 ? 0 : 1));
  AddParam(ParamOption::Create("Mask_Source", {{"Alpha (KorMatte)", 0.f}, {"Luma Key", 0.f}},
                               maskPreset == 1 ? 1 : 0));
  AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.f, 1.f}));
  AddParam(ParamOption::Create("Render_Scale",
                               {{"Auto", 0.f}, {"Full", 0.f}, {"75%", 0.f}, {"50%", 0.f}}, 0));

  // Hosts show names with blanks; the uniforms keep the underscores.
  for (uint32_t i = 0; i < GetNumParams(); ++i) {
    std::string shown = GetParam(i)->GetName();
    std::replace(shown.begin(), shown.end(), '_', ' ');
    SetParamDisplayName(i, std::move(shown));
  }

  // memory_ and tileEffect_ are read here, so EnableHistory, EnableState, EnablePre, SetLowerBand
  // and SetSideTrace must run before Setup.
  fxbase::AssemblyInput in;
  in.fragmentBody = fragmentBody;
  in.make3D = make3D != 0;
  in.stdMotion = stdMotion_;
  in.brandKit = brandKit_;
  in.preEnabled = memory_.preEnabled;
  in.stateEnabled = memory_.stateEnabled;
  fxbase::AssembledShaders texts = fxbase::AssembleFragmentShaders(in);
  genericInertia_ = texts.genericInertia;
  preSource_ = std::move(texts.preSource);
  stateSource_ = std::move(texts.stateSource);
  // The same text as lean programs (fxbase::MainProgramKind), in the
  // variant slots kind - 1.
  const auto addVariant = [&](fxbase::MainProgramKind kind) {
    // Each variant is the kind's define block followed by a copy of the main text, stored in slot
    // kind - 1.
    SetFragmentShaderVariant(kind - 1,
                             std::string(fxbase::MainProgramDefines(kind)) + texts.mainText);
  };
  addVariant(fxbase::kMainLean);
  addVariant(fxbase::kMainLeanAlpha);
  const bool band = tileEffect_.band;
  const bool trace = tileEffect_.trace;
  // The band and trace twins exist only for effects that called SetLowerBand or SetSideTrace.
  if (band) addVariant(fxbase::kMainLeanAlphaBelowBand);
  if (trace) addVariant(fxbase::kMainLeanAlphaNoStream);
  // Their twins without the inertia taps, for where the body is still.
  if (genericInertia_) {
    // Still twins are made only when the assembled text uses the generic inertia taps.
    addVariant(fxbase::kMainLeanAlphaStill);
    if (band) addVariant(fxbase::kMainLeanAlphaBelowBandStill);
    if (trace) addVariant(fxbase::kMainLeanAlphaNoStreamStill);
  }
  // The main programs' vertex stage, which can draw the pass in tiles.
  SetVertexShader(fxtext::common_main_vertex);
  // The main text is moved only after every variant has copied it.
  SetFragmentShader(std::move(texts.mainText));

  // Indices are resolved last, once every standard and effect parameter exists.
  params_ = fxbase::ResolveFrameParams(Params(), effectParams_);
}

void FXBase::EnableHistory(int count, float scale, float interval) {
  // Four targets and four samplers: no more.
  memory_.echoCount = std::clamp(count, 0, 4);
  memory_.echoScale = scale;
  memory_.echoInterval = interval;
}

void FXBase::EnableState(float scale, int iterations) {
  memory_.stateEnabled = true;
  memory_.stateScale = scale;
  memory_.stateIterations = std::max(1, iterations);
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
  memory_.preEnabled = true;
  memory_.preScale = scale;
  memory_.prePixelBudget = pixelBudget;
  // A width of 0 or less leaves preFixed empty, which PreTargetSize reads as not fixed; a fixed
  // height under 1 becomes 1.
  memory_.preFixed =
      fixedWidth > 0 ? fxbase::Size{fixedWidth, std::max(1, fixedHeight)} : fxbase::Size();
}

bool FXBase::Init() {
  // The fixed programs, in a fixed order; the first failure fails the
  // instance (the caller then releases everything).
  fxbase::Pipeline& gl = gl_;
  // The && chain stops at the first failure, so later programs are not compiled; optional stages
  // compile only when switched on, the state and pre programs from GetVertexShaderText() and their
  // own assembled sources.
  return gl.mask.CompileMask(needMotionField_) && gl.mask.CompileBlur() &&
         (!memory_.stateEnabled ||
          gl.state.Compile(GetVertexShaderText(), BuildFragmentText(stateSource_))) &&
         (!memory_.preEnabled ||
          gl.pre.Compile(GetVertexShaderText(), BuildFragmentText(preSource_))) &&
         (memory_.echoCount == 0 || gl.echoes.Compile()) && gl.physics.CompilePhysics() &&
         gl.stabiliser.Compile() && gl.mask.CompileSmoothing() &&
         (!genericInertia_ || gl.physics.CompileInertiaLowPass()) && gl.maskReach.Compile() &&
         (!genericInertia_ || gl.movingRegion.Compile()) && gl.tiles.Compile();
}

int FXBase::MainVariant() {
  using namespace fxbase;
  // Parameter values are read afresh on each call, through the indices resolved in Setup.
  const FrameParams p = ReadFrameParams(Params(), params_);
  MainProgramChoice c;
  c.studio3D = p[kParamStudio3D];
  c.volume3D = p[kParamVolume3D];
  c.scope = p[kParamScope];
  c.maskSource = p[kParamMaskSource];
  c.motionMode = p[kParamMotionMode];
  c.motion = p[kParamMotion];
  return ChooseMainProgram(c);
}

// Every GL object lives in gl_, so one Release frees the instance's resources.
void FXBase::Clean() { gl_.Release(); }
