#pragma once
// Path operations shared by EbsdDir and EbsdFileInfo. The separator is always
// '/'; everything reports failure by false or an empty string.

#include <string>

class EbsdFileSystemBase
{
public:
  virtual ~EbsdFileSystemBase();

  // Not empty and begins with '/'.
  static bool isAbsolutePath(const std::string& path);
  // Not empty and does not begin with '/' (an empty path is neither).
  static bool isRelativePath(const std::string& path);
  // Both return the path unchanged: '/' is the only separator.
  static std::string toNativeSeparators(const std::string& path);
  static std::string fromNativeSeparators(const std::string& path);

  // True when the file-status call succeeds (one trailing '/' is ignored).
  static bool exists(const std::string& path);
  static bool isFile(const std::string& path);
  static bool isDirectory(const std::string& path);

  // Removes "." segments, doubled separators and one trailing '/', and lets
  // a "/.." segment remove the segment before it. The last segment is kept
  // as it is.
  static std::string cleanPath(const std::string& path);
  // The working directory, or an empty string (with a message) on failure.
  static std::string currentPath();
  // An absolute path is returned unchanged; a relative one is joined to the
  // working directory and cleaned.
  static std::string absolutePath(const std::string& path);
  // The directory that holds the path ("/" for a path directly under root).
  static std::string parentPath(const std::string& path);
  static std::string getSeparator();
};
