// AngReader on .ang fixtures written as instruments write them: TSL headers
// with notes and several phase blocks, LF and CRLF line ends, 8- to
// 10-column data, truncated files, long lines, and broken headers.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h> // setrlimit: a process that may start few threads

#include <gtest/gtest.h>

#include "EbsdTestUtils.h"
#include "ebsd/TSL/AngReader.h"

namespace
{
// Header fields that the cases change; an empty optional value means the
// line is left out.
struct AngHeader
{
  // The counts are strings so that a case can give zero, negative, oversized or absent values. The
  // defaults describe 3 columns by 2 rows, the 6 points that angData(2, 3) writes, so changing a
  // count here without the data makes the file short or invalid.
  std::string grid = "SqrGrid";
  std::string nColsOdd = "3";
  std::string nColsEven = "3";
  std::string nRows = "2";
};

// Builds the header in file order, ending with a "#" line so that data lines can be appended
// directly. Tests that insert text search it for "# GRID" or "# OPERATOR", and the original-header
// check compares it byte for byte.
std::string angHeader(const AngHeader& h = AngHeader())
{
  std::string s;
  s += "# TEM_PIXperUM          1.000000\n";
  s += "# x-star                0.509000\n";
  s += "# y-star                0.742000\n";
  s += "# z-star                0.640000\n";
  s += "# WorkingDistance       15.000000\n";
  s += "#\n";
  s += "# NOTES: Start\n";
  // The note begins like a phase line but has a word where the number would be. The tests count
  // two phases, so a parser that takes every line starting with "Phase" fails.
  s += "# Phase index: 0 for single phase, starting at 1 for multiphase\n";
  s += "# NOTES: End\n";
  s += "#\n";
  s += "# Phase 1\n";
  s += "# MaterialName  \tNickel\n";
  s += "# Formula     \tNi\n";
  s += "# Info \t\tcubic test phase\n";
  s += "# Symmetry              43\n";
  s += "# LatticeConstants      3.560 3.560 3.560  90.000  90.000  90.000\n";
  s += "# NumberFamilies        3\n";
  s += "# hklFamilies   \t 1  1  1 1 8.469246 1\n";
  s += "# hklFamilies   \t 2  0  0 1 7.034325 1\n";
  // The fourth and sixth values, 3 and 2, lie above 1 on purpose: the test of this family expects
  // both to come back as 1.
  s += "# hklFamilies   \t 2  2  0 3 4.020208 2\n";
  s += "# ElasticConstants \t-1.000000 -1.000000 -1.000000 -1.000000 -1.000000 -1.000000\n";
  // No blank separates the key from its first value, so the parser has to split "Categories1"
  // itself to return five ones.
  s += "# Categories1 1 1 1 1\n";
  s += "#\n";
  s += "# Phase 2\n";
  s += "# MaterialName  \tTitanium (Alpha)\n";
  s += "# Formula     \tTi\n";
  // Only tabs follow the key, and the expected value is an empty text.
  s += "# Info \t\t\n";
  s += "# Symmetry              62\n";
  s += "# LatticeConstants      2.950 2.950 4.680  90.000  90.000 120.000\n";
  s += "# NumberFamilies        1\n";
  s += "# hklFamilies   \t 1  0  0 1 5.5 1\n";
  s += "# Categories0 0 0 0 0\n";
  s += "#\n";
  // An empty grid leaves the whole line out, which differs from a GRID line with an unknown name,
  // although the error cases expect -300 for both.
  if(!h.grid.empty())
    s += "# GRID: " + h.grid + "\n";
  s += "# XSTEP: 0.500000\n";
  s += "# YSTEP: 0.250000\n";
  if(!h.nColsOdd.empty())
    s += "# NCOLS_ODD: " + h.nColsOdd + "\n";
  if(!h.nColsEven.empty())
    s += "# NCOLS_EVEN: " + h.nColsEven + "\n";
  if(!h.nRows.empty())
    s += "# NROWS: " + h.nRows + "\n";
  s += "#\n";
  s += "# OPERATOR: Administrator\n";
  s += "#\n";
  s += "# SAMPLEID: S-17\n";
  s += "#\n";
  s += "# SCANID: scan 4\n";
  s += "#\n";
  return s;
}

// Exactly representable values of point k (file order) at row i, column j.
struct Point
{
  float phi1, phi, phi2, x, y, iq, ci;
  int phase;
  float sem, fit;
};

// The running number k sets the values that differ from point to point, while i and j set only the
// positions. Point 5 at row 1, column 2 gets phi1 1.25, phi2 2.625, x 1, y 0.25, quality 105,
// phase 2 and signal 55. The steps are binary fractions that the printed decimals hold in full, so
// the tests can compare with exact equality.
Point pointValues(int k, int i, int j)
{
  return Point{0.25f * static_cast<float>(k), 1.5f, 2.0f + 0.125f * static_cast<float>(k),
               0.5f * static_cast<float>(j), 0.25f * static_cast<float>(i), 100.0f + static_cast<float>(k), 0.5f,
               1 + k % 2, 50.0f + static_cast<float>(k), 0.75f};
}

// Prints all ten values, then splits the text at blanks and joins the first ones again. Rewrite
// the format with blanks between the values, or the split yields fewer of them.
std::string dataLine(const Point& p, int columns)
{
  char text[256];
  std::snprintf(text, sizeof(text), "  %.5f %.5f %.5f %12.5f %12.5f %.1f %.3f  %d %8.3f %.3f", p.phi1, p.phi,
                p.phi2, p.x, p.y, p.iq, p.ci, p.phase, p.sem, p.fit);
  // Cut the line after the requested number of values.
  std::istringstream in(text);
  std::string out, value;
  // The extraction also ends the loop, so asking for more than ten columns still gives ten; the
  // eleven-column test therefore adds its extra value itself.
  for(int c = 0; c < columns && in >> value; ++c)
  {
    out += (c == 0 ? "  " : " ") + value;
  }
  return out;
}

// Writes the points row by row with k running on across rows. A negative line count writes the
// whole grid, 0 gives an empty text, and 4 on a 2 by 3 grid gives points 0 to 3, which is row 0
// and the first point of row 1.
std::string angData(int rows, int cols, int columns = 10, int lines = -1)
{
  std::string s;
  int k = 0;
  for(int i = 0; i < rows; ++i)
  {
    for(int j = 0; j < cols; ++j, ++k)
    {
      // Tested before the line is added, so exactly the requested number of lines is written.
      if(lines >= 0 && k >= lines)
      {
        return s;
      }
      s += dataLine(pointValues(k, i, j), columns) + "\n";
    }
  }
  return s;
}

// Sets the name, reads and returns the reader's code. What the reader prints is captured in either
// case and dropped when no output string is given. The reader is not reset here, so repeated calls
// on one object test rereading.
int readFile(AngReader& reader, const std::string& path, std::string* output = nullptr)
{
  reader.setFileName(path);
  int err = 0;
  std::string out = EbsdTest::captureStdout([&] { err = reader.readFile(); });
  if(output != nullptr)
  {
    *output = out;
  }
  return err;
}

// Compares one point in all ten columns at the same index. Positions stay in file order while the
// other columns move, so this fits only reads without rotation or reordering. The columns must
// exist, since the pointers are indexed without a null check; callers assert a successful read
// first.
void expectPoint(AngReader& r, size_t index, const Point& p, int columns = 10)
{
  EXPECT_EQ(r.getPhi1Pointer()[index], p.phi1) << index;
  EXPECT_EQ(r.getPhiPointer()[index], p.phi) << index;
  EXPECT_EQ(r.getPhi2Pointer()[index], p.phi2) << index;
  EXPECT_EQ(r.getXPosPointer()[index], p.x) << index;
  EXPECT_EQ(r.getYPosPointer()[index], p.y) << index;
  EXPECT_EQ(r.getImageQualityPointer()[index], p.iq) << index;
  EXPECT_EQ(r.getConfidenceIndexPointer()[index], p.ci) << index;
  EXPECT_EQ(r.getPhasePointer()[index], p.phase) << index;
  // A column that the line does not reach is expected as 0, not left undefined: eight columns lack
  // signal and fit, nine lack only the fit.
  EXPECT_EQ(r.getSEMSignalPointer()[index], columns >= 9 ? p.sem : 0.0f) << index;
  EXPECT_EQ(r.getFitPointer()[index], columns >= 10 ? p.fit : 0.0f) << index;
}

// The parameter tells whether the file is written with CRLF line ends.
class AngReaderLineEnds : public testing::TestWithParam<bool>
{
};
} // namespace

