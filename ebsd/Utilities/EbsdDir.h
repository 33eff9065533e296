#pragma once
// Directory operations over the operating system's directory calls, on top of
// the shared path operations.

#include "ebsd/Utilities/EbsdFileSystemBase.h"

#include <string>
#include <vector>

class EbsdDir : public EbsdFileSystemBase
{
public:
  ~EbsdDir() override;

  // True when unlinking the path succeeds.
  static bool remove(const std::string& path);
  // The entry names in the order the directory yields them, without "." and
  // ".."; an empty list when the directory cannot be opened.
  static std::vector<std::string> entryList(const std::string& path);
  // Creates the directory (mode 0777 before the umask); with
  // createParentDirectories every missing directory along the path is made.
  static bool mkdir(const std::string& path, bool createParentDirectories);
  // Removes the (empty) directory; with recurse each ancestor named in the
  // path is removed too, deepest first, until one cannot be removed.
  static bool rmdir(const std::string& path, bool recurse);
};
