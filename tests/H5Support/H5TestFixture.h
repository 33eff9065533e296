#pragma once
// Fixture of the HDF5 support tests: a fresh file in a per-test folder under
// the build tree, and a check after every test that every file object opened
// during the test (dataset, group, attribute, named datatype, file) was closed
// again.

#include "H5Support/H5Utilities.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace OrvexTest
{

// Standard output and standard error of `body`.
struct CapturedOutput
{
  std::string out;
  std::string err;
};

inline CapturedOutput captureOutput(const std::function<void()>& body)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  CapturedOutput result;
  result.err = testing::internal::GetCapturedStderr();
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

class H5FileTest : public testing::Test
{
protected:
  void SetUp() override
  {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(info->test_suite_name()) + "." + info->name();
    for(char& c : folder)
    {
      if(c == '/')
      {
        c = '_';
      }
    }
    m_dir = std::filesystem::path(ORVEX_H5_TEST_DIR) / folder;
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_path = (m_dir / "test.h5").string();
    m_file = Orvex::H5Utilities::createFile(m_path);
    ASSERT_GE(m_file, 0);
    m_fileObjects = H5Fget_obj_count(m_file, H5F_OBJ_ALL);
  }

  void TearDown() override
  {
    EXPECT_EQ(H5Fget_obj_count(m_file, H5F_OBJ_ALL), m_fileObjects) << "an identifier of the test file was left open";
    if(m_file >= 0)
    {
      H5Fclose(m_file);
    }
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0) << "a file or file object was left open";
  }

  // Closes the test file and opens it again (read-only by default), so that
  // what a test reads comes from the disk.
  void reopen(bool readOnly = true)
  {
    ASSERT_GE(H5Fclose(m_file), 0);
    m_file = Orvex::H5Utilities::openFile(m_path, readOnly);
    ASSERT_GE(m_file, 0);
  }

  std::string pathInTestDir(const std::string& name) const { return (m_dir / name).string(); }

  bool exists(const std::string& path) const { return H5Lexists(m_file, path.c_str(), H5P_DEFAULT) > 0; }

  std::filesystem::path m_dir;
  std::string m_path;
  hid_t m_file = -1;

private:
  ssize_t m_fileObjects = 0;
};

} // namespace OrvexTest