// Reads the same scan with either line end and checks header values, phases and points. Only the
// four text entries and the stored header may differ between the two runs.
TEST_P(AngReaderLineEnds, ReadsInstrumentHeaderPhasesAndData)
{
  const bool crlf = GetParam();
  EbsdTest::TempDir dir;
  std::string text = angHeader() + angData(2, 3);
  if(crlf)
  {
    text = EbsdTest::withCrlf(text);
  }
  AngReader r;
  std::string out;
  // A fatal assertion, because the checks below index arrays that a failed read does not provide.
  ASSERT_EQ(readFile(r, dir.write("scan.ang", text), &out), 0);
  EXPECT_EQ(out, "");
  // The expected tail of each text entry follows the line end of the file.
  const std::string eol = crlf ? "\r\n" : "\n";

  EXPECT_EQ(r.getTEMpixPerum(), 1.0f);
  EXPECT_EQ(r.getXStar(), 0.509f);
  EXPECT_EQ(r.getYStar(), 0.742f);
  EXPECT_EQ(r.getZStar(), 0.64f);
  EXPECT_EQ(r.getWorkingDistance(), 15.0f);
  EXPECT_EQ(r.getXStep(), 0.5f);
  EXPECT_EQ(r.getYStep(), 0.25f);
  EXPECT_EQ(r.getNumOddCols(), 3);
  EXPECT_EQ(r.getNumEvenCols(), 3);
  EXPECT_EQ(r.getNumRows(), 2);
  EXPECT_EQ(r.getXDimension(), 3);
  EXPECT_EQ(r.getYDimension(), 2);
  // Text values keep the line end that the reader left in the buffer.
  EXPECT_EQ(r.getGrid(), "SqrGrid" + eol);
  EXPECT_EQ(r.getOIMOperator(), "Administrator" + eol);
  EXPECT_EQ(r.getSampleID(), "S-17" + eol);
  EXPECT_EQ(r.getScanID(), "scan 4" + eol);

  // The original header: the '#' lines with their line ends, without the
  // first data line.
  EXPECT_EQ(r.getOriginalHeader(), crlf ? EbsdTest::withCrlf(angHeader()) : angHeader());

  // Two phases; the "Phase index" note is not a phase.
  std::vector<AngPhase::Pointer> phases = r.getPhaseVector();
  // Fatal as well: the two elements are dereferenced next.
  ASSERT_EQ(phases.size(), 2u);
  const AngPhase& ni = *phases[0];
  EXPECT_EQ(ni.getPhaseIndex(), 1);
  EXPECT_EQ(ni.getMaterialName(), "Nickel");
  EXPECT_EQ(ni.getFormula(), "Ni");
  EXPECT_EQ(ni.getInfo(), "cubic test phase");
  // The header's symmetry number 43 maps to the cubic constant, from which the crystal structure
  // is then derived; 62 in the second block leads to hexagonal in the same way.
  EXPECT_EQ(ni.getSymmetry(), Ebsd::Ang::CubicSymmetry);
  EXPECT_EQ(ni.determineCrystalStructure(), static_cast<unsigned int>(Ebsd::Cubic));
  EXPECT_EQ(ni.getLatticeConstants(), (std::vector<float>{3.56f, 3.56f, 3.56f, 90.f, 90.f, 90.f}));
  EXPECT_EQ(ni.getNumberFamilies(), 3);
  ASSERT_EQ(ni.getHKLFamilies().size(), 3u);
  // The third family line reads 2 2 0 3 4.020208 2, the only one in this header with flags above
  // 1.
  const HKLFamily& f3 = *ni.getHKLFamilies()[2];
  EXPECT_EQ(f3.h, 2);
  EXPECT_EQ(f3.k, 2);
  EXPECT_EQ(f3.l, 0);
  EXPECT_EQ(f3.s1, 1); // 3 limited to 1
  EXPECT_EQ(f3.diffractionIntensity, 4.020208f);
  EXPECT_EQ(f3.s2, 1); // 2 limited to 1
  EXPECT_EQ(ni.getCategories(), (std::vector<int>{1, 1, 1, 1, 1}));
  const AngPhase& ti = *phases[1];
  EXPECT_EQ(ti.getPhaseIndex(), 2);
  EXPECT_EQ(ti.getMaterialName(), "Titanium (Alpha)");
  EXPECT_EQ(ti.getInfo(), "");
  EXPECT_EQ(ti.determineCrystalStructure(), static_cast<unsigned int>(Ebsd::Hexagonal));
  EXPECT_EQ(ti.getHKLFamilies().size(), 1u);
  EXPECT_EQ(ti.getCategories(), (std::vector<int>{0, 0, 0, 0, 0}));

  ASSERT_EQ(r.getNumberOfElements(), 6u);
  int k = 0;
  for(int i = 0; i < 2; ++i)
  {
    for(int j = 0; j < 3; ++j, ++k)
    {
      // Without orientation options the index in the arrays equals the file order.
      expectPoint(r, static_cast<size_t>(k), pointValues(k, i, j));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LfAndCrlf, AngReaderLineEnds, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "crlf" : "lf"; });

// Each data line may hold eight to eleven values. Missing optional columns are expected as 0 and
// an eleventh value is ignored.
TEST(AngReader, ReadsEightNineTenAndElevenColumns)
{
  EbsdTest::TempDir dir;
  for(int columns : {8, 9, 10, 11})
  {
    std::string data = angData(2, 3, columns);
    if(columns == 11)
    {
      data = angData(2, 3, 10);
      // Inserting five characters moves the line break to pos + 5, so a step of 6 lands just
      // behind it. A step of 5 would find the same break again and the loop would not end.
      for(size_t pos = 0; (pos = data.find('\n', pos)) != std::string::npos; pos += 6)
      {
        data.insert(pos, " 9.99");
      }
    }
    AngReader r;
    ASSERT_EQ(readFile(r, dir.write("c.ang", angHeader() + data)), 0) << columns;
    for(int k = 0; k < 6; ++k)
    {
      // In three columns, k / 3 is the row and k % 3 the column: point 4 is row 1, column 1.
      expectPoint(r, static_cast<size_t>(k), pointValues(k, k / 3, k % 3), columns);
    }
  }
}

// Here the file has all ten columns and the field count alone decides. Nine leaves out the fit,
// eight also the signal; the pointers are then null, unlike a short data line, which yields an
// array of zeros.
TEST(AngReader, NumberOfFieldsBelowTenDropsOptionalColumns)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("c.ang", angHeader() + angData(2, 3));
  AngReader r;
  r.setNumFields(9);
  ASSERT_EQ(readFile(r, path), 0);
  EXPECT_EQ(r.getFitPointer(), nullptr);
  ASSERT_NE(r.getSEMSignalPointer(), nullptr);
  // The same reader is used again, so the signal column of the read before must be gone
  // afterwards.
  r.setNumFields(8);
  ASSERT_EQ(readFile(r, path), 0);
  EXPECT_EQ(r.getFitPointer(), nullptr);
  EXPECT_EQ(r.getSEMSignalPointer(), nullptr);
  EXPECT_NE(r.getPhi1Pointer(), nullptr);
}

