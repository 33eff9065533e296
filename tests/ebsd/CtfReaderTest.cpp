// CtfReader on .ctf fixtures written as HKL systems write them: the CS0
// line, several phases, LF and CRLF line ends, decimal commas, truncated
// files, long lines, and headers that lack fields.

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EbsdTestUtils.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfPhase.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/LaueGroupStrings.h"
#include "ebsd/TSL/AngPhase.h"

namespace
{
// Written as the first field of the CS0 line, in front of the Mag, Coverage and other pairs. The
// header cases reuse it to add a second CS0 line whose values replace the first ones.
const std::string CS0 = "Euler angles refer to Sample Coordinate system (CS0)!";

// Knobs for the header text that ctfHeader() writes; the defaults describe a grid of 3 columns and
// 2 rows, which matches ctfData(2, 3).
struct CtfHeader
{
  // Kept as text so that a case can write a count no valid scan has, such as "0" or "-4". An empty
  // string leaves the whole line out.
  std::string xCells = "3";
  std::string yCells = "2";
  std::vector<std::string> extraLines; // inserted before the phase count
  // When false, the header has no "Phase X Y ..." line, the line that ends it for the reader.
  bool columnHeader = true;
};

// Builds the header in file order, 16 lines with the defaults.
// TruncatedFileKeepsWhatTheLastLineHolds expects that count in a reported line number, so adding
// or removing a line here means changing the 16 there too.
std::string ctfHeader(const CtfHeader& h = CtfHeader())
{
  std::string s;
  s += "Channel Text File\n";
  s += "Prj\tC:\\CHANNEL5\\data\\Nickel scan.cpr\n";
  s += "Author\t[Unknown]\n";
  s += "JobMode\tGrid\n";
  if(!h.xCells.empty())
    s += "XCells\t" + h.xCells + "\n";
  if(!h.yCells.empty())
    s += "YCells\t" + h.yCells + "\n";
  s += "XStep\t0.5\n";
  s += "YStep\t0.25\n";
  s += "AcqE1\t0\n";
  s += "AcqE2\t0\n";
  s += "AcqE3\t0\n";
  s += CS0 + "\tMag\t2000\tCoverage\t100\tDevice\t0\tKV\t20\tTiltAngle\t70\tTiltAxis\t0\n";
  // The extra lines follow every standard entry, so a repeated key such as "XStep" comes second
  // and tests that the later value wins. They must stay ahead of the "Phases" line, since the
  // lines after it are read as phases.
  for(const std::string& line : h.extraLines)
    s += line + "\n";
  s += "Phases\t2\n";
  // One phase with five fields and one with eight: the optional internal fields and the comment
  // are present only in the second, while the space group is fifth in both.
  s += "3.524;3.524;3.524\t90;90;90\tNickel\t11\t225\n";
  s += "2.95;2.95;4.68\t90;90;120\tTitanium\t9\t194\tInternal A\tInternal B\tHexagonal titanium\n";
  if(h.columnHeader)
    s += "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  return s;
}

// One data line, its members in the column order of the file. pointValues() and the literal points
// in the tests fill it by position, so reordering members would silently change what they mean.
struct Point
{
  int phase;
  float x, y;
  int bands, error;
  float e1, e2, e3, mad;
  int bc, bs;
};

// Derives every value from the running index k, row i and column j, so that a swapped column or a
// shifted point shows up as a mismatch. For k = 4 in a 3-column grid, i = 1 and j = 1 give phase
// 1, x 0.5, y 0.25, 10 bands, error 1, Euler angles 14.5, 45.25 and 0.5, MAD 0.5, BC 104 and BS
// 196.
Point pointValues(int k, int i, int j)
{
  // The fractions are multiples of 1/8, which a float holds exactly and four decimals print
  // without loss. That is what lets expectPoint() compare with plain equality after the trip
  // through text.
  return Point{1 + k % 2, 0.5f * static_cast<float>(j), 0.25f * static_cast<float>(i), 6 + k, k % 3,
               10.5f + static_cast<float>(k), 45.25f, 0.125f * static_cast<float>(k), 0.5f, 100 + k, 200 - k};
}

// Formats a point as eleven tab-separated fields without a line break; ctfData() adds the break.
std::string dataLine(const Point& p)
{
  char text[256];
  std::snprintf(text, sizeof(text), "%d\t%.4f\t%.4f\t%d\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%d\t%d", p.phase, p.x, p.y,
                p.bands, p.error, p.e1, p.e2, p.e3, p.mad, p.bc, p.bs);
  return text;
}

// Writes the points row by row, the column running fastest, with k counting across rows. A
// negative limit writes the full grid; otherwise the text stops after that many lines, so
// ctfData(2, 3, 4) ends with the first point of the second row.
std::string ctfData(int rows, int cols, int lines = -1)
{
  std::string s;
  int k = 0;
  for(int i = 0; i < rows; ++i)
  {
    for(int j = 0; j < cols; ++j, ++k)
    {
      // Tested before the line is written, so a limit of 0 gives empty text.
      if(lines >= 0 && k >= lines)
      {
        return s;
      }
      s += dataLine(pointValues(k, i, j)) + "\n";
    }
  }
  return s;
}

// Turns "0.5" into "0,5" throughout the text, as a system with a decimal comma would write it.
std::string decimalCommas(std::string text)
{
  // The search resumes one past each point whether or not it was replaced; without the step, a
  // point that is kept, as in "scan.cpr", would be found again forever.
  for(size_t pos = 0; (pos = text.find('.', pos)) != std::string::npos; ++pos)
  {
    // Only between digits: the file name and the CS0 line keep their points.
    if(pos > 0 && pos + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[pos - 1])) &&
       std::isdigit(static_cast<unsigned char>(text[pos + 1])))
    {
      text[pos] = ',';
    }
  }
  return text;
}

