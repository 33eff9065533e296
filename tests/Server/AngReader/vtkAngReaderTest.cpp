// vtkAngReader driven directly on generated and hand-written .ang files:
// block layout and names, the unit marker, reorientation by scan origin,
// header values, published information, pieces, and the error texts.

#include "Server/AngReader/vtkAngReader.h"
#include "tests/Server/ScanSourceTestUtils.h"
#include "ebsd/TSL/AngGrid.h"
#include "tools/orvex/SampleScan.h"

#include "vtkFieldData.h"
#include "vtkCallbackCommand.h"
#include "vtkCommand.h"
#include "vtkIntArray.h"
#include "vtkNew.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace
{
using Orvex::SampleScan::Generator;

// The position in this array is the output block index, so tests can use the same number for a
// name and for run.Value. The list stops at 7; block 8, "Indexed", is not in it, and loops that
// run to 9 blocks have to name that one separately.
const char* const BlockNames[8] = { "Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index",
  "Phase", "X Position", "Y Position" };

// The seed is fixed so that a Generator built later from the same options gives the values that
// were written to the file. The two steps differ, so swapped axes show up, and 0.5 and 0.25 are
// exact in binary, which lets spacings be compared with EXPECT_EQ.
Orvex::SampleScan::Options AngOptions(int cols, int rows, int phases = 1)
{
  Orvex::SampleScan::Options o;
  o.format = Orvex::SampleScan::Format::Ang;
  o.cols = cols;
  o.rows = rows;
  o.phases = phases;
  o.seed = 11;
  o.xStep = 0.5f;
  o.yStep = 0.25f;
  return o;
}

std::string WriteScan(const EbsdTest::TempDir& dir, const Orvex::SampleScan::Options& o, const char* name = "scan.ang")
{
  std::string error;
  const std::string path = dir.path(name);
  // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions that return
  // void. When writing fails, the error text is reported and the path is still returned, so the
  // calling test goes on and fails again in its own checks.
  EXPECT_TRUE(Orvex::SampleScan::writeSampleScan(o, path, error)) << error;
  return path;
}

// Where the point of row i, column j of a rows x cols image lands: rotate
// slice turns both, then reorder array flips the rows.
vtkIdType OrientedIndex(int i, int j, int rows, int cols, bool rotate, bool reorder)
{
  int x = j;
  int y = i;
  // Example with 4 rows and 5 columns, point (0, 0): rotate alone gives x = 4, y = 3, index 19;
  // reorder alone gives y = 3, index 15. With both, the two row flips cancel and only the columns
  // stay mirrored, index 4.
  if (rotate)
  {
    x = cols - 1 - x;
    y = rows - 1 - y;
  }
  if (reorder)
  {
    y = rows - 1 - y;
  }
  return static_cast<vtkIdType>(y) * cols + x;
}

// phi1 aligned by -90 degrees, kept in [0, 2 pi).
float AlignedPhi1(float phi1)
{
  // The arithmetic is done in double and rounded to float once, at the end, because the tests
  // compare the result with exact equality. 4.71238898038469 is 2 pi minus pi / 2: an angle of 2.0
  // becomes about 0.4292, while 1.0 would go negative and becomes about 5.7124 instead.
  const double shifted = static_cast<double>(phi1) - 1.5707963267948966;
  return static_cast<float>(shifted >= 0.0 ? shifted : static_cast<double>(phi1) + 4.71238898038469);
}

using ReaderRun = OrvexVtkTest::SourceRun<vtkAngReader>;
using OrvexVtkTest::ExtentOf;
using OrvexVtkTest::WholeExtent;

// The configure callback is the place to change reader settings or attach observers for a run.
// Tests that leave it out run with the reader's defaults, which include the UpperRight
// reorientation.
ReaderRun Read(const std::string& path, const std::function<void(vtkAngReader*)>& configure = {})
{
  return OrvexVtkTest::RunSource<vtkAngReader>(path, configure);
}

TEST(AngReader, EightNamedFloatBlocksThenIndexedAndTheRadiansMarker)
{
  EbsdTest::TempDir dir;
  ReaderRun run = Read(WriteScan(dir, AngOptions(5, 4)));
  ASSERT_EQ(run.Data, 1);
  vtkMultiBlockDataSet* out = run.Output();
  // Fatal check, because the loop and the block 8 checks below index blocks and their metadata
  // directly.
  ASSERT_EQ(out->GetNumberOfBlocks(), 9u);
  for (unsigned int b = 0; b < 8; ++b)
  {
    vtkImageData* image = run.Block(b);
    ASSERT_TRUE(image) << b;
    EXPECT_STREQ(out->GetMetaData(b)->Get(vtkCompositeDataSet::NAME()), BlockNames[b]);
    vtkDataArray* data = image->GetPointData()->GetScalars();
    ASSERT_TRUE(data);
    EXPECT_STREQ(data->GetName(), "Data");
    EXPECT_EQ(data->GetDataType(), VTK_FLOAT);
    EXPECT_EQ(data->GetNumberOfComponents(), 1);
    EXPECT_EQ(image->GetPointData()->GetNumberOfArrays(), 1);
    const int* e = image->GetExtent();
    // Extents count points, not cells, and both ends are included: 5 columns give 0 to 4 and 4
    // rows give 0 to 3. The scan is a single slice, so z stays 0 to 0.
    EXPECT_EQ((std::array<int, 6>{ e[0], e[1], e[2], e[3], e[4], e[5] }), (std::array<int, 6>{ 0, 4, 0, 3, 0, 0 }));
    const double* s = image->GetSpacing();
    EXPECT_EQ((std::array<double, 3>{ s[0], s[1], s[2] }), (std::array<double, 3>{ 0.5, 0.25, 1.0 }));
    const double* o = image->GetOrigin();
    EXPECT_EQ((std::array<double, 3>{ o[0], o[1], o[2] }), (std::array<double, 3>{ 0.0, 0.0, 0.0 }));
  }
  // After the column blocks, the indexed flags: one byte per point.
  EXPECT_STREQ(out->GetMetaData(8u)->Get(vtkCompositeDataSet::NAME()), "Indexed");
  ASSERT_TRUE(run.Block(8));
  EXPECT_EQ(run.Block(8)->GetPointData()->GetScalars()->GetDataType(), VTK_UNSIGNED_CHAR);
  EXPECT_EQ(ExtentOf(run.Block(8)), (std::array<int, 6>{ 0, 4, 0, 3, 0, 0 }));
  vtkFieldData* fd = out->GetFieldData();
  // Array 0 is the angle unit; the phases follow it.
  ASSERT_GE(fd->GetNumberOfArrays(), 1);
  vtkIntArray* marker = vtkIntArray::SafeDownCast(fd->GetAbstractArray(0));
  ASSERT_TRUE(marker);
  // The marker has no name, so a consumer can find it only by its position. Anything added to the
  // field data ahead of it would break that lookup.
  EXPECT_EQ(marker->GetName(), nullptr);
  EXPECT_EQ(marker->GetNumberOfTuples(), 1);
  EXPECT_EQ(marker->GetValue(0), 1);
}

// Where file point k (row i, column j) lands for each scan origin, and
// whether phi1 is aligned; X and Y Position stay in file order.
struct OriginCase
{
  // The text goes into the failure messages. The four int flags are handed to the setters of the
  // same names, and the three bools are the result expected from them. The cases are filled in by
  // position, so the field order matters, and it is not the order used by HexOriginCase.
  const char* what;
  int upperRight, upperLeft, lowerLeft, lowerRight;
  bool rotate, reorder, align;
};

class AngReaderOrigin : public testing::TestWithParam<OriginCase>
{
};

TEST_P(AngReaderOrigin, ReorientsTheColumnsButNotThePositions)
{
  const OriginCase& c = GetParam();
  EbsdTest::TempDir dir;
  // Different row and column counts make a mix-up of the two visible, and two phases keep the
  // Phase block from being constant.
  const auto options = AngOptions(5, 4, 2);
  ReaderRun run = Read(WriteScan(dir, options), [&](vtkAngReader* r) {
    r->SetUpperRight(c.upperRight);
    r->SetUpperLeft(c.upperLeft);
    r->SetLowerLeft(c.lowerLeft);
    r->SetLowerRight(c.lowerRight);
  });
  ASSERT_EQ(run.Data, 1);
  const Generator gen(options);
  const int C = options.cols;
  const int R = options.rows;
  for (int i = 0; i < R; ++i)
  {
    for (int j = 0; j < C; ++j)
    {
      // k is the point's place in the file and m its place in the reoriented image. With the
      // UpperRight case, row 1, column 2 has k = 7 and lands at x = 2, y = 2, so m = 12. Blocks 0
      // to 5 are read at m, blocks 6 and 7 at k.
      const vtkIdType k = static_cast<vtkIdType>(i) * C + j;
      const vtkIdType m = OrientedIndex(i, j, R, C, c.rotate, c.reorder);
      const Orvex::SampleScan::AngPoint p = gen.angPoint(static_cast<size_t>(k));
      // Of the three angles only phi1 is shifted by the alignment; phi and phi2 are expected to
      // move with their point but keep their values.
      const float phi1 = c.align ? AlignedPhi1(p.phi1) : p.phi1;
      EXPECT_EQ(run.Value(0, m), phi1) << c.what << " k=" << k;
      EXPECT_EQ(run.Value(1, m), p.phi) << c.what << " k=" << k;
      EXPECT_EQ(run.Value(2, m), p.phi2) << c.what << " k=" << k;
      EXPECT_EQ(run.Value(3, m), p.imageQuality) << c.what << " k=" << k;
      EXPECT_EQ(run.Value(4, m), p.confidenceIndex) << c.what << " k=" << k;
      EXPECT_EQ(run.Value(5, m), static_cast<float>(p.phase)) << c.what << " k=" << k;
      EXPECT_EQ(run.Value(6, k), p.x) << c.what << " k=" << k;
      EXPECT_EQ(run.Value(7, k), p.y) << c.what << " k=" << k;
    }
  }
}

// LowerLeft and none leave the points in the same places and differ only in the phi1 alignment, so
// both are needed to tell the two effects apart. The last case sets two flags at once to pin down
// which one takes precedence.
INSTANTIATE_TEST_SUITE_P(Settings, AngReaderOrigin,
  testing::Values(OriginCase{ "default UpperRight", 1, 0, 0, 0, true, false, true },
    OriginCase{ "UpperLeft", 0, 1, 0, 0, false, true, true },
    OriginCase{ "LowerLeft", 0, 0, 1, 0, false, false, true },
    OriginCase{ "LowerRight", 0, 0, 0, 1, true, true, true },
    OriginCase{ "none", 0, 0, 0, 0, false, false, false },
    OriginCase{ "UpperRight wins over LowerLeft", 1, 0, 1, 0, true, false, true }));

TEST(AngReader, EightColumnFilesGiveTheSameEightBlocks)
{
  EbsdTest::TempDir dir;
  for (int columns : { 8, 10 })
  {
    auto options = AngOptions(4, 3);
    options.angColumns = columns;
    // Turning UpperRight off leaves all origins unset, so nothing is reoriented and a file index
    // can be used directly as an image index.
    ReaderRun run = Read(WriteScan(dir, options), [](vtkAngReader* r) { r->SetUpperRight(0); });
    ASSERT_EQ(run.Data, 1) << columns;
    ASSERT_EQ(run.Output()->GetNumberOfBlocks(), 9u) << columns;
    const Generator gen(options);
    // Point 5 of a 4-column scan is row 1, column 1, so neither its row nor its column is zero.
    // Confidence index and y come from different parts of the line, so a shift in column mapping
    // would show.
    EXPECT_EQ(run.Value(4, 5), gen.angPoint(5).confidenceIndex) << columns;
    EXPECT_EQ(run.Value(7, 5), gen.angPoint(5).y) << columns;
  }
}

TEST(AngReader, PhaseTwoIsTwoPointZero)
{
  EbsdTest::TempDir dir;
  const auto options = AngOptions(6, 5, 2);
  ReaderRun run = Read(WriteScan(dir, options), [](vtkAngReader* r) { r->SetUpperRight(0); });
  ASSERT_EQ(run.Data, 1);
  const Generator gen(options);
  // Counting the matches guards against a generated scan without any second phase, where the loop
  // would compare nothing and the test would still pass.
  int phaseTwo = 0;
  for (size_t k = 0; k < gen.numPoints(); ++k)
  {
    if (gen.angPoint(k).phase == 2)
    {
      ++phaseTwo;
      EXPECT_EQ(run.Value(5, static_cast<vtkIdType>(k)), 2.0f);
    }
  }
  EXPECT_GT(phaseTwo, 0);
}

TEST(AngReader, InformationPassPublishesHeaderValuesAndGeometry)
{
  EbsdTest::TempDir dir;
  const auto options = AngOptions(7, 3);
  const std::string path = WriteScan(dir, options);
  vtkNew<vtkAngReader> reader;
  reader->SetFileName(path.c_str());
  reader->UpdateInformation();
  EXPECT_EQ(reader->GetNumOddCols(), 7);
  EXPECT_EQ(reader->GetNumEvenCols(), 7);
  EXPECT_EQ(reader->GetNumRows(), 3);
  EXPECT_EQ(reader->GetXStep(), 0.5f);
  EXPECT_EQ(reader->GetYStep(), 0.25f);
  EXPECT_EQ(reader->GetTEMpixPerum(), 1.0f);
  EXPECT_STREQ(reader->GetGrid(), "SqrGrid");
  vtkInformation* info = reader->GetOutputInformation(0);
  EXPECT_EQ(WholeExtent(reader), (std::array<int, 6>{ 0, 6, 0, 2, 0, 0 }));
  double spacing[3];
  info->Get(vtkDataObject::SPACING(), spacing);
  EXPECT_EQ((std::array<double, 3>{ spacing[0], spacing[1], spacing[2] }), (std::array<double, 3>{ 0.5, 0.25, 1.0 }));
  double origin[3];
  info->Get(vtkDataObject::ORIGIN(), origin);
  EXPECT_EQ((std::array<double, 3>{ origin[0], origin[1], origin[2] }), (std::array<double, 3>{ 0, 0, 0 }));

  // Same file name: the pass returns at once, silently, and keeps what was
  // published.
  const unsigned long mtime = reader->GetMTime();
  reader->Modified();
  const std::string printed = EbsdTest::captureStdout([&] { reader->UpdateInformation(); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(WholeExtent(reader), (std::array<int, 6>{ 0, 6, 0, 2, 0, 0 }));
  EXPECT_EQ(reader->GetNumRows(), 3);
  EXPECT_GT(reader->GetMTime(), mtime);
}

TEST(AngReader, HeaderValuesDoNotMarkTheReaderModified)
{
  EbsdTest::TempDir dir;
  const std::string path = WriteScan(dir, AngOptions(4, 4));
  vtkNew<vtkAngReader> reader;
  reader->SetFileName(path.c_str());
  // Taken after SetFileName, which is a real change by the user. If storing header values during
  // the update also raised the modification time, the reader would look out of date after its own
  // run and the pipeline would execute it again on the next update.
  const unsigned long before = reader->GetMTime();
  reader->Update();
  EXPECT_EQ(reader->GetMTime(), before);
  EXPECT_EQ(reader->GetNumRows(), 4);
}

// A scan asked for in pieces gives each piece its rows, neighbours sharing
// one row of points; together they hold the whole scan's values.
TEST(AngReader, PiecesGiveTheirOwnRows)
{
  EbsdTest::TempDir dir;
  const std::string path = WriteScan(dir, AngOptions(4, 7));
  ReaderRun whole = Read(path);
  ASSERT_EQ(whole.Data, 1);
  // Pieces are split by rows of cells: 7 rows of points make 6 rows of cells, 2 for each piece.
  // Two rows of cells need three rows of points, hence the shared rows 2 and 4.
  const std::array<int, 2> rows[3] = { { 0, 2 }, { 2, 4 }, { 4, 6 } };
  for (int piece = 0; piece < 3; ++piece)
  {
    // A new reader for each piece, so that no result can be left over from an earlier request.
    vtkNew<vtkAngReader> reader;
    reader->SetFileName(path.c_str());
    reader->UpdatePiece(piece, 3, 0);
    vtkMultiBlockDataSet* out = vtkMultiBlockDataSet::SafeDownCast(reader->GetOutputDataObject(0));
    ASSERT_EQ(out->GetNumberOfBlocks(), 9u);
    // The whole extent still describes the full scan; only the extent of each block shrinks to the
    // piece.
    EXPECT_EQ(WholeExtent(reader), (std::array<int, 6>{ 0, 3, 0, 6, 0, 0 }));
    for (unsigned int b = 0; b < 9; ++b)
    {
      vtkImageData* image = vtkImageData::SafeDownCast(out->GetBlock(b));
      const int* e = image->GetExtent();
      EXPECT_EQ((std::array<int, 6>{ e[0], e[1], e[2], e[3], e[4], e[5] }),
        (std::array<int, 6>{ 0, 3, rows[piece][0], rows[piece][1], 0, 0 }));
      for (int j = e[2]; j <= e[3]; ++j)
      {
        for (int i = 0; i <= 3; ++i)
        {
          // The scalar array starts at the piece's first row, so the row offset has to be taken
          // off. In piece 1, row 3, column 1 is local index (3 - 2) * 4 + 1 = 5, but index 13 in
          // the whole scan.
          const vtkIdType local = (j - e[2]) * 4 + i;
          // GetTuple1 returns a double whatever the array type, so the float blocks and the byte
          // block 8 can share this comparison.
          EXPECT_EQ(image->GetPointData()->GetScalars()->GetTuple1(local), whole.Value(b, j * 4 + i))
            << "piece " << piece << " block " << b;
        }
      }
    }
  }
  // More pieces than rows of cells: the extra pieces are empty, with the
  // same block structure.
  vtkNew<vtkAngReader> reader;
  reader->SetFileName(path.c_str());
  // Eight pieces for six rows of cells leave some without work, and piece 0 is one of these.
  reader->UpdatePiece(0, 8, 0);
  vtkMultiBlockDataSet* out = vtkMultiBlockDataSet::SafeDownCast(reader->GetOutputDataObject(0));
  ASSERT_EQ(out->GetNumberOfBlocks(), 9u);
  EXPECT_EQ(vtkImageData::SafeDownCast(out->GetBlock(0))->GetNumberOfPoints(), 0);
  EXPECT_EQ(vtkImageData::SafeDownCast(out->GetBlock(8))->GetNumberOfPoints(), 0);
}

// Hand-written headers for the failure paths.
std::string Header(const char* nrows, const char* grid)
{
  // The column count is fixed at 3, so the row count alone sets how many points are expected: "2"
  // means six. The header ends in a newline, so data lines can be appended directly.
  return std::string("# TEM_PIXperUM 1.0\n# XSTEP: 0.5\n# YSTEP: 0.5\n# NCOLS_ODD: 3\n# NCOLS_EVEN: 3\n# NROWS: ") +
    nrows + "\n# GRID: " + grid + "\n# OPERATOR: someone\n# SAMPLEID: s1\n# SCANID: 42\n";
}

TEST(AngReaderErrors, MissingFileFailsTheInformationPass)
{
  EbsdTest::TempDir dir;
  ReaderRun run = Read(dir.path("absent.ang"));
  EXPECT_EQ(run.Information, 0);
  EXPECT_TRUE(run.Messages->HasError("Error reading Ang file header"));
  // A failed pass is not taken for a read header: the next one tries again.
  run.Messages->Errors.clear();
  // The message list was just emptied so that the old error cannot satisfy the check below.
  // Modified is needed as well, or the pipeline might not run the information pass a second time.
  run.Reader->Modified();
  EbsdTest::captureStdout([&] { run.Reader->UpdateInformation(); });
  EXPECT_TRUE(run.Messages->HasError("Error reading Ang file header"));
}

// The reader's own messages reach the output window through the source:
// its errors as errors, a premature end as a warning; none on standard
// output.
TEST(AngReaderErrors, ReaderMessagesBecomeErrorsAndWarningsOfTheSource)
{
  EbsdTest::TempDir dir;
  ReaderRun missing = Read(dir.path("absent.ang"));
  EXPECT_TRUE(missing.Messages->HasError("Ang file could not be opened: " + dir.path("absent.ang")));
  EXPECT_EQ(missing.Stdout, "");

  // The header announces six points and only one follows, which makes the end of the file
  // premature.
  const std::string path = dir.write("short.ang", Header("2", "SqrGrid") + "0.5 0.25 0.125 0 0 10 0.9 1 0 0\n");
  ReaderRun shortFile = Read(path);
  // A short file is still a successful read: the data pass returns 1, and the shortage is reported
  // by exactly one warning and no error.
  EXPECT_EQ(shortFile.Data, 1);
  EXPECT_TRUE(shortFile.Messages->Errors.empty());
  ASSERT_EQ(shortFile.Messages->Warnings.size(), 1u);
  EXPECT_NE(shortFile.Messages->Warnings[0].find("Premature End Of File reached.\n" + path), std::string::npos);
  EXPECT_EQ(shortFile.Stdout, "");
}

TEST(AngReaderErrors, NoRowsFailsTheExtentAfterTheHeaderWasRead)
{
  EbsdTest::TempDir dir;
  ReaderRun run = Read(dir.write("rows0.ang", Header("0", "SqrGrid")));
  EXPECT_EQ(run.Information, 0);
  EXPECT_TRUE(run.Messages->HasError("Error setting the pipeline whole extent"));
  // The failure comes from the extent, after the header was parsed, so the values read from it
  // stay available on the reader.
  EXPECT_STREQ(run.Reader->GetOIMOperator(), "someone");
  EXPECT_STREQ(run.Reader->GetScanID(), "42");
}

TEST(AngReaderErrors, UnusableHexGridHasAZeroExtentAndFailsTheDataPass)
{
  EbsdTest::TempDir dir;
  std::string header = Header("2", "HexGrid");
  // 12 is the length of "NCOLS_ODD: 3". Only the odd count becomes 0 and the even count stays 3,
  // so the header still parses but gives no usable hexagonal grid.
  header.replace(header.find("NCOLS_ODD: 3"), 12, "NCOLS_ODD: 0");
  ReaderRun run = Read(dir.write("hex.ang", header + "0 0 0 0 0 1 1 1 0 0\n"));
  // The information pass accepts this header and publishes a single-point extent; the error
  // appears only when data is requested.
  EXPECT_EQ(run.Information, 1);
  EXPECT_EQ(WholeExtent(run.Reader), (std::array<int, 6>{ 0, 0, 0, 0, 0, 0 }));
  EXPECT_EQ(run.Data, 0);
  EXPECT_TRUE(run.Messages->HasError("Error reading AngFile"));
}

TEST(AngReaderErrors, NoFileNameFailsTheDataPassQuietly)
{
  ReaderRun run = Read("");
  EXPECT_EQ(run.Data, 0);
  EXPECT_FALSE(run.Messages->HasError("Error reading"));
}

TEST(AngReader, ShortFileKeepsZerosForTheMissingPoints)
{
  EbsdTest::TempDir dir;
  // Two of six points; no reorientation.
  ReaderRun run = Read(dir.write("short.ang", Header("2", "SqrGrid") + "0.5 0.25 0.125 0 0 10 0.9 1 0 0\n0.5 0.25 0.125 0.5 0 10 0.9 1 0 0\n"),
    [](vtkAngReader* r) { r->SetUpperRight(0); });
  ASSERT_EQ(run.Data, 1);
  EXPECT_EQ(run.Value(0, 1), 0.5f);
  EXPECT_EQ(run.Value(6, 1), 0.5f);
  for (vtkIdType i = 2; i < 6; ++i)
  {
    EXPECT_EQ(run.Value(0, i), 0.0f);
    EXPECT_EQ(run.Value(5, i), 0.0f);
  }
  // The points the file did not supply are not indexed, wherever the
  // reorientation of the default origin puts them: the two points with the
  // file's Phi are.
  for (bool turned : { false, true })
  {
    ReaderRun r = Read(dir.path("short.ang"), [turned](vtkAngReader* reader) { reader->SetUpperRight(turned ? 1 : 0); });
    ASSERT_EQ(r.Data, 1);
    for (vtkIdType i = 0; i < 6; ++i)
    {
      EXPECT_EQ(r.Value(8, i), r.Value(1, i) == 0.25f ? 1.0f : 0.0f) << i << (turned ? " turned" : "");
    }
  }
}
} // namespace

// Columns past the tenth are blocks of their own after the eight, under the
// names of the header's COLUMN_HEADERS line or "Column 12", in both layouts.
TEST(AngReader, ColumnsPastTheTenthAreBlocksOfTheirNames)
{
  EbsdTest::TempDir dir;
  std::string text = Header("2", "SqrGrid");
  text.insert(0, "# COLUMN_COUNT: 12\n# COLUMN_HEADERS: phi1, PHI, phi2, x, y, IQ, CI, Phase ID, SEM, Fit, "
                 "PRIAS Bottom Strip\n");
  for (int n = 0; n < 6; ++n)
  {
    text += "0.5 0.25 0.125 " + std::to_string(n % 3) + " " + std::to_string(n / 3) + " " + std::to_string(n) +
      " 0.9 1 0 0 " + std::to_string(100 + n) + " " + std::to_string(200 + n) + "\n";
  }
  const std::string path = dir.write("extra.ang", text);
  ReaderRun run = Read(path, [](vtkAngReader* r) { r->SetUpperRight(0); });
  ASSERT_EQ(run.Data, 1);
  vtkMultiBlockDataSet* out = run.Output();
  ASSERT_EQ(out->GetNumberOfBlocks(), 11u);
  EXPECT_STREQ(out->GetMetaData(8u)->Get(vtkCompositeDataSet::NAME()), "PRIAS Bottom Strip");
  EXPECT_STREQ(out->GetMetaData(9u)->Get(vtkCompositeDataSet::NAME()), "Column 12");
  EXPECT_STREQ(out->GetMetaData(10u)->Get(vtkCompositeDataSet::NAME()), "Indexed");
  for (vtkIdType i = 0; i < 6; ++i)
  {
    EXPECT_EQ(run.Value(8, i), 100.0f + i);
    EXPECT_EQ(run.Value(9, i), 200.0f + i);
  }
  ReaderRun image = Read(path, [](vtkAngReader* r) {
    r->SetUpperRight(0);
    r->SetOutputLayout(0);
  });
  ASSERT_EQ(image.Data, 1);
  vtkImageData* single = vtkImageData::SafeDownCast(image.Reader->GetOutputDataObject(0));
  ASSERT_TRUE(single);
  vtkDataArray* strip = single->GetPointData()->GetArray("PRIAS Bottom Strip");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->GetDataType(), VTK_FLOAT);
  EXPECT_EQ(strip->GetTuple1(5), 105.0);
  ASSERT_TRUE(single->GetPointData()->GetArray("Column 12"));
}

// Progress moves while the file is read (ParaView's progress bar on a large
// scan), rises monotonically and ends at 1.
TEST(AngReader, ProgressMovesWhileTheFileIsRead)
{
  EbsdTest::TempDir dir;
  const std::string path = WriteScan(dir, AngOptions(500, 400));
  std::vector<double> progress;
  vtkNew<vtkCallbackCommand> observer;
  // The callback is a plain function pointer, so its lambda cannot capture anything and receives
  // the vector through the client data. The vector must therefore outlive the run.
  observer->SetClientData(&progress);
  observer->SetCallback([](vtkObject*, unsigned long, void* clientData, void* callData) {
    // For a ProgressEvent the call data points to a double holding the progress fraction.
    static_cast<std::vector<double>*>(clientData)->push_back(*static_cast<double*>(callData));
  });
  // The observer is attached through configure so that it is in place for the first progress event
  // of the run.
  ReaderRun run = Read(path, [&](vtkAngReader* r) { r->AddObserver(vtkCommand::ProgressEvent, observer); });
  ASSERT_EQ(run.Data, 1);
  ASSERT_FALSE(progress.empty());
  size_t whileReading = 0;
  for (size_t i = 0; i < progress.size(); ++i)
  {
    if (i > 0)
    {
      EXPECT_GE(progress[i], progress[i - 1]);
    }
    // Values of 0 and those from 0.75 upwards do not count, so a reader that only reports its
    // start and its final stages would fail the check after the loop.
    whileReading += (progress[i] > 0.0 && progress[i] < 0.75) ? 1 : 0;
  }
  EXPECT_GE(whileReading, 2u); // 200,000 points: several steps of the data loop
  EXPECT_EQ(progress.back(), 1.0);
}

// A hexagonal scan of known grains opens as its square image: extent,
// spacing and the header values as the file gives them; every block's value
// at every image point is the generator's value of the point the rule picks,
// after the scan origin; X and Y Position are the image points' own
// coordinates.
namespace
{
// Here lowerLeft comes before upperLeft, the reverse of OriginCase, so a row of values copied from
// one table to the other would set the wrong flag. There is no lowerRight field.
struct HexOriginCase
{
  const char* what;
  int upperRight, lowerLeft, upperLeft;
  bool rotate, reorder, align;
};

// Parameterised tests run under the name Settings/AngReaderHexGrid, while the plain TESTs further
// down use AngReaderHexGrid itself. A filter for one does not select the other.
class AngReaderHexGrid : public testing::TestWithParam<HexOriginCase>
{
};

TEST_P(AngReaderHexGrid, OpensAsTheSquareImage)
{
  const HexOriginCase& c = GetParam();
  EbsdTest::TempDir dir;
  auto options = AngOptions(7, 5, 2);
  options.hexGrid = true;
  ReaderRun run = Read(WriteScan(dir, options), [&](vtkAngReader* r) {
    r->SetUpperRight(c.upperRight);
    r->SetLowerLeft(c.lowerLeft);
    r->SetUpperLeft(c.upperLeft);
  });
  ASSERT_EQ(run.Information, 1);
  ASSERT_EQ(run.Data, 1) << run.Stdout;
  // rfind with start position 0 can match only at the beginning, so this is a prefix test and
  // tolerates characters after the name.
  EXPECT_EQ(std::string(run.Reader->GetGrid()).rfind("HexGrid", 0), 0u); // the value as the reader keeps it
  EXPECT_EQ(run.Reader->GetNumOddCols(), 7);
  EXPECT_EQ(run.Reader->GetNumEvenCols(), 6);
  EXPECT_EQ(run.Reader->GetNumRows(), 5);
  EXPECT_FLOAT_EQ(run.Reader->GetXStep(), 0.5f);
  // The 0.25 from AngOptions does not apply to this scan. Rows of a hexagonal grid lie 0.5 *
  // sqrt(3) / 2 apart, which is 0.433013 to six decimals.
  EXPECT_FLOAT_EQ(run.Reader->GetYStep(), 0.433013f);
  // Odd rows have 7 points and even rows 6, offset by half a step. Placing both on one raster
  // takes columns of 0.25, half the x step, and 7 + 6 = 13 of them: the last is at 12 * 0.25 =
  // 3.0, the same as 6 * 0.5.
  const int W = 13;
  const int R = 5;
  EXPECT_EQ(WholeExtent(run.Reader), (std::array<int, 6>{ 0, W - 1, 0, R - 1, 0, 0 }));
  // The column blocks and the indexed flags, all of the square image.
  ASSERT_EQ(run.Output()->GetNumberOfBlocks(), 9u);
  for (unsigned int b = 0; b < 9; ++b)
  {
    EXPECT_STREQ(run.Output()->GetMetaData(b)->Get(vtkCompositeDataSet::NAME()), b < 8 ? BlockNames[b] : "Indexed");
    const double* s = run.Block(b)->GetSpacing();
    EXPECT_DOUBLE_EQ(s[0], 0.25);
    EXPECT_DOUBLE_EQ(s[1], static_cast<double>(0.433013f));
    EXPECT_EQ(run.Block(b)->GetNumberOfPoints(), W * R);
  }
  const Generator gen(options);
  const AngGridSize grid = angGridSize("HexGrid", 7, 6, 5);
  for (int row = 0; row < R; ++row)
  {
    for (int i = 0; i < W; ++i)
    {
      // Rows alternate in length, so the file index cannot be computed as row times a fixed width.
      // The picking rule is taken from AngGrid.h and not repeated here, so the expected values
      // follow any change made there.
      const size_t k = grid.rowStart(row) + static_cast<size_t>(hexSourceColumn(grid, row, i));
      const Orvex::SampleScan::AngPoint p = gen.angPoint(k);
      // The reorientation acts on the 13 by 5 image, after points have been picked for it, so the
      // image width is passed and not a row length of the file.
      const vtkIdType m = OrientedIndex(row, i, R, W, c.rotate, c.reorder);
      const vtkIdType own = static_cast<vtkIdType>(row) * W + i;
      const float phi1 = c.align ? AlignedPhi1(p.phi1) : p.phi1;
      SCOPED_TRACE(std::string(c.what) + " row " + std::to_string(row) + " column " + std::to_string(i));
      EXPECT_EQ(run.Value(0, m), phi1);
      EXPECT_EQ(run.Value(2, m), p.phi2);
      EXPECT_EQ(run.Value(4, m), p.confidenceIndex);
      EXPECT_EQ(run.Value(5, m), static_cast<float>(p.phase));
      EXPECT_EQ(run.Value(6, own), static_cast<float>(i * 0.25));
      // The step is first a float and then widened, as in the spacing check above. Multiplying by
      // the double literal 0.433013 could round to a different float and break the exact
      // comparison.
      EXPECT_EQ(run.Value(7, own), static_cast<float>(row * static_cast<double>(0.433013f)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, AngReaderHexGrid,
  testing::Values(HexOriginCase{ "default UpperRight", 1, 0, 0, true, false, true },
    HexOriginCase{ "LowerLeft", 0, 1, 0, false, false, true },
    HexOriginCase{ "UpperLeft", 0, 0, 1, false, true, true },
    HexOriginCase{ "none", 0, 0, 0, false, false, false }));

// Pieces of a hexagonal scan (pvserver under MPI) are the rows of the square
// image.
TEST(AngReaderHexGrid, PiecesAreRowsOfTheSquareImage)
{
  EbsdTest::TempDir dir;
  auto options = AngOptions(6, 9);
  options.hexGrid = true;
  const std::string path = WriteScan(dir, options);
  ReaderRun whole = Read(path);
  ASSERT_EQ(whole.Data, 1);
  // 6 points in odd rows plus 5 in even rows.
  const int W = 11;
  for (int piece = 0; piece < 3; ++piece)
  {
    vtkNew<vtkAngReader> reader;
    reader->SetFileName(path.c_str());
    EbsdTest::captureStdout([&] { reader->UpdatePiece(piece, 3, 0); });
    vtkMultiBlockDataSet* out = vtkMultiBlockDataSet::SafeDownCast(reader->GetOutputDataObject(0));
    ASSERT_EQ(out->GetNumberOfBlocks(), 9u);
    vtkImageData* block = vtkImageData::SafeDownCast(out->GetBlock(4));
    const int* e = block->GetExtent();
    EXPECT_EQ(ExtentOf(vtkImageData::SafeDownCast(out->GetBlock(8))), ExtentOf(block)) << piece;
    // Pieces divide the rows only, so each one must span the full width. The index into the whole
    // image below relies on this.
    ASSERT_EQ(e[1], W - 1) << piece;
    for (int row = e[2]; row <= e[3]; ++row)
    {
      for (int i = 0; i <= e[1]; ++i)
      {
        // GetScalarComponentAsFloat takes extent coordinates, so the row needs no offset for the
        // piece, while the whole scan is read by flat index: row 3, column 2 is 3 * 11 + 2 = 35.
        EXPECT_EQ(block->GetScalarComponentAsFloat(i, row, 0, 0), whole.Value(4, static_cast<vtkIdType>(row) * W + i))
          << "piece " << piece << " row " << row << " column " << i;
      }
    }
  }
}
} // namespace

// An older export (the GRID line, no grid size) opens as the same scan with
// the header that gives it: the values laid out from the positions are the
// published header values, and every block is the same.
TEST(AngReaderHexGrid, OlderExportsOpenAsTheScanWithTheGridSize)
{
  EbsdTest::TempDir dir;
  for (bool hexagonal : { false, true })
  {
    auto options = AngOptions(9, 6, 2);
    options.yStep = 0.5f;
    options.hexGrid = hexagonal;
    const std::string full = WriteScan(dir, options, "full.ang");
    // Only this option changes between the two files. Seed and dimensions stay the same, so both
    // describe the same points and differ in what the header says about the grid.
    options.gridSize = false;
    const std::string old = WriteScan(dir, options, "old.ang");
    ReaderRun a = Read(full);
    ReaderRun b = Read(old);
    ASSERT_EQ(b.Information, 1) << b.Stdout;
    ASSERT_EQ(b.Data, 1) << b.Stdout;
    // The line that says so is a warning in the output window.
    bool said = false;
    // Other warnings are allowed; it is enough that one of them contains the text.
    for (const std::string& w : b.Messages->Warnings)
    {
      said = said || w.find("laid out from the X and Y positions") != std::string::npos;
    }
    EXPECT_TRUE(said);
    EXPECT_EQ(WholeExtent(b.Reader), WholeExtent(a.Reader)) << hexagonal;
    EXPECT_EQ(b.Reader->GetNumOddCols(), a.Reader->GetNumOddCols());
    EXPECT_EQ(b.Reader->GetNumEvenCols(), a.Reader->GetNumEvenCols());
    EXPECT_EQ(b.Reader->GetNumRows(), a.Reader->GetNumRows());
    // Steps worked out from positions carry the rounding of the numbers in the file, so they are
    // compared with a tolerance, whereas the row and column counts must match exactly.
    EXPECT_NEAR(b.Reader->GetXStep(), a.Reader->GetXStep(), 1e-5);
    EXPECT_NEAR(b.Reader->GetYStep(), a.Reader->GetYStep(), 1e-5);
    // Covers the angle, quality, confidence and phase columns, which are read from the file in
    // both cases and so must be identical bit for bit. The position blocks are not part of this
    // comparison.
    for (unsigned int block = 0; block < 6; ++block)
    {
      const vtkIdType n = a.Block(block)->GetNumberOfPoints();
      // Fatal, because the loop below uses the point count of one scan to index the other.
      ASSERT_EQ(b.Block(block)->GetNumberOfPoints(), n);
      for (vtkIdType i = 0; i < n; ++i)
      {
        EXPECT_EQ(b.Value(block, i), a.Value(block, i)) << "block " << block << " point " << i;
      }
    }
  }
}
