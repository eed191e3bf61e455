// lumen_bench: what one frame of the effect costs on this machine's GL.
//
// For a few parameter settings and output sizes it prints the wall time per
// frame (process call + glFinish), the GPU time of each stage slot, and, as
// the physical floor, one full-screen texture copy at the same size, so every
// figure also reads as a multiple of "writing the output once". For a steady
// frame it counts the plugin's heap allocations, GL calls, uniform look-ups
// and query objects made. The debris settings also read as a multiple of
// the same frame without debris, from an instance with the default settings
// that takes its turns beside theirs.
//
// With --plugin PATH a second build of the plugin (for example the one before
// a change) is loaded as a host loads it and measured in the same run with
// the plugin linked in, against the same copy figure; repeated, several
// builds are (say, the original and the previous one). The builds take turns
// frame by frame, so a machine whose speed drifts over the run slows them
// alike. Only the linked-in plugin's calls can be counted.
//
// Beside the wall time it prints the process's CPU time per frame (all
// threads): llvmpipe renders on the CPU, so that is the GPU work itself, and
// it stays much the same when other jobs share the machine, where the wall
// time does not.
//
// Stage times come from the plugins' own pass timing, which is switched on by
// FX_PASS_TIMES when a plugin is loaded and stalls the GPU while on; the
// benchmark therefore runs itself twice: frame times without it, stage times
// with it. The stage run reads the 30-frame averages each plugin prints to
// standard error, which works the same for a loaded plugin.
#include <GL/glew.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CountedPlugin.h"
#include "GLCallCounter.h"
#include "LiveChanges.h"
#include "Performer.h"
#include "ffgl/Plugin.h"
#include "fxbase/FXBase.h"
#include "fxbase/diag/PassTiming.h"
#include "host/FfglHost.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the whole process so far, all threads, in ms.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Setting {
  const char* name;
  std::vector<std::pair<const char*, float>> params;
  bool debris = false;  // compared with "default" (debris off)
};

const Setting kSettings[] = {
    {"default", {}},
    {"both200", {{"Strands", 200.f}, {"Direction", 2.f}}},
    {"dense+3D", {{"Strands", 200.f}, {"Studio_3D", 1.f}, {"Volume_3D", 1.f}, {"Direction", 2.f}}},
    {"reveal", {{"Motion_Mode", 1.f}}},
    {"scale50%", {{"Render_Scale", 3.f}}},
    // Material option indices: 7 Gas Fire, 8 Light, 9 Sparks, 11 Digital.
    {"Light", {{"Material", 8.f}, {"Debris", 0.8f}}, true},
    {"Sparks", {{"Material", 9.f}, {"Debris", 0.8f}}, true},
    {"GasFire", {{"Material", 7.f}, {"Debris", 0.8f}}, true},
    {"Digital", {{"Material", 11.f}, {"Debris", 0.8f}}, true},
};

// Frames before the timed ones, the same for every row: debris needs ten
// for pieces to be born and fill the air, and the fields keep changing
// their cost for as long (the body's displacement grows, and with it the
// region the main pass draws with the inertia taps). A row with debris is
// compared with the same frames' history without it; a shorter warm-up for
// the rows without debris made them look about a tenth cheaper.
constexpr int kWarmupFrames = 10;

// Living debris pieces of an instance of the linked-in plugin (a read-back,
// outside the timing).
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
  bool allSettings;  // false: the default setting only
};
// Landscape sizes with every setting; tall outputs (a portrait screen and
// LED columns, whose field is bounded) with the default setting.
const SizeCase kSizes[] = {{640, 360, true},    {1280, 720, true},  {1920, 1080, true},
                           {1080, 1920, false}, {256, 2048, false}, {8, 256, false}};

// A plugin under measurement: the one linked in, or one loaded from a file.
struct Subject {
  const char* label;
  ffglhost::PluginLibrary* plugin;
  bool counted;            // its calls go through the counting hooks
  uint64_t framesRun = 0;  // process calls so far (its pass timing counts them)
};

