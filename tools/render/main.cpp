// lumen_render: renders an FFGL effect plugin in a headless GL context over
// a clip, PNG files or the built-in animated performer, into a video file
// (--output), PNG frames (--out) and a contact sheet.
//
// Host time is the input's own time: a clip's time stamps from its first
// frame (or, with --fps, the output frame's time), PNGs and the performer
// at 1/fps a frame. The plugin's demo clock follows host time, so the same
// command line renders the same pictures.

#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "FramePlan.h"
#include "Image.h"
#include "InputSource.h"
#include "Keyframes.h"
#include "Options.h"
#include "PluginParameters.h"
#include "Png.h"
#include "host/FfglHost.h"
#include "media/Media.h"

#ifndef LUMEN_DEFAULT_PLUGIN
#define LUMEN_DEFAULT_PLUGIN "KorLumenDrifter.so"
#endif

namespace fs = std::filesystem;
using namespace lumenrender;

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A failure for the user: main prints the message as one line and exits
// with the code.
struct ToolError {
  int exitCode;
  std::string message;
};

[[noreturn]] void Fail(int exitCode, const std::string& message) {
  throw ToolError{exitCode, message};
}

// The signal that asked the render to stop (SIGINT, SIGTERM), 0 while none
// did. The handler only records it; the render loop stops at the next frame
// and the writer removes its temporary file on the way out.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file writes in progress finish normally
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void StopIfAsked(const std::string& output) {
  if (stopSignal == 0) return;
  const char* name = stopSignal == SIGINT    ? "SIGINT"
                     : stopSignal == SIGTERM ? "SIGTERM"
                                             : "a signal";
  Fail(128 + stopSignal, std::string("interrupted by ") + name +
                             (output.empty() ? "" : "; nothing written to " + output));
}

// True while a progress line is open on stderr (an error message then starts
// on a new line).
bool progressOpen = false;

// Progress on stderr: a bar redrawn in place on a terminal, a plain line
// every few seconds otherwise.
class Progress {
 public:
  Progress(bool enabled, int64_t expected)
      : enabled_(enabled), tty_(isatty(STDERR_FILENO)), expected_(expected) {}

  void Update(int64_t done, bool last = false) {
    if (!enabled_) return;
    const double elapsed = Since(started_);
    if (!last && elapsed - shown_ < (tty_ ? 0.2 : 5.0)) return;
    if (last && !tty_ && done == shownDone_) return;  // the plain line for it is out already
    shown_ = elapsed;
    shownDone_ = done;
    const double rate = elapsed > 0 ? done / elapsed : 0;
    const int64_t total = std::max(expected_, done);
    char left[48] = "";
    if (expected_ > 0 && rate > 0 && !last) {
      const int secs = static_cast<int>(std::lround((total - done) / rate));
      std::snprintf(left, sizeof left, ", %d:%02d left", secs / 60, secs % 60);
    }
    if (tty_) {
      constexpr int kWidth = 28;
      const int filled = total > 0 ? static_cast<int>(kWidth * done / total) : 0;
      std::string bar(static_cast<size_t>(filled), '#');
      bar.resize(kWidth, '.');
      std::fprintf(stderr, "\r[%s] %lld/%lld frames, %.1f frames/s%s   ", bar.c_str(),
                   static_cast<long long>(done), static_cast<long long>(total), rate, left);
      progressOpen = true;
      if (last) {
        std::fprintf(stderr, "\n");
        progressOpen = false;
      }
    } else {
      std::fprintf(stderr, "frame %lld/%lld, %.1f frames/s%s\n", static_cast<long long>(done),
                   static_cast<long long>(total), rate, left);
    }
    std::fflush(stderr);
  }

 private:
  bool enabled_;
  bool tty_;
  int64_t expected_;
  Clock::time_point started_ = Clock::now();
  double shown_ = -1e9;
  int64_t shownDone_ = -1;
};

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

