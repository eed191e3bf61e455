// PNG files through libpng.
#pragma once

#include <string>

#include "Image.h"

namespace lumenrender {

// Reads any PNG (palette, grey, RGB, with or without alpha, 8 or 16 bits) as
// 8-bit RGBA with straight alpha, rows top to bottom. False with a message in
// *error on failure.
bool ReadPng(const std::string& path, Image* image, std::string* error);

// Writes the picture as 8-bit RGBA (withAlpha) or RGB (alpha dropped).
bool WritePng(const std::string& path, const Image& image, bool withAlpha, std::string* error);

}  // namespace lumenrender
