// The readers of the instruments' own files (.cpr/.crc, .h5oina, EDAX .h5)
// against the text readers: each file is written from the same generated
// scan as the .ctf or .ang it is compared with, and must read to the same
// columns, header values, phases, indexed points and colouring tables.
// Then hostile files: each must be refused with its code and a message
// naming the file.

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/HKL/CprReader.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/H5OinaReader.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngReader.h"
#include "ebsd/TSL/EdaxH5Reader.h"
#include "tests/ebsd/EbsdTestUtils.h"
#include "tools/orvex/InstrumentScans.h"
#include "tools/orvex/SampleScan.h"

namespace
{
using namespace Orvex::SampleScan;
using EbsdTest::TempDir;

// Describes one generated scan. The seed is fixed at 7, so the scans in these tests differ by
// format, size and phase count and not by chance from run to run. Only the .ang format asks for
// unindexed points; callers that need hexagonal grids, other column counts or slices change the
// returned options before building a Generator.
Options scanOptions(Format format, int cols, int rows, int phases)
{
  Options o;
  o.format = format;
  o.cols = cols;
  o.rows = rows;
  o.phases = phases;
  o.seed = 7;
  o.unindexed = format == Format::Ang;
  return o;
}

// Every column of two readers of the same quantities, point by point: exact
// but for the angles, which an Oxford file holds in radians (a float turned
// twice), within angleTolerance degrees.
template <typename Reader>
void expectSameColumns(Reader& expected, Reader& actual, const std::vector<std::string>& names,
                       const std::vector<std::string>& angles, double angleTolerance)
{
  // A failed ASSERT leaves only this helper, not the test that called it. The sizes must agree
  // before the loop, because n is taken from the expected reader and is used to index both
  // readers' columns.
  ASSERT_EQ(expected.getNumberOfElements(), actual.getNumberOfElements());
  const size_t n = expected.getNumberOfElements();
  for(const std::string& name : names)
  {
    SCOPED_TRACE(name);
    // The type decides the cast further down, so both readers must agree on it before either
    // untyped pointer is read.
    ASSERT_EQ(expected.getPointerType(name), actual.getPointerType(name));
    const void* a = expected.getPointerByName(name);
    const void* b = actual.getPointerByName(name);
    // A column missing from one reader only is a failure. One that neither reader holds has
    // nothing to compare and is passed over, so the full list of field names can be given even for
    // files without some of them.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if(a == nullptr)
    {
      continue;
    }
    const bool angle = std::find(angles.begin(), angles.end(), name) != angles.end();
    size_t mismatches = 0;
    // Stops after five mismatches in a column, so that a column that is wrong throughout doesn't
    // flood the log, while the following columns are still compared.
    for(size_t k = 0; k < n && mismatches < 5; ++k)
    {
      if(expected.getPointerType(name) == Ebsd::Int32)
      {
        const int x = static_cast<const int*>(a)[k];
        const int y = static_cast<const int*>(b)[k];
        if(x != y)
        {
          ++mismatches;
          ADD_FAILURE() << "point " << k << ": " << x << " != " << y;
        }
      }
      else
      {
        const float x = static_cast<const float*>(a)[k];
        const float y = static_cast<const float*>(b)[k];
        // The subtraction is done in double, so it adds no float rounding of its own to the
        // difference being measured. A NaN on either side counts as a mismatch in both branches,
        // since neither comparison holds for it.
        const bool same = angle ? std::fabs(static_cast<double>(x) - y) <= angleTolerance : x == y;
        if(!same)
        {
          ++mismatches;
          ADD_FAILURE() << "point " << k << ": " << x << " != " << y;
        }
      }
    }
  }
}

// Compares what the colouring of a scan rests on: the frame, the table of Laue groups and each
// phase's name and code. The phase counts are asserted first because the loop indexes both lists
// by the size of the first.
void expectSameColouring(const ScanPhases& a, const ScanPhases& b)
{
  EXPECT_EQ(a.getFrame(), b.getFrame());
  EXPECT_EQ(a.getLaueGroupTable(), b.getLaueGroupTable());
  ASSERT_EQ(a.getPhases().size(), b.getPhases().size());
  for(size_t i = 0; i < a.getPhases().size(); ++i)
  {
    EXPECT_EQ(a.getPhases()[i].name, b.getPhases()[i].name);
    EXPECT_EQ(a.getPhases()[i].code, b.getPhases()[i].code);
  }
}

// Compares the header values of a .ctf with those of another reader of the same quantities. Cell
// counts must be equal, steps may differ by 1e-6 and cell lengths by 1e-5. Phases are matched by
// position, so their order matters too.
void expectSameCtfHeader(CtfReader& text, CtfReader& other)
{
  EXPECT_EQ(text.getXCells(), other.getXCells());
  EXPECT_EQ(text.getYCells(), other.getYCells());
  EXPECT_NEAR(text.getXStep(), other.getXStep(), 1e-6);
  EXPECT_NEAR(text.getYStep(), other.getYStep(), 1e-6);
  EXPECT_EQ(text.getNumPhases(), other.getNumPhases());
  EXPECT_EQ(text.getXDimension(), other.getXDimension());
  EXPECT_EQ(text.getYDimension(), other.getYDimension());
  const auto a = text.getPhaseVector();
  const auto b = other.getPhaseVector();
  ASSERT_EQ(a.size(), b.size());
  for(size_t i = 0; i < a.size(); ++i)
  {
    // Only the text reader's name is trimmed. The other reader must therefore return the name
    // without surrounding blanks already, or this fails.
    EXPECT_EQ(EbsdStringUtils::trimmed(a[i]->getPhaseName()), b[i]->getPhaseName());
    EXPECT_EQ(a[i]->getLaueGroup(), b[i]->getLaueGroup());
    EXPECT_EQ(a[i]->getSpaceGroup(), b[i]->getSpaceGroup());
    // The loop below reads three entries of each vector, so the sizes are asserted before it.
    ASSERT_EQ(b[i]->getLatticeDimensions().size(), 3u);
    ASSERT_EQ(b[i]->getLatticeAngles().size(), 3u);
    for(size_t d = 0; d < 3; ++d)
    {
      EXPECT_NEAR(a[i]->getLatticeDimensions()[d], b[i]->getLatticeDimensions()[d], 1e-5);
      // Radians back to degrees in double precision: the .ctf's float.
      EXPECT_EQ(a[i]->getLatticeAngles()[d], b[i]->getLatticeAngles()[d]);
    }
  }
}

// One orientation and phase count for the Oxford comparison. The name becomes part of the test's
// own name, so it must be unique and made of letters, digits or underscores, as GoogleTest
// requires.
struct OxfordCase
{
  const char* name;
  int phases;
  bool rotate;
  bool reorder;
};

class OxfordFiles : public ::testing::TestWithParam<OxfordCase>
{
};

// Writes one scan three times, as .ctf, .cpr with its .crc, and .h5oina, and reads each with the
// same orientation settings. The text reader's result is then the reference for both others, so
// the settings must be the same on all three readers or the points would be compared out of place.
TEST_P(OxfordFiles, ReadAsTheCtfOfTheSameScan)
{
  const OxfordCase c = GetParam();
  TempDir dir;
  // The 37 columns and 23 rows differ, so a reader that exchanged the two would fail on the cell
  // counts.
  const Generator scan(scanOptions(Format::Ctf, 37, 23, c.phases));
  std::string error;
  const std::string ctf = dir.path("scan.ctf");
  const std::string cpr = dir.path("scan.cpr");
  const std::string oina = dir.path("scan.h5oina");
  ASSERT_TRUE(scan.write(ctf, error)) << error;
  ASSERT_TRUE(writeCpr(scan, cpr, error)) << error;
  ASSERT_TRUE(writeH5oina(scan, oina, error)) << error;

  CtfReader text;
  text.setFileName(ctf);
  text.setRotateSlice(c.rotate);
  text.setReorderArray(c.reorder);
  ASSERT_EQ(text.readFile(), 0);

  CprReader binary;
  binary.setFileName(cpr);
  binary.setRotateSlice(c.rotate);
  binary.setReorderArray(c.reorder);
  ASSERT_EQ(binary.readFile(), 0);
  // The reader is given the .cpr only and must work out the name of the .crc beside it.
  EXPECT_EQ(binary.getCrcFileName(), dir.path("scan.crc"));
  EXPECT_EQ(binary.getNumberOfPointsRead(), text.getNumberOfPointsRead());

  H5OinaReader hdf5;
  hdf5.setFileName(oina);
  hdf5.setRotateSlice(c.rotate);
  hdf5.setReorderArray(c.reorder);
  ASSERT_EQ(hdf5.readFile(), 0);
  EXPECT_EQ(hdf5.getFormatVersion(), "5.0");
  EXPECT_EQ(hdf5.getNumberOfPointsRead(), text.getNumberOfPointsRead());
  EXPECT_TRUE(H5OinaReader::isOinaFile(oina));
  // A text file must get a plain no from the layout test, although it can't be opened as HDF5 at
  // all.
  EXPECT_FALSE(H5OinaReader::isOinaFile(ctf));

  CtfFields fields;
  // These columns are compared within 1e-4 and all others exactly. The mean angular deviation is
  // in the list because it gets the same tolerance as the three Euler angles.
  const std::vector<std::string> angles = {Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3,
                                           Ebsd::Ctf::MeanAngularDeviation};
  // Both readers are handled through their CtfReader base, so one loop body checks the binary and
  // the HDF5 reader in the same way. The trace names the class, since the messages inside would
  // otherwise not tell which of them failed.
  for(CtfReader* other : {static_cast<CtfReader*>(&binary), static_cast<CtfReader*>(&hdf5)})
  {
    SCOPED_TRACE(other->getNameOfClass());
    expectSameCtfHeader(text, *other);
    expectSameColumns<CtfReader>(text, *other, fields.getFieldNames(), angles, 1e-4);
    expectSameColouring(ScanPhases::Of(text), ScanPhases::Of(*other));
    EXPECT_EQ(ScanPhases::IndexedPoints(text), ScanPhases::IndexedPoints(*other));
  }

  // Header only: the same values, no columns.
  CprReader header;
  // A fresh reader is used, so a null phase column shows that the header pass loads no points, and
  // not that something was cleared from an earlier read.
  header.setFileName(cpr);
  ASSERT_EQ(header.readHeaderOnly(), 0);
  EXPECT_EQ(header.getXCells(), 37);
  EXPECT_EQ(header.getPhasePointer(), nullptr);
  EXPECT_EQ(static_cast<int>(header.getPhaseVector().size()), c.phases);
}

// Covers each orientation switch alone, both together and neither, with one and two phases among
// them. Both switches need a case of their own because a mistake in one can be hidden or undone by
// the other.
INSTANTIATE_TEST_SUITE_P(Cases, OxfordFiles,
                         ::testing::Values(OxfordCase{"onePhase", 1, false, false},
                                           OxfordCase{"twoPhases", 2, false, false},
                                           OxfordCase{"rotated", 2, true, false},
                                           OxfordCase{"reordered", 1, false, true},
                                           OxfordCase{"both", 2, true, true}),
                         [](const ::testing::TestParamInfo<OxfordCase>& param) { return param.param.name; });

// Keys in upper case and plain line ends, fields in another order and
// without the positions: the same values, X and Y from the grid.
TEST(CprReader, ReadsAnyCaseAndOrderOfFields)
{
  TempDir dir;
  const Generator scan(scanOptions(Format::Ctf, 12, 9, 2));
  std::string error;
  CprLayout layout;
  layout.upperCaseKeys = true;
  layout.crlf = false;
  // Lists the eight field codes in an order that is neither rising nor falling, so a reader that
  // assumed fixed offsets instead of following the header would take values from the wrong bytes.
  layout.fields = {11, 5, 4, 3, 7, 8, 10, 6};
  const std::string cpr = dir.path("UPPER.CPR");
  ASSERT_TRUE(writeCpr(scan, cpr, error, layout)) << error;
  // The writer leaves the data file with a lower-case ending. It is renamed so that the reader has
  // to find an upper-case .CRC next to an upper-case .CPR.
  std::rename(dir.path("UPPER.crc").c_str(), dir.path("UPPER.CRC").c_str());
  CprReader reader;
  reader.setFileName(cpr);
  ASSERT_EQ(reader.readFile(), 0);
  EXPECT_EQ(reader.getCrcFileName(), dir.path("UPPER.CRC"));
  // The sum is 1 + 16 + 4 = 21 bytes a record. Positions take no bytes here, as the layout leaves
  // them out.
  EXPECT_EQ(reader.getRecordLength(), 1u + 4 * 4 + 4);
  // Compares with the generator itself instead of a text file, so no rounding of printed numbers
  // enters. The ASSERTs stop at the first wrong point and print its index.
  for(size_t k = 0; k < scan.numPoints(); ++k)
  {
    const CtfPoint p = scan.ctfPoint(k);
    ASSERT_EQ(reader.getPhasePointer()[k], p.phase) << k;
    ASSERT_EQ(reader.getErrorPointer()[k], p.error) << k;
    ASSERT_EQ(reader.getBandContrastPointer()[k], p.bandContrast) << k;
    ASSERT_NEAR(reader.getEuler3Pointer()[k], p.euler3, 1e-4) << k;
    // Points run along the rows of 12 columns. Point 25 has column 25 % 12 = 1 and row 25 / 12 =
    // 2, so it must lie at one X step and two Y steps. The comparison is exact, so the reader has
    // to form the position as the same float product.
    ASSERT_EQ(reader.getXPointer()[k], static_cast<float>(k % 12) * reader.getXStep()) << k;
    ASSERT_EQ(reader.getYPointer()[k], static_cast<float>(k / 12) * reader.getYStep()) << k;
  }
}

// Writes the same scan as .ang and as EDAX .h5 for five combinations of grid, column count and
// orientation, and compares the two readers value by value. Each case has its own directory, so no
// file of an earlier case can be read by mistake.
TEST(EdaxH5Reader, ReadsAsTheAngOfTheSameScan)
{
  struct Case
  {
    const char* name;
    bool hex;
    // Asks both readers to turn a hexagonal grid into a square one. It is set only together with
    // hex.
    bool asSquare;
    int columns;
    bool rotate;
  };
  for(const Case c : {Case{"square", false, false, 10, false}, Case{"rotated", false, false, 10, true},
                      Case{"nineColumns", false, false, 9, false}, Case{"hex", true, false, 10, false},
                      Case{"hexAsSquare", true, true, 10, true}})
  {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Options o = scanOptions(Format::Ang, 21, 14, 2);
    o.hexGrid = c.hex;
    // The column count applies to the text file's layout, and the .h5 is written from the same
    // options. With nine columns both readers must still agree on which columns they hold, as
    // expectSameColumns fails where only one pointer is null.
    o.angColumns = c.columns;
    const Generator scan(o);
    std::string error;
    const std::string ang = dir.path("scan.ang");
    const std::string h5 = dir.path("scan.h5");
    ASSERT_TRUE(scan.write(ang, error)) << error;
    ASSERT_TRUE(writeEdaxH5(scan, h5, error)) << error;

    AngReader text;
    text.setFileName(ang);
    text.setHexGridAsSquare(c.asSquare);
    text.setRotateSlice(c.rotate);
    // Aligning the Euler angles follows the rotate flag here, so a case has both switched on or
    // both off.
    text.setAlignEulers(c.rotate);
    ASSERT_EQ(text.readFile(), 0);
    EdaxH5Reader edax;
    edax.setFileName(h5);
    edax.setHexGridAsSquare(c.asSquare);
    edax.setRotateSlice(c.rotate);
    edax.setAlignEulers(c.rotate);
    ASSERT_EQ(edax.readFile(), 0);
    // No scan name was set on the reader, so this also checks which scan it takes by default.
    EXPECT_EQ(edax.getScanRead(), "Scan 1");
    EXPECT_EQ(edax.getManufacturer(), "EDAX");

    EXPECT_EQ(EbsdStringUtils::trimmed(text.getGrid()), edax.getGrid());
    // The row and column counts and the steps are compared after reading, so with hexAsSquare they
    // are the values the conversion left in each reader, not those written in the file.
    EXPECT_EQ(text.getNumRows(), edax.getNumRows());
    EXPECT_EQ(text.getNumOddCols(), edax.getNumOddCols());
    EXPECT_EQ(text.getNumEvenCols(), edax.getNumEvenCols());
    EXPECT_EQ(text.getXStep(), edax.getXStep());
    EXPECT_EQ(text.getYStep(), edax.getYStep());
    EXPECT_EQ(text.getXDimension(), edax.getXDimension());
    EXPECT_EQ(text.getYDimension(), edax.getYDimension());
    EXPECT_EQ(text.getNumberOfPointsRead(), edax.getNumberOfPointsRead());
    const auto a = text.getPhaseVector();
    const auto b = edax.getPhaseVector();
    ASSERT_EQ(a.size(), b.size());
    for(size_t i = 0; i < a.size(); ++i)
    {
      EXPECT_EQ(a[i]->getPhaseIndex(), b[i]->getPhaseIndex());
      EXPECT_EQ(EbsdStringUtils::trimmed(a[i]->getMaterialName()), b[i]->getMaterialName());
      EXPECT_EQ(EbsdStringUtils::trimmed(a[i]->getFormula()), b[i]->getFormula());
      EXPECT_EQ(a[i]->getSymmetry(), b[i]->getSymmetry());
      EXPECT_EQ(a[i]->getLatticeConstants(), b[i]->getLatticeConstants());
      EXPECT_EQ(a[i]->getNumberFamilies(), b[i]->getNumberFamilies());
      const auto fa = a[i]->getHKLFamilies();
      const auto fb = b[i]->getHKLFamilies();
      ASSERT_EQ(fa.size(), fb.size());
      // The families are compared in order and by all six members, so a shifted or reordered
      // record in the HDF5 table shows up here.
      for(size_t f = 0; f < fa.size(); ++f)
      {
        EXPECT_EQ(fa[f]->h, fb[f]->h);
        EXPECT_EQ(fa[f]->k, fb[f]->k);
        EXPECT_EQ(fa[f]->l, fb[f]->l);
        EXPECT_EQ(fa[f]->s1, fb[f]->s1);
        EXPECT_EQ(fa[f]->diffractionIntensity, fb[f]->diffractionIntensity);
        EXPECT_EQ(fa[f]->s2, fb[f]->s2);
      }
    }
    AngFields fields;
    // The template argument is given because the two readers have different types, from which
    // Reader couldn't be deduced. The list of angles is empty and the tolerance zero: unlike the
    // Oxford files, every column must match the text file exactly.
    expectSameColumns<AngReader>(text, edax, fields.getFieldNames(), {}, 0.0);
    expectSameColouring(ScanPhases::Of(text), ScanPhases::Of(edax));
    EXPECT_EQ(ScanPhases::IndexedPoints(text), ScanPhases::IndexedPoints(edax));
  }
}

TEST(EdaxH5Reader, ListsAndPicksScans)
{
  TempDir dir;
  const Generator scan(scanOptions(Format::Ang, 8, 5, 1));
  std::string error;
  const std::string h5 = dir.path("scans.h5");
  // Eleven scans are needed to tell counting order from alphabetical order. Sorted as text, \"Scan
  // 10\" and \"Scan 11\" would come before \"Scan 2\"; the checks below want \"Scan 2\" second and
  // \"Scan 11\" last.
  ASSERT_TRUE(writeEdaxH5(scan, h5, error, 11)) << error;
  const std::vector<std::string> scans = EdaxH5Reader::getScanNames(h5);
  ASSERT_EQ(scans.size(), 11u);
  EXPECT_EQ(scans[0], "Scan 1");
  EXPECT_EQ(scans[1], "Scan 2");
  EXPECT_EQ(scans[10], "Scan 11");
  EXPECT_TRUE(EdaxH5Reader::isEdaxFile(h5));

  EdaxH5Reader reader;
  reader.setFileName(h5);
  reader.setScanName("Scan 10");
  ASSERT_EQ(reader.readFile(), 0);
  EXPECT_EQ(reader.getScanRead(), "Scan 10");
  // The reader that has just read \"Scan 10\" is used again with a name the file doesn't have. The
  // read must fail with -1, name the scan asked for and drop the columns of the earlier read, so
  // that no caller takes them for the new scan.
  reader.setScanName("Scan 12");
  const std::string out = EbsdTest::captureStdout([&] { EXPECT_EQ(reader.readFile(), -1); });
  EXPECT_NE(out.find("Scan 12"), std::string::npos) << out;
  EXPECT_EQ(reader.getPhi1Pointer(), nullptr);

  // Neither an .h5oina nor an .h5ebsd-like file is an EDAX file.
  const std::string oina = dir.path("map.h5oina");
  ASSERT_TRUE(writeH5oina(Generator(scanOptions(Format::Ctf, 4, 3, 1)), oina, error)) << error;
  EXPECT_FALSE(EdaxH5Reader::isEdaxFile(oina));
  EXPECT_FALSE(H5OinaReader::isOinaFile(h5));
  // A file that doesn't exist gives an empty list, not an error the caller must handle.
  EXPECT_TRUE(EdaxH5Reader::getScanNames(dir.path("missing.h5")).empty());
}

// ---- hostile files ----------------------------------------------------------

std::string readText(const std::string& path)
{
  // Binary mode keeps carriage returns and every byte of a .crc as they are, which matters as the
  // text is written back and cut by byte count. A file that can't be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text)
{
  // The temporary stream closes at the end of this statement, so the bytes are on file before a
  // reader opens it. Existing content is replaced, not added to.
  std::ofstream(path, std::ios::binary) << text;
}

// Changes the first occurrence only and returns the text unchanged if there is none. An edit whose
// pattern no longer matches what writeCpr writes therefore leaves a valid file, which shows up as
// a read that succeeds where a refusal was expected.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
  const size_t at = text.find(from);
  if(at != std::string::npos)
  {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Each case writes a good pair of files, damages the header text, the data file or neither by way
// of its two edits, and expects a code, a part of the message and a reader left without points.
// The last part covers files that are absent altogether.
TEST(CprReader, RefusesHostileFiles)
{
  struct Case
  {
    const char* name;
    int code;
    const char* message; // a part of the message
    // A plain function pointer, so the lambdas in the table can't capture anything and work on the
    // header text alone.
    std::string (*cpr)(const std::string&);
    long crcBytes; // the .crc cut to this many bytes, or -1 grown by one, or 0 untouched
  };
  // The codes separate the causes. A header that makes no sense gives -1, a .crc too small for the
  // cells claimed gives -600, and one that is too long gives -700. With 60 points, 100 bytes leave
  // less than two bytes a record. In billionCells the .crc is whole, but the header claims 100000
  // x 10000 = 1,000,000,000 cells, so the size has to be checked against the file.
  const Case cases[] = {
      {"truncatedCrc", -600, "fewer than", [](const std::string& t) { return t; }, 100},
      {"longerCrc", -700, "not the", [](const std::string& t) { return t; }, -1},
      {"billionCells", -600, "fewer than",
       [](const std::string& t) { return replaced(replaced(t, "xCells=10", "xCells=100000"), "yCells=6", "yCells=10000"); }, 0},
      {"unknownCode", -1, "field code 13", [](const std::string& t) { return replaced(t, "Field3=3", "Field3=13"); }, 0},
      {"countTooLarge", -1, "Count", [](const std::string& t) { return replaced(t, "Count=12", "Count=40"); }, 0},
      {"countHuge", -1, "Count", [](const std::string& t) { return replaced(t, "Count=12", "Count=2000000000"); }, 0},
      {"noCells", -1, "xCells", [](const std::string& t) { return replaced(t, "xCells=10", "xCells=-4"); }, 0},
      {"phaseMissing", -1, "[Phase2]", [](const std::string& t) { return replaced(t, "[Phase2]", "[Other]"); }, 0},
      {"notCpr", -1, "xCells", [](const std::string&) { return std::string("\x89HDF\r\n\x1a\n garbage"); }, 0},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string cpr = dir.path("map.cpr");
    std::string error;
    CprLayout layout;
    layout.crlf = false;
    // The size and phase count are tied to the patterns in the table: 10 columns for
    // \"xCells=10\", 6 rows for \"yCells=6\" and two phases for \"[Phase2]\". Changing them here
    // means changing the table too.
    ASSERT_TRUE(writeCpr(Generator(scanOptions(Format::Ctf, 10, 6, 2)), cpr, error, layout)) << error;
    writeText(cpr, c.cpr(readText(cpr)));
    const std::string crc = dir.path("map.crc");
    if(c.crcBytes > 0)
    {
      writeText(crc, readText(crc).substr(0, static_cast<size_t>(c.crcBytes)));
    }
    else if(c.crcBytes < 0)
    {
      writeText(crc, readText(crc) + "x");
    }
    CprReader reader;
    reader.setFileName(cpr);
    int result = 0;
    const std::string out = EbsdTest::captureStdout([&] { result = reader.readFile(); });
    EXPECT_EQ(result, c.code) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The shared start of map.cpr and map.crc is looked for, because the file to blame is the
    // header in some cases and the data file in others.
    EXPECT_NE(out.find("map.c"), std::string::npos) << out;
    EXPECT_EQ(reader.getPhasePointer(), nullptr);
    EXPECT_EQ(reader.getNumberOfPointsRead(), 0u);
  }

  TempDir dir;
  CprReader reader;
  reader.setFileName(dir.path("none.cpr"));
  // A file that can't be opened has its own code, -100, apart from those for bad content.
  EXPECT_EQ(reader.readFile(), -100);
  std::string error;
  const std::string cpr = dir.path("alone.cpr");
  ASSERT_TRUE(writeCpr(Generator(scanOptions(Format::Ctf, 4, 4, 1)), cpr, error)) << error;
  // With the .crc gone the header can still be read by itself, and only the full read fails. The
  // message must name the .crc, since the .cpr the caller gave is there and in order. The reader
  // is the one that failed just before, so a failure must not stop it from being used again.
  std::remove(dir.path("alone.crc").c_str());
  reader.setFileName(cpr);
  EXPECT_EQ(reader.readHeaderOnly(), 0);
  const std::string out = EbsdTest::captureStdout([&] { EXPECT_EQ(reader.readFile(), -100); });
  EXPECT_NE(out.find("alone.crc"), std::string::npos) << out;
}

// Edits of an HDF5 file: a dataset removed, or replaced by one of another
// type, shape or value.
void removeObject(hid_t file, const std::string& path)
{
  // Deletes the link, so for a group such as \"1/EBSD/Data\" everything below it can no longer be
  // reached by its path either. A failed ASSERT returns from this helper only, and the edit that
  // called it goes on.
  ASSERT_GE(H5Ldelete(file, path.c_str(), H5P_DEFAULT), 0) << path;
}

// Puts a dataset of the given type and shape in place of the one at the path. The old link goes
// first, because HDF5 won't create an object under a name in use. Only a pointer to the values is
// passed on, so the product of dims must equal values.size(): {63, 3, 1} needs 189 values.
template <typename T>
void replaceDataset(hid_t file, const std::string& path, const std::vector<T>& values, std::vector<hsize_t> dims)
{
  if(Orvex::H5Utilities::exists(file, path))
  {
    removeObject(file, path);
  }
  ASSERT_GE(Orvex::H5Lite::writePointerDataset(file, path, static_cast<int>(dims.size()), dims.data(), values.data()), 0)
      << path;
}

// One damaged HDF5 file: the edit that spoils a good file, and the code and part of the message
// the reader must then give. The edit is a plain function pointer and gets only the open file.
struct H5Case
{
  const char* name;
  int code;
  const char* message;
  void (*edit)(hid_t file);
};

// Writes a good file, spoils it with the case's edit and checks that Reader refuses it with the
// right code, a message holding both the expected words and the path, and no points counted. It
// serves both HDF5 readers; the write function decides which layout is made.
template <typename Reader>
void expectRefused(const H5Case& c, const std::string& path, void (*write)(const std::string&))
{
  SCOPED_TRACE(c.name);
  write(path);
  {
    // The inner scope closes the file before the reader opens it, so the edit is complete on disk
    // and the test's own handle isn't counted at the end.
    Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(path, false);
    ASSERT_TRUE(file.valid());
    c.edit(file.get());
  }
  Reader reader;
  reader.setFileName(path);
  int result = 0;
  const std::string out = EbsdTest::captureStdout([&] { result = reader.readFile(); });
  EXPECT_EQ(result, c.code) << out;
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_NE(out.find(path), std::string::npos) << out;
  EXPECT_EQ(reader.getNumberOfPointsRead(), 0u);
  // Counts the open files, datasets, groups, types and attributes of the whole process. The reader
  // is still alive here, so it must have closed its handles on the way out of the failed read and
  // not in its destructor. A handle left open by an earlier test would show here as well.
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
}

// The number of points in the 9 x 7 scans both HDF5 tests below write. Replacement datasets are
// sized from it, so it has to change along with those scans; otherwise a case meant to have a
// wrong type would have a wrong length too.
constexpr size_t k_Points = 9 * 7;

// Spoils one thing at a time in a good two-phase file. Missing or malformed header entries and
// missing objects give -1, a point dataset of the wrong type or shape gives -700, and more cells
// than the file could hold give -600.
TEST(H5OinaReader, RefusesHostileFiles)
{
  // Some cases keep the data and change only the claim about it. In lyingCells the header says 10
  // x 7 = 70 points while Phase holds 63. In eulerRank3 the 189 values are right in number but
  // have one dimension too many. In phaseGap the second phase is moved to 5, so the reader must
  // miss number 2 instead of stopping quietly after the first.
  const H5Case cases[] = {
      {"noHeader", -1, "1/EBSD/Header", [](hid_t f) { removeObject(f, "1/EBSD/Header"); }},
      {"noData", -1, "1/EBSD/Data", [](hid_t f) { removeObject(f, "1/EBSD/Data"); }},
      {"noMap", -1, "1/EBSD", [](hid_t f) { removeObject(f, "1"); }},
      {"noPhase", -1, "Phase", [](hid_t f) { removeObject(f, "1/EBSD/Data/Phase"); }},
      {"phaseFloat", -700, "Phase",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Data/Phase", std::vector<float>(k_Points, 1.0f), {k_Points}); }},
      {"phaseShort", -700, "Phase",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Data/Phase", std::vector<uint8_t>(k_Points - 1, 1), {k_Points - 1}); }},
      {"eulerRank1", -700, "Euler",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Data/Euler", std::vector<float>(k_Points * 3), {k_Points * 3}); }},
      {"eulerRank3", -700, "Euler",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Data/Euler", std::vector<float>(k_Points * 3), {k_Points, 3, 1}); }},
      {"bcString", -700, "Band Contrast",
       [](hid_t f) {
         // The numeric dataset is removed first so that its name is free for the string.
         removeObject(f, "1/EBSD/Data/Band Contrast");
         Orvex::H5Lite::writeStringDataset(f, "1/EBSD/Data/Band Contrast", "bright");
       }},
      {"lyingCells", -700, "Phase",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Header/X Cells", std::vector<int32_t>{10}, {1}); }},
      {"billionCells", -600, "more than the file",
       [](hid_t f) {
         // Together these claim 1,000,000,000 cells over 63 stored points. The case expects -600
         // and not the -700 of lyingCells, so this check has to come before the datasets' lengths
         // are compared.
         replaceDataset(f, "1/EBSD/Header/X Cells", std::vector<int32_t>{100000}, {1});
         replaceDataset(f, "1/EBSD/Header/Y Cells", std::vector<int32_t>{10000}, {1});
       }},
      {"cellsArray", -1, "X Cells",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Header/X Cells", std::vector<int32_t>{9, 9}, {2}); }},
      {"cellsFloat", -1, "Y Cells",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Header/Y Cells", std::vector<float>{7.0f}, {1}); }},
      {"zeroCells", -1, "positive",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Header/Y Cells", std::vector<int32_t>{0}, {1}); }},
      {"latticeShort", -1, "Lattice Angles",
       [](hid_t f) { replaceDataset(f, "1/EBSD/Header/Phases/1/Lattice Angles", std::vector<float>{1, 2}, {1, 2}); }},
      {"phaseGap", -1, "Phases/2",
       [](hid_t f) { H5Lmove(f, "1/EBSD/Header/Phases/2", f, "1/EBSD/Header/Phases/5", H5P_DEFAULT, H5P_DEFAULT); }},
  };
  TempDir dir;
  for(const H5Case& c : cases)
  {
    expectRefused<H5OinaReader>(c, dir.path(std::string(c.name) + ".h5oina"), [](const std::string& path) {
      std::string error;
      EXPECT_TRUE(writeH5oina(Generator(scanOptions(Format::Ctf, 9, 7, 2)), path, error)) << error;
    });
  }
  H5OinaReader reader;
  const std::string text = dir.path("text.h5oina");
  // Has the right ending but isn't HDF5, so opening it fails and gives -100, the same code as a
  // .cpr that isn't there.
  writeText(text, "X Cells 9\n");
  reader.setFileName(text);
  EXPECT_EQ(reader.readFile(), -100);
}

// Works as the .h5oina test does, on a one-phase scan in the EDAX layout. Here bad rows, columns
// and grid type each have a code of their own, -200, -500 and -300.
TEST(EdaxH5Reader, RefusesHostileFiles)
{
  // The blank at the start of \" Manufacturer\" belongs to the object's name. In lyingRows the
  // header claims 8 rows of 9, which is 72 points against the 63 stored. The datasets that ciLong
  // and iqRank2 put in place differ in shape only, by one point too many and by a second
  // dimension.
  const H5Case cases[] = {
      {"noManufacturer", -1, "Manufacturer", [](hid_t f) { removeObject(f, " Manufacturer"); }},
      {"noScan", -1, "no scan", [](hid_t f) { removeObject(f, "Scan 1"); }},
      {"noPhi", -1, "Phi2", [](hid_t f) { removeObject(f, "Scan 1/EBSD/Data/Phi2"); }},
      {"phaseFloat", -700, "Phase",
       [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Data/Phase", std::vector<float>(k_Points), {k_Points}); }},
      {"ciLong", -700, "CI",
       [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Data/CI", std::vector<float>(k_Points + 1), {k_Points + 1}); }},
      {"iqRank2", -700, "IQ",
       [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Data/IQ", std::vector<float>(k_Points * 2), {k_Points, 2}); }},
      {"semFloat", -700, "SEM Signal",
       [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Data/SEM Signal", std::vector<float>(k_Points), {k_Points}); }},
      {"lyingRows", -700, "Phi1",
       [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Header/nRows", std::vector<int32_t>{8}, {1}); }},
      {"billionPoints", -600, "more than the file",
       [](hid_t f) {
         replaceDataset(f, "Scan 1/EBSD/Header/nRows", std::vector<int32_t>{100000}, {1});
         replaceDataset(f, "Scan 1/EBSD/Header/nColumns", std::vector<int32_t>{10000}, {1});
       }},
      {"noRows", -200, "nRows", [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Header/nRows", std::vector<int32_t>{0}, {1}); }},
      {"noColumns", -500, "nColumns",
       [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Header/nColumns", std::vector<int32_t>{-3}, {1}); }},
      {"oddGrid", -300, "Grid Type",
       [](hid_t f) {
         // The old dataset goes first to free the name. The new one is a proper string, so the
         // refusal rests on its value; the gridNumber case below covers the wrong type with the
         // same code.
         removeObject(f, "Scan 1/EBSD/Header/Grid Type");
         Orvex::H5Lite::writeStringDataset(f, "Scan 1/EBSD/Header/Grid Type", "TriGrid");
       }},
      {"gridNumber", -300, "Grid Type",
       [](hid_t f) { replaceDataset(f, "Scan 1/EBSD/Header/Grid Type", std::vector<int32_t>{1}, {1}); }},
      {"latticeMissing", -1, "Lattice Constant beta",
       [](hid_t f) { removeObject(f, "Scan 1/EBSD/Header/Phase/1/Lattice Constant beta"); }},
      {"familiesNumbers", -1, "hkl Families",
       [](hid_t f) {
         replaceDataset(f, "Scan 1/EBSD/Header/Phase/1/hkl Families", std::vector<int32_t>{1, 1, 1}, {3});
       }},
  };
  TempDir dir;
  for(const H5Case& c : cases)
  {
    expectRefused<EdaxH5Reader>(c, dir.path(std::string(c.name) + ".h5"), [](const std::string& path) {
      std::string error;
      EXPECT_TRUE(writeEdaxH5(Generator(scanOptions(Format::Ang, 9, 7, 1)), path, error)) << error;
    });
  }
}
} // namespace

// ---- the front ends' table of formats -----------------------------------------

#include "ebsd/HKL/H5CtfReader.h"
#include "ebsd/ScanFile.h"
#include "ebsd/ScanStackImport.h"

namespace
{
// Every format opens by its name through openScan to what its text file
// opens to; an .h5oina saved as .h5 is told from an EDAX file by its layout.
// Rewrites every fixed-length string dataset of the file as a
// variable-length string of the same shape and text, as some instrument
// software stores them; returns the paths rewritten.
std::vector<std::string> toVariableLengthStrings(const std::string& path)
{
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(path, false);
  EXPECT_TRUE(file.valid()) << path;
  std::vector<std::string> datasets;
  // Gathers the paths first and changes the file afterwards, since links shouldn't be deleted
  // while HDF5 is walking over them. The names come relative to the root and without a leading
  // slash, and returning 0 keeps the walk going.
  H5Ovisit(
      file.get(), H5_INDEX_NAME, H5_ITER_INC,
      [](hid_t, const char* name, const H5O_info_t* info, void* out) -> herr_t {
        if(info->type == H5O_TYPE_DATASET)
        {
          static_cast<std::vector<std::string>*>(out)->push_back(name);
        }
        return 0;
      },
      &datasets);
  std::vector<std::string> rewritten;
  for(const std::string& name : datasets)
  {
    hid_t dataset = H5Dopen2(file.get(), name.c_str(), H5P_DEFAULT);
    const hid_t stored = H5Dget_type(dataset);
    const hid_t space = H5Dget_space(dataset);
    // Takes single strings only: numeric datasets, strings that are variable-length already and
    // arrays of more than one string stay as they are. The class is tested first, so the string
    // query is made on string types only.
    const bool fixedString = H5Tget_class(stored) == H5T_STRING && H5Tis_variable_str(stored) == 0 &&
                             H5Sget_simple_extent_npoints(space) == 1;
    // The type and the dataset are finished with, but the dataspace stays open, because the new
    // dataset is created with it to keep the same shape.
    H5Tclose(stored);
    H5Dclose(dataset);
    if(fixedString)
    {
      std::string text;
      // The text must be read before the link is deleted, as nothing else holds it.
      EXPECT_GE(Orvex::H5Lite::readStringDataset(file.get(), name, text), 0) << name;
      EXPECT_GE(H5Ldelete(file.get(), name.c_str(), H5P_DEFAULT), 0) << name;
      // The predefined C string type can't be changed, so a copy is given the variable size. The
      // copy has to be closed again below.
      const hid_t type = H5Tcopy(H5T_C_S1);
      H5Tset_size(type, H5T_VARIABLE);
      dataset = H5Dcreate2(file.get(), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
      const char* value = text.c_str();
      // For a variable-length string each element in memory is a pointer to the characters, so the
      // write gets the address of the pointer and not the characters themselves.
      EXPECT_GE(H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value), 0) << name;
      H5Dclose(dataset);
      H5Tclose(type);
      rewritten.push_back(name);
    }
    H5Sclose(space);
  }
  return rewritten;
}

bool endsWithAny(const std::vector<std::string>& paths, const std::string& name)
{
  // The length is tested first: for a path shorter than the name the unsigned subtraction would
  // wrap round to a huge position.
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
    return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
  });
}

// A scan whose text datasets are variable-length strings reads the same as
// the one with fixed-length strings.
TEST(InstrumentScanFormats, VariableLengthStringsReadAsFixedLengthOnes)
{
  // The same scan is written twice and the strings of one copy are converted, so the two files
  // differ in string storage alone. The fixed-length file is the reference for each format.
  TempDir dir;
  std::string error;
  const std::string oina = dir.path("fixed.h5oina");
  const std::string oinaVl = dir.path("variable.h5oina");
  const Generator oxford(scanOptions(Format::Ctf, 9, 7, 2));
  ASSERT_TRUE(writeH5oina(oxford, oina, error)) << error;
  ASSERT_TRUE(writeH5oina(oxford, oinaVl, error)) << error;
  const std::vector<std::string> oinaStrings = toVariableLengthStrings(oinaVl);
  // Makes sure that the conversion reached these strings. Without this the test would also pass if
  // nothing had been rewritten and two equal files were compared.
  for(const char* name : {"Format Version", "/Phase Name"})
  {
    EXPECT_TRUE(endsWithAny(oinaStrings, name)) << name;
  }
  H5OinaReader fixedOina;
  fixedOina.setFileName(oina);
  ASSERT_EQ(fixedOina.readFile(), 0);
  H5OinaReader variableOina;
  variableOina.setFileName(oinaVl);
  ASSERT_EQ(variableOina.readFile(), 0);
  EXPECT_EQ(variableOina.getFormatVersion(), "5.0");
  expectSameCtfHeader(fixedOina, variableOina);
  CtfFields ctfFields;
  // Both files hold the same binary numbers, so even the angles are compared exactly here, unlike
  // in the comparison with a .ctf.
  expectSameColumns<CtfReader>(fixedOina, variableOina, ctfFields.getFieldNames(), {}, 0.0);

  const std::string h5 = dir.path("fixed.h5");
  const std::string h5Vl = dir.path("variable.h5");
  const Generator edax(scanOptions(Format::Ang, 9, 7, 2));
  ASSERT_TRUE(writeEdaxH5(edax, h5, error)) << error;
  ASSERT_TRUE(writeEdaxH5(edax, h5Vl, error)) << error;
  const std::vector<std::string> edaxStrings = toVariableLengthStrings(h5Vl);
  // Paths come without a leading slash, so the root's \" Manufacturer\" is given without one. The
  // slash before the other two makes the whole last part of the path match, not just its ending.
  for(const char* name : {" Manufacturer", "/Grid Type", "/MaterialName"})
  {
    EXPECT_TRUE(endsWithAny(edaxStrings, name)) << name;
  }
  EdaxH5Reader fixedEdax;
  fixedEdax.setFileName(h5);
  ASSERT_EQ(fixedEdax.readFile(), 0);
  EdaxH5Reader variableEdax;
  variableEdax.setFileName(h5Vl);
  ASSERT_EQ(variableEdax.readFile(), 0);
  EXPECT_EQ(variableEdax.getManufacturer(), "EDAX");
  EXPECT_EQ(variableEdax.getVersion(), fixedEdax.getVersion());
  EXPECT_EQ(variableEdax.getGrid(), fixedEdax.getGrid());
  const auto a = fixedEdax.getPhaseVector();
  const auto b = variableEdax.getPhaseVector();
  ASSERT_EQ(a.size(), b.size());
  for(size_t i = 0; i < a.size(); ++i)
  {
    EXPECT_EQ(a[i]->getMaterialName(), b[i]->getMaterialName());
    EXPECT_EQ(a[i]->getFormula(), b[i]->getFormula());
  }
  AngFields angFields;
  expectSameColumns<AngReader>(fixedEdax, variableEdax, angFields.getFieldNames(), {}, 0.0);
  // Both readers of both formats are still alive, so this checks that a successful read closes its
  // handles too, along with those of the string conversion above.
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
}

// Opens each instrument file and its text counterpart through openScan with the same options and
// compares what the opened scans report. It then covers choosing a scan by name, an HDF5 file of
// no known layout and the list of endings.
TEST(InstrumentScanFormats, OpenScanReadsEveryFormatAsItsTextFile)
{
  TempDir dir;
  std::string error;
  const Generator ctfScan(scanOptions(Format::Ctf, 16, 11, 2));
  const Generator angScan(scanOptions(Format::Ang, 16, 11, 2));
  ASSERT_TRUE(ctfScan.write(dir.path("a.ctf"), error)) << error;
  ASSERT_TRUE(angScan.write(dir.path("a.ang"), error)) << error;
  ASSERT_TRUE(writeCpr(ctfScan, dir.path("a.cpr"), error)) << error;
  ASSERT_TRUE(writeH5oina(ctfScan, dir.path("a.h5oina"), error)) << error;
  ASSERT_TRUE(writeH5oina(ctfScan, dir.path("oina.h5"), error)) << error;
  ASSERT_TRUE(writeEdaxH5(angScan, dir.path("a.h5"), error, 2)) << error;
  struct Case
  {
    const char* file;
    const char* text;
    const char* format;
  };
  // The format name is checked as well as the data. The file oina.h5 has the ending of an EDAX
  // file, so only a look at its content can give \"h5oina\".
  for(const Case c : {Case{"a.cpr", "a.ctf", "cpr"}, Case{"a.h5oina", "a.ctf", "h5oina"},
                      Case{"oina.h5", "a.ctf", "h5oina"}, Case{"a.h5", "a.ang", "edax-h5"}})
  {
    SCOPED_TRACE(c.file);
    Ebsd::ScanOpenOptions options;
    // The origin is set for the text file and the instrument file alike, so the orientation chosen
    // through the options is compared too.
    options.origin = Ebsd::ScanOrigin::UpperRight;
    const Ebsd::OpenedScan text = Ebsd::openScan(dir.path(c.text), options);
    const Ebsd::OpenedScan scan = Ebsd::openScan(dir.path(c.file), options);
    ASSERT_TRUE(text.ok());
    ASSERT_TRUE(scan.ok()) << scan.messageText();
    EXPECT_EQ(scan.formatName(), c.format);
    EXPECT_EQ(scan.width(), text.width());
    EXPECT_EQ(scan.height(), text.height());
    EXPECT_EQ(scan.pointsRead(), text.pointsRead());
    // Both must agree on whether angles are in degrees before the phi1 values are compared below
    // with a tolerance.
    EXPECT_EQ(scan.angleColumns().degrees, text.angleColumns().degrees);
    EXPECT_EQ(scan.indexedPoints(), text.indexedPoints());
    expectSameColouring(scan.phases(), text.phases());
    ASSERT_EQ(scan.columns().size(), text.columns().size());
    for(size_t i = 0; i < scan.columns().size(); ++i)
    {
      EXPECT_EQ(scan.columns()[i].name, text.columns()[i].name);
      EXPECT_EQ(scan.columns()[i].type, text.columns()[i].type);
    }
    for(size_t k = 0; k < scan.numberOfPoints(); ++k)
    {
      ASSERT_NEAR(scan.phi1()[k], text.phi1()[k], 1e-4) << k;
      ASSERT_EQ(scan.phaseValues()[k], text.phaseValues()[k]) << k;
    }
  }
  Ebsd::ScanOpenOptions second;
  // The file a.h5 was written with two scans; the loop above opened it without a name, and here
  // the second is asked for.
  second.scanName = "Scan 2";
  const Ebsd::OpenedScan scan2 = Ebsd::openScan(dir.path("a.h5"), second);
  ASSERT_TRUE(scan2.ok());
  EXPECT_EQ(scan2.readerAs<EdaxH5Reader>()->getScanRead(), "Scan 2");

  // An HDF5 file of neither layout is refused by the EDAX reader, by name.
  {
    // The inner scope closes the new, empty file before openScan gets to it.
    Orvex::H5ScopedFile other = Orvex::H5ScopedFile::create(dir.path("other.h5"));
    ASSERT_TRUE(other.valid());
  }
  const Ebsd::OpenedScan other = Ebsd::openScan(dir.path("other.h5"));
  EXPECT_EQ(other.status(), Ebsd::OpenedScan::Status::Rejected);
  EXPECT_EQ(other.formatName(), "edax-h5");
  EXPECT_NE(other.messageText().find("no EDAX OIM .h5 file"), std::string::npos) << other.messageText();
  // The text is compared as a whole, order included, so adding a format means updating this line.
  EXPECT_EQ(Ebsd::knownScanExtensions(), ".ang, .ctf, .cpr, .h5, .h5oina");
}

// A stack of each format imports to the volume of its text files; a stack
// that mixes formats is refused.
TEST(InstrumentScanFormats, StacksImportAsTheirTextFiles)
{
  TempDir dir;
  std::string error;
  std::vector<std::string> ctf, cpr, oina, mixed;
  for(int z = 0; z < 3; ++z)
  {
    // Each slice has its own options with its place in a stack of three. All three formats are
    // written from the one Generator, so slice z holds the same points in each stack.
    Options o = scanOptions(Format::Ctf, 9, 6, 2);
    o.slices = 3;
    o.slice = z;
    const Generator scan(o);
    const std::string n = std::to_string(z);
    ctf.push_back(dir.path("s" + n + ".ctf"));
    cpr.push_back(dir.path("s" + n + ".cpr"));
    oina.push_back(dir.path("s" + n + ".h5oina"));
    ASSERT_TRUE(scan.write(ctf.back(), error)) << error;
    ASSERT_TRUE(writeCpr(scan, cpr.back(), error)) << error;
    ASSERT_TRUE(writeH5oina(scan, oina.back(), error)) << error;
  }
  // Imports one list of scans into a volume and checks the result. The first error, if there is
  // one, goes into the failure message; the empty test guards front() against an empty list.
  auto import = [&](const std::vector<std::string>& scans, const std::string& name) {
    Ebsd::StackImportOptions options;
    const Ebsd::StackImportResult done = Ebsd::importScanStack(scans, dir.path(name), options);
    EXPECT_TRUE(done.ok) << (done.errors.empty() ? std::string() : done.errors.front());
    EXPECT_EQ(done.root.manufacturer, Ebsd::Ctf::Manufacturer);
    EXPECT_EQ(done.slices, 3u);
  };
  import(ctf, "ctf.h5ebsd");
  import(cpr, "cpr.h5ebsd");
  import(oina, "oina.h5ebsd");
  CtfFields fields;
  for(const char* volume : {"cpr.h5ebsd", "oina.h5ebsd"})
  {
    SCOPED_TRACE(volume);
    // Reads the first and last slices, whose paths in the volume are their numbers. New readers
    // are made for each slice, so nothing is carried over from the one before.
    for(const char* slice : {"0", "2"})
    {
      auto text = H5CtfReader::New();
      text->setFileName(dir.path("ctf.h5ebsd"));
      text->setHDF5Path(slice);
      ASSERT_EQ(text->readFile(), 0);
      auto other = H5CtfReader::New();
      other->setFileName(dir.path(volume));
      other->setHDF5Path(slice);
      ASSERT_EQ(other->readFile(), 0);
      expectSameColumns<CtfReader>(*text, *other, fields.getFieldNames(),
                                   {Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3, Ebsd::Ctf::MeanAngularDeviation}, 1e-4);
      EXPECT_EQ(text->getPhases().size(), other->getPhases().size());
    }
  }

  Ebsd::StackImportOptions options;
  // The two files are slices 0 and 1 of the same scan size and phases, so the mix of formats is
  // the only thing to refuse.
  const Ebsd::StackImportResult refused = Ebsd::importScanStack({ctf[0], cpr[1]}, dir.path("mixed.h5ebsd"), options);
  EXPECT_FALSE(refused.ok);
  ASSERT_FALSE(refused.errors.empty());
  EXPECT_NE(refused.errors.front().find("mix"), std::string::npos) << refused.errors.front();
}
} // namespace

namespace
{
// A row range of a .cpr/.crc, an .h5oina or a square EDAX .h5 holds the
// rows a whole read gives at the same places, the positions included, whatever the
// orientation, and reads those rows only.
template <typename Reader, typename Fields>
void expectRowRangesOfAWholeRead(const std::string& path, size_t cols, size_t allRows, bool recordsOfPositionsApart)
{
  Fields fields;
  // The two low bits give the four orientations: 0 is neither, 1 rotate, 2 reorder and 3 both. The
  // whole read and the partial reads use the same pair.
  for(int options = 0; options < 4; ++options)
  {
    const bool rotate = (options & 1) != 0;
    const bool reorder = (options & 2) != 0;
    Reader whole;
    whole.setFileName(path);
    whole.setRotateSlice(rotate);
    whole.setReorderArray(reorder);
    ASSERT_EQ(whole.readFile(), 0);
    // For nine rows these are a range from the start, one in the middle, one that ends exactly on
    // the last row (6 + 3 = 9) and one that asks for more than there is. {7, 10} must be cut to
    // two rows.
    for(const std::pair<size_t, size_t>& range : {std::pair<size_t, size_t>{0, 3}, {2, 4}, {6, 3}, {7, 10}})
    {
      SCOPED_TRACE(path + " " + std::to_string(options) + ": rows " + std::to_string(range.first) + "+" +
                   std::to_string(range.second));
      Reader part;
      part.setFileName(path);
      part.setRotateSlice(rotate);
      part.setReorderArray(reorder);
      part.setRowRange(range.first, range.second);
      ASSERT_EQ(part.readFile(), 0);
      // The subtraction is unsigned, so a range that starts beyond the last row mustn't be added
      // to the list above; that case is handled on its own at the end.
      const size_t rows = std::min<size_t>(range.second, allRows - range.first);
      EXPECT_EQ(part.getFirstRowHeld(), range.first);
      EXPECT_EQ(part.getNumberOfRowsHeld(), rows);
      ASSERT_EQ(part.getNumberOfElements(), rows * cols);
      EXPECT_EQ(part.getNumberOfPointsRead(), rows * cols);
      // True when exactly one of the two switches is set. For rows 2 to 5 of 11 columns the .crc
      // reader must then report 88 records, 44 for the values and 44 for the positions; with both
      // or neither it reports 44. The HDF5 readers report 44 in all four orientations.
      const bool positionsApart = rotate != reorder;
      // The .crc's records read, the positions apart when the rows turn; the HDF5 files' points.
      EXPECT_EQ(part.getNumberOfLinesParsed(), rows * cols * (positionsApart && recordsOfPositionsApart ? 2 : 1));
      for(const std::string& name : fields.getFieldNames())
      {
        // A column the whole read doesn't hold must be absent from the partial read too.
        if(whole.getPointerByName(name) == nullptr)
        {
          EXPECT_EQ(part.getPointerByName(name), nullptr) << name;
          continue;
        }
        // Point 0 of the part is the first point of its first row. For a range that starts at row
        // 2 with 11 columns, it is compared with point 22 of the whole read.
        const size_t offset = range.first * cols;
        const bool isInt = whole.getPointerType(name) == Ebsd::Int32;
        for(size_t k = 0; k < rows * cols; ++k)
        {
          const double a = isInt ? static_cast<const int*>(whole.getPointerByName(name))[offset + k]
                                 : static_cast<const float*>(whole.getPointerByName(name))[offset + k];
          const double b = isInt ? static_cast<const int*>(part.getPointerByName(name))[k]
                                 : static_cast<const float*>(part.getPointerByName(name))[k];
          ASSERT_EQ(a, b) << name << " point " << k;
        }
      }
    }
  }
  Reader beyond;
  beyond.setFileName(path);
  // Row 12 lies beyond the nine rows. That isn't an error: the read succeeds, holds no rows and
  // leaves the columns null, so a caller must look at the number of rows held before using a
  // pointer.
  beyond.setRowRange(12, 2);
  EXPECT_EQ(beyond.readFile(), 0);
  EXPECT_EQ(beyond.getNumberOfRowsHeld(), 0u);
  EXPECT_EQ(beyond.getPointerByName(fields.getFieldNames().front()), nullptr);
}

TEST(InstrumentScanFormats, RowRangesHoldTheRowsOfAWholeRead)
{
  TempDir dir;
  std::string error;
  // The size must match the 11 columns and 9 rows passed to the helper below, which works out its
  // offsets and expected counts from them. Only the .cpr call passes true, as only its record
  // count doubles when the positions are read apart.
  const Generator scan(scanOptions(Format::Ctf, 11, 9, 2));
  const std::string cpr = dir.path("rows.cpr");
  const std::string oina = dir.path("rows.h5oina");
  ASSERT_TRUE(writeCpr(scan, cpr, error)) << error;
  ASSERT_TRUE(writeH5oina(scan, oina, error)) << error;
  expectRowRangesOfAWholeRead<CprReader, CtfFields>(cpr, 11, 9, true);
  expectRowRangesOfAWholeRead<H5OinaReader, CtfFields>(oina, 11, 9, false);
  const std::string edax = dir.path("rows.h5");
  ASSERT_TRUE(writeEdaxH5(Generator(scanOptions(Format::Ang, 11, 9, 2)), edax, error)) << error;
  expectRowRangesOfAWholeRead<EdaxH5Reader, AngFields>(edax, 11, 9, false);
}
} // namespace
