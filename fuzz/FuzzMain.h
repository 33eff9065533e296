#pragma once
// Common set-up of the libFuzzer targets: the readers' diagnostics go to
// /dev/null (libFuzzer reports on standard error), and each process writes
// its inputs to a file of its own in a memory file system (or the
// temporary folder).

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace OrvexFuzz
{

inline void silenceStandardOutput()
{
  const int devNull = open("/dev/null", O_WRONLY);
  if(devNull >= 0)
  {
    dup2(devNull, 1);
    close(devNull);
  }
}

inline std::string inputPath(const char* extension)
{
  // A memory file system when there is one: the input is rewritten for
  // every execution.
  std::error_code ec;
  std::filesystem::path dir = "/dev/shm";
  if(!std::filesystem::is_directory(dir, ec))
  {
    dir = std::filesystem::temp_directory_path(ec);
    if(ec)
    {
      dir = ".";
    }
  }
  return (dir / ("orvex-fuzz-" + std::to_string(getpid()) + "." + extension)).string();
}

} // namespace OrvexFuzz