// Runs a full read with the console captured, so the reader's messages can be compared and don't
// mix with the test log. The same reader may be passed again, which is how the tests check that a
// second read leaves nothing over from the first.
int readFile(CtfReader& reader, const std::string& path, std::string* output = nullptr)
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

// Compares all eleven columns at one index. The index is streamed into each message because the
// calls mostly sit in loops, where the line number alone would not tell which point failed.
void expectPoint(CtfReader& r, size_t index, const Point& p)
{
  EXPECT_EQ(r.getPhasePointer()[index], p.phase) << index;
  EXPECT_EQ(r.getXPointer()[index], p.x) << index;
  EXPECT_EQ(r.getYPointer()[index], p.y) << index;
  EXPECT_EQ(r.getBandCountPointer()[index], p.bands) << index;
  EXPECT_EQ(r.getErrorPointer()[index], p.error) << index;
  EXPECT_EQ(r.getEuler1Pointer()[index], p.e1) << index;
  EXPECT_EQ(r.getEuler2Pointer()[index], p.e2) << index;
  EXPECT_EQ(r.getEuler3Pointer()[index], p.e3) << index;
  EXPECT_EQ(r.getMeanAngularDeviationPointer()[index], p.mad) << index;
  EXPECT_EQ(r.getBandContrastPointer()[index], p.bc) << index;
  EXPECT_EQ(r.getBandSlopePointer()[index], p.bs) << index;
}

// Mirrors how the reader joins the original header: only '\n' is dropped, so the '\r' of a CRLF
// file stays in the expected text.
std::string withoutLineBreaks(const std::string& text)
{
  std::string out;
  for(char c : text)
  {
    if(c != '\n')
      out += c;
  }
  return out;
}

// The three ways the same scan is written; each has to give identical values.
enum class Variant
{
  Lf,
  Crlf,
  DecimalComma
};

class CtfReaderVariants : public testing::TestWithParam<Variant>
{
};
} // namespace