std::string FrameName(const std::string& dir, int64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame_%04lld.png", static_cast<long long>(index));
  return (fs::path(dir) / name).string();
}

void EnsureFolder(const fs::path& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) Fail(kExitOutput, folder.string() + ": cannot create the folder: " + ec.message());
}

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

// A frame rate as a ratio: 30 -> 30/1, 29.97 -> 2997/100, 23.976 -> 2997/125.
lumenmedia::Rational RateOf(double fps) {
  for (const long long den : {1LL, 1001LL, 1000LL, 100000LL}) {
    const long long num = std::llround(fps * den);
    if (std::fabs(static_cast<double>(num) / den - fps) < 1e-9 * fps) {
      const long long divisor = std::gcd(num, den);
      return {static_cast<int>(num / divisor), static_cast<int>(den / divisor)};
    }
  }
  return {static_cast<int>(std::llround(fps * 1000)), 1000};
}

// The picture of the current input frame in one host texture, replaced
// each frame; rows flipped to GL's bottom-up order.
class InputTexture {
 public:
  const ffglhost::HostTexture& Upload(const lumenmedia::Frame& frame) {
    const int w = frame.Width(), h = frame.Height();
    if (!texture_ || texture_->Width() != w || texture_->Height() != h || deep_ != frame.deep) {
      texture_.reset();
      // 16-bit pictures go into a float texture, the host texture that keeps their precision.
      if (frame.deep)
        texture_ =
            std::make_unique<ffglhost::HostTexture>(w, h, static_cast<const float*>(nullptr));
      else
        texture_ =
            std::make_unique<ffglhost::HostTexture>(w, h, static_cast<const uint8_t*>(nullptr));
      deep_ = frame.deep;
    }
    const size_t rowBytes = static_cast<size_t>(w) * (frame.deep ? 8 : 4);
    const auto* rows = frame.deep ? reinterpret_cast<const uint8_t*>(frame.image16.rgba.data())
                                  : frame.image8.rgba.data();
    staging_.resize(rowBytes * h);
    for (int y = 0; y < h; ++y)
      std::copy(rows + rowBytes * (h - 1 - y), rows + rowBytes * (h - y),
                staging_.begin() + rowBytes * y);

    GLint texture = 0, alignment = 0, rowLength = 0, buffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, texture_->Handle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA,
                    frame.deep ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, staging_.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(buffer));
    return *texture_;
  }

 private:
  std::unique_ptr<ffglhost::HostTexture> texture_;
  bool deep_ = false;
  std::vector<uint8_t> staging_;
};

// The host framebuffer read back into a premultiplied frame, rows top to
// bottom: 8 bits a channel from an RGBA8 target, 16 from a float one.
void ReadBack(const ffglhost::HostFramebuffer& target, lumenmedia::Frame* frame) {
  const int w = target.Width(), h = target.Height();
  const size_t row = static_cast<size_t>(w) * 4;
  if (target.Format() == GL_RGBA32F) {
    const std::vector<float> pixels = target.ReadRgba32F();
    frame->deep = true;
    frame->image16.Resize(w, h);
    for (int y = 0; y < h; ++y) {
      const float* src = &pixels[row * (h - 1 - y)];
      uint16_t* dst = &frame->image16.rgba[row * y];
      for (size_t i = 0; i < row; ++i) {
        const float v = src[i] > 0.0f ? (src[i] < 1.0f ? src[i] : 1.0f) : 0.0f;  // NaN becomes 0
        dst[i] = static_cast<uint16_t>(v * 65535.0f + 0.5f);
      }
    }
  } else {
    frame->deep = false;
    frame->image8.width = w;
    frame->image8.height = h;
    frame->image8.rgba = target.ReadRgba8();
    FlipRows(frame->image8);
  }
}