// One build's instance while a setting is measured.
struct SubjectRun {
  Subject* subject = nullptr;
  std::unique_ptr<ffglhost::HostFramebuffer> target;
  void* instance = nullptr;
  double totalMs = 0.0, totalCpuMs = 0.0;
  lumenbench::PluginCounts steady;
  // An instance with the default settings that takes its turns beside a
  // debris setting's: the frame without debris it is a multiple of.
  bool companion = false;
};

struct Filter {
  std::string setting;  // one name or several, comma-separated
  int w = 0, h = 0;
  bool Wants(const Setting& st, const SizeCase& sz) const {
    if (!setting.empty() &&
        ("," + setting + ",").find("," + std::string(st.name) + ",") == std::string::npos) {
      return false;
    }
    if (w > 0 && (w != sz.w || h != sz.h)) return false;
    return sz.allSettings || !std::strcmp(st.name, "default") || !setting.empty();
  }
};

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

// The last "passes ms:" line the plugins wrote to standard error since
// `offset`, parsed into eight stage times; false when there is none.
bool ReadStageLine(FILE* capture, long& offset, double ms[8]) {
  std::fflush(stderr);
  std::fseek(capture, offset, SEEK_SET);
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof line, capture)) {
    double v[8];
    if (std::sscanf(line,
                    "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf "
                    "debris %lf",
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
      std::copy(v, v + 8, ms);
      found = true;
    }
  }
  offset = std::ftell(capture);
  return found;
}

// The plugin's pass timing prints the mean of every 30 frames it ran (all
// instances together); small frames on a throw-away instance bring its
// count to a multiple of 30 so that the next 30 frames form one line.
constexpr int kTimingPeriod = 30;
void AlignTimingWindow(Subject& subject, const ffglhost::HostTexture& tiny) {
  if (subject.framesRun % kTimingPeriod == 0) return;
  // 16:9, so that its field is the landscape one.
  ffglhost::HostFramebuffer target(32, 18);
  target.Bind();
  void* instance = subject.plugin->InstantiateGL(32, 18);
  if (!instance) return;
  while (subject.framesRun % kTimingPeriod != 0) {
    ffglhost::ProcessFrame(*subject.plugin, instance, &tiny, target);
    ++subject.framesRun;
  }
  subject.plugin->DeinstantiateGL(instance);
}