TEST(AngReader, HeaderKeyForms)
{
  // The colon and the blank after '#' are optional, and extra blanks are accepted. The last form
  // carries its line end, as in a buffer filled from a file.
  for(const char* line : {"# NROWS: 3", "# NROWS 3", "#NROWS 3", "#   NROWS:3\r\n"})
  {
    AngReader r;
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof(buffer), "%s", line);
    r.parseHeaderLine(buffer, sizeof(buffer));
    EXPECT_EQ(r.getNumRows(), 3) << line;
    // A line that starts with '#' does not end the header; only a line of another kind does.
    EXPECT_FALSE(r.getHeaderIsComplete());
  }
  AngReader r;
  char buffer[1024] = "# nrows 3"; // keys are case-sensitive
  r.parseHeaderLine(buffer, sizeof(buffer));
  // The value is still the -1 that stands there before a row count has been parsed.
  EXPECT_EQ(r.getNumRows(), -1);
}

namespace
{
struct ErrorCase
{
  const char* name;
  // Edits a copy of the default header, so each case departs from a valid file only where its
  // function says.
  std::function<void(AngHeader&)> change;
  int code;
  std::string message; // expected start of the output
};

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// the object's raw bytes. Keep it in the same namespace as ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
  *os << c.name;
}

class AngReaderErrors : public testing::TestWithParam<ErrorCase>
{
};

// Both are prefixes only. The rest of these messages varies with the file, and the test looks for
// the path separately.
const std::string NumCols = "NumCols Sanity Check not correct";
const std::string TooMany = "The header of ";

// One case for each header fault, with the code and the start of the message expected for it.
std::vector<ErrorCase> errorCases()
{
  // An empty text drops the line, which must fail like a bad value does. On a square grid the two
  // column counts must agree, so 4 against 3 and 2 against 3 both give -500. The last two cases
  // fail on size: three counts of 2147483647 ask for about 4.6e18 points, and 100000 rows of 3 ask
  // for 300000 points from a file with six data lines.
  return {
    {"no_nrows", [](AngHeader& h) { h.nRows = ""; }, -200,
     "NumRows Sanity Check not correct. Check the entry for NROWS in the .ang file\n"},
    {"zero_nrows", [](AngHeader& h) { h.nRows = "0"; }, -200, "NumRows Sanity Check not correct."},
    {"negative_nrows", [](AngHeader& h) { h.nRows = "-2"; }, -200, "NumRows Sanity Check not correct."},
    {"hex_zero_ncols_odd", [](AngHeader& h) { h.grid = "HexGrid"; h.nColsOdd = "0"; }, -500, NumCols},
    {"hex_no_ncols_even", [](AngHeader& h) { h.grid = "HexGrid"; h.nColsEven = ""; }, -500, NumCols},
    {"grid_sqr", [](AngHeader& h) { h.grid = "Sqr"; }, -300, "Ang file is missing the 'GRID' header entry.\n"},
    {"no_grid", [](AngHeader& h) { h.grid = ""; }, -300, "Ang file is missing the 'GRID' header entry.\n"},
    {"tab_before_grid", [](AngHeader& h) { h.grid = "\tSqrGrid"; }, -300, "Ang file is missing the 'GRID'"},
    {"no_ncols_even", [](AngHeader& h) { h.nColsEven = ""; }, -500, NumCols},
    {"zero_ncols_even", [](AngHeader& h) { h.nColsEven = "0"; }, -500, NumCols},
    {"ncols_differ", [](AngHeader& h) { h.nColsOdd = "4"; }, -500, NumCols},
    {"ncols_odd_smaller", [](AngHeader& h) { h.nColsOdd = "2"; }, -500, NumCols},
    {"overflowing_count", [](AngHeader& h) { h.nRows = h.nColsOdd = h.nColsEven = "2147483647"; }, -600, TooMany},
    {"count_beyond_file_size", [](AngHeader& h) { h.nRows = "100000"; }, -600, TooMany},
  };
}
} // namespace

