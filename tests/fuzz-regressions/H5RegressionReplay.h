#pragma once
// Replaying the inputs that once found a fault in an HDF5 fuzz target
// (files in <target>/) and hand-made layouts through the target's own code:
// each must be read (successfully or not) without a crash, a sanitizer
// report, a leak, or an HDF5 identifier left open.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/H5LayoutFuzzing.h"

namespace H5FuzzRegression
{
namespace fs = std::filesystem;

using Replay = std::function<void(const std::string& file, const uint8_t* data, size_t size)>;

inline std::vector<std::vector<uint8_t>> recordedInputs(const std::string& target, std::vector<std::string>& names)
{
  std::vector<fs::path> files;
  const fs::path dir = fs::path(ORVEX_FUZZ_REGRESSION_DIR) / target;
  if(!target.empty() && fs::is_directory(dir))
  {
    for(const auto& entry : fs::directory_iterator(dir))
    {
      if(entry.is_regular_file())
      {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::vector<uint8_t>> inputs;
  for(const fs::path& file : files)
  {
    std::ifstream in(file, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    names.push_back(file.filename().string());
  }
  return inputs;
}

// A per-test file under the build tree.
inline std::string scratchFile(const std::string& name)
{
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(ORVEX_TEST_TMP) / (std::string(info->test_suite_name()) + "." + info->name());
  fs::create_directories(dir);
  return (dir / name).string();
}

// Runs every recorded input of `target` (none for "") and every made input through `replay`.
inline void replayAll(const std::string& target, const Replay& replay,
                      const std::vector<std::vector<uint8_t>>& madeInputs)
{
  OrvexFuzz::quietHdf5();
  const std::string file = scratchFile("input.h5");
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> inputs = recordedInputs(target, names);
  for(size_t i = 0; i < madeInputs.size(); ++i)
  {
    inputs.push_back(madeInputs[i]);
    names.push_back("made input " + std::to_string(i));
  }
  for(size_t i = 0; i < inputs.size(); ++i)
  {
    SCOPED_TRACE(names[i]);
    testing::internal::CaptureStdout();
    replay(file, inputs[i].data(), inputs[i].size());
    const std::string messages = testing::internal::GetCapturedStdout();
    if(std::getenv("ORVEX_FUZZ_REGRESSION_VERBOSE") != nullptr)
    {
      std::cerr << names[i] << ":\n" << messages;
    }
    EXPECT_EQ(OrvexFuzz::openIdentifiers(), 0);
  }
}

// A layout input: the target's prefix bytes, then the records `build` writes.
inline std::vector<uint8_t> madeInput(const std::vector<uint8_t>& prefix,
                                      const std::function<void(OrvexFuzz::ByteWriter&)>& build)
{
  OrvexFuzz::ByteWriter out;
  out.bytes() = prefix;
  build(out);
  return out.bytes();
}

} // namespace H5FuzzRegression
