// Video in and out: the media library's round trips through every output
// format, and the render tool run as a program on small clips the tests make
// themselves with the same libraries (a few frames of the built-in
// performer): frame counts, rates, sizes, time stamps, alpha, the effect's
// pictures against the tool's PNG route, keyframes, bad inputs and an
// interrupted render.
#include <gtest/gtest.h>

#ifdef LUMEN_HAVE_RENDER_SUPPORT

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/Image.h"
#include "render/Performer.h"
#include "render/Png.h"
#include "render/media/Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

extern char** environ;

namespace fs = std::filesystem;
using lumenmedia::Frame;
using lumenrender::Image;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr double kFps = 25;  // 40 ms: exact in every container's time base

// A fresh folder per test, removed afterwards.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("lumen_video_" + std::to_string(::getpid()) + "_" +
                                        info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    lumenmedia::SetFfmpegLogging(false);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

std::vector<Frame> PerformerFrames(int count, double fps = kFps) {
  const lumenrender::Performer performer(kWidth, kHeight, fps);
  std::vector<Frame> frames(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    frames[i].image8 = performer.Render(i);
    frames[i].time = i / fps;
  }
  return frames;
}

bool WriteClip(const std::string& path, const std::vector<Frame>& frames,
               const std::string& codec = "", lumenmedia::Rational timeBase = {}) {
  lumenmedia::WriterSettings settings;
  settings.width = frames.empty() ? kWidth : frames[0].Width();
  settings.height = frames.empty() ? kHeight : frames[0].Height();
  settings.frameRate = {static_cast<int>(kFps), 1};
  settings.timeBase = timeBase;
  settings.codec = codec;
  std::string error;
  auto writer = lumenmedia::VideoWriter::Open(path, settings, &error);
  EXPECT_TRUE(writer) << error;
  if (!writer) return false;
  for (const Frame& f : frames) {
    if (!writer->Write(f, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
  }
  const bool ok = writer->Finish(&error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

// Every frame of a clip as 8-bit premultiplied pictures.
std::vector<Frame> ReadClip(const std::string& path, lumenmedia::ClipInfo* info = nullptr,
                            bool keepDeep = false) {
  std::string error;
  lumenmedia::ReaderOptions options;
  options.keepDeep = keepDeep;
  auto reader = lumenmedia::VideoReader::Open(path, &error, options);
  EXPECT_TRUE(reader) << error;
  std::vector<Frame> frames;
  if (!reader) return frames;
  if (info) *info = reader->Info();
  Frame f;
  while (reader->Read(&f, &error)) frames.push_back(f);
  EXPECT_EQ(error, "");
  return frames;
}

// PNG frames of the tool's --out folder as premultiplied pictures.
std::vector<Image> ReadPngFrames(const fs::path& dir, bool straight) {
  std::vector<Image> frames;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", i);
    Image image;
    std::string error;
    if (!fs::exists(dir / name) || !lumenrender::ReadPng((dir / name).string(), &image, &error))
      break;
    if (straight) lumenrender::Premultiply(image);
    frames.push_back(std::move(image));
  }
  return frames;
}

struct Difference {
  int max = 0;         // largest channel difference
  double mean = 0;     // mean channel difference
  double within2 = 0;  // share of channel values within 2/255
};

Difference Compare(const Image& a, const Image& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height) {
    ADD_FAILURE() << "sizes differ: " << a.width << "x" << a.height << " and " << b.width << "x"
                  << b.height;
    d.max = 255;
    return d;
  }
  double sum = 0;
  size_t close = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    const int diff = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    d.max = std::max(d.max, diff);
    sum += diff;
    close += diff <= 2;
  }
  d.mean = sum / a.rgba.size();
  d.within2 = static_cast<double>(close) / a.rgba.size();
  return d;
}

// The render tool run as a program; stderr kept as text.
struct ToolRun {
  int exitCode = -1;
  std::string err;
  std::vector<std::string> ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
};

pid_t StartTool(const std::vector<std::string>& args, const std::string& errFile) {
  std::vector<std::string> all = {LUMEN_RENDER_TOOL, "--plugin", LUMEN_PLUGIN_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(r, 0) << "cannot start " << argv[0];
  return r == 0 ? pid : -1;
}

ToolRun Finish(pid_t pid, const std::string& errFile) {
  ToolRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
  std::ifstream in(errFile);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(errFile);
  return run;
}

ToolRun RunTool(const std::vector<std::string>& args) {
  const std::string errFile =
      (fs::temp_directory_path() / ("lumen_video_stderr_" + std::to_string(::getpid()))).string();
  return Finish(StartTool(args, errFile), errFile);
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------- media library

TEST_F(VideoTest, EveryOutputFormatRoundTrips) {
  const std::vector<Frame> frames = PerformerFrames(6);
  struct Case {
    const char* file;
    const char* codec;
    bool alpha;
    int maxDiff;     // largest channel difference after the round trip
    double maxMean;  // mean channel difference
  } cases[] = {
      // Measured: ProRes at most 2/255 (mean 0.03); VP9 and H.264 up to 96/255 at edges where 4:2:0
      // halves
      // the colour resolution (mean 0.5 and 0.7). Straight colour stored and premultiplied again is
      // exact.
      {"a.mov", "", true, 3, 0.1},     // ProRes 4444: 10-bit 4:4:4
      {"b.mov", "png", true, 0, 0.0},  // PNG in MOV, lossless
      {"c.mkv", "", true, 0, 0.0},     // FFV1, lossless
      {"d.webm", "", true, 160, 1.5},  // VP9 with alpha
      {"e.mp4", "", false, 160, 1.5},  // H.264 over black
      {"seq/f_%03d.png", "", true, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(WriteClip(Path(c.file), frames, c.codec));
    lumenmedia::ClipInfo info;
    const std::string path = Path(c.file);
    if (path.find('%') != std::string::npos) {  // a PNG sequence: numbered from 0, straight colour
      for (int i = 0; i <= 6; ++i) {
        char name[512];
        std::snprintf(name, sizeof name, path.c_str(), i);
        Image back;
        std::string error;
        if (i == 6) {
          EXPECT_FALSE(fs::exists(name));
          break;
        }
        ASSERT_TRUE(lumenrender::ReadPng(name, &back, &error)) << error;
        lumenrender::Premultiply(back);
        EXPECT_LE(Compare(back, frames[i].image8).max, c.maxDiff) << i;
      }
      continue;
    }
    const std::vector<Frame> back = ReadClip(path, &info);
    ASSERT_EQ(back.size(), frames.size());
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_EQ(info.hasAlpha, c.alpha);
    EXPECT_NEAR(info.frameRate.Value(), kFps, 1e-6);
    for (size_t i = 0; i < back.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(back[i].time, i / kFps, 1e-6);
      Image expected = frames[i].image8;
      if (!c.alpha) lumenrender::CompositeOverBlack(expected);
      const Difference d = Compare(back[i].image8, expected);
      EXPECT_LE(d.max, c.maxDiff);
      EXPECT_LE(d.mean, c.maxMean);
    }
  }
  EXPECT_EQ(FilesIn(dir_).size(), 6u);  // five clips and the sequence's folder, nothing temporary
}

// A 16-bit ramp keeps more than 8 bits through the ProRes master: the
// decoded 16-bit frame has far more distinct levels than 8 bits could hold.
TEST_F(VideoTest, ProResKeepsMoreThanEightBits) {
  Frame ramp;
  ramp.deep = true;
  ramp.image16.Resize(1024, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 1024; ++x) {
      uint16_t* p = &ramp.image16.rgba[(static_cast<size_t>(y) * 1024 + x) * 4];
      p[0] = p[1] = p[2] = static_cast<uint16_t>(x * 64);
      p[3] = 65535;
    }
  ASSERT_TRUE(WriteClip(Path("ramp.mov"), {ramp}));
  lumenmedia::ClipInfo info;
  const std::vector<Frame> back = ReadClip(Path("ramp.mov"), &info, true);
  ASSERT_EQ(back.size(), 1u);
  ASSERT_TRUE(back[0].deep);
  EXPECT_TRUE(info.deep);
  std::vector<uint16_t> levels;
  int worst = 0;
  for (int x = 0; x < 1024; ++x) {
    const uint16_t g = back[0].image16.rgba[(8 * 1024 + x) * 4 + 1];
    levels.push_back(g);
    worst = std::max(worst, std::abs(int(g) - x * 64));
  }
  std::sort(levels.begin(), levels.end());
  const size_t distinct = std::unique(levels.begin(), levels.end()) - levels.begin();
  EXPECT_GT(distinct, 700u);
  EXPECT_LT(worst, 257);  // within one 8-bit step everywhere
}

TEST_F(VideoTest, ReaderRewindsToTheFirstFrame) {
  ASSERT_TRUE(WriteClip(Path("c.mkv"), PerformerFrames(3)));
  std::string error;
  auto reader = lumenmedia::VideoReader::Open(Path("c.mkv"), &error);
  ASSERT_TRUE(reader) << error;
  Frame a, b;
  ASSERT_TRUE(reader->Read(&a, &error));
  while (reader->Read(&b, &error)) {
  }
  EXPECT_EQ(error, "");
  ASSERT_TRUE(reader->Rewind(&error)) << error;
  ASSERT_TRUE(reader->Read(&b, &error));
  EXPECT_EQ(b.time, 0.0);
  EXPECT_EQ(b.image8.rgba, a.image8.rgba);
}

// Files that are no clip, made with the same libraries: an audio file, a
// clip whose codec this FFmpeg cannot decode, a clip with no frames, a
// clip cut short and a text file.
struct BadInputs {
  std::string audio, noDecoder, noFrames, truncated, text, missing, folder;
  std::string noDecoderCodec;
};

void WriteWithMuxer(const std::string& path, const char* muxer, AVCodecParameters* par,
                    AVRational timeBase, int packets, int packetSize) {
  AVFormatContext* oc = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&oc, nullptr, muxer, path.c_str()), 0);
  AVStream* st = avformat_new_stream(oc, nullptr);
  ASSERT_TRUE(st);
  ASSERT_GE(avcodec_parameters_copy(st->codecpar, par), 0);
  st->time_base = timeBase;
  ASSERT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(oc, nullptr), 0);
  for (int i = 0; i < packets; ++i) {
    AVPacket* pkt = av_packet_alloc();
    ASSERT_GE(av_new_packet(pkt, packetSize), 0);
    std::fill(pkt->data, pkt->data + packetSize, static_cast<uint8_t>(i * 7));
    pkt->pts = pkt->dts = av_rescale_q(i, AVRational{1, 25}, st->time_base);
    pkt->duration = av_rescale_q(1, AVRational{1, 25}, st->time_base);
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = 0;
    ASSERT_GE(av_interleaved_write_frame(oc, pkt), 0);
    av_packet_free(&pkt);
  }
  av_write_trailer(oc);
  avio_closep(&oc->pb);
  avformat_free_context(oc);
}

BadInputs MakeBadInputs(const std::function<std::string(const std::string&)>& path) {
  BadInputs b;
  b.audio = path("tone.wav");
  AVCodecParameters* par = avcodec_parameters_alloc();
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_PCM_S16LE;
  par->sample_rate = 8000;
  par->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  par->bits_per_coded_sample = 16;
  par->block_align = 2;
  WriteWithMuxer(b.audio, "wav", par, AVRational{1, 8000}, 4, 640);
  avcodec_parameters_free(&par);

  // A video codec Matroska can carry but this FFmpeg has no decoder for.
  const AVCodecDescriptor* d = nullptr;
  const AVOutputFormat* mkv = av_guess_format("matroska", nullptr, nullptr);
  while ((d = avcodec_descriptor_next(d))) {
    if (d->type == AVMEDIA_TYPE_VIDEO && !avcodec_find_decoder(d->id) &&
        avformat_query_codec(mkv, d->id, FF_COMPLIANCE_NORMAL) == 1)
      break;
  }
  if (d) {
    b.noDecoder = path("undecodable.mkv");
    b.noDecoderCodec = d->name;
    par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = d->id;
    par->width = kWidth;
    par->height = kHeight;
    WriteWithMuxer(b.noDecoder, "matroska", par, AVRational{1, 1000}, 3, 100);
    avcodec_parameters_free(&par);
  }

  b.noFrames = path("empty.mkv");
  WriteClip(b.noFrames, {});

  const std::string whole = path("whole.mov");
  WriteClip(whole, PerformerFrames(4), "png");
  b.truncated = path("truncated.mov");
  fs::copy_file(whole, b.truncated);
  fs::resize_file(b.truncated, fs::file_size(whole) / 2);  // the index at the end is gone
  fs::remove(whole);

  b.text = path("notes.mov");
  std::ofstream(b.text) << "not a video\n";
  b.missing = path("missing.mov");
  b.folder = path("folder.mov");
  fs::create_directories(b.folder);
  return b;
}

TEST_F(VideoTest, ReaderNamesTheFileAndTheReasonInOneLine) {
  const BadInputs b = MakeBadInputs([this](const std::string& n) { return Path(n); });
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {b.missing, "no such file"},  {b.folder, "is a folder"}, {b.text, "not a video"},
      {b.audio, "no video stream"}, {b.noFrames, "no frames"}, {b.truncated, "not a video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(lumenmedia::VideoReader::Open(c.path, &error));
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  ASSERT_FALSE(b.noDecoder.empty()) << "no undecodable codec found to test with";
  std::string error;
  EXPECT_FALSE(lumenmedia::VideoReader::Open(b.noDecoder, &error));
  EXPECT_NE(error.find("no decoder for its codec '" + b.noDecoderCodec + "'"), std::string::npos)
      << error;
}

TEST_F(VideoTest, WriterShowsNothingUnderTheRealNameUntilFinished) {
  const std::vector<Frame> frames = PerformerFrames(2);
  lumenmedia::WriterSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  std::string error;
  for (const char* name : {"a.mov", "seq_%02d.png"}) {
    SCOPED_TRACE(name);
    {
      auto writer = lumenmedia::VideoWriter::Open(Path(name), settings, &error);
      ASSERT_TRUE(writer) << error;
      for (const Frame& f : frames) ASSERT_TRUE(writer->Write(f, &error)) << error;
      for (const std::string& file : FilesIn(dir_))
        EXPECT_EQ(file[0], '.') << file;  // only hidden partial files
    }                                     // dropped without Finish
    EXPECT_TRUE(FilesIn(dir_).empty());
  }
  auto writer = lumenmedia::VideoWriter::Open(Path("b.mov"), settings, &error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->Write(frames[0], &error)) << error;
  ASSERT_TRUE(writer->Finish(&error)) << error;
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"b.mov"});
  EXPECT_GT(writer->Stats().bytes, 0u);

  // A folder that cannot be made: a file stands in its place.
  std::ofstream(Path("file")) << "x";
  EXPECT_FALSE(lumenmedia::VideoWriter::Open(Path("file/c.mov"), settings, &error));
  EXPECT_EQ(error.rfind(Path("file/c.mov") + ": ", 0), 0u) << error;
}

