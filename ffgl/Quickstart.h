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
#include "plugin/FrameClock.h"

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
  // Whether this frame can use the variant of the main program (asked once
  // per process call, before the uniforms are sent; only when there is one).
  virtual bool UseMainVariant() { return false; }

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
  // A second main program from another fragment text (empty: none), compiled
  // beside the first; frames for which UseMainVariant() answers yes run it.
  void SetFragmentShaderVariant(std::string text) { variantText_ = std::move(text); }
  // The main program of the frame being processed: bound, and given the
  // standard uniforms and the parameters, before Render.
  ffglex::FFGLShader& FrameProgram() { return *frameProgram_; }
  bool FrameUsesVariant() const { return frameProgram_ == &variant_; }
  void SetVertexShader(std::string_view text) { vertexShaderText_ = text; }
  const std::string& GetFragmentShaderText() const { return fragmentShaderText_; }
  std::string_view GetVertexShaderText() const { return vertexShaderText_; }

  ffglex::FFGLShader shader_;
  ffglex::FFGLShader variant_;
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
  std::string variantText_;
  std::string_view vertexShaderText_;
  Locations mainLocations_[2];  // shader_, variant_
  ffglex::FFGLShader* frameProgram_ = &shader_;
};

class Effect : public Plugin {
 public:
  Effect();
};

}  // namespace ffglqs
