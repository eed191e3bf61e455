// The quickstart layer: a plugin instance that owns its parameters as
// objects, its main GL program (and optionally a lighter variant of it) and
// the full-screen quad, runs the GL lifetime and the process call, and
// exposes four hooks to the effect: Init (after GL initialisation), Update,
// Render and Clean, plus the choice of the main program for a frame.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ffgl/Plugin.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/Shader.h"
#include "ffgl/FrameClock.h"

namespace ffglqs {

class Plugin : public CFFGLPlugin {
 public:
  Plugin();
  ~Plugin() override = default;

  uint32_t InitGL(const ffgl::FFGLViewportStruct* viewport) override;
  uint32_t DeInitGL() override;
  uint32_t ProcessOpenGL(ffgl::ProcessOpenGLStruct* pGL) override;

  // Hooks.
  virtual bool Init() { return true; }
  virtual bool Update() { return true; }
  virtual bool Render(ffgl::ProcessOpenGLStruct* pGL) { return true; }
  virtual void Clean() {}
  // The main program this frame runs: 0 the main program, i > 0 the variant
  // set in slot i - 1 (asked once per process call, before the uniforms are
  // sent; a slot without a program runs the main program).
  virtual int MainVariant() { return 0; }

  // The full fragment text compiled for this plugin: the quickstart and effect
  // headers, one uniform per parameter, then the plugin's fragment text.
  std::string BuildFragmentText(std::string_view fragmentText) const;
  // Sends time, deltaTime, frame, resolution, bpm and phase.
  void SendDefaultUniforms(ffglex::FFGLShader& shader);
  // Sends every parameter under its name.
  void SendParams(ffglex::FFGLShader& shader);

  const lumen::FrameClock& GetClock() const { return clock_; }
  lumen::FrameClock& GetClock() { return clock_; }

 protected:
  void AddParam(std::shared_ptr<Param> param) { AppendParam(std::move(param)); }
  // First parameter with exactly this name, or null.
  Param* FindParam(std::string_view name) const;
  // Index of the first parameter with exactly this name, or -1.
  int FindParamIndex(std::string_view name) const;
  void SetParamDisplayName(uint32_t index, std::string displayName);
  void SetFragmentShader(std::string text) { fragmentShaderText_ = std::move(text); }
  // Further main programs from other fragment texts (empty: none), compiled
  // beside the first; frames for which MainVariant() answers slot + 1 run it.
  static constexpr int kMaxVariants = 7;
  void SetFragmentShaderVariant(int slot, std::string text) {
    if (slot >= 0 && slot < kMaxVariants) variantText_[slot] = std::move(text);
  }
  // The main program of the frame being processed: bound, and given the
  // standard uniforms and the parameters, before Render.
  ffglex::FFGLShader& FrameProgram() { return *frameProgram_; }
  // 0 for the main program, slot + 1 for a variant.
  int FrameProgramIndex() const { return frameIndex_; }
  // The main program (0) or a variant (slot + 1); null when out of range.
  ffglex::FFGLShader* MainProgram(int index);
  void SetVertexShader(std::string_view text) { vertexShaderText_ = text; }
  const std::string& GetFragmentShaderText() const { return fragmentShaderText_; }
  std::string_view GetVertexShaderText() const { return vertexShaderText_; }

  ffglex::FFGLShader shader_;
  ffglex::FFGLShader variants_[kMaxVariants];
  ffglex::FFGLScreenQuad quad_;
  lumen::FrameClock clock_;

 private:
  // Uniform locations of the main program, cached per program name.
  struct Locations {
    GLuint program = 0;
    GLint time = -1, deltaTime = -1, frame = -1, resolution = -1, bpm = -1, phase = -1;
    std::vector<GLint> params;
  };
  // Null for a program that is not a main program.
  Locations* LocationsFor(ffglex::FFGLShader& shader);

  std::string fragmentShaderText_;
  std::string variantText_[kMaxVariants];
  std::string_view vertexShaderText_;
  Locations mainLocations_[1 + kMaxVariants];  // shader_, variants_
  ffglex::FFGLShader* frameProgram_ = &shader_;
  int frameIndex_ = 0;
};

class Effect : public Plugin {
 public:
  Effect();
};

}  // namespace ffglqs
