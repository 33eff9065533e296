#pragma once
// Fixture of the HDF5 support tests: a fresh file in a per-test folder under
// the build tree, and a check after every test that every file object opened
// during the test (dataset, group, attribute, named datatype, file) was closed
// again.

#include "H5Support/H5Utilities.h"
#include "tests/support/RunProgram.h" // captureOutput
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace OrvexTest
{

class H5FileTest : public testing::Test
{
protected:
  void SetUp() override
  {
    m_temp.reset(new TempDir());
    m_dir = m_temp->root();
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
    m_temp.reset();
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
  std::unique_ptr<TempDir> m_temp;
  ssize_t m_fileObjects = 0;
};

} // namespace OrvexTest
