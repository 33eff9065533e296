/*
 * Thin wrappers over the POSIX directory calls that report failure by their return value, without
 * a message. The recursive forms of mkdir and rmdir walk along the path, not through a directory's
 * contents.
 */
#include "ebsd/Utilities/EbsdDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

EbsdDir::~EbsdDir() = default;

bool EbsdDir::remove(const std::string& path)
{
  return ::unlink(path.c_str()) == 0;
}

std::vector<std::string> EbsdDir::entryList(const std::string& path)
{
  std::vector<std::string> entries;
  // A directory that cannot be opened gives the same empty list as an empty one.
  DIR* dir = ::opendir(path.c_str());
  if(dir == nullptr)
  {
    return entries;
  }
  while(struct dirent* entry = ::readdir(dir))
  {
    const std::string name(entry->d_name);
    if(name != "." && name != "..")
    {
      entries.push_back(name);
    }
  }
  ::closedir(dir);
  return entries;
}

bool EbsdDir::mkdir(const std::string& path, bool createParentDirectories)
{
  if(!createParentDirectories)
  {
    std::string p = path;
    if(!p.empty() && p.back() == '/')
    {
      p.pop_back();
    }
    return !p.empty() && ::mkdir(p.c_str(), 0777) == 0;
  }

  const std::string p = cleanPath(path);
  if(p.empty())
  {
    return false;
  }
  // Each prefix ending before a separator (the leading '/' of an absolute
  // path excepted), then the whole path.
  size_t start = 0;
  while(start < p.size())
  {
    // Searching from start + 1 skips the separator just handled: "/a/b" gives "/a", then "/a/b".
    size_t pos = p.find('/', start + 1);
    if(pos == std::string::npos)
    {
      pos = p.size();
    }
    const std::string prefix = p.substr(0, pos);
    struct stat st;
    if(::stat(prefix.c_str(), &st) != 0)
    {
      if(::mkdir(prefix.c_str(), 0777) != 0)
      {
        return false;
      }
    }
    else if(!S_ISDIR(st.st_mode))
    {
      return false;
    }
    start = pos;
  }
  return true;
}

bool EbsdDir::rmdir(const std::string& path, bool recurse)
{
  if(!recurse)
  {
    return ::rmdir(path.c_str()) == 0;
  }
  std::string current = cleanPath(path);
  bool removedOne = false;
  while(!current.empty())
  {
    if(!isDirectory(current))
    {
      return false;
    }
    if(::rmdir(current.c_str()) != 0)
    {
      // A parent that still has entries ends the climb. For "/a/b/c" with another file in "/a", c
      // and b go and the result is true.
      return removedOne;
    }
    removedOne = true;
    const size_t pos = current.rfind('/');
    // Stops after the topmost component, before "/" itself.
    if(pos == std::string::npos || pos == 0)
    {
      break;
    }
    current.erase(pos);
  }
  return true;
}