// Runs one faulty header over intact data, so the code and the message can only come from the
// header.
TEST_P(AngReaderErrors, ReturnsCodeAndMessage)
{
  EbsdTest::TempDir dir;
  AngHeader h;
  GetParam().change(h);
  const std::string path = dir.write("bad.ang", angHeader(h) + angData(2, 3));
  AngReader r;
  std::string out;
  EXPECT_EQ(readFile(r, path, &out), GetParam().code);
  // The output is cut to the length of the expected start. If it is shorter, the comparison fails
  // without throwing, and the full text is shown.
  EXPECT_EQ(out.substr(0, GetParam().message.size()), GetParam().message) << out;
  // Selects the codes -500 and -600, whose messages carry the path. The full -200 and -300 texts
  // in the table have none.
  if(GetParam().code <= -500)
  {
    EXPECT_NE(out.find(path), std::string::npos) << "the message names the file: " << out;
  }
  // Nothing is left allocated, and the header parsed so far stays.
  EXPECT_EQ(r.getPhi1Pointer(), nullptr);
  EXPECT_EQ(r.getNumberOfElements(), 0u);
  EXPECT_EQ(r.getPhaseVector().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Headers, AngReaderErrors, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& p) { return std::string(p.param.name); });

// The two column counts are not treated alike: without NCOLS_ODD the read succeeds with the even
// count of 3, whereas a missing NCOLS_EVEN is one of the error cases.
TEST(AngReader, MissingNColsOddReadsWithNColsEven)
{
  EbsdTest::TempDir dir;
  AngHeader h;
  h.nColsOdd = "";
  AngReader r;
  ASSERT_EQ(readFile(r, dir.write("a.ang", angHeader(h) + angData(2, 3))), 0);
  EXPECT_EQ(r.getNumberOfElements(), 6u);
  // Checking the last point shows that the row length was right, not just the total.
  expectPoint(r, 5, pointValues(5, 1, 2));
}

TEST(AngReader, UnopenableFile)
{
  EbsdTest::TempDir dir;
  AngReader r;
  r.setFileName(dir.path("missing.ang"));
  int err = 0;
  std::string out = EbsdTest::captureStdout([&] { err = r.readFile(); });
  EXPECT_EQ(err, -100);
  EXPECT_EQ(out, "Ang file could not be opened: " + dir.path("missing.ang") + "\n");
  out = EbsdTest::captureStdout([&] { err = r.readHeaderOnly(); });
  EXPECT_EQ(err, -100);
  EXPECT_EQ(out, "Ang file could not be opened: " + dir.path("missing.ang") + "\n");
  // A directory exists and may even open for reading on Linux, yet it holds no lines; it has to
  // give the same code as a missing file.
  r.setFileName(dir.root().string());
  EXPECT_EQ(r.readFile(), -100);
}