TEST_P(CtfReaderVariants, ReadsHeaderPhasesAndData)
{
  EbsdTest::TempDir dir;
  std::string header = ctfHeader();
  std::string data = ctfData(2, 3);
  if(GetParam() == Variant::DecimalComma)
  {
    // Header and data are both converted, so lattice constants such as "3,524;3,524;3,524" are
    // covered as well. There the comma is the decimal sign and the semicolon separates the values.
    header = decimalCommas(header);
    data = decimalCommas(data);
  }
  if(GetParam() == Variant::Crlf)
  {
    header = EbsdTest::withCrlf(header);
    data = EbsdTest::withCrlf(data);
  }
  CtfReader r;
  std::string out;
  ASSERT_EQ(readFile(r, dir.write("scan.ctf", header + data), &out), 0);
  // No message is expected, which also shows that the first line, "Channel Text File", is not
  // reported as an unknown key.
  EXPECT_EQ(out, "");
  // The original header: the lines as read, line breaks removed, a '\r'
  // kept; the column header line included.
  EXPECT_EQ(r.getOriginalHeader(), withoutLineBreaks(header));

  EXPECT_EQ(r.getPrj(), "C:\\CHANNEL5\\data\\Nickel scan.cpr");
  EXPECT_EQ(r.getAuthor(), "[Unknown]"); // the '\r' of a CRLF line is gone
  EXPECT_EQ(r.getJobMode(), "Grid");
  // The first line has no tab and therefore no value, so the Channel entry stays empty.
  EXPECT_EQ(r.getChannel(), "");
  EXPECT_EQ(r.getXCells(), 3);
  EXPECT_EQ(r.getYCells(), 2);
  EXPECT_EQ(r.getXDimension(), 3);
  EXPECT_EQ(r.getYDimension(), 2);
  EXPECT_EQ(r.getXStep(), 0.5f);
  EXPECT_EQ(r.getYStep(), 0.25f);
  EXPECT_EQ(r.getMag(), 2000);
  EXPECT_EQ(r.getCoverage(), 100);
  EXPECT_EQ(r.getDevice(), 0);
  EXPECT_EQ(r.getKV(), 20);
  EXPECT_EQ(r.getTiltAngle(), 70.0f);
  EXPECT_EQ(r.getTiltAxis(), 0.0f);
  EXPECT_EQ(r.getNumPhases(), 2);

  std::vector<CtfPhase::Pointer> phases = r.getPhaseVector();
  ASSERT_EQ(phases.size(), 2u);
  // Phase indices count from 1, as the phase column of the data does, while the vector counts from
  // 0.
  EXPECT_EQ(phases[0]->getPhaseIndex(), 1);
  EXPECT_EQ(phases[0]->getLatticeDimensions(), (std::vector<float>{3.524f, 3.524f, 3.524f}));
  EXPECT_EQ(phases[0]->getLatticeAngles(), (std::vector<float>{90.f, 90.f, 90.f}));
  EXPECT_EQ(phases[0]->getPhaseName(), "Nickel");
  EXPECT_EQ(phases[0]->getLaueGroup(), Ebsd::Ctf::CubicHigh);
  EXPECT_EQ(phases[0]->determineCrystalStructure(), static_cast<unsigned int>(Ebsd::Cubic));
  EXPECT_EQ(phases[0]->getComment(), ""); // five fields: the fifth is the space group
  EXPECT_EQ(phases[0]->getSpaceGroup(), 225);
  EXPECT_EQ(phases[1]->getPhaseIndex(), 2);
  EXPECT_EQ(phases[1]->getLatticeDimensions(), (std::vector<float>{2.95f, 2.95f, 4.68f}));
  EXPECT_EQ(phases[1]->getLaueGroup(), Ebsd::Ctf::HexagonalHigh);
  EXPECT_EQ(phases[1]->getSpaceGroup(), 194); // eight fields: the fifth is the space group
  EXPECT_EQ(phases[1]->getInternal1(), "Internal A");
  EXPECT_EQ(phases[1]->getInternal2(), "Internal B");
  EXPECT_EQ(phases[1]->getComment(), "Hexagonal titanium");

  ASSERT_EQ(r.getNumberOfElements(), 6u);
  // With three columns, k / 3 is the row and k % 3 the column: k = 5 is row 1, column 2.
  for(int k = 0; k < 6; ++k)
  {
    expectPoint(r, static_cast<size_t>(k), pointValues(k, k / 3, k % 3));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CtfReaderVariants, testing::Values(Variant::Lf, Variant::Crlf, Variant::DecimalComma),
                         [](const testing::TestParamInfo<Variant>& p) {
                           return p.param == Variant::Lf ? "lf" : p.param == Variant::Crlf ? "crlf" : "decimal_comma";
                         });

namespace
{
// One addition to the header, with a check of the values it leads to and the exact console text of
// the read.
struct HeaderCase
{
  const char* name;
  std::vector<std::string> extraLines;
  std::function<void(CtfReader&)> check;
  std::string output; // expected output of the read
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeaderCase. It makes a failure show the case name instead of the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
  *os << c.name;
}

class CtfReaderHeaderLines : public testing::TestWithParam<HeaderCase>
{
};

// Start of the message for an unknown key, up to and including the opening quote; the expectations
// append the key, the closing quote and, where the whole text is compared, the line break.
const std::string NotFound = "---------------------------\nCould not find header entry for key'";

// Each case repeats, shortens or adds a line after the standard ones. A key with no value or an
// empty one must leave the earlier value standing: "Mag" followed by nothing keeps 2000, and a CS0
// line that ends at "Device" keeps 0 while still setting Mag and Coverage.
std::vector<HeaderCase> headerCases()
{
  return {
    {"decimal_comma_step", {"XStep\t0,75"}, [](CtfReader& r) { EXPECT_EQ(r.getXStep(), 0.75f); }, ""},
    {"unknown_key", {"Foo\t1"}, [](CtfReader& r) { EXPECT_EQ(r.getXStep(), 0.5f); }, NotFound + "Foo'\n"},
    {"key_without_value", {"XStep"}, [](CtfReader& r) { EXPECT_EQ(r.getXStep(), 0.5f); }, ""},
    {"key_with_empty_value", {"Mag\t"}, [](CtfReader& r) { EXPECT_EQ(r.getMag(), 2000); }, ""},
    {"short_cs0_line",
     {CS0 + "\tMag\t500\tCoverage\t50\tDevice"},
     [](CtfReader& r) {
       EXPECT_EQ(r.getMag(), 500);
       EXPECT_EQ(r.getCoverage(), 50);
       EXPECT_EQ(r.getDevice(), 0);
     },
     ""},
    // A pair of the CS0 line beyond the known keys is kept under its key.
    {"cs0_key_without_entry",
     {CS0 + "\tMag\t700\tZoom\t3\tKV\t15"},
     [](CtfReader& r) {
       EXPECT_EQ(r.getMag(), 700);
       EXPECT_EQ(r.getKV(), 15);
       // An unlisted key has no getter of its own, so its entry is fetched by name and cast; the
       // cast also pins that the value is stored as a float.
       auto zoom = std::dynamic_pointer_cast<CtfHeaderEntry<float>>(r.getHeaderEntry("Zoom"));
       ASSERT_TRUE(zoom);
       EXPECT_EQ(zoom->getValue(), 3.0f);
     },
     ""},
    {"empty_lines_skipped", {"", "\r", "KV\t30"}, [](CtfReader& r) { EXPECT_EQ(r.getKV(), 30); }, ""},
  };
}
} // namespace

TEST_P(CtfReaderHeaderLines, ReadsWhatIsThere)
{
  EbsdTest::TempDir dir;
  CtfHeader h;
  h.extraLines = GetParam().extraLines;
  CtfReader r;
  std::string out;
  ASSERT_EQ(readFile(r, dir.write("h.ctf", ctfHeader(h) + ctfData(2, 3)), &out), 0);
  EXPECT_EQ(out, GetParam().output);
  GetParam().check(r);
  // Both phases are still found, so none of the odd lines threw the reader off before the phase
  // count.
  EXPECT_EQ(r.getPhaseVector().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CtfReaderHeaderLines, testing::ValuesIn(headerCases()),
                         [](const testing::TestParamInfo<HeaderCase>& p) { return std::string(p.param.name); });

// The announced phase count is only an upper limit. Here a million phases are announced, yet the
// reader takes the two lines present and stops at the column header, without a message.
TEST(CtfReader, PhaseCountsAndShortPhaseLines)
{
  EbsdTest::TempDir dir;
  // More phases announced than lines follow; a phase line of two fields.
  std::string text = "XCells\t1\nYCells\t1\nPhases\t1000000\n3.6;3.6;3.6\t90;90;90\tIron\t11\n4.0;4.1\t90\n"
                     "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n1\t0\t0\t6\t0\t1\t2\t3\t0.5\t9\t9\n";
  CtfReader r;
  std::string out;
  ASSERT_EQ(readFile(r, dir.write("p.ctf", text), &out), 0);
  EXPECT_EQ(out, "");
  std::vector<CtfPhase::Pointer> phases = r.getPhaseVector();
  ASSERT_EQ(phases.size(), 2u);
  // The second phase line holds just "4.0;4.1" and "90", so the lists are shorter than three and
  // the missing fields keep their defaults: name "-1", Laue group 999 and space group 0.
  EXPECT_EQ(phases[1]->getLatticeDimensions(), (std::vector<float>{4.0f, 4.1f}));
  EXPECT_EQ(phases[1]->getLatticeAngles(), (std::vector<float>{90.0f}));
  EXPECT_EQ(phases[1]->getPhaseName(), "-1");
  EXPECT_EQ(static_cast<uint32_t>(phases[1]->getLaueGroup()), 999u);
  Ebsd::Ctf::LaueGroupStrings names;
  EXPECT_EQ(names.getString(phases[1]->getLaueGroup()), "Unknown(999)");
  std::ostringstream print;
  phases[1]->printSelf(print);
  EXPECT_EQ(print.str(), "LatticeDimensions 4, 4.1\nLatticeAngles 90\nPhaseName -1\nLaueGroup 999\nSpaceGroup 0\n"
                         "Internal1 \nInternal2 \nComment \n");

  // A "Phases" line without a count reads no phase lines.
  text = "XCells\t1\nYCells\t1\nPhases\nNickel\t1\n";
  CtfReader r2;
  EXPECT_EQ(readFile(r2, dir.write("q.ctf", text), &out), 0);
  EXPECT_TRUE(r2.getPhaseVector().empty());
  // Only the start of the output is compared, as more text may follow. The 7 is the length of
  // "Nickel" plus the closing quote: without a count, the would-be phase line is taken for a
  // header entry with an unknown key.
  EXPECT_EQ(out.substr(0, NotFound.size() + 7), NotFound + "Nickel'");
}

namespace
{
// A header change that must make the read fail, with the return code and the start of the message.
struct ErrorCase
{
  const char* name;
  std::function<void(CtfHeader&)> change;
  int code;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
  *os << c.name;
}

class CtfReaderErrors : public testing::TestWithParam<ErrorCase>
{
};

const std::string CellsCheck = "XCells/YCells Sanity Check not correct";

// Missing, zero and negative cell counts fail the sanity check with -1. Counts that are positive
// but impossible give -600: 2147483647 times itself does not fit in 32 bits, and 3 x 100000 =
// 300000 points cannot be held by a file with six data lines.
std::vector<ErrorCase> errorCases()
{
  return {
    {"no_xcells", [](CtfHeader& h) { h.xCells = ""; }, -1, CellsCheck},
    {"no_ycells", [](CtfHeader& h) { h.yCells = ""; }, -1, CellsCheck},
    {"zero_xcells", [](CtfHeader& h) { h.xCells = "0"; }, -1, CellsCheck},
    {"negative_ycells", [](CtfHeader& h) { h.yCells = "-4"; }, -1, CellsCheck},
    {"overflowing_count", [](CtfHeader& h) { h.xCells = h.yCells = "2147483647"; }, -600, "The header of "},
    {"count_beyond_file_size", [](CtfHeader& h) { h.yCells = "100000"; }, -600, "The header of "},
  };
}
} // namespace

TEST_P(CtfReaderErrors, ReturnsCodeAndMessageNamingTheFile)
{
  EbsdTest::TempDir dir;
  CtfHeader h;
  GetParam().change(h);
  const std::string path = dir.write("bad.ctf", ctfHeader(h) + ctfData(2, 3));
  CtfReader r;
  std::string out;
  EXPECT_EQ(readFile(r, path, &out), GetParam().code);
  // The message is matched by its beginning only, because the path of the temporary directory
  // differs from run to run; the path is looked for separately below.
  EXPECT_EQ(out.substr(0, GetParam().message.size()), GetParam().message) << out;
  EXPECT_NE(out.find(path), std::string::npos) << out;
  // A rejected header must leave no column allocated and no element count that a caller could use
  // for indexing.
  EXPECT_EQ(r.getPhasePointer(), nullptr);
  EXPECT_EQ(r.getNumberOfElements(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Headers, CtfReaderErrors, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& p) { return std::string(p.param.name); });

// Reading everything and reading only the header both give -100 when the file cannot be opened.
TEST(CtfReader, UnopenableFile)
{
  EbsdTest::TempDir dir;
  CtfReader r;
  r.setFileName(dir.path("missing.ctf"));
  int err = 0;
  std::string out = EbsdTest::captureStdout([&] { err = r.readFile(); });
  EXPECT_EQ(err, -100);
  EXPECT_EQ(out, "ctf file could not be opened: " + dir.path("missing.ctf") + "\n");
  out = EbsdTest::captureStdout([&] { err = r.readHeaderOnly(); });
  EXPECT_EQ(err, -100);
}

// A file that ends early is still a successful read: the return code is 0, the console tells what
// is missing, and getNumberOfPointsRead() tells callers how many points came from the file. The
// cut line counts as a point.
TEST(CtfReader, TruncatedFileKeepsWhatTheLastLineHolds)
{
  EbsdTest::TempDir dir;
  // Four whole lines and a fifth cut after four values, without line break.
  std::string data = ctfData(2, 3, 4) + "1\t0,5\t0,25\t7";
  const std::string path = dir.write("cut.ctf", ctfHeader() + data);
  CtfReader r;
  std::string out;
  ASSERT_EQ(readFile(r, path, &out), 0);
  const int lineOfPoint4 = 16 + 4 + 1; // header lines, four data lines, then it
  EXPECT_EQ(out, "Ctf data line " + std::to_string(lineOfPoint4) + " (point 4) of " + path +
                   " holds 4 of 11 values; the others are 0.\n"
                   "Premature End Of File reached.\n" +
                   path + "\nNumRows=6\ncounter=5\nTotal Data Points Read=5\n");
  // Five of the six points have a line; NumRows in the message is the number of grid points, not
  // of rows.
  EXPECT_EQ(r.getNumberOfPointsRead(), 5u);
  expectPoint(r, 3, pointValues(3, 1, 0));
  // The four values before the cut are phase 1, x 0.5, y 0.25 and 7 bands; the seven missing
  // columns are 0, as is the whole of point 5, which has no line.
  expectPoint(r, 4, Point{1, 0.5f, 0.25f, 7, 0, 0, 0, 0, 0, 0, 0});
  expectPoint(r, 5, Point{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The same reader goes on to a whole file and then to a rejected one, to show that the count
  // follows the latest read, down to 0 on failure.
  ASSERT_EQ(readFile(r, dir.write("whole.ctf", ctfHeader() + ctfData(2, 3))), 0);
  EXPECT_EQ(r.getNumberOfPointsRead(), 6u);
  CtfHeader noCells;
  noCells.xCells = "0";
  EXPECT_LT(readFile(r, dir.write("nocells.ctf", ctfHeader(noCells) + ctfData(2, 3))), 0);
  EXPECT_EQ(r.getNumberOfPointsRead(), 0u);
  // A file that cannot be opened fails before the data step: no count of
  // the read before it stays.
  ASSERT_EQ(readFile(r, path), 0);
  EXPECT_EQ(readFile(r, dir.path("missing.ctf")), -100);
  EXPECT_EQ(r.getNumberOfPointsRead(), 0u);
}

// Lines longer than usual must neither spill into the next line nor disturb the values before the
// excess.
TEST(CtfReader, FinalLineWithoutBreakAndLongLines)
{
  EbsdTest::TempDir dir;
  std::string header = ctfHeader();
  // Placed after the ordinary Prj line, so the long value replaces it, and directly before XStep,
  // which would be lost if the rest of the long line were not skipped properly.
  header.insert(header.find("XStep"), "Prj\t" + std::string(5000, 'p') + "\n");
  std::string data = ctfData(2, 3);
  // Stretches the first data line past 3000 characters. The last field becomes "200", many spaces
  // and "1", and must still read as 200.
  data.insert(data.find('\n'), std::string(3000, ' ') + "1");
  // Drops the final line break; the last point must be read all the same and without a message.
  data.pop_back();
  CtfReader r;
  std::string out;
  ASSERT_EQ(readFile(r, dir.write("long.ctf", header + data), &out), 0);
  EXPECT_EQ(out, "");
  // A header line is cut to 1023 characters: four for "Prj" and the tab, then 1019 of the 5000
  // letters.
  EXPECT_EQ(r.getPrj(), std::string(1019, 'p'));
  EXPECT_EQ(r.getXStep(), 0.5f);
  for(int k = 0; k < 6; ++k)
  {
    expectPoint(r, static_cast<size_t>(k), pointValues(k, k / 3, k % 3));
  }
}

// Thirty lines of two values each: the first 20 are reported one by one, and a closing line gives
// the total of 30, so a badly damaged file does not flood the console.
TEST(CtfReader, ManyShortLinesAreCountedNotListed)
{
  EbsdTest::TempDir dir;
  CtfHeader h;
  h.xCells = "30";
  h.yCells = "1";
  std::string data;
  for(int k = 0; k < 30; ++k)
  {
    data += "1\t2\n";
  }
  CtfReader r;
  std::string out;
  const std::string path = dir.write("s.ctf", ctfHeader(h) + data);
  ASSERT_EQ(readFile(r, path, &out), 0);
  size_t reports = 0;
  for(size_t pos = 0; (pos = out.find("Ctf data line", pos)) != std::string::npos; ++pos)
  {
    ++reports;
  }
  EXPECT_EQ(reports, 20u);
  EXPECT_NE(out.find("30 data lines of " + path + " held fewer than 11 values.\n"), std::string::npos);
}

// Without the column header line the reader reaches the end of the file while still in the header.
// The read returns 0 with no points, so a caller has to ask getHeaderIsComplete() or the number of
// points read to notice.
TEST(CtfReader, MissingColumnHeaderReadsNoData)
{
  EbsdTest::TempDir dir;
  CtfHeader h;
  h.columnHeader = false;
  const std::string path = dir.write("n.ctf", ctfHeader(h));
  CtfReader r;
  std::string out;
  ASSERT_EQ(readFile(r, path, &out), 0);
  EXPECT_EQ(out, "Premature End Of File reached.\n" + path + "\nNumRows=6\ncounter=0\nTotal Data Points Read=0\n");
  EXPECT_FALSE(r.getHeaderIsComplete());
}

// Rotating the slice turns the grid by 180 degrees, while setAlignEulers() has no effect on this
// reader's data.
TEST(CtfReader, TransformRotatesAndIgnoresAlignEulers)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("t.ctf", ctfHeader() + ctfData(2, 3));
  CtfReader rotated;
  rotated.setRotateSlice(true);
  ASSERT_EQ(readFile(rotated, path), 0);
  CtfReader aligned;
  aligned.setAlignEulers(true);
  ASSERT_EQ(readFile(aligned, path), 0);
  for(int k = 0; k < 6; ++k)
  {
    const Point p = pointValues(k, k / 3, k % 3);
    // In a grid of six points the half turn moves point k to index 5 - k: point 0, in the first
    // row and column, ends up last.
    const size_t m = static_cast<size_t>(5 - k);
    EXPECT_EQ(rotated.getPhasePointer()[m], p.phase);
    EXPECT_EQ(rotated.getEuler1Pointer()[m], p.e1);
    EXPECT_EQ(rotated.getBandSlopePointer()[m], p.bs);
    EXPECT_EQ(rotated.getXPointer()[k], p.x); // positions stay in file order
    expectPoint(aligned, static_cast<size_t>(k), p);
  }
}

// Reading only the header fills the entries and phases but allocates no columns.
TEST(CtfReader, ReadHeaderOnlyAndPrintHeader)
{
  EbsdTest::TempDir dir;
  CtfReader r;
  r.setFileName(dir.write("h.ctf", ctfHeader() + ctfData(2, 3)));
  EXPECT_EQ(r.readHeaderOnly(), 0);
  EXPECT_EQ(r.getPhasePointer(), nullptr);
  std::ostringstream out;
  std::string console = EbsdTest::captureStdout([&] { r.printHeader(out); });
  // The two banner lines go to standard output, whereas the values go to the stream passed in, so
  // the two are checked apart.
  EXPECT_EQ(console, "-------------------- CtfReader Header Values --------------------\n"
                     "----------------------------------------\n");
  const std::string text = out.str();
  EXPECT_EQ(text.find("Channel: \nPrj: C:\\CHANNEL5\\data\\Nickel scan.cpr\nAuthor: [Unknown]\nJobMode: Grid\n"), 0u);
  EXPECT_NE(text.find("XCells: 3\nYCells: 2\nXStep: 0.5\nYStep: 0.25\n"), std::string::npos);
  // The heading numbers phases from 0, by their place in the vector, although the phase's own
  // index starts at 1.
  EXPECT_NE(text.find("TiltAngle: 70\nTiltAxis: 0\nNumPhases: 2\n### Phase 0\nLatticeDimensions 3.524, 3.524, "
                      "3.524\nLatticeAngles 90, 90, 90\nPhaseName Nickel\nLaueGroup 11\n"),
            std::string::npos)
    << text;
  EXPECT_NE(text.find("### Phase 1\n"), std::string::npos);
}

// Columns are looked up by field name, and the names differ from the file's headings: "Euler1" in
// the file is "Phi1" here. An unknown name gives a null pointer and UnknownNumType rather than an
// error.
TEST(CtfReader, ColumnsByNameAndIdentity)
{
  EbsdTest::TempDir dir;
  CtfReader r;
  ASSERT_EQ(readFile(r, dir.write("a.ctf", ctfHeader() + ctfData(2, 3))), 0);
  const std::map<std::string, std::pair<void*, Ebsd::NumType>> expected = {
    {"PhaseData", {r.getPhasePointer(), Ebsd::Int32}},
    {"X Position", {r.getXPointer(), Ebsd::Float}},
    {"Y Position", {r.getYPointer(), Ebsd::Float}},
    {"BandCount", {r.getBandCountPointer(), Ebsd::Int32}},
    {"Error", {r.getErrorPointer(), Ebsd::Int32}},
    {"Phi1", {r.getEuler1Pointer(), Ebsd::Float}},
    {"Phi", {r.getEuler2Pointer(), Ebsd::Float}},
    {"Phi2", {r.getEuler3Pointer(), Ebsd::Float}},
    {"MeanAngularDeviation", {r.getMeanAngularDeviationPointer(), Ebsd::Float}},
    {"BandContrast", {r.getBandContrastPointer(), Ebsd::Int32}},
    {"BandSlope", {r.getBandSlopePointer(), Ebsd::Int32}},
    {"Euler1", {nullptr, Ebsd::UnknownNumType}},
  };
  for(const auto& e : expected)
  {
    EXPECT_EQ(r.getPointerByName(e.first), e.second.first) << e.first;
    EXPECT_EQ(r.getPointerType(e.first), e.second.second) << e.first;
  }
  CtfFields fields;
  // The names come in the column order of the file.
  EXPECT_EQ(fields.getFieldNames(), (std::vector<std::string>{"PhaseData", "X Position", "Y Position", "BandCount",
                                                              "Error", "Phi1", "Phi", "Phi2", "MeanAngularDeviation",
                                                              "BandContrast", "BandSlope"}));
  EXPECT_STREQ(fields.getNameOfClass(), "CtfFields");
  EXPECT_EQ(fields.IsA("AbstractEbsdFields"), 1);
  EXPECT_STREQ(r.getNameOfClass(), "CtfReader");
  EXPECT_EQ(CtfReader::IsTypeOf("EbsdReader"), 1);
  EXPECT_EQ(r.IsA("CtfReader"), 1);
  EXPECT_EQ(CtfPhase::IsTypeOf("AngPhase"), 0);
  EXPECT_STREQ(CtfPhase::New()->getNameOfClass(), "CtfPhase");

  // Allocated with the reader's own allocator because the array is handed over to the reader; it
  // is not freed here.
  int* fresh = EbsdReader::allocateArray<int>(6);
  r.setBandSlopePointer(fresh);
  EXPECT_EQ(r.getBandSlopePointer(), fresh);
}

// Each delimiter ends a token, so neighbouring delimiters give empty tokens and later fields keep
// their positions. What follows the last delimiter counts only if it isn't empty: "a\t" gives one
// token and "a\t\t" gives two. Empty text still gives one empty token.
TEST(CtfReader, TokenizeCutsAtEveryDelimiter)
{
  CtfReader r;
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
    {"", {""}},
    {"a", {"a"}},
    {"a\tb", {"a", "b"}},
    {"a\t\tb", {"a", "", "b"}},
    {"a\t", {"a"}},
    {"a\t\t", {"a", ""}},
    {"\ta", {"", "a"}},
    {"\t", {""}},
  };
  for(const auto& c : cases)
  {
    std::vector<char> text(c.first.begin(), c.first.end());
    // The vector holds only the characters of the string, so the terminating null has to be added
    // by hand.
    text.push_back('\0');
    EXPECT_EQ(r.tokenize(text.data(), '\t'), c.second) << "[" << c.first << "]";
  }
  // Text that isn't a number and empty fields become 0 and keep their place, so the 2 stays
  // fourth.
  EXPECT_EQ(CtfPhase::tokenize<float>("1,5;x;;2", ';'), (std::vector<float>{1.5f, 0.0f, 0.0f, 2.0f}));
}

// Both tables are indexed by the Laue group number, 0 to 12. Groups 1 to 11 are valid; the entries
// at either end check that a number just outside gives "Unknown(n)" and structure 999.
TEST(CtfPhase, LaueGroupNamesAndCrystalStructures)
{
  Ebsd::Ctf::LaueGroupStrings names;
  const char* expected[] = {"Unknown(0)",         "Triclinic -1",         "Monoclinic 2/m",    "Orthorhombic mmm",
                            "Tetragonal-Low 4/m", "Tetragonal-High 4/mmm", "Trigonal-Low -3",   "Trigonal-High -3m",
                            "Hexagonal-Low 6/m",  "Hexagonal-High 6/mmm", "Cubic-Low m3",      "Cubic-High m3m",
                            "Unknown(12)"};
  const unsigned int structures[] = {999, Ebsd::Triclinic,  Ebsd::Monoclinic, Ebsd::Orthorhombic, Ebsd::Tetragonal,
                                     Ebsd::Tetragonal, Ebsd::Trigonal, Ebsd::Trigonal, 0, 0, 1, 1, 999};
  for(uint32_t v = 0; v <= 12; ++v)
  {
    EXPECT_EQ(names.getString(static_cast<Ebsd::Ctf::LaueGroupTable>(v)), expected[v]);
    CtfPhase::Pointer phase = CtfPhase::New();
    phase->setLaueGroup(v);
    EXPECT_EQ(phase->determineCrystalStructure(), structures[v]) << v;
  }
  EXPECT_EQ(names.getString(static_cast<Ebsd::Ctf::LaueGroupTable>(13)), "Unknown(13)");
  EXPECT_EQ(names.getString(static_cast<Ebsd::Ctf::LaueGroupTable>(999)), "Unknown(999)");
}

// Reading with several threads must give the same bytes and the same messages, in the same order,
// as the serial read. The data mixes short lines, one very long line and both decimal signs, and
// ends before the grid is full.
TEST(CtfReader, ThreadedReadMatchesSerial)
{
  // The using declaration makes the batch size setter accessible, so a small file can be split
  // into many batches.
  struct Reader : CtfReader
  {
    using EbsdReader::setThreadBatchBytes;
  };
  EbsdTest::TempDir dir;
  CtfHeader h;
  h.xCells = "50";
  h.yCells = "40";
  // 1990 of the 2000 points are written; with the three short lines added below there are 1993
  // lines, so the last seven points stay unread.
  std::string data = ctfData(40, 50, 1990);
  for(size_t pos : {size_t(3000), size_t(9000), size_t(30000)})
  {
    // Inserted after a line break so the short line stands alone. The points behind it move up by
    // one, and its report carries a line number that must not depend on the batch it falls in.
    data.insert(data.find('\n', pos) + 1, "1\t2,5\n");
  }
  // More than 2000 characters in one line, which exceeds the smaller batch size of 1500 bytes used
  // below; the fields beyond the eleventh are surplus.
  data.insert(data.find('\n', 15000), std::string(2000, '\t') + "5");
  // The first half of the text uses decimal commas and the second half points, so batches of both
  // kinds are parsed in one read.
  data = decimalCommas(data.substr(0, data.size() / 2)) + data.substr(data.size() / 2);
  const std::string path = dir.write("big.ctf", ctfHeader(h) + data);
  Reader serial;
  std::string serialOut;
  ASSERT_EQ(readFile(serial, path, &serialOut), 0);
  // Makes sure the serial output really holds reports of short lines; otherwise comparing the
  // outputs would prove little.
  EXPECT_NE(serialOut.find("holds 2 of 11 values"), std::string::npos);
  // Batches of one run of lines and of several; more batches than are in
  // flight at once.
  for(size_t batchBytes : {size_t(1500), size_t(9000)})
  {
    for(int threads : {2, 5, 0})
    {
      Reader r;
      r.setNumThreads(threads);
      r.setThreadBatchBytes(batchBytes);
      std::string out;
      ASSERT_EQ(readFile(r, path, &out), 0);
      EXPECT_EQ(out, serialOut);
      for(const char* name : {"PhaseData", "X Position", "Y Position", "BandCount", "Error", "Phi1", "Phi", "Phi2",
                              "MeanAngularDeviation", "BandContrast", "BandSlope"})
      {
        // Compares all 2000 elements of four bytes, int or float, so the points without a line
        // must match as well.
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
TEST(CtfReader, ReleasedColumnsBelongToTheCaller)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("a.ctf", ctfHeader() + ctfData(2, 3));
  // A new reader for each name, so exactly one column is missing from it while the other ten are
  // still held.
  for(const char* name : {"PhaseData", "X Position", "Y Position", "BandCount", "Error", "Phi1", "Phi", "Phi2",
                          "MeanAngularDeviation", "BandContrast", "BandSlope"})
  {
    CtfReader r;
    ASSERT_EQ(readFile(r, path), 0);
    void* held = r.getPointerByName(name);
    ASSERT_NE(held, nullptr) << name;
    // A copy of the six four-byte values, taken before the release, to show later that the array
    // was left alone.
    std::vector<char> before(static_cast<const char*>(held), static_cast<const char*>(held) + 6 * 4);
    void* released = r.releasePointerByName(name);
    EXPECT_EQ(released, held) << name;
    EXPECT_EQ(r.getPointerByName(name), nullptr) << name;
    // A second release finds null and returns it, so the same array can't be handed out twice.
    EXPECT_EQ(r.releasePointerByName(name), nullptr) << name;
    // The element count describes the scan, not the columns held, and stays at 6.
    EXPECT_EQ(r.getNumberOfElements(), 6u) << name;
    // Parsing without the column writes nothing into it.
    EbsdTest::captureStdout([&] { r.parseDataLine("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11", 21, 0, 1); });
    // Checked again after the extra parse: the released array must still hold what the first read
    // put there.
    EXPECT_EQ(std::memcmp(released, before.data(), before.size()), 0) << name;
    ASSERT_EQ(readFile(r, path), 0);
    EXPECT_NE(r.getPointerByName(name), nullptr) << name;
    expectPoint(r, 5, pointValues(5, 1, 2));
    // Whoever releases a column has to free it with this function, which matches the reader's
    // allocator.
    EbsdReader::freeReleasedArray(released);
  }
  CtfReader r;
  EXPECT_EQ(r.releasePointerByName("PhaseData"), nullptr); // nothing read yet
  EXPECT_EQ(r.releasePointerByName("Euler1"), nullptr);
}
