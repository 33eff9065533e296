// Inputs that once found a fault in the scan readers, replayed through the
// fuzz targets' own code: each must be read (successfully or not) without a
// crash, a sanitizer report or a leak.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/ScanReaderFuzzing.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngReader.h"
#ifdef ORVEX_HAVE_CTF_READER
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#endif

namespace
{
namespace fs = std::filesystem;

// Lists the recorded inputs of one target in name order. A target without a folder gives an empty
// list, so its made inputs are still replayed.
std::vector<fs::path> regressionInputs(const std::string& target)
{
  std::vector<fs::path> files;
  const fs::path dir = fs::path(ORVEX_FUZZ_REGRESSION_DIR) / target;
  if(fs::is_directory(dir))
  {
    for(const auto& entry : fs::directory_iterator(dir))
    {
      if(entry.is_regular_file())
      {
        files.push_back(entry.path());
      }
    }
  }
  // Directory iteration has no fixed order; sorting makes each run replay the inputs in the same
  // sequence.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> readBytes(const fs::path& path)
{
  // Binary mode keeps line ends and control bytes as they were recorded, where text mode could
  // change them on Windows.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A per-test folder under the build tree.
std::string scratchFile(const std::string& name)
{
  // Null outside a running test, so this may only be called from a test body or from what it
  // calls.
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(ORVEX_TEST_TMP) / (std::string(info->test_suite_name()) + "." + info->name());
  fs::create_directories(dir);
  return (dir / name).string();
}

// Runs the recorded files first and then the made inputs, all through one scratch path.
template <typename Reader, typename Fields>
void replay(const std::string& target, const std::string& extension, const std::vector<std::string>& madeInputs)
{
  const std::string path = scratchFile("input." + extension);
  for(const fs::path& file : regressionInputs(target))
  {
    // Names the input in a failure message, since the loop runs many of them within one test.
    SCOPED_TRACE(file.string());
    const std::vector<uint8_t> bytes = readBytes(file);
    // Holds back what the reader prints. Each capture has to be ended by GetCapturedStdout before
    // the next one starts; the text itself is dropped.
    testing::internal::CaptureStdout();
    OrvexFuzz::fuzzScanReader<Reader, Fields>(path, bytes.data(), bytes.size());
    testing::internal::GetCapturedStdout();
  }
  for(size_t i = 0; i < madeInputs.size(); ++i)
  {
    SCOPED_TRACE("made input " + std::to_string(i));
    const std::string& text = madeInputs[i];
    testing::internal::CaptureStdout();
    OrvexFuzz::fuzzScanReader<Reader, Fields>(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    testing::internal::GetCapturedStdout();
  }
}

TEST(ScanReaderRegression, AngReaderSurvivesEveryRecordedInput)
{
  // Leaves NROWS out so that each input below can add a row count of its own.
  const std::string grid = "# GRID: SqrGrid\n# NCOLS_ODD: 2\n# NCOLS_EVEN: 2\n";
  // The input of null bytes needs its explicit length 5, as a plain literal would end at the first
  // of them. 2147483647 is the largest 32-bit int, 4294967297 is 2^32 + 1 and would turn into 1 if
  // cut to 32 bits, and 1e39 is beyond the range of a float.
  replay<AngReader, AngFields>("AngReaderFuzz", "ang",
                               {
                                   "",
                                   "#",
                                   std::string(5000, '#'),
                                   std::string("\0\0\0\n\0", 5),
                                   grid + "# NROWS: 2147483647\n 1 2 3\n",
                                   grid + "# NROWS: -5\n 1 2 3\n",
                                   "# GRID: SqrGrid\n# NCOLS_EVEN: 4294967297\n# NROWS: 1\n 1\n",
                                   grid + "# NROWS: 1\n 1e39 nan inf -1e-50 9 9 9 99999999999 9 9 9 9 9\n",
                                   "# Phase 1\n# NumberFamilies 2147483647\n# hklFamilies 1\n# Categories\n",
                                   "# Phase 2147483647\n# LatticeConstants 1 2\n# hklFamilies\n",
                               });
}

#ifdef ORVEX_HAVE_CTF_READER
TEST(ScanReaderRegression, CtfReaderSurvivesEveryRecordedInput)
{
  // Eleven column names; the row "1\t2" below them fills only two, while its header claims
  // 2147483647 cells each way.
  const std::string columns = "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  replay<CtfReader, CtfFields>("CtfReaderFuzz", "ctf",
                               {
                                   "",
                                   "\t\t\t",
                                   std::string(5000, '\t'),
                                   "XCells\t2147483647\nYCells\t2147483647\n" + columns + "1\t2\n",
                                   "XCells\t-3\nYCells\t2\n" + columns,
                                   "Phases\t2147483647\n1;2;3\n",
                                   "Phases\t3\n1;2\t\tName\n",
                                   "Euler angles refer to Sample Coordinate system (CS0)!\tMag\n",
                                   "XCells\t1\nYCells\t1\n" + columns + "1e39\tnan\t\t\t\t\t\t\t\t\t\t\t\t\n",
                               });
}
#endif

} // namespace