// A short file counts as a success. The arrays keep the full grid size, the points that were read
// are counted separately, and the rest stays zero.
TEST(AngReader, PrematureEndKeepsPointsReadAndZeroFill)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("short.ang", angHeader() + angData(2, 3, 10, 4));
  AngReader r;
  std::string out;
  ASSERT_EQ(readFile(r, path, &out), 0);
  // The text is compared in full, including the reader's own spelling nEvexCells, so rewording the
  // message means changing this line too.
  EXPECT_EQ(out, "Premature End Of File reached.\n" + path +
                   "\nNumRows=2 nEvexCells=3\ncounter=4 totalDataRows=6\nTotal Data Points Read=4\n");
  ASSERT_EQ(r.getNumberOfElements(), 6u);
  EXPECT_EQ(r.getNumberOfPointsRead(), 4u);
  // The last point present, row 1, column 0.
  expectPoint(r, 3, pointValues(3, 1, 0));
  for(size_t k : {size_t(4), size_t(5)})
  {
    // Points past the end of the file are all zero. That differs from an empty line inside the
    // data, which gives -1 in several columns.
    expectPoint(r, k, Point{0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  // A whole file, a failed read and freed columns.
  ASSERT_EQ(readFile(r, dir.write("whole.ang", angHeader() + angData(2, 3))), 0);
  EXPECT_EQ(r.getNumberOfPointsRead(), 6u);
  r.deletePointers();
  EXPECT_EQ(r.getNumberOfPointsRead(), 0u);
  // Restores a count of 4, so that the 0 expected after the failing read below proves that the
  // failure cleared it.
  ASSERT_EQ(readFile(r, path), 0);
  AngHeader noRows;
  noRows.nRows = "0";
  EXPECT_EQ(readFile(r, dir.write("norows.ang", angHeader(noRows) + angData(2, 3))), -200);
  EXPECT_EQ(r.getNumberOfPointsRead(), 0u);
  // A file that cannot be opened fails before the data step: no count of
  // the read before it stays.
  ASSERT_EQ(readFile(r, path), 0);
  // The read just before left a count of 4, which must not survive the failed open.
  EXPECT_EQ(readFile(r, dir.path("missing.ang")), -100);
  EXPECT_EQ(r.getNumberOfPointsRead(), 0u);
}

// The file ends while the header is still being read. That is not an error: the arrays are
// allocated for the six points and hold zeros, and the message reports none read.
TEST(AngReader, HeaderOnlyFileReadsNoPoints)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("header.ang", angHeader());
  AngReader r;
  std::string out;
  ASSERT_EQ(readFile(r, path, &out), 0);
  EXPECT_NE(out.find("counter=0 totalDataRows=6"), std::string::npos) << out;
  EXPECT_EQ(r.getPhi1Pointer()[0], 0.0f);
  EXPECT_EQ(r.getPhasePointer()[0], 0);
}

TEST(AngReader, FinalLineWithoutLineBreakIsData)
{
  EbsdTest::TempDir dir;
  std::string data = angData(2, 3);
  // Removes only the last line break, so all six lines are complete in their values. An empty
  // output shows that the last one was not taken for a premature end.
  data.pop_back();
  AngReader r;
  std::string out;
  ASSERT_EQ(readFile(r, dir.write("a.ang", angHeader() + data), &out), 0);
  EXPECT_EQ(out, "");
  expectPoint(r, 5, pointValues(5, 1, 2));
}

// A reader that treats the rest of an overlong line as a new line would go wrong twice here: the
// header would end too early and the points would shift.
TEST(AngReader, LongLinesDoNotShiftTheLinesAfterThem)
{
  EbsdTest::TempDir dir;
  // A 3000-character comment in the header and a data line whose last value
  // is followed by 2000 characters of padding.
  std::string header = angHeader();
  // The comment stands before the GRID line. Were its tail read as a line of its own, it would not
  // start with '#', would end the header and would hide the grid entries.
  header.insert(header.find("# GRID"), "# " + std::string(3000, 'c') + "\n");
  std::string data = angData(2, 3);
  // Finds the break that ends the second data line, point 1.
  const size_t secondBreak = data.find('\n', data.find('\n') + 1);
  // The padding goes before the break, so 77 becomes an eleventh value of point 1. Read as a
  // separate line it would become point 2 and push the others back.
  data.insert(secondBreak, std::string(2000, ' ') + "77");
  AngReader r;
  std::string out;
  ASSERT_EQ(readFile(r, dir.write("long.ang", header + data), &out), 0);
  // No message about a premature end either, so the number of lines came out right.
  EXPECT_EQ(out, "");
  EXPECT_EQ(r.getNumRows(), 2);
  for(int k = 0; k < 6; ++k)
  {
    expectPoint(r, static_cast<size_t>(k), pointValues(k, k / 3, k % 3));
  }
}

// An empty line does not start with '#', so it ends the header in the middle. It and the header
// lines behind it take up the grid's six points: one empty line and five of the six remaining '#'
// lines, so no real data line is reached.
TEST(AngReader, EmptyLineEndsHeaderAndIsFirstPoint)
{
  EbsdTest::TempDir dir;
  std::string header = angHeader();
  header.insert(header.find("# OPERATOR"), "\n");
  AngReader r;
  ASSERT_EQ(readFile(r, dir.write("a.ang", header + angData(2, 3))), 0);
  EXPECT_EQ(r.getOIMOperator(), ""); // after the end of the header
  // A line without values leaves the angles, signal and fit at 0 but sets positions, quality,
  // confidence and phase to -1.
  expectPoint(r, 0, Point{0, 0, 0, -1, -1, -1, -1, -1, 0, 0});
  // The "#" lines after it are data lines too: they scan no value.
  expectPoint(r, 1, Point{0, 0, 0, -1, -1, -1, -1, -1, 0, 0});
}

TEST(AngReader, PhaseBlocksNotesAndStrayPhaseKeys)
{
  AngReader r;
  // Feeds one line with its line break, as it would come from a file. The buffer is one byte
  // longer than the length passed, so a zero always follows the text.
  auto parse = [&r](const std::string& line) {
    char buffer[1025] = {};
    std::snprintf(buffer, sizeof(buffer), "%s\n", line.c_str());
    r.parseHeaderLine(buffer, 1024);
  };
  parse("# MaterialName  Orphan"); // no phase line yet: the keys of phase 1
  parse("# Phase index: 0 for single phase, starting at 1 for multiphase");
  parse("# Phase: ");
  // Still one phase: neither the note nor the "Phase:" line without a number opened a new block.
  ASSERT_EQ(r.getPhaseVector().size(), 1u);
  EXPECT_EQ(r.getPhaseVector()[0]->getPhaseIndex(), 1);
  EXPECT_EQ(r.getPhaseVector()[0]->getMaterialName(), "Orphan");
  // The index comes from the number in the line, not from the position in the list, so this second
  // entry has index 3.
  parse("# Phase 3");
  parse("# MaterialName\tIron\r");
  // The note must leave phase 3 open, because the formula on the next line is expected there.
  parse("# Phase index: 0 for single phase"); // a note inside a block
  parse("# Formula Fe");
  // The number may follow the colon without a blank.
  parse("# Phase:4");
  parse("# Symmetry 62");
  std::vector<AngPhase::Pointer> phases = r.getPhaseVector();
  ASSERT_EQ(phases.size(), 3u);
  // Drops the orphan entry from the local copy, so that elements 0 and 1 are phases 3 and 4.
  phases.erase(phases.begin());
  EXPECT_EQ(phases[0]->getPhaseIndex(), 3);
  EXPECT_EQ(phases[0]->getMaterialName(), "Iron");
  EXPECT_EQ(phases[0]->getFormula(), "Fe");
  EXPECT_EQ(phases[1]->getPhaseIndex(), 4);
  EXPECT_EQ(phases[1]->getSymmetry(), Ebsd::Ang::HexagonalSymmetry);
  // A new block starts empty and takes over nothing from the iron phase before it.
  EXPECT_EQ(phases[1]->getMaterialName(), "");
}

TEST(AngPhase, HklFamilyLinesAndPrintSelf)
{
  AngPhase::Pointer phase = AngPhase::New();
  // Parses one text from offset 0 and returns the family it appended. The phase collects all
  // three, which the printout at the end relies on.
  auto family = [&phase](const char* text) {
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof(buffer), "%s", text);
    phase->parseHKLFamilies(buffer, 0, sizeof(buffer));
    return phase->getHKLFamilies().back();
  };
  // The flags 3 and 2 are limited to 1, while the intensity passes unchanged.
  HKLFamily::Pointer a = family(" 1 1 1 3 8.5 2");
  EXPECT_EQ(a->h, 1);
  EXPECT_EQ(a->k, 1);
  EXPECT_EQ(a->l, 1);
  EXPECT_EQ(a->s1, 1);
  EXPECT_EQ(a->diffractionIntensity, 8.5f);
  EXPECT_EQ(a->s2, 1);
  // A leading colon is skipped, and values missing at the end of the line become 0.
  HKLFamily::Pointer b = family(": 2 0 -1");
  EXPECT_EQ(b->h, 2);
  EXPECT_EQ(b->l, -1);
  EXPECT_EQ(b->s1, 0);
  EXPECT_EQ(b->diffractionIntensity, 0.0f);
  EXPECT_EQ(b->s2, 0);
  HKLFamily::Pointer c = family("1 1 1 -4 1.5");
  EXPECT_EQ(c->s1, -4); // only values above 1 are limited

  HKLFamily_t record = {};
  // Copies to the plain struct and back into a new object; the intensity and the limited flag must
  // survive both steps.
  a->copyToStruct(&record);
  HKLFamily::Pointer back = HKLFamily::New();
  back->copyFromStruct(&record);
  EXPECT_EQ(back->diffractionIntensity, 8.5f);
  EXPECT_EQ(back->s2, 1);

  phase->setPhaseIndex(1);
  phase->setMaterialName("Nickel");
  phase->setSymmetry(Ebsd::Ang::CubicSymmetry);
  // Two values instead of six: the list is printed as it is, without padding or checking its
  // length.
  phase->setLatticeConstants({3.5f, 90.0f});
  phase->setNumberFamilies(3);
  phase->setCategories({1, 2});
  std::ostringstream out;
  phase->printSelf(out);
  // Families appear in the order they were parsed, with their limited flags. Entries that were not
  // set keep their label with nothing behind it.
  EXPECT_EQ(out.str(), "Phase: 1\nMaterialName: Nickel\nFormula: \nInfo: \nSymmetry: 43\n"
                       "LatticeConstants 3.5 90\nNumberFamilies: 3\nhklFamilies 1 1 1 1 8.5 1\n"
                       "hklFamilies 2 0 -1 0 0 0\nhklFamilies 1 1 1 -4 1.5 0\nCategories 1 2\n");
}

namespace
{
struct TransformCase
{
  int rows, cols;
  bool rotate, reorder;
};

// Also supplies the names of the tests, for instance 2x3_rotate_reorder. GoogleTest accepts only
// letters, digits and underscores there, and the names must be unique within the suite.
void PrintTo(const TransformCase& c, std::ostream* os)
{
  *os << c.rows << "x" << c.cols << (c.rotate ? "_rotate" : "") << (c.reorder ? "_reorder" : "");
}

class AngReaderTransform : public testing::TestWithParam<TransformCase>
{
};
} // namespace

