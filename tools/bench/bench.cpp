// lumen_bench: what one frame of the effect costs on this machine's GL.
//
// For a few parameter settings and output sizes it prints the wall time per
// frame (process call + glFinish), the GPU time of each stage slot, and, as
// the physical floor, one full-screen texture copy at the same size, so every
// figure also reads as a multiple of "writing the output once". For a steady
// frame it counts the plugin's heap allocations, GL calls, uniform look-ups
// and query objects made.
//
// Stage times come from the plugin's own pass timing, which is switched on by
// FX_PASS_TIMES when the plugin is loaded and stalls the GPU while on; the
// benchmark therefore runs itself twice: frame times without it, stage times
// with it.
#include <GL/glew.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GLCallCounter.h"
#include "Performer.h"
#include "ffgl/Plugin.h"
#include "fxbase/FXBase.h"
#include "fxbase/diag/PassTiming.h"
#include "host/FfglHost.h"
#include "plugin/PluginEntry.h"

namespace {

using Clock = std::chrono::steady_clock;

ffglhost::ff::FFMixed FFGLHOST_CALL CountingPlugMain(uint32_t code, ffglhost::ff::FFMixed input,
                                                     void* instance) {
  ffgl::FFMixed in;
  std::memcpy(&in, &input, sizeof in);
  lumenbench::EnterPlugin();
  ffgl::FFMixed out = lumen::PluginMain(code, in, instance);
  lumenbench::LeavePlugin();
  ffglhost::ff::FFMixed result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

struct Setting {
  const char* name;
  std::vector<std::pair<const char*, float>> params;
  bool debris = false;  // compared with "default" (debris off), after a longer warm-up
};

const Setting kSettings[] = {
    {"default", {}},
    {"dense+3D", {{"Strands", 200.f}, {"Studio_3D", 1.f}, {"Volume_3D", 1.f}, {"Direction", 2.f}}},
    {"reveal", {{"Motion_Mode", 1.f}}},
    {"scale50%", {{"Render_Scale", 3.f}}},
    // Material option indices: 7 Gas Fire, 8 Light, 9 Sparks, 11 Digital.
    {"Light", {{"Material", 8.f}, {"Debris", 0.8f}}, true},
    {"Sparks", {{"Material", 9.f}, {"Debris", 0.8f}}, true},
    {"GasFire", {{"Material", 7.f}, {"Debris", 0.8f}}, true},
    {"Digital", {{"Material", 11.f}, {"Debris", 0.8f}}, true},
};

// Frames before the timed ones: the fields warm up in two; debris needs a
// few more for pieces to be born and fill the air.
constexpr int kWarmupFrames = 3;
constexpr int kDebrisWarmupFrames = 10;

// Living debris pieces of an instance (a read-back, outside the timing).
int LivingPieces(void* instance) {
  const auto* fx = dynamic_cast<const FXBase*>(static_cast<CFFGLPlugin*>(instance));
  if (!fx) return 0;
  const ffglex::FFGLFBO& lives = fx->Pieces().State().Current(1);
  if (!lives.Exists()) return 0;
  std::vector<float> texels(size_t(fxbase::kDebrisPieces) * 4);
  glBindTexture(GL_TEXTURE_2D, lives.GetTextureHandle());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  int living = 0;
  for (size_t i = 0; i < texels.size(); i += 4) living += texels[i] > 0.f;
  return living;
}

struct SizeCase {
  int w, h;
};
const SizeCase kSizes[] = {{640, 360}, {1280, 720}, {1920, 1080}};

int ParamIndex(ffglhost::PluginLibrary& plugin, const char* name) {
  for (uint32_t i = 0; i < plugin.NumParameters(); ++i) {
    if (plugin.ParameterName(i).value_or("") == name) return int(i);
  }
  return -1;
}

// Milliseconds of one full-screen copy of a w x h texture into a w x h target.
double TextureCopyMs(int w, int h, int reps) {
  static const char* vs =
      "#version 410 core\nlayout(location=0) in vec2 p; out vec2 uv;\n"
      "void main(){ uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
  static const char* fs =
      "#version 410 core\nin vec2 uv; out vec4 c; uniform sampler2D src;\n"
      "void main(){ c = texture(src, uv); }\n";
  GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(v, 1, &vs, nullptr);
  glShaderSource(f, 1, &fs, nullptr);
  glCompileShader(v);
  glCompileShader(f);
  GLuint prog = glCreateProgram();
  glAttachShader(prog, v);
  glAttachShader(prog, f);
  glLinkProgram(prog);
  const float tri[] = {-1, -1, 3, -1, -1, 3};
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 128);
  ffglhost::HostTexture src(w, h, pixels.data());
  ffglhost::HostFramebuffer dst(w, h);
  dst.Bind();
  glUseProgram(prog);
  glBindTexture(GL_TEXTURE_2D, src.Handle());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFinish();
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i) glDrawArrays(GL_TRIANGLES, 0, 3);
  glFinish();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / reps;
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(prog);
  glDeleteShader(v);
  glDeleteShader(f);
  return ms;
}

// Whether `name` is in the comma-separated list `only` (an empty list selects all).
bool Selected(const std::string& only, const char* name) {
  if (only.empty()) return true;
  return ("," + only + ",").find("," + std::string(name) + ",") != std::string::npos;
}

