// lumen_frame_dump: renders a fixed sequence of frames of a plugin through
// the host library and writes them raw, or compares two such files. Built for
// Linux and for Windows from the same source, so that the .so and the DLL can
// be fed identical inputs, parameters and host times and their frames
// compared pixel by pixel (scripts/windows/run-windows-tests.sh).
//
//   lumen_frame_dump render OUT [--plugin FILE] [--size WxH] [--frames N]
//                               [--start FRAME] [--fps F] [--param NAME=VALUE]...
//   lumen_frame_dump compare A B [--tolerance T] [--min-share S]
//
// The input is the render tool's procedural performer from frame FRAME on
// (default 0; the host time starts there too, so a later part of its
// routine, like the arm that throws debris, can be rendered alone). The
// plugin's clock is switched to follow host time (FX_DEMO_CLOCK), so a render
// is reproducible.
// compare passes when, over all frames, at least S (default 0.99) of the
// pixels have every channel within T (default 2) of the other file's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "Image.h"
#include "Performer.h"
#include "host/FfglHost.h"

namespace {

constexpr char kMagic[8] = {'L', 'U', 'M', 'F', 'R', 'M', 'S', '1'};

struct Header {
  char magic[8];
  uint32_t width;
  uint32_t height;
  uint32_t frames;
  uint32_t reserved;
};

// Prints the message with the tool's name on standard error and exits with status 1, so every
// error in either mode ends the run at once; main's usage error uses status 2 instead.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "lumen_frame_dump: %s\n", message.c_str());
  std::exit(1);
}

