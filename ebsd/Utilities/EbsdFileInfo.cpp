/*
 * Splits file names by plain text search, without touching the disk, and asks the file system only
 * for sizes; fileNameWithOutExtension() combines the results of filename() and extension().
 */
#include "ebsd/Utilities/EbsdFileInfo.h"

#include <sys/stat.h>

EbsdFileInfo::~EbsdFileInfo() = default;

std::string EbsdFileInfo::extension(const std::string& path)
{
  const size_t dot = path.rfind('.');
  if(dot == std::string::npos || dot == 0 || path[dot - 1] == '/')
  {
    return std::string();
  }
  if(path.find('/', dot) != std::string::npos)
  {
    return std::string();
  }
  return path.substr(dot + 1);
}

std::string EbsdFileInfo::filename(const std::string& path)
{
  if(path.empty())
  {
    return std::string();
  }
  if(path.back() == '/')
  {
    // Recursion strips every trailing '/': "a/b//" gives "b", and "/" ends as an empty string.
    return filename(path.substr(0, path.size() - 1));
  }
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if(!name.empty() && name.back() == '.')
  {
    name.pop_back();
  }
  return name;
}

std::string EbsdFileInfo::fileNameWithOutExtension(const std::string& path)
{
  const std::string name = filename(path);
  const std::string ext = extension(path);
  if(ext.empty() || name.size() < ext.size() + 1)
  {
    return name;
  }
  // For "data/scan.ang" the name has 8 characters and the extension 3, so the first 4, "scan",
  // remain.
  return name.substr(0, name.size() - ext.size() - 1);
}

uint64_t EbsdFileInfo::fileSize(const std::string& path)
{
  struct stat st;
  // stat follows symbolic links, so a link to a regular file gives its target's size.
  if(path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
  {
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}
