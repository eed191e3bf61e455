// lumen_render: renders a sequence of frames with an FFGL effect plugin in a
// headless GL context and writes them as PNG files plus one contact sheet.
//
// The input is the built-in animated performer or a PNG sequence; host time
// advances by exactly 1/fps per frame and the plugin's demo clock follows it,
// so the same command line renders the same pictures.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/FfglHost.h"
#include "Image.h"
#include "InputSequence.h"
#include "Options.h"
#include "Performer.h"
#include "Png.h"

#ifndef LUMEN_DEFAULT_PLUGIN
#define LUMEN_DEFAULT_PLUGIN "KorLumenDrifter.so"
#endif

namespace fs = std::filesystem;
using namespace lumenrender;

namespace {

// Failure with a message for the user; main prints it and exits with 1.
struct RenderError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw RenderError{message}; }

// True while a progress line is open on stderr (an error message then starts
// on a new line).
bool progressOpen = false;

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<double> ToNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A --param resolved against the plugin's parameter list.
struct ResolvedParam {
  uint32_t index = 0;
  std::string name;
  float value = 0;
};

std::string ParameterList(ffglhost::PluginLibrary& plugin) {
  std::string list;
  const uint32_t n = plugin.NumParameters();
  for (uint32_t i = 0; n != ffglhost::ff::kFail && i < n; ++i) {
    const auto name = plugin.ParameterName(i, 64);
    if (!list.empty()) list += ", ";
    list += name ? *name : "?";
  }
  return list;
}

ResolvedParam ResolveParam(ffglhost::PluginLibrary& plugin, const std::string& name, const std::string& value) {
  const uint32_t count = plugin.NumParameters();
  if (count == ffglhost::ff::kFail) Fail("the plugin does not report its parameters");
  for (uint32_t i = 0; i < count; ++i) {
    const auto pname = plugin.ParameterName(i, 64);
    const auto display = plugin.ParameterDisplayName(i);
    if (!(pname && SameName(*pname, name)) && !(display && SameName(*display, name))) continue;

    ResolvedParam r;
    r.index = i;
    r.name = pname ? *pname : name;
    const uint32_t type = plugin.ParameterType(i);
    if (type == ffglhost::ff::kTypeOption) {
      const uint32_t elements = plugin.NumParameterElements(i);
      std::string labels;
      for (uint32_t e = 0; elements != ffglhost::ff::kFail && e < elements; ++e) {
        const auto label = plugin.ParameterElementName(i, e);
        if (label && SameName(*label, value)) {
          const auto v = plugin.ParameterElementValue(i, e);
          r.value = v ? *v : static_cast<float>(e);
          return r;
        }
        if (!labels.empty()) labels += ", ";
        labels += label ? *label : "?";
      }
      // An element index also works.
      const auto number = ToNumber(value);
      if (number && *number >= 0 && *number < elements && std::floor(*number) == *number) {
        const uint32_t e = static_cast<uint32_t>(*number);
        const auto v = plugin.ParameterElementValue(i, e);
        r.value = v ? *v : static_cast<float>(e);
        return r;
      }
      Fail("parameter " + r.name + ": '" + value + "' is not one of its options (" + labels + ")");
    }
    if (type == ffglhost::ff::kTypeBoolean) {
      const std::string v = Lower(value);
      if (v == "1" || v == "on" || v == "true" || v == "yes") {
        r.value = 1;
        return r;
      }
      if (v == "0" || v == "off" || v == "false" || v == "no") {
        r.value = 0;
        return r;
      }
      Fail("parameter " + r.name + ": '" + value + "' is not on/off");
    }
    const auto number = ToNumber(value);
    if (!number) Fail("parameter " + r.name + ": '" + value + "' is not a number");
    r.value = static_cast<float>(*number);
    if (const auto range = plugin.GetRange(i)) {
      if (r.value < range->min || r.value > range->max)
        std::fprintf(stderr, "lumen_render: warning: %s = %g is outside its range %g..%g\n", r.name.c_str(),
                     r.value, range->min, range->max);
    }
    return r;
  }
  Fail("the plugin has no parameter '" + name + "'; it has: " + ParameterList(plugin));
}