// Where the time went, for the summary.
struct Timings {
  double setup = 0;     // plugin load, GL context, instantiation
  double plugin = 0;    // the plugin's calls, until its frame is finished
  double transfer = 0;  // input upload and read-back
  double pngs = 0;      // PNG frames and contact sheet thumbnails
};

void Warn(const std::string& message) {
  std::fprintf(stderr, "%slumen_render: %s\n", progressOpen ? "\n" : "", message.c_str());
  progressOpen = false;
}

int Run(const Options& options) {
  const auto runStarted = Clock::now();
  Timings timings;
  const std::string pluginPath = options.plugin.empty() ? LUMEN_DEFAULT_PLUGIN : options.plugin;
  lumenmedia::SetFfmpegLogging(options.verbose);

  // The plugin's clock follows host time, so renders are reproducible. It
  // reads the variable once, so it must be set before the plugin is loaded.
  SetEnvironment("FX_DEMO_CLOCK", "1");

  std::string error;
  auto plugin = ffglhost::PluginLibrary::Load(pluginPath, &error);
  if (!plugin) Fail(kExitRenderFailure, pluginPath + ": cannot load the plugin: " + error);
  if (!plugin->Initialise())
    Fail(kExitRenderFailure, pluginPath + ": the plugin failed to initialise");
  struct PrototypeGuard {
    ffglhost::PluginLibrary& plugin;
    ~PrototypeGuard() { plugin.Deinitialise(); }
  } prototypeGuard{*plugin};

  if (options.describe || options.listParams) {
    const bool ok = options.describe ? DescribePlugin(*plugin, pluginPath, stdout)
                                     : ListParameters(*plugin, stdout);
    if (!ok) Fail(kExitRenderFailure, pluginPath + ": the plugin does not report its parameters");
    return kExitOk;
  }
  const auto info = plugin->GetInfo();
  if (info && info->record.PluginType != ffglhost::ff::kEffect)
    Warn("warning: " + info->Name() + " is not an effect plugin");

  // Everything the command line names is checked before anything is written.
  std::vector<ParameterTrack> tracks;
  for (const auto& [name, value] : options.params) {
    ParameterTrack track;
    std::string warning;
    if (!ResolveParameter(*plugin, name, value, &track, &error, &warning)) Fail(kExitUsage, error);
    if (!warning.empty()) Warn("warning: " + warning);
    tracks.push_back(std::move(track));
  }
  lumenmedia::OutputFormat outputFormat{};
  if (!options.output.empty() &&
      !lumenmedia::ChooseOutputFormat(options.output, options.codec, &outputFormat, &error))
    Fail(kExitUsage, error);
  if (options.output.empty() && !options.codec.empty()) Fail(kExitUsage, "--codec needs --output");

  // The input, and the plan of output frames that follows from it.
  const bool pngInput = !options.input.empty() && IsPngInput(options.input);
  // PNG sequences repeat to fill --frames unless --loop says otherwise.
  const int passes = options.loopGiven ? options.loop : (pngInput ? 0 : 1);
  auto source = OpenSource(options, passes, &error);
  if (!source) Fail(kExitInput, error);
  const int width = options.sizeGiven ? options.width : source->Width();
  const int height = options.sizeGiven ? options.height : source->Height();

  FramePlanSettings plan;
  plan.start = options.start;
  if (options.durationGiven) plan.duration = options.duration;
  plan.resample = !source->IsClip() || options.fpsGiven;
  const lumenmedia::Rational clipRate = source->FrameRate();
  const double outputFps =
      plan.resample ? options.fps
                    : (clipRate.Valid() ? clipRate.Value() : 1.0 / source->FrameDuration());
  plan.fps = outputFps;
  if (source->TimeBase().Valid())
    plan.tolerance = std::max(plan.tolerance, source->TimeBase().Value() / 2);
  if (options.framesGiven)
    plan.maxFrames = options.frames;
  else if (options.durationGiven)
    plan.maxFrames = -1;  // the duration decides
  else if (source->PngFiles() > 1)
    plan.maxFrames = static_cast<int64_t>(source->PngFiles()) * std::max(1, passes);
  else if (!source->IsClip())
    plan.maxFrames = options.frames;  // the default count for the performer and a still
  // The frames expected, for the progress bar and the contact sheet.
  double expectedSeconds = plan.duration;
  if (source->PassLength() > 0 && passes > 0)
    expectedSeconds = std::min(expectedSeconds, source->PassLength() * passes - plan.start);
  int64_t expected = std::isfinite(expectedSeconds)
                         ? static_cast<int64_t>(std::ceil(expectedSeconds * outputFps - 1e-6))
                         : -1;
  if (plan.maxFrames >= 0)
    expected = expected < 0 ? plan.maxFrames : std::min(expected, plan.maxFrames);

  if (!source->HasAlpha()) {
    // Without alpha the whole picture counts as the performer unless the
    // effect keys it another way.
    const auto maskSource = StartValue(*plugin, tracks, "Mask_Source");
    const auto scope = StartValue(*plugin, tracks, "Scope");
    if (maskSource && std::lround(*maskSource) == 0 && !(scope && *scope < 0.5f))
      Warn("note: " + options.input +
           " has no alpha channel and Mask_Source is the alpha key, so the whole picture counts as "
           "the "
           "performer; --param \"Mask_Source=Luma Key\" keys it by brightness");
  }

  // Outputs: the writer opens its temporary file now, so an unwritable
  // output fails before any rendering.
  std::unique_ptr<lumenmedia::VideoWriter> writer;
  if (!options.output.empty()) {
    lumenmedia::WriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = plan.resample      ? RateOf(outputFps)
                         : clipRate.Valid() ? clipRate
                                            : RateOf(outputFps);
    // A clip's own time stamps are kept exactly in its own time base.
    if (!plan.resample && source->TimeBase().Valid()) settings.timeBase = source->TimeBase();
    settings.codec = options.codec;
    std::copy(std::begin(options.background), std::end(options.background), settings.background);
    writer = lumenmedia::VideoWriter::Open(options.output, settings, &error);
    if (!writer) Fail(kExitOutput, error);
  }
  const bool pngFrames = WritesPngFrames(options);
  const std::string sheetPath = ContactSheetPath(options);
  if (pngFrames) EnsureFolder(options.outDir);
  if (!sheetPath.empty()) EnsureFolder(fs::path(sheetPath).parent_path());

  // The plugin in a headless context. A 10-bit master is rendered into a
  // float framebuffer so that it gets more than 8 bits of the plugin's output.
  auto gl = ffglhost::HeadlessGL::Create({}, &error);
  if (!gl) Fail(kExitRenderFailure, "cannot create an OpenGL 4.1 context: " + error);
  ffglhost::HostFramebuffer target(width, height,
                                   writer && writer->WantsDeep() ? GL_RGBA32F : GL_RGBA8);
  target.Bind();
  void* instance =
      plugin->InstantiateGL(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (!instance)
    Fail(kExitRenderFailure, pluginPath + ": the plugin failed to instantiate at " +
                                 std::to_string(width) + "x" + std::to_string(height));
  // From here on the instance is released on every path, while the context
  // is still current.
  struct InstanceGuard {
    ffglhost::PluginLibrary& plugin;
    void* instance;
    ~InstanceGuard() { plugin.DeinstantiateGL(instance); }
  } instanceGuard{*plugin, instance};
  plugin->SetHostInfo(instance, "lumen_render", "1.0");

  std::vector<float> lastValues;  // what each track last sent
  for (const ParameterTrack& t : tracks) {
    const float v = t.ValueAt(0.0);
    if (!plugin->SetParameter(instance, t.Index(), v))
      Fail(kExitRenderFailure, "the plugin refused " + t.Name() + " = " + std::to_string(v));
    lastValues.push_back(v);
    if (!options.quiet) {
      if (t.Constant()) {
        const auto shown = plugin->ParameterDisplay(instance, t.Index());
        std::fprintf(stderr, "%s = %s\n", t.Name().c_str(),
                     shown ? shown->c_str() : std::to_string(v).c_str());
      } else {
        std::fprintf(stderr, "%s over time:", t.Name().c_str());
        for (const Keyframe& k : t.Keys()) std::fprintf(stderr, "  %g s = %g", k.time, k.value);
        std::fprintf(stderr, "\n");
      }
    }
  }
  timings.setup = Since(runStarted);

  // Contact sheet cells.
  int step = ContactSheetStep(
      options, static_cast<int>(std::min<int64_t>(std::max<int64_t>(expected, 1), 1 << 30)));
  const int thumbSide = 320;
  const double thumbScale = std::min(1.0, static_cast<double>(thumbSide) / std::max(width, height));
  const int cellW = std::max(1, static_cast<int>(std::lround(width * thumbScale)));
  const int cellH = std::max(1, static_cast<int>(std::lround(height * thumbScale)));
  std::vector<Image> thumbs;

  FramePicker picker(plan);
  Progress progress(!options.quiet, expected);
  InputTexture input;
  lumenmedia::Frame current, next, rendered;
  std::vector<double> outputTimes;
  Image shown;
  int64_t produced = 0;
  const auto renderStarted = Clock::now();

  if (!source->Next(&current, &error))
    Fail(kExitInput, error.empty() ? options.input + ": no frames" : error);
  bool haveNext = false;
  const ffglhost::HostTexture* texture = nullptr;  // holds `current` once uploaded
  while (!picker.Done()) {
    StopIfAsked(options.output);
    haveNext = source->Next(&next, &error);
    if (!haveNext && !error.empty()) Fail(kExitInput, error);
    const double nextTime = haveNext ? next.time : current.time + source->FrameDuration();
    picker.Take(current.time, nextTime, &outputTimes);
    for (const double t : outputTimes) {
      StopIfAsked(options.output);
      auto started = Clock::now();
      if (!texture) texture = &input.Upload(current);
      timings.transfer += Since(started);

      started = Clock::now();
      plugin->SetTime(instance, t);
      plugin->SetBeatInfo(instance, static_cast<float>(options.bpm),
                          static_cast<float>(BarPhase(t, options.bpm)));
      for (size_t k = 0; k < tracks.size(); ++k) {
        const float v = tracks[k].ValueAt(t);
        if (v != lastValues[k]) {
          plugin->SetParameter(instance, tracks[k].Index(), v);
          lastValues[k] = v;
        }
      }
      target.Clear(0, 0, 0, 0);
      if (!ffglhost::ProcessFrame(*plugin, instance, texture, target))
        Fail(kExitRenderFailure,
             pluginPath + ": the plugin failed to process frame " + std::to_string(produced));
      glFinish();  // the plugin's time includes its GPU work
      timings.plugin += Since(started);

      started = Clock::now();
      ReadBack(target, &rendered);
      rendered.time = t;
      timings.transfer += Since(started);

      if (writer && !writer->Write(rendered, &error)) Fail(kExitOutput, error);

      started = Clock::now();
      const bool thumb = !sheetPath.empty() && produced % step == 0;
      if (pngFrames || thumb) {
        if (rendered.deep)
          lumenmedia::To8Bit(rendered.image16, &shown);
        else
          shown = rendered.image8;
      }
      if (thumb) {
        Image over = shown;  // the sheet shows frames over black
        CompositeOverBlack(over);
        thumbs.push_back(Resize(over, cellW, cellH));
        if (thumbs.size() > 24) {  // more frames than expected: keep every other one
          for (size_t k = 0; k < thumbs.size() / 2 + thumbs.size() % 2; ++k)
            thumbs[k] = std::move(thumbs[2 * k]);
          thumbs.resize(thumbs.size() / 2 + thumbs.size() % 2);
          step *= 2;
        }
      }
      if (pngFrames) {
        if (options.alpha)
          Unpremultiply(shown);
        else
          CompositeOverBlack(shown);
        if (!WritePng(FrameName(options.outDir, produced), shown, options.alpha, &error))
          Fail(kExitOutput, error);
      }
      timings.pngs += Since(started);
      ++produced;
      progress.Update(produced);
    }
    if (!haveNext) break;
    std::swap(current, next);
    texture = nullptr;
  }
  StopIfAsked(options.output);
  if (produced == 0) {
    char start[32];
    std::snprintf(start, sizeof start, "%g", options.start);
    Fail(kExitInput,
         options.input + ": no frames from --start " + start + " s on (the input ends before)");
  }
  progress.Update(produced, true);
  const double renderSeconds = Since(renderStarted);

  if (writer && !writer->Finish(&error)) Fail(kExitOutput, error);
  if (!sheetPath.empty()) {
    const int count = static_cast<int>(thumbs.size());
    const int columns =
        std::max(1, static_cast<int>(std::ceil(std::sqrt(count * (16.0 / 9.0) * cellH / cellW))));
    const uint8_t background[3] = {32, 32, 32};
    const Image sheet = ContactSheet(thumbs, columns, cellW, cellH, 4, background);
    if (!WritePng(sheetPath, sheet, false, &error)) Fail(kExitOutput, error);
  }

  if (!options.quiet) {
    const double total = Since(runStarted);
    const double seconds = produced / outputFps;
    std::fprintf(stderr,
                 "lumen_render: %lld frames, %dx%d at %.3g frames/s (%.2f s of video) in %.1f s\n",
                 static_cast<long long>(produced), width, height, outputFps, seconds, total);
    std::fprintf(stderr, "  input    %s\n", source->Description().c_str());
    if (writer)
      std::fprintf(stderr, "  output   %s  %s, %s\n", options.output.c_str(),
                   writer->Format().description.c_str(), Megabytes(writer->Stats().bytes).c_str());
    if (pngFrames)
      std::fprintf(stderr, "  frames   %s  (%s)\n", FrameName(options.outDir, 0).c_str(),
                   options.alpha ? "straight RGBA" : "RGB over black");
    if (!sheetPath.empty())
      std::fprintf(stderr, "  sheet    %s  (every %d. frame)\n", sheetPath.c_str(), step);
    const double decode = source->DecodeSeconds();
    const double convert =
        source->ConvertSeconds() + (writer ? writer->Stats().convertSeconds : 0.0);
    const double encode = writer ? writer->Stats().encodeSeconds : 0.0;
    const double tool = decode + convert + encode + timings.transfer + timings.pngs;
    const double perFrame = 1000.0 / std::max<int64_t>(produced, 1);
    std::fprintf(stderr, "  plugin   %.2f s  (%.1f ms a frame)\n", timings.plugin,
                 timings.plugin * perFrame);
    std::fprintf(stderr,
                 "  tool     %.2f s  (%.1f ms a frame: %s %.2f, convert %.2f, encode %.2f, upload "
                 "and read-back "
                 "%.2f, PNG frames and sheet %.2f s)\n",
                 tool, tool * perFrame, source->IsClip() ? "decode" : "input", decode, convert,
                 encode, timings.transfer, timings.pngs);
    std::fprintf(stderr, "  set-up   %.2f s  (plugin, GL context, instance); render loop %.2f s\n",
                 timings.setup, renderSeconds);
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "lumen_render: %s\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(Usage(LUMEN_DEFAULT_PLUGIN).c_str(), stdout);
    return kExitOk;
  }
  InstallStopHandlers();
  try {
    return Run(options);
  } catch (const ToolError& e) {
    Warn(e.message);
    return e.exitCode;
  } catch (const std::exception& e) {
    Warn(e.what());
  }
  return kExitRenderFailure;
}