// Sets the variable both in the Windows process environment and in the C runtime's copy on
// Windows, and through setenv elsewhere; it must run before the plugin is loaded so that the
// plugin finds FX_DEMO_CLOCK set.
void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  // The plugin asks Windows, not the C runtime's copy.
  SetEnvironmentVariableA(name, value);
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// Matches a host-visible name against NAME given with '_' or ' '.
bool SameName(std::string a, std::string b) {
  // Lower-cases every character and turns spaces into underscores, so that "Blur Amount",
  // "blur_amount" and "BLUR AMOUNT" all compare equal.
  auto norm = [](std::string& s) {
    for (char& c : s)
      c = (c == ' ') ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  norm(a);
  norm(b);
  return a == b;
}

uint32_t FindParameter(ffglhost::PluginLibrary& plugin, const std::string& name) {
  const uint32_t count = plugin.NumParameters();
  // The count is compared with the failure code before the loop, so that a failing plugin is not
  // taken to have that many parameters.
  if (count == ffglhost::ff::kFail) Fail("the plugin does not answer its parameter count");
  for (uint32_t i = 0; i < count; ++i) {
    const auto shown = plugin.ParameterName(i, 64);
    const auto display = plugin.ParameterDisplayName(i);
    // The first index whose short name or display name matches wins; when neither matches any
    // parameter, the loop falls through to Fail, which does not return.
    if ((shown && SameName(*shown, name)) || (display && SameName(*display, name))) return i;
  }
  Fail("the plugin has no parameter " + name);
}

int Render(int argc, char** argv) {
  if (argc < 3) Fail("render: no output file");
  const std::string outPath = argv[2];
  std::string pluginPath = LUMEN_PLUGIN_PATH;
  int width = 256, height = 144, frames = 24, start = 0;
  double fps = 30.0;
  std::vector<std::pair<std::string, float>> params;
  // Each option that takes a value reads it through the lambda below, which moves i past that
  // value so the loop continues at the next option.
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--plugin") {
      pluginPath = value();
    } else if (arg == "--size") {
      const std::string v = value();
      // The size is written as WxH, for example "320x180"; both sides must be between 1 and 4096.
      if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1 ||
          width > 4096 || height > 4096)
        Fail("bad --size " + v);
    } else if (arg == "--frames") {
      frames = std::atoi(value().c_str());
      if (frames < 1 || frames > 10000) Fail("bad --frames");
    } else if (arg == "--start") {
      start = std::atoi(value().c_str());
      if (start < 0 || start > 1000000) Fail("bad --start");
    } else if (arg == "--fps") {
      fps = std::atof(value().c_str());
      // The check is written in negated form so that a NaN, for which both comparisons are false,
      // is rejected as well.
      if (!(fps > 0 && fps < 1000)) Fail("bad --fps");
    } else if (arg == "--param") {
      const std::string v = value();
      const size_t eq = v.find('=');
      // An option with no '=' or with an empty name, such as "=3", is rejected; "Speed=0.5" gives
      // the pair ("Speed", 0.5).
      if (eq == std::string::npos || eq == 0) Fail("--param wants NAME=VALUE, got " + v);
      params.emplace_back(v.substr(0, eq), static_cast<float>(std::atof(v.c_str() + eq + 1)));
    } else {
      Fail("unknown option " + arg);
    }
  }

  SetEnvironment("FX_DEMO_CLOCK", "1");
  std::string error;
  auto gl = ffglhost::HeadlessGL::Create({}, &error);
  if (!gl) Fail("no OpenGL 4.1 core context: " + error);
  std::fprintf(stderr, "lumen_frame_dump: %s | %s\n", gl->Version().c_str(),
               gl->Renderer().c_str());
  auto plugin = ffglhost::PluginLibrary::Load(pluginPath, &error);
  if (!plugin) Fail("cannot load " + pluginPath + ": " + error);
  if (!plugin->Initialise()) Fail("the plugin failed to initialise");

  std::vector<std::pair<uint32_t, float>> resolved;
  // Names are turned into indices once, against the loaded plugin and before any instance exists;
  // an unknown name stops the run before any output file is opened.
  for (const auto& [name, v] : params) resolved.emplace_back(FindParameter(*plugin, name), v);

  ffglhost::HostFramebuffer target(width, height);
  // The target is bound before the instance is created and stays bound for every frame.
  target.Bind();
  void* instance =
      plugin->InstantiateGL(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (!instance) Fail("the plugin failed to instantiate");
  for (const auto& [index, v] : resolved)
    if (!plugin->SetParameter(instance, index, v))
      Fail("the plugin refused parameter " + std::to_string(index));

  std::ofstream out(outPath, std::ios::binary);
  if (!out) Fail("cannot write " + outPath);
  // Value-initialised, so the reserved field and any padding are written as zeros; the 24-byte
  // header is followed directly by frames × width × height × 4 bytes of RGBA8.
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.frames = static_cast<uint32_t>(frames);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);

  const lumenrender::Performer performer(width, height, fps);
  const double bpm = 120.0;
  for (int i = 0; i < frames; ++i) {
    // The host time and the performer's frame both come from start + i, so the input and the clock
    // stay aligned; for example, start 30 at 30 fps renders frame 30 at t = 1 s.
    const double t = (start + i) / fps;
    plugin->SetTime(instance, t);
    // Bars at a fixed 120 bpm in 4/4; for example, t = 3 s gives 6 beats, which is 1.5 bars, so
    // the bar phase passed to the plugin is 0.5.
    const double bars = t * bpm / 60.0 / 4.0;
    plugin->SetBeatInfo(instance, static_cast<float>(bpm),
                        static_cast<float>(bars - std::floor(bars)));
    lumenrender::Image input = performer.Render(start + i);
    lumenrender::FlipRows(input);
    ffglhost::HostTexture texture(input.width, input.height, input.rgba.data());
    // Cleared on every frame so that pixels the plugin leaves untouched read as transparent black
    // rather than as the previous frame.
    target.Clear(0, 0, 0, 0);
    if (!ffglhost::ProcessFrame(*plugin, instance, &texture, target))
      Fail("the plugin failed to process frame " + std::to_string(i));
    const std::vector<uint8_t> pixels = target.ReadRgba8();
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size()));
  }
  plugin->DeinstantiateGL(instance);
  plugin->Deinitialise();
  // Stream errors persist in its state, so this one check after all the writes catches a failure
  // in any of them.
  if (!out.good()) Fail("writing " + outPath + " failed");
  return 0;
}

