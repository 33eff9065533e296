#pragma once

// PngWriter: writes 8-bit RGB pictures as PNG files (libpng). The tool's
// `orvex ipf` and the Python module write their maps and keys with it.
//
// The picture is written to a temporary file beside the target, which is
// renamed onto the target only when every byte is written: a failed write
// leaves no half-written PNG behind (and an existing file as it was). A
// target that exists and is not a regular file (a folder, a FIFO, a device),
// or that is the file the picture is made from, is refused and left alone.

#include <string>

class PngWriter
{
public:
  // Largest width and height accepted (libpng's own limit).
  static constexpr int MaxDimension = 1000000;

  // zlib's level of WriteRgb by default: quick and still small for maps.
  static constexpr int DefaultCompression = 2;

  // Whether a picture may be written to path: path does not exist, or it is
  // a regular file and not the file `source` names (the same file by device
  // and inode, whatever the names; an empty source is none). False with the
  // reason in error, naming path. what names the kind of output in that
  // reason ("a picture"; another writer, such as a table's, names its own).
  static bool CheckTarget(const std::string& path, const std::string& source, std::string& error,
    const std::string& what = "a picture");

  // Writes width x height RGB pixels (rows top to bottom, 3 * width bytes
  // each) to path, after CheckTarget(path, source). compression is zlib's
  // level, 0 (none) to 9 (smallest). Returns true on success; on failure
  // returns false and error says what went wrong, naming the file.
  static bool WriteRgb(const std::string& path, const unsigned char* rgb, int width, int height,
    std::string& error, int compression = DefaultCompression, const std::string& source = std::string());
};
