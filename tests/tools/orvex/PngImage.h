#pragma once
// The pictures the orvex tool writes, read back through libpng for the
// tool's tests: RGB rows top to bottom.

#include <png.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace OrvexTest
{
struct Image
{
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

// Reads a PNG file as RGB; false when it cannot be read.
inline bool readPng(const std::string& path, Image& image)
{
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if(!png_image_begin_read_from_file(&png, path.c_str()))
  {
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}
} // namespace OrvexTest
