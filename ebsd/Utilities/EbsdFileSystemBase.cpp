/*
 * Answers questions about paths in two ways: by text alone, or by asking the operating system
 * through stat and getcwd. The status checks share one stat helper, while parentPath() builds on
 * absolutePath(), which in turn joins currentPath() and cleanPath(). No state is kept between
 * calls, so results for relative paths follow the process's working directory at the time of the
 * call.
 */
#include "ebsd/Utilities/EbsdFileSystemBase.h"
#include "common/MessageSink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <vector>

namespace
{
const char k_Separator = '/';

// Fills st only on success, so callers must test the result before reading st. Links are followed,
// so a dangling link counts as a failure.
bool statPath(const std::string& path, struct stat& st)
{
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
} // namespace

EbsdFileSystemBase::~EbsdFileSystemBase() = default;

bool EbsdFileSystemBase::isAbsolutePath(const std::string& path)
{
  return !path.empty() && path[0] == k_Separator;
}

bool EbsdFileSystemBase::isRelativePath(const std::string& path)
{
  return !path.empty() && path[0] != k_Separator;
}

std::string EbsdFileSystemBase::toNativeSeparators(const std::string& path)
{
  return path;
}

std::string EbsdFileSystemBase::fromNativeSeparators(const std::string& path)
{
  return path;
}

bool EbsdFileSystemBase::exists(const std::string& path)
{
  // stat rejects a regular file's name followed by '/', so the separator is dropped from a copy
  // first; isFile() does not do this.
  std::string p = path;
  // "/" itself exists; only a trailing separator after a name is dropped.
  if(p.size() > 1 && p.back() == k_Separator)
  {
    p.pop_back();
  }
  struct stat st;
  return statPath(p, st);
}

bool EbsdFileSystemBase::isFile(const std::string& path)
{
  struct stat st;
  return statPath(path, st) && S_ISREG(st.st_mode);
}

bool EbsdFileSystemBase::isDirectory(const std::string& path)
{
  struct stat st;
  return statPath(path, st) && S_ISDIR(st.st_mode);
}

std::string EbsdFileSystemBase::cleanPath(const std::string& path)
{
  if(path.empty() || path == "/")
  {
    return path;
  }
  std::string p = path;
  if(p.back() == k_Separator)
  {
    p.pop_back();
  }

  // Segments: the text before the first separator (when there is any), then
  // one segment per separator, each beginning with it.
  std::vector<std::string> segments;
  size_t sep = p.find(k_Separator);
  if(sep == std::string::npos)
  {
    return p;
  }
  if(sep > 0)
  {
    segments.push_back(p.substr(0, sep));
  }
  while(sep != std::string::npos)
  {
    const size_t next = p.find(k_Separator, sep + 1);
    segments.push_back(p.substr(sep, next == std::string::npos ? std::string::npos : next - sep));
    sep = next;
  }

  std::vector<std::string> kept;
  // At least one separator was found, so segments is not empty and the subtraction cannot wrap.
  const size_t last = segments.size() - 1;
  for(size_t i = 0; i < segments.size(); ++i)
  {
    const std::string& s = segments[i];
    // The last segment skips the tests below, so "/a/.." stays as it is, while "/a/./b/../c"
    // becomes "/a/c".
    if(i == last || s[0] != k_Separator)
    {
      kept.push_back(s);
    }
    else if(s == "/..")
    {
      // At the root there is nothing left to remove, so "/../a" gives "/a".
      if(!kept.empty())
      {
        kept.pop_back();
      }
    }
    else if(s != "/." && s != "/")
    {
      kept.push_back(s);
    }
  }
  std::string result;
  for(const std::string& s : kept)
  {
    result += s;
  }
  return result;
}

std::string EbsdFileSystemBase::currentPath()
{
  struct stat st;
  if(::stat(".", &st) != 0)
  {
    Orvex::reportError() << "Error: QELT_FILESYSTEM_BASE_CLASS::currentPath stat function failed.";
    return std::string();
  }
  // getcwd counts the terminating zero in its 1024 bytes, so a working directory longer than 1023
  // characters takes the error branch.
  char buffer[1025] = {0};
  if(::getcwd(buffer, 1024) == nullptr)
  {
    Orvex::reportError() << "Error: QELT_FILESYSTEM_BASE_CLASS::currentPath result was NULL.";
    return std::string();
  }
  return std::string(buffer);
}

std::string EbsdFileSystemBase::absolutePath(const std::string& path)
{
  if(isAbsolutePath(path))
  {
    return path;
  }
  std::string joined = currentPath();
  // A working directory of "/" already ends with the separator; adding another would double it.
  if(joined.empty() || joined.back() != k_Separator)
  {
    joined += k_Separator;
  }
  joined += path;
  return cleanPath(joined);
}

std::string EbsdFileSystemBase::parentPath(const std::string& path)
{
  std::string a = absolutePath(path);
  if(a.size() <= 1)
  {
    return "/";
  }
  if(a.back() == k_Separator)
  {
    // Cuts the '/' and the character before it. The rest of that name goes below anyway: "/ab/cd/"
    // becomes "/ab/c", then "/ab".
    a.erase(a.size() - 2);
  }
  const size_t s = a.rfind(k_Separator);
  if(s == std::string::npos || s == 0)
  {
    return "/";
  }
  if(a.rfind(k_Separator, s - 1) == std::string::npos)
  {
    return a.substr(0, 1);
  }
  return a.substr(0, s);
}

std::string EbsdFileSystemBase::getSeparator()
{
  return std::string(1, k_Separator);
}
