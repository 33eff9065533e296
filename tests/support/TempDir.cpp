/*
 * Makes a uniquely named folder for the running test and deletes it on destruction unless the test
 * has failed by then; also writes and reads whole files byte for byte.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace OrvexTest
{
TempDir::TempDir(const std::string& root)
{
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for(char& c : name)
  {
    // A slash would name a subfolder that does not exist, and mkdtemp would fail.
    if(c == '/')
    {
      c = '_'; // parameterised tests
    }
  }
  std::filesystem::create_directories(root);
  // mkdtemp replaces the six X in place, so pattern then holds the real path.
  std::string pattern = (std::filesystem::path(root) / (name + "_XXXXXX")).string();
  if(::mkdtemp(pattern.data()) == nullptr)
  {
    ADD_FAILURE() << "cannot make a folder under " << root;
    pattern = (std::filesystem::path(root) / name).string();
    std::filesystem::create_directories(pattern);
  }
  m_Path = pattern;
}

TempDir::~TempDir()
{
  if(!testing::Test::HasFailure())
  {
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_Path, ec);
  }
}

std::string TempDir::write(const std::string& fileName, const std::string& content) const
{
  const std::string p = path(fileName);
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

std::string slurp(const std::string& file)
{
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace OrvexTest
