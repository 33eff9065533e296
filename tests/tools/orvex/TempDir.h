/*
 * Gives each test its own scratch folder: SetUp makes it from the test's name, path() and slurp()
 * work with files, and TearDown deletes the tree.
 */
#pragma once
// A fresh folder per test under the build tree, removed when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDirTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for(char& c : name)
    {
      // Parameterized tests have slashes in their names, which would otherwise read as subfolders
      // that do not exist.
      if(c == '/')
      {
        c = '_';
      }
    }
    std::filesystem::create_directories(ORVEX_TEST_TMP);
    std::string pattern = std::string(ORVEX_TEST_TMP) + "/" + name + "_XXXXXX";
    // mkdtemp fills in the X characters inside pattern itself, so on success pattern is the real
    // folder name.
    m_Dir = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    ASSERT_FALSE(m_Dir.empty());
  }
  void TearDown() override
  {
    std::error_code ec;
    std::filesystem::remove_all(m_Dir, ec);
  }
  std::string path(const std::string& name) const { return m_Dir + "/" + name; }

  static std::string slurp(const std::string& file)
  {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string m_Dir;
};
