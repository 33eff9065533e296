// The callbacks of readFile's data loop. Progress: it rises to 1, it is
// called on the calling thread, and it changes nothing in what is read.
// Points ready: its ranges cover every point once, in file order, on the
// calling thread, hold final values when they are reported, and change
// nothing in what is read.
#include "EbsdTestUtils.h"

#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A square-grid .ang scan of rows x cols points with distinct values; only
// the first `lines` data lines are written when lines >= 0.
std::string angScan(int rows, int cols, long lines = -1)
{
  // NCOLS_ODD and NCOLS_EVEN get the same count, as all rows of this grid are equally long. The
  // header states the full size even when fewer lines follow, which is what makes a short file one
  // that ends early.
  std::string s = "# TEM_PIXperUM 1.000000\n# GRID: SqrGrid\n# XSTEP: 0.5\n# YSTEP: 0.5\n";
  s += "# NCOLS_ODD: " + std::to_string(cols) + "\n# NCOLS_EVEN: " + std::to_string(cols) + "\n";
  s += "# NROWS: " + std::to_string(rows) + "\n#\n";
  // Zero counts as a real limit and gives a header without data; only a negative value means the
  // whole scan. The cast widens rows before the multiplication.
  const long total = lines >= 0 ? lines : static_cast<long>(rows) * cols;
  char line[160];
  for(long k = 0; k < total; ++k)
  {
    // Each field cycles with its own period, so points that agree in one column differ in others,
    // and x and y together are unique. With 500 columns, k = 501 is column 1 of row 1 and gets x =
    // 0.500 and y = 0.500; k / cols is an integer division.
    std::snprintf(line, sizeof(line), "%.5f %.5f %.5f %.3f %.3f %.1f %.3f %d %d %.3f\n", (k % 628) / 100.0,
                  (k % 314) / 100.0, (k % 97) / 17.0, (k % cols) * 0.5, (k / cols) * 0.5, (k % 1000) * 0.5,
                  (k % 1001) / 1001.0, static_cast<int>(k % 3), static_cast<int>(k % 5000), (k % 7) / 3.0);
    s += line;
  }
  return s;
}

// Records each progress value with the thread it came on, at the same index in both vectors. The
// callback holds a pointer to this object, so the log must stay in place and alive while a reader
// may call it.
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

// Must run on the thread that called readFile, because the recorded ids are compared with the
// current one. Pass a minimum of at least 1, since the last value is read at the end. A failed
// ASSERT leaves this helper only, not the test that called it.
void expectRisesToOne(const ProgressLog& log, size_t minimumCalls)
{
  ASSERT_GE(log.fractions.size(), minimumCalls);
  for(size_t i = 0; i < log.fractions.size(); ++i)
  {
    EXPECT_GE(log.fractions[i], 0.0);
    EXPECT_LE(log.fractions[i], 1.0);
    if(i > 0)
    {
      // Equal neighbours pass: the progress may stand still but not fall.
      EXPECT_GE(log.fractions[i], log.fractions[i - 1]);
    }
    EXPECT_EQ(log.threads[i], std::this_thread::get_id());
  }
  // An exact comparison on purpose: a sum of steps that ends just below 1 would fail here.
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
  // The reference read: no callback and no thread count set. Both passes of the loop below are
  // held against it.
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
  // The early end is not an error: readFile still returns 0 and only prints a message, which is
  // captured here so that it can be searched.
  const std::string out = EbsdTest::captureStdout([&] { EXPECT_EQ(reader.readFile(), 0); });
  EXPECT_NE(out.find("Premature End Of File reached."), std::string::npos);
  expectRisesToOne(log, 3);
  // The last call alone brings the value to 1. As the values do not fall, this check puts all the
  // earlier ones below 1 too.
  EXPECT_LT(log.fractions[log.fractions.size() - 2], 1.0);
}

TEST(EbsdReaderProgress, CtfReaderReportsToo)
{
  EbsdTest::TempDir dir;
  std::string text = "Channel Text File\nXCells\t300\nYCells\t300\nXStep\t0.5\nYStep\t0.5\nPhases\t0\n"
                     "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  // Only the progress calls are checked in this test, so the fields other than the coordinates can
  // be the same on each line.
  for(int k = 0; k < 90000; ++k)
  {
    text += "1\t" + std::to_string(k % 300) + "\t" + std::to_string(k / 300) + "\t7\t0\t10.5\t20.25\t30\t0.5\t120\t130\n";
  }
  ProgressLog log;
  CtfReader reader;
  reader.setFileName(dir.write("scan.ctf", text));
  reader.setProgressCallback(log.callback());
  ASSERT_EQ(reader.readFile(), 0);
  // 90,000 points are more than one step of 65,536 but less than two, which leaves one call after
  // the full step and one at the end.
  expectRisesToOne(log, 2);
}

