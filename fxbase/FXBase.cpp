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
    SetFragmentShaderVariant(kind - 1,
                             std::string(fxbase::MainProgramDefines(kind)) + texts.mainText);
  };
  addVariant(fxbase::kMainLean);
  addVariant(fxbase::kMainLeanAlpha);
  const bool band = !lowerBandParam_.empty();
  const bool trace = !traceReachParam_.empty();
  if (band) addVariant(fxbase::kMainLeanAlphaBelowBand);
  if (trace) addVariant(fxbase::kMainLeanAlphaNoStream);
  // Their twins without the inertia taps, for where the body is still.
  if (genericInertia_) {
    addVariant(fxbase::kMainLeanAlphaStill);
    if (band) addVariant(fxbase::kMainLeanAlphaBelowBandStill);
    if (trace) addVariant(fxbase::kMainLeanAlphaNoStreamStill);
  }
  // The main programs' vertex stage, which can draw the pass in tiles.
  SetVertexShader(fxtext::common_main_vertex);
  SetFragmentShader(std::move(texts.mainText));

  ResolveParamIndices();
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
  memory_.preFixed =
      fixedWidth > 0 ? fxbase::Size{fixedWidth, std::max(1, fixedHeight)} : fxbase::Size();
}

void FXBase::ResolveParamIndices() {
  param_.maskSource = FindParamIndex("Mask_Source");
  param_.scope = FindParamIndex("Scope");
  param_.lumaKey = FindParamIndex("Luma_Key");
  param_.renderScale = FindParamIndex("Render_Scale");
  param_.edgeSmooth = FindParamIndex("Edge_Smooth");
  param_.motionMode = FindParamIndex("Motion_Mode");
  param_.motion = FindParamIndex("Motion");
  param_.motionSens = FindParamIndex("Motion_Sens");
  param_.motionDecay = FindParamIndex("Motion_Decay");
  param_.inertia = FindParamIndex("Inertia");
  param_.debris = FindParamIndex("Debris");
  param_.material = FindParamIndex("Material");
  param_.collide = FindParamIndex("Collide");
  param_.ground = FindParamIndex("Ground");
  param_.delay = FindParamIndex("Delay");
  param_.studio3D = FindParamIndex("Studio_3D");
  param_.volume3D = FindParamIndex("Volume_3D");
  param_.lowerBand = lowerBandParam_.empty() ? -1 : FindParamIndex(lowerBandParam_);
  param_.traceReach = traceReachParam_.empty() ? -1 : FindParamIndex(traceReachParam_);
  param_.traceDirection = traceDirectionParam_.empty() ? -1 : FindParamIndex(traceDirectionParam_);
}

float FXBase::ParamValue(int index, float fallback) const {
  const ffglqs::Param* p = index >= 0 ? GetParam(uint32_t(index)) : nullptr;
  return p ? p->GetValue() : fallback;
}

bool FXBase::Init() {
  // The fixed programs, in a fixed order; the first failure fails the
  // instance (the caller then releases everything).
  if (!maskField_.CompileMask(needMotionField_)) return false;
  if (!maskField_.CompileBlur()) return false;
  if (memory_.stateEnabled &&
      !state_.Compile(GetVertexShaderText(), BuildFragmentText(stateSource_))) {
    return false;
  }
  if (memory_.preEnabled && !pre_.Compile(GetVertexShaderText(), BuildFragmentText(preSource_))) {
    return false;
  }
  if (memory_.echoCount > 0 && !echoes_.Compile()) return false;
  if (!physics_.CompilePhysics()) return false;
  if (!stabiliser_.Compile()) return false;
  if (!maskField_.CompileSmoothing()) return false;
  if (genericInertia_ && !physics_.CompileInertiaLowPass()) return false;
  if (!maskReach_.Compile()) return false;
  if (genericInertia_ && !movingRegion_.Compile()) return false;
  if (!mainTiles_.Compile()) return false;

  return true;
}

int FXBase::MainVariant() {
  // A missing look is off.
  fxbase::MainProgramChoice c;
  c.studio3D = ParamValue(param_.studio3D, 0.f);
  c.volume3D = ParamValue(param_.volume3D, 0.f);
  c.scope = ParamValue(param_.scope, 1.f);
  c.maskSource = ParamValue(param_.maskSource, 0.f);
  c.motionMode = ParamValue(param_.motionMode, 0.f);
  c.motion = ParamValue(param_.motion, 1.f);
  return fxbase::ChooseMainProgram(c);
}

void FXBase::Clean() {
  maskField_.Release();
  physics_.Release();
  maskReach_.Release();
  movingRegion_.Release();
  mainTiles_.Release();
  stabiliser_.Release();
  reveal_.Release();
  debris_.Release();
  blit_.Release();
  fxbase::ReleasePooledTarget(scaledSlot_);
  scaledSize_ = fxbase::Size();
  perfLog_.Release();
  echoes_.Release();
  state_.Release();
  pre_.Release();
  fields_.Release();
}
