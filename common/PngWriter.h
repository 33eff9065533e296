#pragma once

// PngWriter: writes 8-bit RGB pictures as PNG files (libpng). The tool's
// `orvex ipf` and the Python module write their maps and keys with it.
//
// The picture is written to a temporary file beside the target, which is
// renamed onto the target only when every byte is written: a failed write
// leaves no half-written PNG behind (and an existing file as it was).

#include <string>

class PngWriter
{
public:
  // Largest width and height accepted (libpng's own limit).
  static constexpr int MaxDimension = 1000000;

  // Writes width x height RGB pixels (rows top to bottom, 3 * width bytes
  // each) to path. compression is zlib's level, 0 (none) to 9 (smallest); the
  // default is quick and still small for maps. Returns true on success; on
  // failure returns false and error says what went wrong, naming the file.
  static bool WriteRgb(const std::string& path, const unsigned char* rgb, int width, int height,
    std::string& error, int compression = 2);
};