// Recomputes the target of every file point and looks for its values there. Rotating is a half
// turn, reordering flips the rows, and both together only mirror each row.
TEST_P(AngReaderTransform, MovesEveryColumnByTheIndexMap)
{
  const TransformCase c = GetParam();
  EbsdTest::TempDir dir;
  AngHeader h;
  h.nRows = std::to_string(c.rows);
  h.nColsOdd = h.nColsEven = std::to_string(c.cols);
  AngReader r;
  r.setRotateSlice(c.rotate);
  r.setReorderArray(c.reorder);
  ASSERT_EQ(readFile(r, dir.write("t.ang", angHeader(h) + angData(c.rows, c.cols))), 0);
  int k = 0;
  for(int i = 0; i < c.rows; ++i)
  {
    for(int j = 0; j < c.cols; ++j, ++k)
    {
      int x = j, y = i;
      // On a 2 by 3 grid, point 0 goes to index 5 here. If reordering follows, its row flips back
      // to 0 and it ends at index 2.
      if(c.rotate)
      {
        x = c.cols - 1 - x;
        y = c.rows - 1 - y;
      }
      if(c.reorder)
      {
        y = c.rows - 1 - y;
      }
      // Row-major index of the place the point has moved to.
      const size_t m = static_cast<size_t>(y * c.cols + x);
      const Point p = pointValues(k, i, j);
      // Only columns whose values depend on k are compared; phi, confidence and fit are the same
      // for every point here and could not reveal a wrong move.
      EXPECT_EQ(r.getPhi1Pointer()[m], p.phi1) << "k=" << k;
      EXPECT_EQ(r.getPhi2Pointer()[m], p.phi2) << "k=" << k;
      EXPECT_EQ(r.getImageQualityPointer()[m], p.iq) << "k=" << k;
      EXPECT_EQ(r.getPhasePointer()[m], p.phase) << "k=" << k;
      EXPECT_EQ(r.getSEMSignalPointer()[m], p.sem) << "k=" << k;
      // Positions stay in file order.
      EXPECT_EQ(r.getXPosPointer()[k], p.x) << "k=" << k;
      EXPECT_EQ(r.getYPosPointer()[k], p.y) << "k=" << k;
    }
  }
}

// The shapes cover the edges of an in-place exchange: an odd grid with a middle point that stays,
// a single row, a single column, and a run without options in which nothing may move.
INSTANTIATE_TEST_SUITE_P(Grids, AngReaderTransform,
                         testing::Values(TransformCase{2, 3, true, false}, TransformCase{2, 3, false, true},
                                         TransformCase{2, 3, true, true}, TransformCase{3, 3, true, false},
                                         TransformCase{3, 4, true, true}, TransformCase{5, 1, false, true},
                                         TransformCase{1, 4, true, false}, TransformCase{3, 2, false, false}),
                         [](const testing::TestParamInfo<TransformCase>& p) {
                           std::ostringstream name;
                           PrintTo(p.param, &name);
                           return name.str();
                         });

// Fixed target indices, written out by hand, check the map without using the formula of the test
// above.
TEST(AngReader, TransformExamplesOfTwoByThree)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("t.ang", angHeader() + angData(2, 3));
  struct
  {
    bool rotate, reorder;
    // Where file points 0 and 5 end up. Reordering alone moves point 0 from row 0, column 0 to
    // index 3, and point 5 from row 1, column 2 to index 2.
    size_t k0, k5;
  } cases[] = {{true, false, 5, 0}, {false, true, 3, 2}, {true, true, 2, 3}};
  for(const auto& c : cases)
  {
    AngReader r;
    r.setRotateSlice(c.rotate);
    r.setReorderArray(c.reorder);
    ASSERT_EQ(readFile(r, path), 0);
    EXPECT_EQ(r.getPhi1Pointer()[c.k0], pointValues(0, 0, 0).phi1);
    EXPECT_EQ(r.getPhi1Pointer()[c.k5], pointValues(5, 1, 2).phi1);
  }
}

// Alignment subtracts a quarter turn from phi1 and adds a full turn if the result would be
// negative. So 2.0 becomes about 0.4292, and 1.0, which would become -0.5708, turns into about
// 5.7124.
TEST(AngReader, AlignEulersShiftsPhi1)
{
  EbsdTest::TempDir dir;
  std::string data = "2.0 0 0 0 0 1 1 1\n1.0 0 0 0 0 1 1 1\n";
  AngHeader h;
  h.nRows = "1";
  h.nColsOdd = h.nColsEven = "2";
  AngReader r;
  r.setAlignEulers(true);
  ASSERT_EQ(readFile(r, dir.write("e.ang", angHeader(h) + data)), 0);
  // Computed in double and rounded to float once, since arithmetic in float could differ in the
  // last bit from this exact comparison.
  EXPECT_EQ(r.getPhi1Pointer()[0], static_cast<float>(2.0 - 1.5707963267948966));
  EXPECT_EQ(r.getPhi1Pointer()[1], static_cast<float>(1.0 + 4.71238898038469));
  // Checks against plain decimal values, so a wrong constant copied into both places would still
  // show.
  EXPECT_NEAR(r.getPhi1Pointer()[0], 0.4292f, 1e-4);
  EXPECT_NEAR(r.getPhi1Pointer()[1], 5.7124f, 1e-4);
}

TEST(AngReader, ReadHeaderOnlyKeepsLinesAsRead)
{
  EbsdTest::TempDir dir;
  AngReader r;
  r.setFileName(dir.write("h.ang", "# NROWS: 2\r\n# GRID: SqrGrid\r\n1 2 3\r\n4 5 6\r\n"));
  // Success is 1 here, whereas readFile returns 0.
  EXPECT_EQ(r.readHeaderOnly(), 1);
  // The line feed of each line is dropped and the carriage return stays. The first data line,
  // which ended the header, is kept too, unlike after readFile; the second is not read.
  EXPECT_EQ(r.getOriginalHeader(), "# NROWS: 2\r# GRID: SqrGrid\r1 2 3\r");
  EXPECT_EQ(r.getGrid(), "SqrGrid\r");
  EXPECT_EQ(r.getNumRows(), 2);
  EXPECT_TRUE(r.getHeaderIsComplete());
  // Reading the header allocates no columns, although the grid size is known by then.
  EXPECT_EQ(r.getPhi1Pointer(), nullptr);
}

