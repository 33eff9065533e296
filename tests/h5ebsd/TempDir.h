/*
 * Gives each test a private folder, named after the test plus a unique suffix, and builds paths
 * inside it through path().
 */
#pragma once
// A fresh folder per test under the build tree, removed with its contents
// when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
      if(c == '/')
      {
        c = '_';
      }
    }
    // mkdtemp overwrites the six X in place, so the string has to be writable, and the parent
    // folder has to exist before the call.
    std::string pattern = std::string(ORVEX_TEST_TMP) + "/" + name + "_XXXXXX";
    std::filesystem::create_directories(ORVEX_TEST_TMP);
    m_Dir = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    ASSERT_FALSE(m_Dir.empty());
  }
  void TearDown() override
  {
    std::error_code ec;
    std::filesystem::remove_all(m_Dir, ec);
  }
  std::string path(const std::string& name) const { return m_Dir + "/" + name; }

  std::string m_Dir;
};
