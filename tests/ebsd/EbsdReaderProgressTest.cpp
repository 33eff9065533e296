// The progress callback of readFile's data loop: it rises to 1, it is called
// on the calling thread, and it changes nothing in what is read.
#include "EbsdTestUtils.h"

#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A square-grid .ang scan of rows x cols points with distinct values; only
// the first `lines` data lines are written when lines >= 0.
std::string angScan(int rows, int cols, long lines = -1)
{
  std::string s = "# TEM_PIXperUM 1.000000\n# GRID: SqrGrid\n# XSTEP: 0.5\n# YSTEP: 0.5\n";
  s += "# NCOLS_ODD: " + std::to_string(cols) + "\n# NCOLS_EVEN: " + std::to_string(cols) + "\n";
  s += "# NROWS: " + std::to_string(rows) + "\n#\n";
  const long total = lines >= 0 ? lines : static_cast<long>(rows) * cols;
  char line[160];
  for(long k = 0; k < total; ++k)
  {
    std::snprintf(line, sizeof(line), "%.5f %.5f %.5f %.3f %.3f %.1f %.3f %d %d %.3f\n", (k % 628) / 100.0,
                  (k % 314) / 100.0, (k % 97) / 17.0, (k % cols) * 0.5, (k / cols) * 0.5, (k % 1000) * 0.5,
                  (k % 1001) / 1001.0, static_cast<int>(k % 3), static_cast<int>(k % 5000), (k % 7) / 3.0);
    s += line;
  }
  return s;
}

struct ProgressLog
{
  std::vector<double> fractions;
  std::vector<std::thread::id> threads;
  EbsdReader::ProgressCallback callback()
  {
    return [this](double f) {
      fractions.push_back(f);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

void expectRisesToOne(const ProgressLog& log, size_t minimumCalls)
{
  ASSERT_GE(log.fractions.size(), minimumCalls);
  for(size_t i = 0; i < log.fractions.size(); ++i)
  {
    EXPECT_GE(log.fractions[i], 0.0);
    EXPECT_LE(log.fractions[i], 1.0);
    if(i > 0)
    {
      EXPECT_GE(log.fractions[i], log.fractions[i - 1]);
    }
    EXPECT_EQ(log.threads[i], std::this_thread::get_id());
  }
  EXPECT_EQ(log.fractions.back(), 1.0);
}

const char* const AngColumns[] = {"Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "PhaseData",
                                  "X Position", "Y Position", "SEM Signal", "Fit"};

void expectSameColumns(AngReader& a, AngReader& b)
{
  ASSERT_EQ(a.getNumberOfElements(), b.getNumberOfElements());
  for(const char* name : AngColumns)
  {
    ASSERT_NE(a.getPointerByName(name), nullptr) << name;
    EXPECT_EQ(std::memcmp(a.getPointerByName(name), b.getPointerByName(name), a.getNumberOfElements() * 4), 0)
      << name;
  }
}
} // namespace

TEST(EbsdReaderProgress, RisesToOneAndChangesNothingSerialAndThreaded)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("big.ang", angScan(400, 500));
  AngReader plain;
  plain.setFileName(path);
  ASSERT_EQ(plain.readFile(), 0);

  for(int threads : {1, 4})
  {
    SCOPED_TRACE(threads);
    ProgressLog log;
    AngReader reader;
    reader.setFileName(path);
    reader.setNumThreads(threads);
    reader.setRotateSlice(false);
    reader.setProgressCallback(log.callback());
    ASSERT_EQ(reader.readFile(), 0);
    // 200,000 points: at least the 65,536-point minimum step, three steps.
    expectRisesToOne(log, 3);
    expectSameColumns(plain, reader);
  }
}

TEST(EbsdReaderProgress, EndsAtOneWhenTheFileEndsEarly)
{
  EbsdTest::TempDir dir;
  ProgressLog log;
  AngReader reader;
  // 150,000 of 200,000 points: the file ends inside the third step.
  reader.setFileName(dir.write("truncated.ang", angScan(400, 500, 150000)));
  reader.setProgressCallback(log.callback());
  const std::string out = EbsdTest::captureStdout([&] { EXPECT_EQ(reader.readFile(), 0); });
  EXPECT_NE(out.find("Premature End Of File reached."), std::string::npos);
  expectRisesToOne(log, 3);
  EXPECT_LT(log.fractions[log.fractions.size() - 2], 1.0);
}

TEST(EbsdReaderProgress, CtfReaderReportsToo)
{
  EbsdTest::TempDir dir;
  std::string text = "Channel Text File\nXCells\t300\nYCells\t300\nXStep\t0.5\nYStep\t0.5\nPhases\t0\n"
                     "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  for(int k = 0; k < 90000; ++k)
  {
    text += "1\t" + std::to_string(k % 300) + "\t" + std::to_string(k / 300) + "\t7\t0\t10.5\t20.25\t30\t0.5\t120\t130\n";
  }
  ProgressLog log;
  CtfReader reader;
  reader.setFileName(dir.write("scan.ctf", text));
  reader.setProgressCallback(log.callback());
  ASSERT_EQ(reader.readFile(), 0);
  expectRisesToOne(log, 2);
}
