// lumen_compare: compares the frame_*.png files of two folders written by
// lumen_render (with --alpha) and prints one line: the share of pixels whose
// premultiplied colour and alpha are all within the tolerance (over all
// frames, and for the worst frame) and the largest difference of any channel.
//
// Straight colour is premultiplied again before comparing: where alpha is
// small a straight channel can jump by a lot for a change the host never
// shows.
//
// Exit status: 0 when every frame keeps at least --min-share of its pixels
// within the tolerance, 1 when one does not, 2 on bad arguments or files.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Image.h"
#include "Png.h"

namespace {

std::vector<std::string> FrameNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("frame_", 0) == 0 && name.size() > 4 &&
          name.compare(name.size() - 4, 4, ".png") == 0) {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Load(const std::string& path, lumenrender::Image* image) {
  std::string error;
  if (!lumenrender::ReadPng(path, image, &error)) {
    std::fprintf(stderr, "lumen_compare: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  lumenrender::Premultiply(*image);
  return true;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: lumen_compare [--tolerance N] [--min-share S] [--label TEXT] [--diff PNG] DIR_A "
      "DIR_B\n"
      "  N: largest difference per channel that counts as equal, in 8-bit steps (default 2)\n"
      "  S: share of pixels each frame must keep within N (default 0.999)\n"
      "  PNG: the worst frame of DIR_B, dimmed, with the pixels beyond N in red\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int tolerance = 2;
  double minShare = 0.999;
  std::string label, diffPath;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--tolerance") && hasValue) {
      tolerance = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--min-share") && hasValue) {
      minShare = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--label") && hasValue) {
      label = argv[++i];
    } else if (!std::strcmp(argv[i], "--diff") && hasValue) {
      diffPath = argv[++i];
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      folders.push_back(argv[i]);
    }
  }
  if (folders.size() != 2 || tolerance < 0) return Usage();

  const std::vector<std::string> names = FrameNames(folders[0]);
  if (names.empty() || names != FrameNames(folders[1])) {
    std::fprintf(stderr, "lumen_compare: %s and %s do not hold the same frame files\n",
                 folders[0].c_str(), folders[1].c_str());
    return 2;
  }

  size_t pixels = 0, within = 0;
  int largest = 0;
  double worstShare = 1.0;
  std::string worstFrame = names.front();
  lumenrender::Image worstDiff;
  for (const std::string& name : names) {
    lumenrender::Image a, b;
    if (!Load(folders[0] + "/" + name, &a) || !Load(folders[1] + "/" + name, &b)) return 2;
    if (a.width != b.width || a.height != b.height) {
      std::fprintf(stderr, "lumen_compare: %s differs in size\n", name.c_str());
      return 2;
    }
    size_t frameWithin = 0;
    const size_t count = size_t(a.width) * size_t(a.height);
    lumenrender::Image marked = b;
    for (size_t p = 0; p < count; ++p) {
      int diff = 0;
      for (int c = 0; c < 4; ++c)
        diff = std::max(diff, std::abs(int(a.rgba[p * 4 + c]) - int(b.rgba[p * 4 + c])));
      largest = std::max(largest, diff);
      if (diff <= tolerance) ++frameWithin;
      uint8_t* m = &marked.rgba[p * 4];
      if (diff > tolerance) {
        m[0] = 255, m[1] = m[2] = 0;
      } else {
        for (int c = 0; c < 3; ++c) m[c] = uint8_t(m[c] / 3);
      }
      m[3] = 255;
    }
    const double share = double(frameWithin) / double(count);
    if (share < worstShare || worstDiff.empty()) {
      worstShare = std::min(worstShare, share);
      worstFrame = name;
      worstDiff = std::move(marked);
    }
    pixels += count;
    within += frameWithin;
  }
  if (!diffPath.empty()) {
    std::string error;
    if (!lumenrender::WritePng(diffPath, worstDiff, false, &error)) {
      std::fprintf(stderr, "lumen_compare: %s: %s\n", diffPath.c_str(), error.c_str());
      return 2;
    }
  }
  std::printf(
      "%-22s %3zu frames  within %d/255: %8.4f %%  worst frame %8.4f %% (%s)  largest difference "
      "%3d/255\n",
      label.empty() ? folders[1].c_str() : label.c_str(), names.size(), tolerance,
      100.0 * double(within) / double(pixels), 100.0 * worstShare, worstFrame.c_str(), largest);
  return worstShare >= minShare ? 0 : 1;
}
