/*
 * Runs the quickstart plugin's GL lifetime and per-frame process call. InitGL compiles the main
 * program and each non-empty variant (each fragment text prefixed by BuildFragmentText), builds
 * the quad and calls the Init hook; any failure unwinds through DeInitGL. ProcessOpenGL advances
 * the clock, picks the frame's program from MainVariant, binds it, sends the standard uniforms and
 * parameter values through per-program cached locations, then calls Update and Render. DeInitGL
 * frees the programs and the quad, empties the location caches, resets the frame program and calls
 * Clean.
 */
#include "ffgl/Quickstart.h"

#include "FfglText.h"
#include "ffgl/ScopedBindings.h"
#include "platform/Platform.h"

namespace ffglqs {

Plugin::Plugin() { clock_.startNanoseconds = platform::RealTimeNanoseconds(); }

// Effect takes exactly one input and the effect vertex text; the fragment text must be set before
// InitGL compiles it.
Effect::Effect() {
  SetMinInputs(1);
  SetMaxInputs(1);
  SetVertexShader(ffgltext::effect_vertex);
}

Param* Plugin::FindParam(std::string_view name) const {
  for (const auto& p : Params()) {
    if (p->GetName() == name) return p.get();
  }
  return nullptr;
}

int Plugin::FindParamIndex(std::string_view name) const {
  const auto& params = Params();
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i]->GetName() == name) return int(i);
  }
  return -1;
}

void Plugin::SetParamDisplayName(uint32_t index, std::string displayName) {
  if (Param* p = GetParam(index)) p->SetDisplayName(std::move(displayName));
}

// Declarations follow parameter order, the same order SendParams uses; a boolean parameter
// "invert" adds "uniform bool invert;", any other type a float.
std::string Plugin::BuildFragmentText(std::string_view fragmentText) const {
  std::string text;
  text.reserve(fragmentText.size() + 2048);
  text.append(ffgltext::quickstart_fragment_header);
  text.append(ffgltext::effect_fragment_header);
  for (const auto& p : Params()) {
    text.append(p->GetType() == ffgl::kTypeBoolean ? "uniform bool " : "uniform float ");
    text.append(p->GetName());
    text.append(";\n");
  }
  text.append(fragmentText);
  return text;
}

// Each failure path calls DeInitGL, which also runs the Clean hook, so the plugin is left with no
// programs or quad; the viewport is stored only on success.
uint32_t Plugin::InitGL(const ffgl::FFGLViewportStruct* viewport) {
  if (!viewport) return ffgl::kFail;
  if (!shader_.Compile(vertexShaderText_, BuildFragmentText(fragmentShaderText_))) {
    DeInitGL();
    return ffgl::kFail;
  }
  // Empty variant slots are skipped and keep no program; ProcessOpenGL checks IsReady before
  // running one.
  for (int i = 0; i < kMaxVariants; ++i) {
    if (!variantText_[i].empty() &&
        !variants_[i].Compile(vertexShaderText_, BuildFragmentText(variantText_[i]))) {
      DeInitGL();
      return ffgl::kFail;
    }
  }
  if (!quad_.Initialise()) {
    DeInitGL();
    return ffgl::kFail;
  }
  if (!Init()) {
    DeInitGL();
    return ffgl::kFail;
  }
  StoreViewport(*viewport);
  return ffgl::kSuccess;
}

uint32_t Plugin::DeInitGL() {
  shader_.FreeGLResources();
  for (ffglex::FFGLShader& variant : variants_) variant.FreeGLResources();
  quad_.Release();
  // Emptying the caches forces LocationsFor to read locations again after the next compile, even
  // if GL hands out the same program name.
  for (Locations& loc : mainLocations_) loc = Locations();
  frameProgram_ = &shader_;
  frameIndex_ = 0;
  Clean();
  return ffgl::kSuccess;
}

ffglex::FFGLShader* Plugin::MainProgram(int index) {
  if (index == 0) return &shader_;
  // Index 0 gives shader_, 1 to 7 give variants_[0] to variants_[6], anything else null.
  return index > 0 && index <= kMaxVariants ? &variants_[index - 1] : nullptr;
}