void Describe(ffglhost::PluginLibrary& plugin, const std::string& path) {
  std::printf("plugin   %s\n", path.c_str());
  if (const auto info = plugin.GetInfo()) {
    const auto& r = info->record;
    const char* type = r.PluginType == ffglhost::ff::kEffect   ? "effect"
                       : r.PluginType == ffglhost::ff::kSource ? "source"
                       : r.PluginType == ffglhost::ff::kMixer  ? "mixer"
                                                               : "unknown type";
    std::printf("name     %s\nid       %s\ntype     %s, FFGL API %u.%u\n", info->Name().c_str(), info->Id().c_str(), type,
                r.APIMajorVersion, r.APIMinorVersion);
  }
  if (const auto ext = plugin.GetExtendedInfo()) {
    std::printf("version  %u.%u\n", ext->record.PluginMajorVersion, ext->record.PluginMinorVersion);
    if (!ext->description.empty()) std::printf("about    %s\n", ext->description.c_str());
  }
  const uint32_t minInputs = plugin.Capability(ffglhost::ff::kCapMinInputFrames);
  const uint32_t maxInputs = plugin.Capability(ffglhost::ff::kCapMaxInputFrames);
  std::printf("inputs   %u..%u\nparameters:\n", minInputs, maxInputs);

  const uint32_t count = plugin.NumParameters();
  if (count == ffglhost::ff::kFail) Fail("the plugin does not report its parameters");
  for (uint32_t i = 0; i < count; ++i) {
    const auto name = plugin.ParameterName(i, 64);
    const auto display = plugin.ParameterDisplayName(i);
    const auto def = plugin.ParameterDefault(i);
    const uint32_t type = plugin.ParameterType(i);
    std::printf("%2u  %-16s", i, name ? name->c_str() : "?");
    if (display && (!name || *display != *name)) std::printf("  \"%s\"", display->c_str());
    if (type == ffglhost::ff::kTypeOption) {
      std::printf("  option, default %g:", def ? *def : 0.0f);
      const uint32_t elements = plugin.NumParameterElements(i);
      for (uint32_t e = 0; elements != ffglhost::ff::kFail && e < elements; ++e) {
        const auto label = plugin.ParameterElementName(i, e);
        std::printf("%s %s", e ? "," : "", label ? label->c_str() : "?");
      }
    } else {
      std::printf("  type %u, default %g", type, def ? *def : 0.0f);
      if (const auto range = plugin.GetRange(i)) std::printf(", range %g..%g", range->min, range->max);
    }
    std::printf("\n");
  }
}

// Frame source: the performer or PNG files (looping when shorter than the render).
class FrameSource {
 public:
  FrameSource(const Options& options, const std::vector<std::string>& files, int width, int height)
      : files_(files), premultiplied_(options.premultipliedInput) {
    if (files_.empty()) performer_ = std::make_unique<Performer>(width, height, options.fps);
  }

  // Premultiplied RGBA, rows top to bottom.
  Image Frame(int index) {
    if (performer_) return performer_->Render(index);
    const std::string& path = files_[static_cast<size_t>(index) % files_.size()];
    if (files_.size() == 1 && !cached_.empty()) return cached_;
    Image image;
    std::string error;
    if (!ReadPng(path, &image, &error)) Fail("cannot read input: " + error);
    if (!premultiplied_) Premultiply(image);
    if (files_.size() == 1) cached_ = image;
    return image;
  }

 private:
  std::vector<std::string> files_;
  bool premultiplied_;
  std::unique_ptr<Performer> performer_;
  Image cached_;
};

std::string FrameName(const std::string& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", index);
  return (fs::path(dir) / name).string();
}

void EnsureFolder(const fs::path& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) Fail("cannot create folder " + folder.string() + ": " + ec.message());
}

