#pragma once
// Helpers of the EBSD library tests: a temporary folder per test under the
// build tree, file writing, and capture of standard output.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace EbsdTest
{
// A folder of its own for the running test, removed again when the test
// passed (kept for inspection when it failed).
class TempDir
{
public:
  TempDir()
  {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for(char& c : name)
    {
      if(c == '/')
      {
        c = '_';
      }
    }
    m_Path = std::filesystem::path(ORVEX_TEST_TMP_DIR) / name;
    std::filesystem::remove_all(m_Path);
    std::filesystem::create_directories(m_Path);
  }
  ~TempDir()
  {
    if(!testing::Test::HasFailure())
    {
      std::error_code ec;
      std::filesystem::remove_all(m_Path, ec);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& fileName) const { return (m_Path / fileName).string(); }

  // Writes content byte for byte and returns the file's path.
  std::string write(const std::string& fileName, const std::string& content) const
  {
    const std::string p = path(fileName);
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p;
  }

  const std::filesystem::path& root() const { return m_Path; }

private:
  std::filesystem::path m_Path;
};

// Runs fn with standard output captured and returns what it printed.
template <typename Fn>
std::string captureStdout(Fn&& fn)
{
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  fn();
  std::cout.flush();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Replaces every "\n" by "\r\n".
inline std::string withCrlf(const std::string& text)
{
  std::string out;
  for(char c : text)
  {
    if(c == '\n')
    {
      out += '\r';
    }
    out += c;
  }
  return out;
}
} // namespace EbsdTest