int Run(bool stages, int timedFrames, const std::string& only) {
  std::string error;
  auto gl = ffglhost::HeadlessGL::Create({}, &error);
  if (!gl) {
    std::fprintf(stderr, "lumen_bench: no GL context: %s\n", error.c_str());
    return 1;
  }
  ffglhost::PluginLibrary plugin(&CountingPlugMain);
  if (!plugin.Initialise().ok()) return 1;
  if (!stages) {
    std::printf("GL: %s / %s\n\n", gl->Renderer().c_str(), gl->Version().c_str());
    std::printf("%-9s %-9s %10s %10s %8s %10s %7s\n", "setting", "size", "frame ms", "copy ms",
                "x copy", "fps", "x off");
  } else {
    std::printf("\nGPU time per stage slot (ms; pass timing on, so the GPU is drained per stage)\n");
    std::printf("%-9s %-9s %7s %7s %7s %7s %7s %7s %7s %7s\n", "setting", "size", "stab", "fields",
                "hist", "pre", "state", "main", "blit", "debris");
  }
  bool hooked = false;
  for (const SizeCase& size : kSizes) {
    const double copyMs = stages ? 0.0 : TextureCopyMs(size.w, size.h, 20);
    lumenrender::Performer performer(size.w, size.h, 30.0);
    double debrisOffMs = 0.0;  // "default" at this size
    for (const Setting& setting : kSettings) {
      if (!Selected(only, setting.name)) continue;
      ffglhost::HostFramebuffer target(size.w, size.h);
      target.Bind();
      void* instance = plugin.InstantiateGL(size.w, size.h);
      if (!instance) {
        std::fprintf(stderr, "lumen_bench: instantiate failed\n");
        return 1;
      }
      if (!hooked) {
        lumenbench::InstallGLHooks();  // the plugin has initialised the loader now
        hooked = true;
      }
      for (const auto& [name, value] : setting.params) {
        const int index = ParamIndex(plugin, name);
        if (index >= 0) plugin.SetParameter(instance, uint32_t(index), value);
      }
      // Pictures are made up front so the timed loop measures the plugin only.
      const int warmup = setting.debris ? kDebrisWarmupFrames : kWarmupFrames;
      std::vector<ffglhost::HostTexture> inputs;
      for (int f = 0; f < warmup + timedFrames; ++f) {
        lumenrender::Image picture = performer.Render(f * 4);
        lumenrender::FlipRows(picture);
        inputs.emplace_back(size.w, size.h, picture.rgba.data());
      }
      double totalMs = 0.0;
      double stageMs[8] = {};
      lumenbench::PluginCounts steady;
      for (int f = 0; f < warmup + timedFrames; ++f) {
        plugin.SetTime(instance, f / 30.0);
        glFinish();
        lumenbench::TakeCounts();
        const auto t0 = Clock::now();
        ffglhost::ProcessFrame(plugin, instance, &inputs[size_t(f)], target);
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (f == warmup) steady = lumenbench::TakeCounts();
        if (f >= warmup) {
          totalMs += ms;
          const double* last = fxbase::diag::LastFrameStageMs();
          for (int s = 0; s < 8; ++s) stageMs[s] += last[s];
        }
      }
      const int living = setting.debris ? LivingPieces(instance) : 0;
      plugin.DeinstantiateGL(instance);
      char sizeText[32];
      std::snprintf(sizeText, sizeof sizeText, "%dx%d", size.w, size.h);
      if (!stages) {
        const double frameMs = totalMs / timedFrames;
        if (!std::strcmp(setting.name, "default")) debrisOffMs = frameMs;
        char offText[16] = "";
        if (setting.debris && debrisOffMs > 0.0) {
          std::snprintf(offText, sizeof offText, "%.2f", frameMs / debrisOffMs);
        }
        std::printf("%-9s %-9s %10.2f %10.3f %8.1f %10.2f %7s   steady frame: %llu allocations, %llu GL calls, %llu uniform look-ups, %llu query objects",
                    setting.name, sizeText, frameMs, copyMs, frameMs / std::max(copyMs, 1e-6),
                    1000.0 / frameMs, offText, (unsigned long long)steady.allocations,
                    (unsigned long long)steady.glCalls, (unsigned long long)steady.uniformLookups,
                    (unsigned long long)steady.queryObjects);
        if (setting.debris) std::printf(", %d pieces alive", living);
        std::printf("\n");
      } else {
        std::printf("%-9s %-9s", setting.name, sizeText);
        for (double s : stageMs) std::printf(" %7.2f", s / timedFrames);
        std::printf("\n");
      }
      std::fflush(stdout);
    }
  }
  plugin.Deinitialise();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 4;
  bool stagesOnly = false;
  std::string only;  // settings to run, comma-separated; empty: all
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--stages")) {
      stagesOnly = true;
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::printf("usage: lumen_bench [--frames N] [--only SETTING,...]\n");
      return 2;
    }
  }
  setenv("FX_DEMO_CLOCK", "1", 1);
  if (stagesOnly) {
    if (!fxbase::diag::PassTimingEnabled()) {
      std::fprintf(stderr, "lumen_bench: --stages needs FX_PASS_TIMES in the environment\n");
      return 2;
    }
    return Run(true, frames, only);
  }
  if (fxbase::diag::PassTimingEnabled()) {
    std::fprintf(stderr, "lumen_bench: run without FX_PASS_TIMES (the stage run sets it itself)\n");
    return 2;
  }
  const int rc = Run(false, frames, only);
  if (rc != 0) return rc;
  // The stage breakdown in a second process, with the pass timing on from load.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    // The plugin's own 30-frame summary lines would only repeat the table.
    if (!std::freopen("/dev/null", "w", stderr)) std::perror("lumen_bench");
    setenv("FX_PASS_TIMES", "1", 1);
    const std::string count = std::to_string(frames);
    execl("/proc/self/exe", "lumen_bench", "--stages", "--frames", count.c_str(), "--only",
          only.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
