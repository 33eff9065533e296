// vtkCtfReader driven directly on generated and hand-written .ctf files.

#include "Server/CtfReader/vtkCtfReader.h"
#include "tests/Server/ScanSourceTestUtils.h"
#include "tools/orvex/SampleScan.h"

#include "vtkFieldData.h"
#include "vtkIntArray.h"
#include "vtkStringArray.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace
{
using Orvex::SampleScan::Generator;

// Runs the reader's information and data passes on small .ctf files in a temporary directory and
// checks the blocks, extents and messages that come out. Generated scans go from CtfOptions
// through WriteScan to Read; hand-written ones join CtfHeader with data lines and take the same
// path. The resulting ReaderRun carries the status of both passes, the messages and the output.
// Tests that check values build a Generator from the same options that wrote the file, so the two
// must stay equal.
const char* const BlockNames[8] = { "Phi1", "Phi", "Phi2", "MeanAngularDeviation", "PhaseData",
  "X Position", "Y Position", "BandContrast" };

// The fixed seed lets a Generator built from equal options repeat the values in the file. The two
// steps differ, so swapped axes would show, and both are exact in binary, so the tests can compare
// them with ==.
Orvex::SampleScan::Options CtfOptions(int cols, int rows, int phases = 1)
{
  Orvex::SampleScan::Options o;
  o.format = Orvex::SampleScan::Format::Ctf;
  o.cols = cols;
  o.rows = rows;
  o.phases = phases;
  o.seed = 5;
  o.xStep = 0.5f;
  o.yStep = 0.75f;
  return o;
}

// Uses EXPECT because ASSERT needs a void function: a failed write is recorded and the path still
// comes back. The file name is fixed, so a second call with the same directory targets the same
// file.
std::string WriteScan(const EbsdTest::TempDir& dir, const Orvex::SampleScan::Options& o)
{
  std::string error;
  const std::string path = dir.path("scan.ctf");
  EXPECT_TRUE(Orvex::SampleScan::writeSampleScan(o, path, error)) << error;
  return path;
}

using ReaderRun = OrvexVtkTest::SourceRun<vtkCtfReader>;
using OrvexVtkTest::WholeExtent;

ReaderRun Read(const std::string& path, const std::function<void(vtkCtfReader*)>& configure = {})
{
  return OrvexVtkTest::RunSource<vtkCtfReader>(path, configure);
}

TEST(CtfReader, SevenNamedFloatBlocksThenBandContrastIndexedAndTheDegreesMarker)
{
  EbsdTest::TempDir dir;
  ReaderRun run = Read(WriteScan(dir, CtfOptions(3, 2)));
  ASSERT_EQ(run.Data, 1);
  vtkMultiBlockDataSet* out = run.Output();
  ASSERT_EQ(out->GetNumberOfBlocks(), 9u);
  for (unsigned int b = 0; b < 8; ++b)
  {
    vtkImageData* image = run.Block(b);
    ASSERT_TRUE(image);
    EXPECT_STREQ(out->GetMetaData(b)->Get(vtkCompositeDataSet::NAME()), BlockNames[b]);
    vtkDataArray* data = image->GetPointData()->GetScalars();
    ASSERT_TRUE(data);
    EXPECT_STREQ(data->GetName(), "Data");
    EXPECT_EQ(data->GetDataType(), VTK_FLOAT);
    const int* e = image->GetExtent();
    // Extents are inclusive: 3 columns and 2 rows give 0..2 and 0..1. The extra parentheses keep
    // the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((std::array<int, 6>{ e[0], e[1], e[2], e[3], e[4], e[5] }), (std::array<int, 6>{ 0, 2, 0, 1, 0, 0 }));
    const double* s = image->GetSpacing();
    EXPECT_EQ((std::array<double, 3>{ s[0], s[1], s[2] }), (std::array<double, 3>{ 0.5, 0.75, 1.0 }));
  }
  EXPECT_STREQ(out->GetMetaData(8u)->Get(vtkCompositeDataSet::NAME()), "Indexed");
  ASSERT_TRUE(run.Block(8));
  EXPECT_EQ(run.Block(8)->GetPointData()->GetScalars()->GetDataType(), VTK_UNSIGNED_CHAR);
  // The marker has no name, so it can only be fetched by position; it has to stay the first array
  // of the field data.
  vtkIntArray* marker = vtkIntArray::SafeDownCast(out->GetFieldData()->GetAbstractArray(0));
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->GetName(), nullptr);
  EXPECT_EQ(marker->GetValue(0), 2);
}