int Run(const Options& cli) {
  Options options = cli;
  const std::string pluginPath = options.plugin.empty() ? LUMEN_DEFAULT_PLUGIN : options.plugin;

  // The plugin's clock follows host time, so renders are reproducible. It
  // reads the variable once, so it must be set before the plugin is loaded.
  SetEnvironment("FX_DEMO_CLOCK", "1");

  std::string error;
  auto plugin = ffglhost::PluginLibrary::Load(pluginPath, &error);
  if (!plugin) Fail("cannot load plugin " + pluginPath + ": " + error);
  if (!plugin->Initialise()) Fail("plugin " + pluginPath + " failed to initialise");
  struct PrototypeGuard {
    ffglhost::PluginLibrary& plugin;
    ~PrototypeGuard() { plugin.Deinitialise(); }
  } prototypeGuard{*plugin};

  if (options.describe) {
    Describe(*plugin, pluginPath);
    return 0;
  }
  const auto info = plugin->GetInfo();
  if (info && info->record.PluginType != ffglhost::ff::kEffect)
    std::fprintf(stderr, "lumen_render: warning: %s is not an effect plugin\n", info->Name().c_str());

  std::vector<ResolvedParam> params;
  for (const auto& [name, value] : options.params) params.push_back(ResolveParam(*plugin, name, value));

  // Input and the sizes that follow from it.
  std::vector<std::string> files;
  if (!options.input.empty()) {
    if (!ResolveInput(options.input, &files, &error)) Fail(error);
    if (!options.sizeGiven) {
      Image first;
      if (!ReadPng(files.front(), &first, &error)) Fail("cannot read input: " + error);
      options.width = first.width;
      options.height = first.height;
    }
    if (!options.framesGiven && files.size() > 1) options.frames = static_cast<int>(files.size());
  }
  const int width = options.width, height = options.height;
  const std::string sheetPath =
      options.sheet.empty() ? (fs::path(options.outDir) / "contact_sheet.png").string() : options.sheet;
  EnsureFolder(options.outDir);
  EnsureFolder(fs::path(sheetPath).parent_path());

  auto gl = ffglhost::HeadlessGL::Create({}, &error);
  if (!gl) Fail("cannot create an OpenGL 4.1 context: " + error);

  ffglhost::HostFramebuffer target(width, height);
  target.Bind();
  void* instance = plugin->InstantiateGL(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (!instance) Fail("the plugin failed to instantiate at " + std::to_string(width) + "x" + std::to_string(height));

  // From here on the instance is released on every path, while the context
  // is still current.
  struct InstanceGuard {
    ffglhost::PluginLibrary& plugin;
    void* instance;
    ~InstanceGuard() { plugin.DeinstantiateGL(instance); }
  } instanceGuard{*plugin, instance};

  plugin->SetHostInfo(instance, "lumen_render", "1.0");
  for (const ResolvedParam& p : params) {
    if (!plugin->SetParameter(instance, p.index, p.value))
      Fail("the plugin refused " + p.name + " = " + std::to_string(p.value));
    if (!options.quiet) {
      const auto shown = plugin->ParameterDisplay(instance, p.index);
      std::fprintf(stderr, "%s = %s\n", p.name.c_str(), shown ? shown->c_str() : std::to_string(p.value).c_str());
    }
  }

  FrameSource source(options, files, width, height);
  const int step = ContactSheetStep(options, options.frames);
  const int thumbSide = 320;
  const double thumbScale = std::min(1.0, static_cast<double>(thumbSide) / std::max(width, height));
  const int cellW = std::max(1, static_cast<int>(std::lround(width * thumbScale)));
  const int cellH = std::max(1, static_cast<int>(std::lround(height * thumbScale)));
  std::vector<Image> thumbs;

  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < options.frames; ++i) {
    const double t = i / options.fps;
    plugin->SetTime(instance, t);
    const double beats = t * options.bpm / 60.0;
    plugin->SetBeatInfo(instance, static_cast<float>(options.bpm), static_cast<float>(beats / 4 - std::floor(beats / 4)));

    Image input = source.Frame(i);
    FlipRows(input);  // GL rows run bottom-up
    ffglhost::HostTexture texture(input.width, input.height, input.rgba.data());

    target.Clear(0, 0, 0, 0);
    if (!ffglhost::ProcessFrame(*plugin, instance, &texture, target))
      Fail("the plugin failed to process frame " + std::to_string(i));

    Image out(width, height);
    out.rgba = target.ReadRgba8();
    FlipRows(out);
    if (options.alpha)
      Unpremultiply(out);
    else
      CompositeOverBlack(out);
    const std::string name = FrameName(options.outDir, i);
    if (!WritePng(name, out, options.alpha, &error)) Fail("cannot write " + error);

    if (i % step == 0) {
      if (options.alpha) {  // the sheet shows frames over black
        Premultiply(out);
        CompositeOverBlack(out);
      }
      thumbs.push_back(Resize(out, cellW, cellH));
    }

    if (!options.quiet) {
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::fprintf(stderr, "\rframe %d/%d  %.1f frames/s ", i + 1, options.frames, secs > 0 ? (i + 1) / secs : 0.0);
      std::fflush(stderr);
      progressOpen = true;
    }
  }
  if (progressOpen) std::fprintf(stderr, "\n");
  progressOpen = false;

  const int count = static_cast<int>(thumbs.size());
  const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(count * (16.0 / 9.0) * cellH / cellW))));
  const uint8_t background[3] = {32, 32, 32};
  const Image sheet = ContactSheet(thumbs, columns, cellW, cellH, 4, background);
  if (!WritePng(sheetPath, sheet, false, &error)) Fail("cannot write " + error);

  if (!options.quiet)
    std::fprintf(stderr, "wrote %d frames to %s, contact sheet %s (every %d. frame)\n", options.frames,
                 options.outDir.c_str(), sheetPath.c_str(), step);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "lumen_render: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Usage(LUMEN_DEFAULT_PLUGIN).c_str(), stdout);
    return 0;
  }
  try {
    return Run(options);
  } catch (const RenderError& e) {
    std::fprintf(stderr, "%slumen_render: %s\n", progressOpen ? "\n" : "", e.message.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%slumen_render: %s\n", progressOpen ? "\n" : "", e.what());
  }
  return 1;
}