Plugin::Locations* Plugin::LocationsFor(ffglex::FFGLShader& shader) {
  int index = 0;
  while (index <= kMaxVariants && MainProgram(index) != &shader) ++index;
  if (index > kMaxVariants) return nullptr;
  Locations& loc = mainLocations_[index];
  // The cache is reused only while the program name and the parameter count match; adding a
  // parameter changes the count, so every location is read again.
  if (loc.program == shader.GetGLID() && loc.params.size() == GetNumParams()) return &loc;
  loc.program = shader.GetGLID();
  loc.time = shader.FindUniform("time");
  loc.deltaTime = shader.FindUniform("deltaTime");
  loc.frame = shader.FindUniform("frame");
  loc.resolution = shader.FindUniform("resolution");
  loc.bpm = shader.FindUniform("bpm");
  loc.phase = shader.FindUniform("phase");
  loc.params.clear();
  for (const auto& p : Params()) loc.params.push_back(shader.FindUniform(p->GetName().c_str()));
  return &loc;
}

void Plugin::SendDefaultUniforms(ffglex::FFGLShader& shader) {
  Locations* cached = LocationsFor(shader);
  if (!cached) {
    // Programs outside the cache fall back to lookups by name.
    shader.Set("time", clock_.time);
    shader.Set("deltaTime", clock_.deltaTime);
    shader.Set("frame", int(clock_.frame));
    shader.Set("resolution", float(viewport_.width), float(viewport_.height));
    shader.Set("bpm", bpm_);
    shader.Set("phase", barPhase_);
    return;
  }
  const Locations& loc = *cached;
  // GL ignores location -1, so a uniform the program does not use is skipped.
  glUniform1f(loc.time, clock_.time);
  glUniform1f(loc.deltaTime, clock_.deltaTime);
  glUniform1i(loc.frame, clock_.frame);
  glUniform2f(loc.resolution, float(viewport_.width), float(viewport_.height));
  glUniform1f(loc.bpm, bpm_);
  glUniform1f(loc.phase, barPhase_);
}

void Plugin::SendParams(ffglex::FFGLShader& shader) {
  const auto& params = Params();
  Locations* cached = LocationsFor(shader);
  if (!cached) {
    for (const auto& p : params) {
      if (p->GetType() == ffgl::kTypeBoolean) {
        // Booleans are sent as 1 above 0.5 and 0 otherwise; for example, 0.5 itself sends 0.
        shader.Set(p->GetName().c_str(), p->GetValue() > 0.5f ? 1 : 0);
      } else {
        shader.Set(p->GetName().c_str(), p->GetValue());
      }
    }
    return;
  }
  const Locations& loc = *cached;
  // loc.params has one location per parameter, in parameter order, because LocationsFor rebuilds
  // it whenever the count differs.
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i]->GetType() == ffgl::kTypeBoolean) {
      glUniform1i(loc.params[i], params[i]->GetValue() > 0.5f ? 1 : 0);
    } else {
      glUniform1f(loc.params[i], params[i]->GetValue());
    }
  }
}

uint32_t Plugin::ProcessOpenGL(ffgl::ProcessOpenGLStruct* pGL) {
  if (!pGL || !shader_.IsReady()) return ffgl::kFail;
  // Connect runs once, on the first process call after the flag is cleared.
  if (!IsConnected()) {
    Connect();
    SetConnected(true);
  }
  // The clock advances before the uniforms are sent, so time and deltaTime describe this frame.
  lumen::UpdateFrameClock(clock_, lumen::DemoClockEnabled(), GetHostTime(),
                          platform::RealTimeNanoseconds());

  const int variant = MainVariant();
  ffglex::FFGLShader* chosen = MainProgram(variant);
  // A variant runs only when its index is above 0, in range and compiled; for example, MainVariant
  // 3 with slot 2 empty runs shader_, and FrameProgramIndex answers 0.
  const bool useVariant = variant > 0 && chosen && chosen->IsReady();
  frameIndex_ = useVariant ? variant : 0;
  frameProgram_ = useVariant ? chosen : &shader_;
  // The binding lasts until the function returns, so Update and Render run with the frame program
  // bound, and program 0 is bound afterwards.
  ffglex::ScopedShaderBinding bindShader(frameProgram_->GetGLID());
  SendDefaultUniforms(*frameProgram_);
  SendParams(*frameProgram_);
  Update();
  const bool ok = Render(pGL);
  // No trigger-kind parameters exist in this plugin, so nothing is reset here.
  return ok ? ffgl::kSuccess : ffgl::kFail;
}

}  // namespace ffglqs
