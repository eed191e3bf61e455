/*
 * Turns an input argument into an ordered list of image files. A folder yields its PNG files
 * sorted by path. A pattern containing % yields consecutively numbered files starting at index 0
 * or 1. Anything else must be an existing regular file. ResolveInput reports failures through an
 * optional error string and only overwrites *out on success.
 */
#include "InputSequence.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace lumenrender {
namespace {

// Longest sequence followed from a pattern; protects against a pattern that
// matches an enormous number of files.
constexpr int kMaxSequence = 1000000;

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// Accepts only %d, with an optional 0 flag and a width up to 32, plus %% escapes. Any other
// conversion, or a count other than exactly one, returns false and leaves *out untouched. Index 7
// gives 0007 with %04d, and three spaces then 7 with %4d.
bool FormatPattern(const std::string& pattern, int index, std::string* out) {
  std::string result;
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      result += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      result += '%';
      ++i;
      continue;
    }
    // %[0][width]d
    size_t j = i + 1;
    bool zeroPad = false;
    if (j < pattern.size() && pattern[j] == '0') {
      zeroPad = true;
      ++j;
    }
    int width = 0;
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
      width = width * 10 + (pattern[j] - '0');
      if (width > 32) return false;
      ++j;
    }
    if (j >= pattern.size() || pattern[j] != 'd') return false;
    std::string digits = std::to_string(index);
    if (static_cast<int>(digits.size()) < width)
      digits.insert(0, width - digits.size(), zeroPad ? '0' : ' ');
    result += digits;
    ++conversions;
    i = j;
  }
  if (conversions != 1) return false;
  *out = result;
  return true;
}

bool ResolveInput(const std::string& source, std::vector<std::string>* out, std::string* error) {
  // Collected locally: `source` may be an element of *out.
  std::vector<std::string> found;
  std::vector<std::string>* files = &found;
  auto done = [&]() {
    *out = std::move(found);
    return true;
  };
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  std::error_code ec;
  if (fs::is_directory(source, ec)) {
    for (const auto& entry : fs::directory_iterator(source, ec)) {
      std::error_code fileEc;
      // Entries whose type check fails are skipped without an error. The extension is lowered so
      // that .PNG also matches.
      if (!entry.is_regular_file(fileEc)) continue;
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      if (ext == ".png") files->push_back(entry.path().string());
    }
    if (ec) return fail(source + ": cannot list the folder: " + ec.message());
    // Paths sort as strings, so unpadded numbers order lexically: frame10 comes before frame2.
    std::sort(files->begin(), files->end());
    if (files->empty()) return fail(source + ": no PNG files in this folder");
    return done();
  }
  if (source.find('%') != std::string::npos) {
    std::string name;
    if (!FormatPattern(source, 0, &name))
      return fail(source + ": a pattern needs exactly one integer conversion such as %04d");
    int start = 0;
    // Index 0 is tried first and index 1 is the fallback. From the chosen start, the first missing
    // index ends the sequence, so any gap cuts it short.
    if (!IsRegularFile(name)) {
      FormatPattern(source, 1, &name);
      if (!IsRegularFile(name)) return fail(source + ": no file for index 0 or 1 (" + name + ")");
      start = 1;
    }
    for (int i = start; i < kMaxSequence; ++i) {
      FormatPattern(source, i, &name);
      if (!IsRegularFile(name)) break;
      files->push_back(name);
    }
    return done();
  }
  if (!IsRegularFile(source)) return fail(source + ": no such file");
  files->push_back(source);
  return done();
}

}  // namespace lumenrender