// ---------------------------------------------------------------- the tool

// Input and output formats through the tool, against the tool's PNG route
// for the same input: the clip decoded into premultiplied PNGs and rendered
// with --input PATTERN --premultiplied at the same rate. Lossless formats
// match within 2/255; the lossy ones within the stated mean and share.
TEST_F(VideoTest, ToolRendersClipsLikeThePngRoute) {
  const int kFrames = 6;
  const std::vector<Frame> performer = PerformerFrames(kFrames);
  struct Case {
    const char* name;
    const char* input;
    const char* inputCodec;
    const char* output;
    std::vector<std::string> extra;
    bool alpha;         // the output keeps alpha
    double maxMean;     // mean channel difference to the PNG route
    double minWithin2;  // share of channel values within 2/255
  } cases[] = {
      {"PNG in MOV to FFV1", "in.mov", "png", "out.mkv", {}, true, 0.0, 1.0},
      {"FFV1 to PNG in MOV", "in.mkv", "", "out.mov", {"--codec", "png"}, true, 0.0, 1.0},
      // Measured at 160x90: ProRes mean 0.22/255 and 98.5 % within 2/255; VP9 2.4/255 and 83 %;
      // H.264 3.1/255 and 82 % (4:2:0 colour on strands a pixel or two wide).
      {"ProRes 4444 to ProRes 4444", "in.mov", "", "out.mov", {}, true, 0.5, 0.95},
      {"VP9 with alpha to VP9 with alpha", "in.webm", "", "out.webm", {}, true, 4.0, 0.75},
      {"H.264 without alpha, luma keyed",
       "in.mp4",
       "",
       "out.mp4",
       {"--param", "Mask_Source=Luma Key"},
       false,
       4.0,
       0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = dir_ / c.name;
    fs::create_directories(work);
    const std::string input = (work / c.input).string();
    ASSERT_TRUE(WriteClip(input, performer, c.inputCodec));

    // The PNG route's input: the clip as decoded, premultiplied.
    const std::vector<Frame> decoded = ReadClip(input);
    ASSERT_EQ(decoded.size(), performer.size());
    fs::create_directories(work / "in");
    for (size_t i = 0; i < decoded.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "in_%02zu.png", i);
      std::string error;
      ASSERT_TRUE(
          lumenrender::WritePng((work / "in" / name).string(), decoded[i].image8, true, &error))
          << error;
    }
    std::vector<std::string> pngArgs = {"--input",
                                        (work / "in" / "in_%02d.png").string(),
                                        "--premultiplied",
                                        "--fps",
                                        "25",
                                        "--out",
                                        (work / "png").string(),
                                        "-q"};
    if (c.alpha) pngArgs.push_back("--alpha");
    std::vector<std::string> videoArgs = {"--input", input, "--output", (work / c.output).string()};
    for (const auto& e : c.extra) {
      if (e != "--codec" && e != "png") pngArgs.push_back(e);
      videoArgs.push_back(e);
    }
    const ToolRun png = RunTool(pngArgs);
    ASSERT_EQ(png.exitCode, 0) << png.err;
    const ToolRun video = RunTool(videoArgs);
    ASSERT_EQ(video.exitCode, 0) << video.err;
    EXPECT_NE(video.err.find(c.output), std::string::npos) << "the summary names the output:\n"
                                                           << video.err;
    EXPECT_EQ(video.err.find("has no alpha channel"), std::string::npos) << video.err;

    lumenmedia::ClipInfo info;
    const std::vector<Frame> out = ReadClip((work / c.output).string(), &info);
    const std::vector<Image> reference = ReadPngFrames(work / "png", c.alpha);
    ASSERT_EQ(out.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_NEAR(info.frameRate.Value(), kFps, 1e-6);
    EXPECT_EQ(info.hasAlpha, c.alpha);
    double worstMean = 0, worstWithin2 = 1, effect = 0;
    for (int i = 0; i < kFrames; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(out[i].time, i / kFps, 1e-6);
      const Difference d = Compare(out[i].image8, reference[i]);
      worstMean = std::max(worstMean, d.mean);
      worstWithin2 = std::min(worstWithin2, d.within2);
      Image in = decoded[i].image8;
      if (!c.alpha) lumenrender::CompositeOverBlack(in);
      effect += Compare(out[i].image8, in).mean / kFrames;
    }
    EXPECT_LE(worstMean, c.maxMean);
    EXPECT_GE(worstWithin2, c.minWithin2);
    EXPECT_GT(effect, 4.0) << "the effect is drawn, not the input passed through";
    std::printf(
        "[ measured ] %s: worst frame mean %.3f/255, %.2f%% within 2/255; effect changes "
        "%.1f/255\n",
        c.name, worstMean, 100 * worstWithin2, effect);
    std::vector<std::string> expected = {c.input, "in", c.output, "png"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(work), expected);  // nothing temporary left
  }
}

// The clip's own time stamps, resampling, cuts and loops, seen through Mix 0
// with the whole frame in scope and no inertia (the plugin then returns its
// input unchanged): each output frame shows the source frame it should, at
// the time it should.
TEST_F(VideoTest, ToolKeepsTimeStampsResamplesCutsAndLoops) {
  const std::vector<Frame> source = PerformerFrames(10);
  ASSERT_TRUE(WriteClip(Path("in.mkv"), source));
  // Irregular stamps in milliseconds, as a variable-rate camera clip has.
  std::vector<Frame> irregular(source.begin(), source.begin() + 5);
  const double stamps[] = {0.0, 0.04, 0.1, 0.18, 0.2};
  for (int i = 0; i < 5; ++i) irregular[i].time = stamps[i];
  ASSERT_TRUE(WriteClip(Path("vfr.mkv"), irregular, "", {1, 1000}));

  auto times = [](int count, double fps) {
    std::vector<double> t;
    for (int i = 0; i < count; ++i) t.push_back(i / fps);
    return t;
  };
  auto repeat = [](int count, int period) {
    std::vector<int> s;
    for (int i = 0; i < count; ++i) s.push_back(i % period);
    return s;
  };
  struct Case {
    const char* name;
    const char* input;
    std::vector<std::string> args;
    std::vector<int> sources;   // source frame shown by each output frame
    std::vector<double> times;  // output time stamps
    double rate;                // stated frame rate; 0: not checked
  } cases[] = {
      {"own time stamps", "in.mkv", {}, repeat(10, 10), times(10, 25), 25},
      {"variable rate kept", "vfr.mkv", {}, {0, 1, 2, 3, 4}, {0.0, 0.04, 0.1, 0.18, 0.2}, 0},
      {"--fps 50",
       "in.mkv",
       {"--fps", "50", "--duration", "0.2"},
       {0, 0, 1, 1, 2, 2, 3, 3, 4, 4},
       times(10, 50),
       50},
      {"variable rate to --fps 20", "vfr.mkv", {"--fps", "20"}, {0, 1, 2, 2, 4}, times(5, 20), 20},
      {"--start 0.2 --duration 0.12",
       "in.mkv",
       {"--start", "0.2", "--duration", "0.12"},
       {5, 6, 7},
       times(3, 25),
       25},
      {"--start between frames",
       "in.mkv",
       {"--start", "0.1", "--frames", "4"},
       {2, 3, 4, 5},
       {0.0, 0.02, 0.06, 0.1},
       0},
      {"--loop 2 from 0.24 s",
       "in.mkv",
       {"--loop", "2", "--start", "0.24"},
       {6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       times(14, 25),
       25},
      {"--loop until --duration",
       "in.mkv",
       {"--loop", "--duration", "0.48"},
       repeat(12, 10),
       times(12, 25),
       25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = Path(std::string("out_") + std::to_string(&c - cases) + ".mkv");
    std::vector<std::string> args = {
        "--input",   Path(c.input), "--output",         output, "--param", "Mix=0", "--param",
        "Inertia=0", "--param",     "Scope=Full Frame", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    lumenmedia::ClipInfo info;
    const std::vector<Frame> out = ReadClip(output, &info);
    ASSERT_EQ(out.size(), c.sources.size());
    if (c.rate > 0) {
      EXPECT_NEAR(info.frameRate.Value(), c.rate, 1e-6);
    }
    for (size_t i = 0; i < out.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(out[i].time, c.times[i], 0.0006);  // Matroska keeps milliseconds
      const int s = c.sources[i];
      EXPECT_LE(Compare(out[i].image8, source[s].image8).max, 2);
      // ... and not its neighbour (the performer moves from frame to frame).
      const int other = s + 1 < 10 ? s + 1 : s - 1;
      EXPECT_GT(Compare(out[i].image8, source[other].image8).max, 20);
    }
  }
}

// Keyframes reach the plugin as the value at each frame's time: Mix from 0
// to 1 over the first 8 frames turns the performer into the effect; frame 0
// is the render with Mix 0, frame 8 the one with Mix 1, frame 4 lies half
// way between them.
TEST_F(VideoTest, ToolKeyframesTurnTheInputIntoTheEffect) {
  auto render = [&](const std::string& mix, const std::string& folder) {
    const ToolRun run = RunTool({"--size", "160x90", "--fps", "24", "--frames", "9", "--param",
                                 "Mix=" + mix, "--out", Path(folder), "--alpha", "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadPngFrames(dir_ / folder, true);
  };
  const std::vector<Image> ramp = render("0:0,0.3333:1", "ramp");
  const std::vector<Image> input = render("0", "mix0");
  const std::vector<Image> effect = render("1", "mix1");
  ASSERT_EQ(ramp.size(), 9u);
  ASSERT_EQ(input.size(), 9u);
  ASSERT_EQ(effect.size(), 9u);
  EXPECT_LE(Compare(ramp[0], input[0]).max, 2);
  EXPECT_LE(Compare(ramp[8], effect[8]).max, 2);
  const double apart = Compare(input[4], effect[4]).mean;
  EXPECT_GT(apart, 5.0);
  Image halfway = input[4];
  for (size_t i = 0; i < halfway.rgba.size(); ++i)
    halfway.rgba[i] = static_cast<uint8_t>((input[4].rgba[i] + effect[4].rgba[i] + 1) / 2);
  EXPECT_LT(Compare(ramp[4], halfway).mean, 0.2 * apart);
  EXPECT_GT(Compare(ramp[4], input[4]).mean, 0.3 * apart);
  EXPECT_GT(Compare(ramp[4], effect[4]).mean, 0.3 * apart);
}

// Each bad input: one line naming the file (or the option) and the reason,
// its exit code, and nothing in the output folder.
TEST_F(VideoTest, ToolRefusesBadInputsInOneLineAndWritesNothing) {
  const BadInputs b = MakeBadInputs([this](const std::string& n) { return Path(n); });
  ASSERT_TRUE(WriteClip(Path("good.mkv"), PerformerFrames(3)));
  std::ofstream(Path("a_file")) << "x";
  const fs::path out = dir_ / "out";
  const std::string clip = (out / "clip.mov").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string text;  // in the one line
  } cases[] = {
      {"missing file", {"--input", b.missing, "--output", clip}, 3, b.missing + ": no such file"},
      {"not a video", {"--input", b.text, "--output", clip}, 3, b.text + ": not a video"},
      {"audio only",
       {"--input", b.audio, "--output", clip},
       3,
       b.audio + ": not a video: it has no video stream"},
      {"no decoder",
       {"--input", b.noDecoder, "--output", clip},
       3,
       b.noDecoder + ": no decoder for its codec"},
      {"no frames",
       {"--input", b.noFrames, "--output", clip},
       3,
       b.noFrames + ": the clip has no frames"},
      {"cut short", {"--input", b.truncated, "--output", clip}, 3, b.truncated + ": not a video"},
      {"past the end",
       {"--input", Path("good.mkv"), "--start", "5", "--output", clip},
       3,
       "no frames"},
      {"unknown parameter", {"--param", "Fow=2", "--output", clip}, 2, "no parameter 'Fow'"},
      {"unknown label",
       {"--param", "Direction=Up", "--output", clip},
       2,
       "'Up' is not one of its options"},
      {"label in keyframes",
       {"--param", "Direction=0:Left,1:Up", "--output", clip},
       2,
       "'Up' is not one"},
      {"keyframes out of order",
       {"--param", "Flow=2:1,1:0", "--output", clip},
       2,
       "times must increase"},
      {"keyframe without value", {"--param", "Flow=0:1,2:", "--output", clip}, 2, "has no value"},
      {"keyframe time", {"--param", "Flow=a:1", "--output", clip}, 2, "is not a number of seconds"},
      {"unknown output type",
       {"--output", (out / "clip.avi").string()},
       2,
       "unknown output type '.avi'"},
      {"unwritable output",
       {"--output", Path("a_file") + "/clip.mov"},
       4,
       Path("a_file") + "/clip.mov: "},
      {"endless loop", {"--loop", "--output", clip}, 2, "--loop"},
      {"bad option", {"--frames", "0", "--output", clip}, 2, "--frames"},
      {"plugin that does not load",
       {"--plugin", Path("a_file"), "--output", clip},
       1,
       Path("a_file") + ": cannot load the plugin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--size", "160x90"});
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const auto lines = run.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("lumen_render: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.text), std::string::npos) << lines[0];
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{}) << "nothing written";
    fs::remove_all(out);
  }
}

// A render stopped half way by SIGINT (or SIGTERM) exits with 128 + the
// signal and leaves no file under the output name, and no temporary one.
TEST_F(VideoTest, ToolStoppedHalfWayLeavesNoOutput) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const fs::path out = dir_ / ("out" + std::to_string(signal));
    fs::create_directories(out);
    const std::string clip = (out / "clip.mov").string();
    const std::string errFile = Path("stderr.txt");
    const pid_t pid = StartTool(
        {"--size", "160x90", "--frames", "400", "--output", clip, "--out", (out / "png").string()},
        errFile);
    ASSERT_GT(pid, 0);
    // Half way: some frames are in the temporary file already.
    bool started = false;
    for (int i = 0; i < 600 && !started; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (const auto& e : fs::directory_iterator(out)) {
        std::error_code ec;
        if (e.path().filename().string()[0] == '.' && fs::file_size(e.path(), ec) > 20000)
          started = true;
      }
    }
    EXPECT_TRUE(started) << "the render did not start writing";
    kill(pid, signal);
    const ToolRun run = Finish(pid, errFile);
    EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"png"}) << "no temporary file left";
  }
}

// A clip without alpha keyed by its alpha channel is one opaque performer:
// the tool says so, and not when a luma key is asked for.
TEST_F(VideoTest, ToolSaysWhenAClipHasNoAlpha) {
  ASSERT_TRUE(WriteClip(Path("flat.mp4"), PerformerFrames(2)));
  const ToolRun alphaKey = RunTool({"--input", Path("flat.mp4"), "--out", Path("a"), "-q"});
  EXPECT_EQ(alphaKey.exitCode, 0) << alphaKey.err;
  EXPECT_NE(alphaKey.err.find("flat.mp4 has no alpha channel"), std::string::npos) << alphaKey.err;
  const ToolRun lumaKey = RunTool(
      {"--input", Path("flat.mp4"), "--out", Path("b"), "-q", "--param", "Mask_Source=Luma Key"});
  EXPECT_EQ(lumaKey.exitCode, 0) << lumaKey.err;
  EXPECT_EQ(lumaKey.err, "");
}

}  // namespace

#else

TEST(RenderVideo, NotBuilt) { GTEST_SKIP() << "built without the render tool"; }

#endif
