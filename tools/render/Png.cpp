/*
 * Reads and writes PNG files through libpng's simplified png_image interface. Reading always
 * yields 8-bit RGBA within a size limit. Writing keeps RGBA or keeps just the first three bytes of
 * each pixel. Errors come back as "path: reason".
 */
#include "Png.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace lumenrender {
namespace {

// Largest picture accepted on reading: keeps a corrupt or hostile header from
// asking for gigabytes.
constexpr png_uint_32 kMaxSide = 16384;

std::string Reason(const png_image& image) {
  return image.message[0] ? image.message : "unknown libpng error";
}

}  // namespace

bool ReadPng(const std::string& path, Image* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = path + ": " + Reason(image);
    return false;
  }
  // The size is checked before Image allocates any pixels.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    if (error)
      *error = path + ": unsupported picture size " + std::to_string(image.width) + "x" +
               std::to_string(image.height);
    png_image_free(&image);
    return false;
  }
  // Set after begin_read so that finish_read converts whatever the file holds into this layout.
  image.format = PNG_FORMAT_RGBA;  // expands palette, grey and tRNS; 16 bits become 8
  Image result(static_cast<int>(image.width), static_cast<int>(image.height));
  // Row stride 0 lets libpng derive it from width and format; *out is touched only on success, so
  // it is left unchanged on failure.
  if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) {
    if (error) *error = path + ": " + Reason(image);
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  *out = std::move(result);
  return true;
}

bool WritePng(const std::string& path, const Image& source, bool withAlpha, std::string* error) {
  // The buffer must hold exactly width × height × 4 bytes, or the copy below would read out of
  // bounds.
  if (source.empty() ||
      source.rgba.size() != static_cast<size_t>(source.width) * source.height * 4) {
    if (error) *error = path + ": empty or inconsistent picture";
    return false;
  }
  std::vector<uint8_t> rgb;
  const void* pixels = source.rgba.data();
  // Alpha is simply dropped: for premultiplied pixels this equals compositing over black.
  if (!withAlpha) {
    rgb.resize(static_cast<size_t>(source.width) * source.height * 3);
    for (size_t i = 0, j = 0; i < source.rgba.size(); i += 4, j += 3) {
      rgb[j] = source.rgba[i];
      rgb[j + 1] = source.rgba[i + 1];
      rgb[j + 2] = source.rgba[i + 2];
    }
    pixels = rgb.data();
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(source.width);
  image.height = static_cast<png_uint_32>(source.height);
  image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr)) {
    if (error) *error = path + ": " + Reason(image);
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace lumenrender