namespace
{
// A square .ctf scan of rows x cols points with distinct values; only the
// first `lines` data lines are written when lines >= 0.
std::string ctfScan(int rows, int cols, long lines = -1)
{
  std::string s = "Channel Text File\nXCells\t" + std::to_string(cols) + "\nYCells\t" + std::to_string(rows) +
                  "\nXStep\t0.5\nYStep\t0.5\nPhases\t0\nPhase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  const long total = lines >= 0 ? lines : static_cast<long>(rows) * cols;
  char line[160];
  for(long k = 0; k < total; ++k)
  {
    // As in angScan, the periods differ from field to field. With 500 columns, k = 1201 is column
    // 201 of row 2 and gets X = 100.50 and Y = 1.00.
    std::snprintf(line, sizeof(line), "%d\t%.2f\t%.2f\t%d\t%d\t%.3f\t%.3f\t%.3f\t%.4f\t%d\t%d\n",
                  static_cast<int>(k % 3), (k % cols) * 0.5, (k / cols) * 0.5, static_cast<int>(k % 12),
                  static_cast<int>(k % 4), (k % 3600) / 10.0, (k % 1800) / 10.0, (k % 977) / 3.0,
                  (k % 1013) / 1013.0, static_cast<int>(k % 255), static_cast<int>(k % 251));
    s += line;
  }
  return s;
}

const char* const CtfColumns[] = {"PhaseData", "X Position", "Y Position", "BandCount", "Error", "Phi1",
                                  "Phi", "Phi2", "MeanAngularDeviation", "BandContrast", "BandSlope"};

// The points-ready calls of one read: the ranges, whether a call came on
// another thread, and every column's bytes of each range as they were when
// the range was reported.
struct ReadyLog
{
  // Half-open ranges, first included and end excluded, in the order of the calls.
  std::vector<std::pair<size_t, size_t>> ranges;
  bool otherThread = false;
  // One buffer per column, as large as the whole scan, with each reported range at its own offset.
  // Bytes that were not reported stay zero.
  std::map<std::string, std::vector<char>> seen;

  // The callback keeps a copy of the names but refers to this log and to the reader, so both must
  // outlive the read.
  EbsdReader::PointsReadyCallback callback(EbsdReader& reader, std::vector<std::string> names)
  {
    return [this, &reader, names](size_t first, size_t end) {
      ranges.emplace_back(first, end);
      otherThread = otherThread || std::this_thread::get_id() != mainThread;
      for(const std::string& name : names)
      {
        const char* data = static_cast<const char*>(reader.getPointerByName(name));
        std::vector<char>& copy = seen[name];
        // Only the first call allocates, as the element count stays the same during a read; later
        // calls keep the bytes copied before.
        copy.resize(reader.getNumberOfElements() * 4);
        // A range past the end must not cause a read outside the column. It is skipped here and
        // shows up in the test's check of the ranges.
        if(data != nullptr && end <= reader.getNumberOfElements())
        {
          std::memcpy(copy.data() + first * 4, data + first * 4, (end - first) * 4);
        }
      }
    };
  }
  // Taken when the log is constructed, so the log has to be created on the thread that will call
  // readFile.
  std::thread::id mainThread = std::this_thread::get_id();
};

std::unique_ptr<EbsdReader> makeReader(bool ang, const std::string& path, int threads, bool rotate, bool reorder,
                                       bool align)
{
  std::unique_ptr<EbsdReader> reader;
  if(ang)
  {
    reader.reset(new AngReader());
  }
  else
  {
    reader.reset(new CtfReader());
  }
  reader->setFileName(path);
  reader->setNumThreads(threads);
  reader->setRotateSlice(rotate);
  reader->setReorderArray(reorder);
  reader->setAlignEulers(align);
  return reader;
}
} // namespace