// Default UpperRight on a 2 x 3 scan: a half turn (file point 0 at index 5),
// angles unchanged (aligning has no effect on .ctf data), positions in file
// order. LowerLeft: the data as in the file.
TEST(CtfReader, HalfTurnByDefaultAnglesUnchanged)
{
  EbsdTest::TempDir dir;
  const auto options = CtfOptions(3, 2, 2);
  const Generator gen(options);
  for (bool defaultOrigin : { true, false })
  {
    ReaderRun run = Read(WriteScan(dir, options), [&](vtkCtfReader* r) {
      if (!defaultOrigin)
      {
        // Both origin flags are set, so that LowerLeft is the only one of the two left on.
        r->SetUpperRight(0);
        r->SetLowerLeft(1);
      }
    });
    ASSERT_EQ(run.Data, 1);
    for (vtkIdType k = 0; k < 6; ++k)
    {
      // k counts points in the file, m in the block. With the half turn k = 0 lands at m = 5 and k
      // = 1 at m = 4; without it they are equal.
      const vtkIdType m = defaultOrigin ? 5 - k : k;
      const Orvex::SampleScan::CtfPoint p = gen.ctfPoint(static_cast<size_t>(k));
      EXPECT_EQ(run.Value(0, m), p.euler1) << k;
      EXPECT_EQ(run.Value(1, m), p.euler2) << k;
      EXPECT_EQ(run.Value(2, m), p.euler3) << k;
      EXPECT_EQ(run.Value(3, m), p.meanAngularDeviation) << k;
      EXPECT_EQ(run.Value(4, m), static_cast<float>(p.phase)) << k;
      // The position blocks are read at k, not m, because the half turn does not move them.
      EXPECT_EQ(run.Value(5, k), p.x) << k;
      EXPECT_EQ(run.Value(6, k), p.y) << k;
    }
  }
}