int Run(bool stages, int timedFrames, const std::vector<std::string>& otherPlugins,
        const Filter& filter) {
  std::string error;
  auto gl = ffglhost::HeadlessGL::Create({}, &error);
  if (!gl) {
    std::fprintf(stderr, "lumen_bench: no GL context: %s\n", error.c_str());
    return 1;
  }
  ffglhost::PluginLibrary linked(&lumenbench::CountedPlugMain);
  // Other builds: "other", then "oth2", "oth3", ... in the order given.
  static const char* const kOtherLabels[] = {"other", "oth2", "oth3", "oth4"};
  if (otherPlugins.size() > std::size(kOtherLabels)) {
    std::fprintf(stderr, "lumen_bench: at most %zu --plugin\n", std::size(kOtherLabels));
    return 2;
  }
  std::vector<std::unique_ptr<ffglhost::PluginLibrary>> loaded;
  std::vector<Subject> subjects = {{"this", &linked, true}};
  for (const std::string& path : otherPlugins) {
    loaded.push_back(ffglhost::PluginLibrary::Load(path, &error));
    if (!loaded.back()) {
      std::fprintf(stderr, "lumen_bench: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    subjects.push_back({kOtherLabels[loaded.size() - 1], loaded.back().get(), false});
  }
  for (Subject& subject : subjects) {
    if (!subject.plugin->Initialise().ok()) return 1;
  }

  // In the stage run the plugins' timing lines go to a file instead of the
  // terminal; the table is made from them.
  FILE* capture = nullptr;
  long captureOffset = 0;
  if (stages) {
    capture = std::tmpfile();
    if (!capture || dup2(fileno(capture), STDERR_FILENO) < 0) return 1;
    timedFrames = kTimingPeriod;
    std::printf(
        "\nGPU time per stage slot (ms; pass timing on, so the GPU is drained per stage)\n");
    std::printf("%-9s %-9s %-5s %7s %7s %7s %7s %7s %7s %7s %7s\n", "setting", "size", "build",
                "stab", "fields", "hist", "pre", "state", "main", "blit", "debris");
  } else {
    std::printf("GL: %s / %s\n", gl->Renderer().c_str(), gl->Version().c_str());
    for (size_t i = 1; i < subjects.size(); ++i) {
      std::printf("build \"%s\": %s\n", subjects[i].label, otherPlugins[i - 1].c_str());
    }
    std::printf("\n%-9s %-9s %-5s %10s %10s %8s %10s %7s %8s\n", "setting", "size", "build",
                "frame ms", "copy ms", "x copy", "fps", "x off", "cpu ms");
  }
  std::vector<uint8_t> grey(16 * 16 * 4, 128);
  ffglhost::HostTexture tiny(16, 16, grey.data());
  for (const SizeCase& size : kSizes) {
    // Tall outputs show their frame times; their stage breakdown would take
    // minutes of the build before the field was bounded.
    if (stages && !size.allSettings && filter.w == 0) continue;
    bool any = false;
    for (const Setting& setting : kSettings) any = any || filter.Wants(setting, size);
    if (!any) continue;
    const double copyMs = stages ? 0.0 : TextureCopyMs(size.w, size.h, 20);
    lumenrender::Performer performer(size.w, size.h, 30.0);
    // Pictures are made up front so the timed loop measures the plugin only.
    const int timedFrom = kWarmupFrames;
    std::vector<ffglhost::HostTexture> inputs;
    for (int f = 0; f < timedFrom + timedFrames; ++f) {
      lumenrender::Image picture = performer.Render(f * 4);
      lumenrender::FlipRows(picture);
      inputs.emplace_back(size.w, size.h, picture.rgba.data());
    }
    for (const Setting& setting : kSettings) {
      if (!filter.Wants(setting, size)) continue;
      // The timing run renders the builds in turns, a frame each, so that a
      // machine whose speed drifts over the run (a shared host) slows them
      // alike and the figures of one run compare. The stage run measures one
      // build at a time: its timing lines are the mean of every 30 frames
      // that build's library ran. A debris setting's frames take turns with
      // a companion instance of the same build without debris, which gives
      // the multiple.
      std::vector<std::vector<Subject*>> groups;
      if (stages) {
        for (Subject& subject : subjects) groups.push_back({&subject});
      } else {
        groups.emplace_back();
        for (Subject& subject : subjects) groups.back().push_back(&subject);
      }
      for (const std::vector<Subject*>& group : groups) {
        const bool withCompanions = setting.debris && !stages;
        const int perSubject = withCompanions ? 2 : 1;
        std::vector<SubjectRun> runs;
        for (int i = 0; i < int(group.size()) * perSubject; ++i) {
          Subject* subject = group[size_t(i / perSubject)];
          SubjectRun& run = runs.emplace_back();
          run.subject = subject;
          run.companion = i % perSubject == 1;
          run.target = std::make_unique<ffglhost::HostFramebuffer>(size.w, size.h);
          run.target->Bind();
          run.instance = subject->plugin->InstantiateGL(size.w, size.h);
          if (!run.instance) {
            std::fprintf(stderr, "lumen_bench: instantiate failed\n");
            for (SubjectRun& made : runs) {
              if (made.instance) made.subject->plugin->DeinstantiateGL(made.instance);
            }
            return 1;
          }
          for (const auto& [name, value] : setting.params) {
            if (run.companion) break;
            const int index = ParamIndex(*subject->plugin, name);
            if (index >= 0) subject->plugin->SetParameter(run.instance, uint32_t(index), value);
          }
        }
        for (int f = 0; f < timedFrom + timedFrames; ++f) {
          for (SubjectRun& run : runs) {
            Subject& subject = *run.subject;
            ffglhost::PluginLibrary& plugin = *subject.plugin;
            if (stages && f == timedFrom) {
              AlignTimingWindow(subject, tiny);
              double ignored[8];
              ReadStageLine(capture, captureOffset, ignored);  // lines of earlier frames
            }
            // A loaded plugin that shares the GL loader library
            // re-initialises its entry points when it is instantiated, so
            // the hooks are put back before every counted frame.
            const bool counted = subject.counted && !run.companion;
            if (counted) lumenbench::InstallGLHooks();
            plugin.SetTime(run.instance, f / 30.0);
            glFinish();
            lumenbench::TakeCounts();
            const auto t0 = Clock::now();
            const double cpu0 = ProcessCpuMs();
            ffglhost::ProcessFrame(plugin, run.instance, &inputs[size_t(f)], *run.target);
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (f >= timedFrom) run.totalCpuMs += ProcessCpuMs() - cpu0;
            ++subject.framesRun;
            if (f == timedFrom) run.steady = lumenbench::TakeCounts();
            if (f >= timedFrom) run.totalMs += ms;
          }
        }
        for (size_t r = 0; r < runs.size(); ++r) {
          SubjectRun& run = runs[r];
          Subject& subject = *run.subject;
          if (run.companion) continue;
          const SubjectRun* off =
              r + 1 < runs.size() && runs[r + 1].companion ? &runs[r + 1] : nullptr;
          const int living = setting.debris && subject.counted ? LivingPieces(run.instance) : -1;
          subject.plugin->DeinstantiateGL(run.instance);
          if (off) subject.plugin->DeinstantiateGL(off->instance);
          char sizeText[32];
          std::snprintf(sizeText, sizeof sizeText, "%dx%d", size.w, size.h);
          if (!stages) {
            const double frameMs = run.totalMs / timedFrames;
            char offText[16] = "";
            if (off && off->totalMs > 0.0) {
              std::snprintf(offText, sizeof offText, "%.2f", run.totalMs / off->totalMs);
            }
            std::printf("%-9s %-9s %-5s %10.2f %10.3f %8.1f %10.2f %7s %8.2f", setting.name,
                        sizeText, subject.label, frameMs, copyMs, frameMs / std::max(copyMs, 1e-6),
                        1000.0 / frameMs, offText, run.totalCpuMs / timedFrames);
            if (subject.counted) {
              std::printf(
                  "   steady frame: %llu allocations, %llu GL calls, %llu uniform look-ups, %llu "
                  "query objects",
                  (unsigned long long)run.steady.allocations,
                  (unsigned long long)run.steady.glCalls,
                  (unsigned long long)run.steady.uniformLookups,
                  (unsigned long long)run.steady.queryObjects);
            }
            if (living >= 0) std::printf(", %d pieces alive", living);
            std::printf("\n");
          } else {
            double stageMs[8] = {};
            std::printf("%-9s %-9s %-5s", setting.name, sizeText, subject.label);
            if (ReadStageLine(capture, captureOffset, stageMs)) {
              for (double v : stageMs) std::printf(" %7.2f", v);
            } else {
              std::printf(" (no timing line)");
            }
            std::printf("\n");
          }
          std::fflush(stdout);
        }
      }
    }
  }
  for (Subject& subject : subjects) subject.plugin->Deinitialise();
  return 0;
}

// The live-change rows of one build: the linked-in plugin, or the first
// build given with --plugin. In a process of their own, first, so that no
// earlier row has compiled anything.
int RunLive(const std::vector<std::string>& otherPlugins, lumenbench::LiveChangeOptions options,
            const Filter& filter) {
  std::string error;
  auto gl = ffglhost::HeadlessGL::Create({}, &error);
  if (!gl) {
    std::fprintf(stderr, "lumen_bench: no GL context: %s\n", error.c_str());
    return 1;
  }
  std::printf("GL: %s / %s\n", gl->Renderer().c_str(), gl->Version().c_str());
  ffglhost::PluginLibrary linked(&lumenbench::CountedPlugMain);
  std::unique_ptr<ffglhost::PluginLibrary> loaded;
  if (!otherPlugins.empty()) {
    loaded = ffglhost::PluginLibrary::Load(otherPlugins.front(), &error);
    if (!loaded) {
      std::fprintf(stderr, "lumen_bench: %s: %s\n", otherPlugins.front().c_str(), error.c_str());
      return 1;
    }
    std::printf("build: %s\n", otherPlugins.front().c_str());
  }
  ffglhost::PluginLibrary& plugin = loaded ? *loaded : linked;
  if (!plugin.Initialise().ok()) return 1;
  if (filter.w > 0) {
    options.width = filter.w;
    options.height = filter.h;
  }
  const int rc = lumenbench::RunLiveChanges(plugin, !loaded, options);
  plugin.Deinitialise();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 4;
  bool stagesOnly = false;
  bool liveChanges = false;
  lumenbench::LiveChangeOptions live;
  std::vector<std::string> otherPlugins;
  Filter filter;
  const char* usage =
      "usage: lumen_bench [--frames N] [--plugin PATH] [--setting NAME] [--size WxH]\n"
      "  --plugin PATH   also measure this plugin library (e.g. the build before a change);\n"
      "                  repeatable: the builds are labelled other, oth2, oth3, oth4\n"
      "  --setting NAME  only these settings, comma-separated (default, both200, dense+3D, "
      "reveal,\n"
      "                  scale50%%, and with debris Light, Sparks, GasFire, Digital)\n"
      "  --size WxH      only this output size\n"
      "  --live-changes  only the live-change rows (a new instance, its warm-up, then every\n"
      "                  switch), at 640x360 or --size, for this build or the first --plugin;\n"
      "                  run it cold: MESA_SHADER_CACHE_DISABLE=true\n"
      "  --warmup N      frames the new instance draws before the first switch (120)\n";
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--frames") && hasValue) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--live-changes")) {
      liveChanges = true;
    } else if (!std::strcmp(argv[i], "--warmup") && hasValue) {
      live.warmupFrames = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--stages")) {
      stagesOnly = true;
    } else if (!std::strcmp(argv[i], "--plugin") && hasValue) {
      otherPlugins.push_back(argv[++i]);
    } else if (!std::strcmp(argv[i], "--setting") && hasValue) {
      filter.setting = argv[++i];
    } else if (!std::strcmp(argv[i], "--size") && hasValue &&
               std::sscanf(argv[i + 1], "%dx%d", &filter.w, &filter.h) == 2) {
      ++i;
    } else {
      std::printf(usage);
      return 2;
    }
  }
  setenv("FX_DEMO_CLOCK", "1", 1);
  if (liveChanges) return RunLive(otherPlugins, live, filter);
  if (stagesOnly) {
    if (!fxbase::diag::PassTimingEnabled()) {
      std::fprintf(stderr, "lumen_bench: --stages needs FX_PASS_TIMES in the environment\n");
      return 2;
    }
    return Run(true, frames, otherPlugins, filter);
  }
  if (fxbase::diag::PassTimingEnabled()) {
    std::fprintf(stderr, "lumen_bench: run without FX_PASS_TIMES (the stage run sets it itself)\n");
    return 2;
  }
  const int rc = Run(false, frames, otherPlugins, filter);
  if (rc != 0) return rc;
  // The stage breakdown in a second process, with the pass timing on from load.
  std::fflush(stdout);
  std::vector<std::string> args = {"lumen_bench", "--stages"};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  std::vector<char*> argvChild;
  for (std::string& a : args) argvChild.push_back(a.data());
  argvChild.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv("FX_PASS_TIMES", "1", 1);
    execv("/proc/self/exe", argvChild.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