TEST(EbsdReaderPointsReady, RangesCoverEveryPointOnceWithFinalValues)
{
  EbsdTest::TempDir dir;
  // 200,000 points: several steps of the one-thread loop, several 4 MiB
  // batches of the threaded one.
  const std::string ang = dir.write("scan.ang", angScan(400, 500));
  // Both short scans stop in the middle of a row: 150,001 lines are 300 full rows and one point,
  // and 123,457 lines are 246 full rows and 457 points. The ranges must still reach the last point
  // the header announces.
  const std::string angShort = dir.write("short.ang", angScan(400, 500, 150001));
  const std::string angNoData = dir.write("nodata.ang", angScan(4, 5, 0)); // 20 zero-filled points
  const std::string ctf = dir.write("scan.ctf", ctfScan(400, 500));
  const std::string ctfShort = dir.write("short.ctf", ctfScan(400, 500, 123457));
  struct Case
  {
    const char* name;
    bool ang;
    std::string file;
    int threads;
    bool rotate, reorder, align;
    size_t calls; // 1: one call for every point (after the reorientation); else at least this many
  };
  // Rotating or reordering moves points after they are parsed, so no value is final before that
  // ends and a single call covers them all. Aligning has the same effect for .ang but not for
  // .ctf, whose align case still expects several calls. The file without data lines gets one call
  // simply because it has 20 points.
  const Case cases[] = {
      {"ang", true, ang, 1, false, false, false, 3},
      {"ang threaded", true, ang, 4, false, false, false, 3},
      {"ang premature end", true, angShort, 1, false, false, false, 3},
      {"ang premature end threaded", true, angShort, 4, false, false, false, 3},
      {"ang without data lines", true, angNoData, 1, false, false, false, 1},
      {"ang rotate", true, ang, 1, true, false, false, 1},
      {"ang reorder threaded", true, ang, 4, false, true, false, 1},
      {"ang align", true, ang, 1, false, false, true, 1},
      {"ctf", false, ctf, 1, false, false, false, 3},
      {"ctf threaded premature end", false, ctfShort, 4, false, false, false, 3},
      {"ctf align changes nothing", false, ctf, 1, false, false, true, 3},
      {"ctf rotate and reorder", false, ctf, 4, true, true, false, 1},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    if(c.ang)
    {
      names.assign(std::begin(AngColumns), std::end(AngColumns));
    }
    else
    {
      names.assign(std::begin(CtfColumns), std::end(CtfColumns));
    }
    // Both readers get identical options, so the callback is the only difference between the two
    // reads compared at the end.
    std::unique_ptr<EbsdReader> plain = makeReader(c.ang, c.file, c.threads, c.rotate, c.reorder, c.align);
    std::unique_ptr<EbsdReader> reader = makeReader(c.ang, c.file, c.threads, c.rotate, c.reorder, c.align);
    ReadyLog log;
    reader->setPointsReadyCallback(log.callback(*reader, names));
    // An ASSERT that fails in here leaves the lambda only, and the checks after it still run.
    EbsdTest::captureStdout([&] {
      ASSERT_EQ(plain->readFile(), 0);
      ASSERT_EQ(reader->readFile(), 0);
    });

    const size_t n = reader->getNumberOfElements();
    ASSERT_GT(n, 0u);
    EXPECT_FALSE(log.otherThread);
    ASSERT_FALSE(log.ranges.empty());
    // Each range must start where the one before ended. {0, 120000} then {120000, 200000} passes
    // for 200,000 points; a second range from 110000 would be an overlap and one from 130000 a
    // gap, and both fail on range.first.
    size_t next = 0;
    for(const std::pair<size_t, size_t>& range : log.ranges)
    {
      EXPECT_EQ(range.first, next);
      EXPECT_LT(range.first, range.second);
      next = range.second;
    }
    EXPECT_EQ(next, n);
    if(c.calls == 1)
    {
      EXPECT_EQ(log.ranges.size(), 1u);
    }
    else
    {
      // Only a lower bound, because the number of calls depends on the step or batch size the
      // reader picks.
      EXPECT_GE(log.ranges.size(), c.calls);
    }
    for(const std::string& name : names)
    {
      SCOPED_TRACE(name);
      const void* data = reader->getPointerByName(name);
      ASSERT_NE(data, nullptr);
      // Sets the bytes saved during the callbacks against the columns as they are after the read;
      // a range reported too early would differ here.
      EXPECT_EQ(std::memcmp(log.seen[name].data(), data, n * 4), 0) << "a value changed after it was reported";
      EXPECT_EQ(std::memcmp(plain->getPointerByName(name), data, n * 4), 0);
    }
  }
}

TEST(EbsdReaderPointsReady, FailedReadReportsNothing)
{
  EbsdTest::TempDir dir;
  std::string noRows = angScan(4, 5);
  // Turns "# NROWS" into "##NROWS", so the header no longer gives the row count under its usual
  // key. The length of the text is unchanged.
  noRows.replace(noRows.find("# NROWS"), 2, "##");
  std::string noCells = ctfScan(4, 5);
  // The misspelt key hides the row count of the .ctf header in the same way.
  noCells.replace(noCells.find("YCells"), 6, "YCellz");
  const std::string files[] = {dir.write("norows.ang", noRows), dir.write("nocells.ctf", noCells)};
  for(const std::string& file : files)
  {
    SCOPED_TRACE(file);
    // The last letter of the path picks the reader: 'g' for .ang, 'f' for .ctf.
    std::unique_ptr<EbsdReader> reader = makeReader(file.back() == 'g', file, 1, false, false, false);
    size_t calls = 0;
    reader->setPointsReadyCallback([&calls](size_t, size_t) { ++calls; });
    // Errors are negative return values, unlike the early end of a file, which returns 0 and does
    // report its points.
    EbsdTest::captureStdout([&] { EXPECT_LT(reader->readFile(), 0); });
    EXPECT_EQ(calls, 0u);
  }
}
