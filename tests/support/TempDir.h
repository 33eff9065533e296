#pragma once
// A folder of its own for the running test, under the test program's
// scratch root ORVEX_TEST_TMP (a folder of the build tree that
// orvex_use_test_support gives each test target). Its name is the test's,
// made unique; it is removed when the test passed and kept for inspection
// when it failed.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace OrvexTest
{
class TempDir
{
public:
  explicit TempDir(const std::string& root = ORVEX_TEST_TMP);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of fileName in the folder.
  std::string path(const std::string& fileName) const { return (m_Path / fileName).string(); }
  // Writes content byte for byte and returns the file's path.
  std::string write(const std::string& fileName, const std::string& content) const;
  const std::filesystem::path& root() const { return m_Path; }

private:
  std::filesystem::path m_Path;
};

// The bytes of a file ("" when it cannot be read).
std::string slurp(const std::string& file);
} // namespace OrvexTest

// A fixture whose tests each get a TempDir: path(name) in it, m_Dir its path.
class TempDirTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_Temp.reset(new OrvexTest::TempDir());
    m_Dir = m_Temp->root().string();
  }
  void TearDown() override { m_Temp.reset(); }

  std::string path(const std::string& name) const { return m_Dir + "/" + name; }
  static std::string slurp(const std::string& file) { return OrvexTest::slurp(file); }

  std::unique_ptr<OrvexTest::TempDir> m_Temp;
  std::string m_Dir;
};