TEST(CtfReader, InformationPassKeepsFourValuesAndReturnsQuietlyWhenUnchanged)
{
  EbsdTest::TempDir dir;
  // One reader is kept for two information passes, which Read, with its single run, would not
  // allow.
  vtkNew<vtkCtfReader> reader;
  const std::string path = WriteScan(dir, CtfOptions(6, 4));
  reader->SetFileName(path.c_str());
  reader->UpdateInformation();
  EXPECT_EQ(reader->GetNumOddCols(), 6);
  EXPECT_EQ(reader->GetNumRows(), 4);
  EXPECT_EQ(reader->GetXStep(), 0.5f);
  EXPECT_EQ(reader->GetYStep(), 0.75f);
  EXPECT_EQ(WholeExtent(reader), (std::array<int, 6>{ 0, 5, 0, 3, 0, 0 }));
  // Without a newer modification time the pipeline would skip the second pass, and the check for
  // silence would prove nothing.
  reader->Modified();
  const std::string printed = EbsdTest::captureStdout([&] { reader->UpdateInformation(); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(WholeExtent(reader), (std::array<int, 6>{ 0, 5, 0, 3, 0, 0 }));
}

TEST(CtfReader, PhaseOneIsOnePointZero)
{
  EbsdTest::TempDir dir;
  const auto options = CtfOptions(5, 5);
  // With the default origin switched off, a point's index in the block is its index in the file.
  ReaderRun run = Read(WriteScan(dir, options), [](vtkCtfReader* r) { r->SetUpperRight(0); });
  ASSERT_EQ(run.Data, 1);
  const Generator gen(options);
  int ones = 0;
  for (size_t k = 0; k < gen.numPoints(); ++k)
  {
    if (gen.ctfPoint(k).phase == 1)
    {
      ++ones;
      EXPECT_EQ(run.Value(4, static_cast<vtkIdType>(k)), 1.0f);
    }
  }
  // Guards against a scan without any phase 1 point, on which the loop would check nothing.
  EXPECT_GT(ones, 0);
}

// Takes the cell counts as text so that tests can pass values such as "-3". The header ends with
// the line of 11 column names; callers append the data lines, each with 11 tab-separated values
// when complete.
std::string CtfHeader(const char* xcells, const char* ycells)
{
  return std::string("Channel Text File\nPrj\tx\nXCells\t") + xcells + "\nYCells\t" + ycells +
    "\nXStep\t0.5\nYStep\t0.5\nPhases\t1\n3.524;3.524;3.524\t90;90;90\tNickel\t11\t225\n"
    "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
}

TEST(CtfReaderErrors, MissingFileFailsTheInformationPass)
{
  EbsdTest::TempDir dir;
  ReaderRun run = Read(dir.path("absent.ctf"));
  EXPECT_EQ(run.Information, 0);
  EXPECT_TRUE(run.Messages->HasError("Error reading Ctf file header"));
}

// A short data line is a warning of the source, not a line on standard
// output.
TEST(CtfReaderErrors, ShortLineIsAWarningOfTheSource)
{
  EbsdTest::TempDir dir;
  const std::string point = "1\t0\t0\t8\t0\t10\t20\t30\t0.5\t100\t200\n";
  // The header promises 2 x 1 points and two lines follow, the first with only 3 values. The line
  // count is therefore right, and the short line is the one thing left to warn about.
  ReaderRun run = Read(dir.write("line.ctf", CtfHeader("2", "1") + "1\t0\t0\n" + point));
  EXPECT_EQ(run.Data, 1);
  EXPECT_TRUE(run.Messages->Errors.empty());
  ASSERT_EQ(run.Messages->Warnings.size(), 1u);
  EXPECT_NE(run.Messages->Warnings[0].find("holds 3 of 11 values; the others are 0."), std::string::npos);
  EXPECT_EQ(run.Stdout, "");
}

// A file that ends early: the points it did not supply are not indexed,
// wherever the reorientation puts them.
TEST(CtfReader, PointsTheFileDidNotSupplyAreNotIndexed)
{
  EbsdTest::TempDir dir;
  const std::string point = "1\t0\t0\t8\t0\t10\t20\t30\t0.5\t100\t200\n";
  const std::string unindexed = "0\t0\t0\t8\t0\t10\t20\t30\t0.5\t100\t200\n";
  // Three lines for 3 x 2 points, with phases 1, 0 and 1. Indexed points are thus 0 and 2 in file
  // order, or 5 and 3 after the half turn; the last three points of the file have no line.
  const std::string path = dir.write("short.ctf", CtfHeader("3", "2") + point + unindexed + point);
  for (bool turned : { false, true })
  {
    ReaderRun run = Read(path, [turned](vtkCtfReader* reader) { reader->SetUpperRight(turned ? 1 : 0); });
    ASSERT_EQ(run.Data, 1);
    int indexed = 0;
    for (vtkIdType i = 0; i < 6; ++i)
    {
      // Phase block 4: the file's phase 1 on the two indexed points.
      EXPECT_EQ(run.Value(8, i), run.Value(4, i) == 1.0f ? 1.0f : 0.0f) << i << (turned ? " turned" : "");
      indexed += run.Value(8, i) == 1.0f ? 1 : 0;
    }
    // The loop only compares two blocks with each other and would also pass if both were all zero;
    // the count rules that out.
    EXPECT_EQ(indexed, 2);
  }
}

// A file of another writer: header lines with a blank for the tab, a phase
// line that ends after the space group, lines ending in '\r' alone, decimal
// commas.
TEST(CtfReader, OtherWritersFilesOpen)
{
  EbsdTest::TempDir dir;
  std::string text = "Channel Text File\rPrj unnamed\rXCells 3\rYCells 2\rXStep 0,5\rYStep 0,25\rPhases\t1\r"
                     "4,079;4,079;4,079\t90;90;90\tGold\t11\t225\r"
                     "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\r";
  for (int n = 0; n < 6; ++n)
  {
    // BandContrast runs from 100 to 105, so each point can be told apart and a value read from the
    // wrong column or point shows up.
    text += "1\t0\t0\t8\t0\t10\t20\t30\t0,5\t" + std::to_string(100 + n) + "\t200\r";
  }
  ReaderRun run = Read(dir.write("other.ctf", text), [](vtkCtfReader* r) { r->SetUpperRight(0); });
  ASSERT_EQ(run.Information, 1);
  ASSERT_EQ(run.Data, 1);
  EXPECT_TRUE(run.Messages->Errors.empty());
  EXPECT_EQ(run.Reader->GetXStep(), 0.5f);
  EXPECT_EQ(run.Reader->GetYStep(), 0.25f);
  EXPECT_EQ(WholeExtent(run.Reader), (std::array<int, 6>{ 0, 2, 0, 1, 0, 0 }));
  for (vtkIdType i = 0; i < 6; ++i)
  {
    EXPECT_EQ(run.Value(7, i), 100.0f + i); // BandContrast
  }
  vtkStringArray* names =
    vtkStringArray::SafeDownCast(run.Output()->GetFieldData()->GetAbstractArray("Phase Names"));
  ASSERT_TRUE(names);
  EXPECT_EQ(names->GetValue(0), "Gold");
}

TEST(CtfReaderErrors, NoCellsGiveAZeroExtentAndFailTheDataPass)
{
  EbsdTest::TempDir dir;
  // Taking the last column as cells - 1 would give -1 and -4, both inverted extents. The rows
  // collapse as well: YCells is 2, yet the expected y range is 0..0.
  for (const char* cells : { "0", "-3" })
  {
    ReaderRun run = Read(dir.write("zero.ctf", CtfHeader(cells, "2")));
    EXPECT_EQ(run.Information, 1) << cells;
    EXPECT_EQ(WholeExtent(run.Reader), (std::array<int, 6>{ 0, 0, 0, 0, 0, 0 })) << cells;
    EXPECT_EQ(run.Data, 0) << cells;
    EXPECT_TRUE(run.Messages->HasError("Error reading CtfFile")) << cells;
  }
  // A negative YCells never gives an inverted extent either.
  ReaderRun rows = Read(dir.write("rows.ctf", CtfHeader("3", "-1")));
  EXPECT_EQ(WholeExtent(rows.Reader), (std::array<int, 6>{ 0, 0, 0, 0, 0, 0 }));
}
} // namespace