TEST(AngReader, RereadReplacesDataAndPhases)
{
  EbsdTest::TempDir dir;
  AngReader r;
  ASSERT_EQ(readFile(r, dir.write("a.ang", angHeader() + angData(2, 3))), 0);
  // Holds on to the phase objects, which also keeps their addresses in use and makes the pointer
  // comparison below meaningful.
  std::vector<AngPhase::Pointer> kept = r.getPhaseVector();
  AngHeader h;
  h.nRows = "1";
  h.nColsOdd = h.nColsEven = "2";
  ASSERT_EQ(readFile(r, dir.write("b.ang", angHeader(h) + angData(1, 2))), 0);
  EXPECT_EQ(r.getNumberOfElements(), 2u);
  // Two, not four: the second read replaces the phases and does not append to them.
  EXPECT_EQ(r.getPhaseVector().size(), 2u);
  EXPECT_NE(r.getPhaseVector()[0], kept[0]);
  EXPECT_EQ(kept[0]->getMaterialName(), "Nickel"); // a caller's copy lives on
}

TEST(AngReader, ColumnsByNameAndSetterOwnership)
{
  EbsdTest::TempDir dir;
  AngReader r;
  ASSERT_EQ(readFile(r, dir.write("a.ang", angHeader() + angData(2, 3))), 0);
  // The pointers are taken before the lookups, so each name has to return the held array itself
  // and not a copy. Names are case-sensitive: "phi1" finds nothing and has no known type.
  const std::map<std::string, std::pair<void*, Ebsd::NumType>> expected = {
    {"Phi1", {r.getPhi1Pointer(), Ebsd::Float}},
    {"Phi", {r.getPhiPointer(), Ebsd::Float}},
    {"Phi2", {r.getPhi2Pointer(), Ebsd::Float}},
    {"Image Quality", {r.getImageQualityPointer(), Ebsd::Float}},
    {"Confidence Index", {r.getConfidenceIndexPointer(), Ebsd::Float}},
    {"PhaseData", {r.getPhasePointer(), Ebsd::Int32}},
    {"X Position", {r.getXPosPointer(), Ebsd::Float}},
    {"Y Position", {r.getYPosPointer(), Ebsd::Float}},
    {"SEM Signal", {r.getSEMSignalPointer(), Ebsd::Float}},
    {"Fit", {r.getFitPointer(), Ebsd::Float}},
    {"phi1", {nullptr, Ebsd::UnknownNumType}},
    {"", {nullptr, Ebsd::UnknownNumType}},
  };
  for(const auto& e : expected)
  {
    EXPECT_EQ(r.getPointerByName(e.first), e.second.first) << e.first;
    EXPECT_EQ(r.getPointerType(e.first), e.second.second) << e.first;
  }
  // A different pointer frees the held array (the sanitizer build sees a
  // leak or a double free otherwise); the same pointer keeps it.
  float* fresh = EbsdReader::allocateArray<float>(6);
  // The reader takes over the array, which is why it comes from the reader's own allocator: the
  // reader will free it later.
  r.setPhi1Pointer(fresh);
  EXPECT_EQ(r.getPhi1Pointer(), fresh);
  // Setting the pointer already held must not free it, or the reader would be left with a dangling
  // column.
  r.setPhi1Pointer(fresh);
  EXPECT_EQ(r.getPhi1Pointer(), fresh);
  // Null frees the held column and leaves its place empty.
  r.setFitPointer(nullptr);
  EXPECT_EQ(r.getFitPointer(), nullptr);
  r.deletePointers();
  EXPECT_EQ(r.getPhi1Pointer(), nullptr);
  EXPECT_EQ(r.getNumberOfElements(), 0u);
}

TEST(AngReader, MissingEntryGetterSaysNull)
{
  // A derived type, because the header map is not reachable from outside the reader.
  struct Reader : AngReader
  {
    void drop(const std::string& key) { m_HeaderMap.erase(key); }
  } r;
  r.drop(Ebsd::Ang::NRows);
  // Starts at a value other than 0, so that the 0 below must come from the getter.
  int rows = 1;
  std::string out = EbsdTest::captureStdout([&] { rows = r.getNumRows(); });
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(out, "Value for Key: NROWS was null.\n");
  // The setter reports the missing entry with the same text as the getter and does not create it
  // silently.
  out = EbsdTest::captureStdout([&] { r.setNumRows(4); });
  EXPECT_EQ(out, "Value for Key: NROWS was null.\n");
}

// A process that may start no more threads than fit in a little address
// space (RLIMIT_AS binds every user) still reads with 8 threads asked for:
// the threads the system refuses leave their share to the others, the
// values are those of the serial read and nothing is thrown. In a child
// process, so that the limit ends with it; not under AddressSanitizer, whose
// shadow memory no such limit leaves room for.
TEST(AngReader, RefusedThreadsLeaveTheirWorkToTheOthers)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits do not work with AddressSanitizer";
#else
  EbsdTest::TempDir dir;
  AngHeader h;
  // 200 by 150 gives 30000 points, which at four bytes a value is 120000 bytes a column.
  h.nRows = "200";
  h.nColsOdd = h.nColsEven = "150";
  const std::string path = dir.write("scan.ang", angHeader(h) + angData(200, 150));
  AngReader serial;
  serial.setRotateSlice(true);
  serial.setAlignEulers(true);
  ASSERT_EQ(readFile(serial, path), 0);
  // The child reports through its exit code: 0 for equal data, 1 for a failed or differing read, 2
  // if all probe threads started and the limit proved nothing, and 3 if it could not be set.
  EXPECT_EXIT(
    {
      // Room for the read's buffers and about two thread stacks.
      long pages = 0;
      std::FILE* statm = std::fopen("/proc/self/statm", "r");
      const bool known = statm != nullptr && std::fscanf(statm, "%ld", &pages) == 1;
      if(statm != nullptr)
      {
        std::fclose(statm);
      }
      struct rlimit limit = {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + (rlim_t(40) << 20);
      if(!known || ::setrlimit(RLIMIT_AS, &limit) != 0)
      {
        // Leaves at once, without running destructors or exit handlers of the state shared with
        // the parent.
        std::_Exit(3);
      }
      bool refused = false;
      {
        // The limit bites: sixteen more threads do not all start.
        std::vector<std::thread> probe;
        try
        {
          for(int t = 0; t < 16; ++t)
          {
            // When the system refuses a thread the constructor throws, and the threads started
            // before it stay in the vector.
            probe.emplace_back([] {});
          }
        }
        catch(const std::system_error&)
        {
          refused = true;
        }
        for(std::thread& t : probe)
        {
          // Every thread that did start must be joined, since destroying a joinable std::thread
          // ends the process. It also gives their stacks back before the reader needs the room.
          t.join();
        }
      }
      AngReader r;
      r.setNumThreads(8);
      r.setRotateSlice(true);
      r.setAlignEulers(true);
      r.setFileName(path);
      const int err = r.readFile();
      bool same = err == 0 && r.getNumberOfElements() == serial.getNumberOfElements();
      for(const char* name : {"Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "PhaseData", "X Position",
                              "Y Position", "SEM Signal", "Fit"})
      {
        // Once the result is false no further column is compared, so a failed read does not pass
        // null pointers to memcmp. Both column types have four bytes a value.
        same = same && std::memcmp(r.getPointerByName(name), serial.getPointerByName(name), 200 * 150 * 4) == 0;
      }
      std::_Exit(!refused ? 2 : same ? 0 : 1);
    },
    testing::ExitedWithCode(0), "");
#endif
}