std::vector<uint8_t> ReadFrames(const std::string& path, Header* header) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  in.read(reinterpret_cast<char*>(header), sizeof *header);
  if (!in || std::memcmp(header->magic, kMagic, sizeof kMagic) != 0)
    Fail(path + " is not a frame file");
  // Computed in 64 bits before the 4 GiB cap; for example, 256 × 144 × 24 frames × 4 bytes is
  // 3,538,944 bytes.
  const uint64_t bytes = uint64_t(header->width) * header->height * header->frames * 4;
  if (header->width == 0 || header->height == 0 || header->frames == 0 ||
      bytes > (uint64_t(1) << 32))
    Fail(path + " has a bad header");
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(bytes));
  // The count of bytes actually read is compared, so a file shorter than its header claims is
  // rejected.
  if (static_cast<uint64_t>(in.gcount()) != bytes) Fail(path + " is truncated");
  return data;
}

int Compare(int argc, char** argv) {
  if (argc < 4) Fail("compare: needs two files");
  int tolerance = 2;
  double minShare = 0.99;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option here takes a value, so the check comes before the name is matched.
    if (i + 1 >= argc) Fail(arg + " needs a value");
    if (arg == "--tolerance")
      tolerance = std::atoi(argv[++i]);
    else if (arg == "--min-share")
      minShare = std::atof(argv[++i]);
    else
      Fail("unknown option " + arg);
  }
  Header ha{}, hb{};
  const std::vector<uint8_t> a = ReadFrames(argv[2], &ha);
  const std::vector<uint8_t> b = ReadFrames(argv[3], &hb);
  // The two headers must agree exactly; no resampling or partial comparison is done.
  if (ha.width != hb.width || ha.height != hb.height || ha.frames != hb.frames)
    Fail("the files differ in size or frame count");

  const size_t pixelsPerFrame = size_t(ha.width) * ha.height;
  size_t within = 0, total = 0, nonBlack = 0;
  int worst = 0;
  size_t worstFramePixels = 0;
  uint32_t worstFrame = 0;
  for (uint32_t f = 0; f < ha.frames; ++f) {
    size_t off = 0;
    for (size_t p = 0; p < pixelsPerFrame; ++p) {
      const size_t at = (f * pixelsPerFrame + p) * 4;
      int d = 0;
      // A pixel's difference is its largest channel difference; for example, (10,20,30,255)
      // against (12,20,27,255) gives 3, which is off at the default tolerance of 2.
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[at + c]) - int(b[at + c])));
      worst = std::max(worst, d);
      if (d <= tolerance)
        ++within;
      else
        ++off;
      // Counts only file A's non-zero pixels.
      if (a[at] | a[at + 1] | a[at + 2] | a[at + 3]) ++nonBlack;
      ++total;
    }
    // A strict comparison, so on a tie the earliest such frame is reported.
    if (off > worstFramePixels) {
      worstFramePixels = off;
      worstFrame = f;
    }
  }
  const double share = double(within) / double(total);
  std::printf(
      "frames %u of %ux%u: %.4f %% of pixels within %d/255 (largest difference %d/255; "
      "frame %u has the most pixels off: %zu); %.1f %% of pixels not transparent black\n",
      ha.frames, ha.width, ha.height, 100.0 * share, tolerance, worst, worstFrame, worstFramePixels,
      100.0 * double(nonBlack) / double(total));
  // Output that is all transparent black fails even if both files match, so a plugin that drew
  // nothing cannot pass.
  if (nonBlack == 0) {
    std::printf("the frames are empty: nothing was compared\n");
    return 1;
  }
  return share >= minShare ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "render") return Render(argc, argv);
  if (mode == "compare") return Compare(argc, argv);
  std::fprintf(stderr,
               "usage: lumen_frame_dump render OUT [--plugin FILE] [--size WxH] [--frames N] "
               "[--start FRAME] "
               "[--fps F] [--param NAME=VALUE]...\n"
               "       lumen_frame_dump compare A B [--tolerance T] [--min-share S]\n");
  return 2;
}
