#pragma once
// File-name operations and file sizes, on top of the shared path operations.

#include "ebsd/Utilities/EbsdFileSystemBase.h"

#include <cstdint>
#include <string>

class EbsdFileInfo : public EbsdFileSystemBase
{
public:
  ~EbsdFileInfo() override;

  // The text after the last '.' of the file name; empty when the name has no
  // '.', begins with one, or the last '.' belongs to a directory.
  static std::string extension(const std::string& path);
  // The text after the last '/' (a trailing '/' is ignored), without one
  // trailing '.'.
  static std::string filename(const std::string& path);
  // filename() without the extension and the '.' before it.
  static std::string fileNameWithOutExtension(const std::string& path);
  // Size in bytes of a regular file, else 0.
  static uint64_t fileSize(const std::string& path);
};