// The reorientation and the Euler alignment share their work out among the
// threads on a grid large enough for it (odd sizes: a middle row and a
// middle point stay); every combination of options gives the serial result.
TEST(AngReader, ThreadedTransformMatchesSerial)
{
  EbsdTest::TempDir dir;
  AngHeader h;
  h.nRows = "401";
  h.nColsOdd = h.nColsEven = "333";
  const std::string path = dir.write("big.ang", angHeader(h) + angData(401, 333));
  // The three low bits are the options: 1 rotates, 2 reorders, 4 aligns, so 5 rotates and aligns.
  for(int options = 0; options < 8; ++options)
  {
    AngReader serial;
    AngReader threaded;
    threaded.setNumThreads(0);
    // Both readers get the same options and the same file, so the thread setting is their only
    // difference.
    for(AngReader* r : {&serial, &threaded})
    {
      r->setRotateSlice((options & 1) != 0);
      r->setReorderArray((options & 2) != 0);
      r->setAlignEulers((options & 4) != 0);
      ASSERT_EQ(readFile(*r, path), 0);
    }
    for(const char* name : {"Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "PhaseData", "X Position",
                            "Y Position", "SEM Signal", "Fit"})
    {
      // Compares the bytes of all 133533 values, which is stricter than comparing floats: 0 and -0
      // would count as different.
      EXPECT_EQ(std::memcmp(threaded.getPointerByName(name), serial.getPointerByName(name), 401 * 333 * 4), 0)
        << name << " with options " << options;
    }
  }
}

TEST(AngReader, ThreadedReadMatchesSerial)
{
  // Makes the batch size, which is not public in the reader, available to this test.
  struct Reader : AngReader
  {
    using EbsdReader::setThreadBatchBytes;
  };
  EbsdTest::TempDir dir;
  AngHeader h;
  h.nRows = "40";
  h.nColsOdd = h.nColsEven = "50";
  std::string data = angData(40, 50, 10, 1990); // ten points short
  // Lines of every kind: long, short, empty, exponents, glued values.
  data.insert(data.find('\n', 5000), std::string(1500, ' ') + "9");
  // Adds three lines, one of them empty, so 1993 lines stand against 2000 points. The file still
  // ends early and its message takes part in the output comparison.
  data.insert(data.find('\n', 20000) + 1, "\n1.5e0 -2 +3 nan 0x1p1\n1,5 2\n");
  const std::string path = dir.write("big.ang", angHeader(h) + data);
  Reader serial;
  std::string serialOut;
  serial.setRotateSlice(true);
  serial.setAlignEulers(true);
  ASSERT_EQ(readFile(serial, path, &serialOut), 0);
  // Batches of one run of lines and of several; more batches than are in
  // flight at once.
  for(size_t batchBytes : {size_t(997), size_t(8000)})
  {
    for(int threads : {2, 3, 0})
    {
      Reader r;
      r.setNumThreads(threads);
      r.setThreadBatchBytes(batchBytes);
      r.setRotateSlice(true);
      r.setAlignEulers(true);
      std::string out;
      ASSERT_EQ(readFile(r, path, &out), 0);
      // The messages must match too, including the count of points read, however the lines were
      // shared out.
      EXPECT_EQ(out, serialOut);
      ASSERT_EQ(r.getNumberOfElements(), 2000u);
      for(const char* name : {"Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "PhaseData", "X Position",
                              "Y Position", "SEM Signal", "Fit"})
      {
        // One inserted line holds nan, which is unequal to itself under ==, so the bytes are
        // compared.
        EXPECT_EQ(std::memcmp(r.getPointerByName(name), serial.getPointerByName(name), 2000 * 4), 0)
          << name << " with " << threads << " threads, batches of " << batchBytes << " bytes";
      }
    }
  }
}

// A released column is the caller's: the reader keeps null in its place,
// never touches or frees it again (the sanitizer build sees a double free or
// a leak otherwise), still frees the columns it holds, and the next read
// allocates every column anew.
TEST(AngReader, ReleasedColumnsBelongToTheCaller)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("a.ang", angHeader() + angData(2, 3));
  AngReader r;
  ASSERT_EQ(readFile(r, path), 0);
  for(const char* name : {"Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index", "PhaseData", "X Position",
                          "Y Position", "SEM Signal", "Fit"})
  {
    // A new reader for each name, so every column is released once from a complete set.
    AngReader other;
    ASSERT_EQ(readFile(other, path), 0);
    void* held = other.getPointerByName(name);
    ASSERT_NE(held, nullptr) << name;
    // Copies the six four-byte values, to show later that nothing wrote into the released array.
    std::vector<char> before(static_cast<const char*>(held), static_cast<const char*>(held) + 6 * 4);
    void* released = other.releasePointerByName(name);
    EXPECT_EQ(released, held) << name;
    EXPECT_EQ(other.getPointerByName(name), nullptr) << name;
    // A second release finds null and hands out nothing, so the array cannot get two owners.
    EXPECT_EQ(other.releasePointerByName(name), nullptr) << name;
    // The number of points is kept, because the other nine columns are still held.
    EXPECT_EQ(other.getNumberOfElements(), 6u) << name;
    EXPECT_EQ(std::memcmp(released, before.data(), before.size()), 0) << name;
    // Parsing or reorienting without the column writes nothing into it.
    other.parseDataLine("1 2 3 4 5 6 7 8 9 10", 20, 0);
    // With rotation on, transformData has to move the nine remaining columns and skip the null
    // one.
    other.setRotateSlice(true);
    other.transformData();
    EXPECT_EQ(std::memcmp(released, before.data(), before.size()), 0) << name;
    EbsdReader::freeReleasedArray(released);
  }
  EXPECT_EQ(r.releasePointerByName("phi1"), nullptr);
  // This array stays allocated during the next read, so the reader has to provide a new one; it is
  // freed by the caller only after the checks.
  void* phi1 = r.releasePointerByName("Phi1");
  ASSERT_EQ(readFile(r, path), 0);
  EXPECT_NE(r.getPhi1Pointer(), nullptr);
  expectPoint(r, 5, pointValues(5, 1, 2));
  EbsdReader::freeReleasedArray(phi1);
  // Freeing null is allowed and does nothing.
  EbsdReader::freeReleasedArray(nullptr);
}
