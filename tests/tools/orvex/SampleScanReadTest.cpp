// Generated scans read back with the library's readers: every header value,
// phase and data point comes back exactly as the generator says it wrote it.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/support/TempDir.h"
#include "tools/orvex/SampleScan.h"

using Orvex::SampleScan::Format;
using Orvex::SampleScan::Generator;
using Orvex::SampleScan::Options;

namespace
{
// One generator set-up to test. The fixture copies every field but the name into Options; the name
// becomes the last part of the test's name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
struct Case
{
  const char* name;
  Format format;
  int cols, rows, phases;
  bool crlf, comma;
  int angColumns;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing test prints the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

// Columns and rows differ in each entry, so a reader that swapped them would fail. 47 by 33 gives
// 1551 points, with an odd count in both directions.
const Case Cases[] = {
    {"AngOnePhase", Format::Ang, 120, 80, 1, false, false, 10},
    {"AngTwoPhasesCrlf", Format::Ang, 47, 33, 2, true, false, 10},
    {"AngEightColumns", Format::Ang, 30, 20, 2, false, false, 8},
    {"AngNineColumns", Format::Ang, 30, 20, 1, true, false, 9},
    {"CtfOnePhase", Format::Ctf, 120, 80, 1, false, false, 10},
    {"CtfTwoPhasesCommaCrlf", Format::Ctf, 47, 33, 2, true, true, 10},
};
} // namespace

class SampleScanRead : public TempDirTest, public ::testing::WithParamInterface<Case>
{
protected:
  // Builds the options for the current parameter. GetParam() is valid only while a parameterised
  // test runs, so this can't be called from static set-up. The fixed seed makes each run produce
  // the same scan.
  Options options() const
  {
    const Case& c = GetParam();
    Options o;
    o.format = c.format;
    o.cols = c.cols;
    o.rows = c.rows;
    o.phases = c.phases;
    o.crlf = c.crlf;
    o.decimalComma = c.comma;
    o.angColumns = c.angColumns;
    o.seed = 3;
    return o;
  }
};

// The generator writes the file, a separate reader parses it, and the two are compared through
// gen.angPoint() or gen.ctfPoint(). Floats are compared with == on purpose: the expected value
// must be the float that the printed decimals parse to, not the more precise value before
// printing.
TEST_P(SampleScanRead, ReaderGetsExactlyWhatWasWritten)
{
  const Options o = options();
  Generator gen(o);
  const std::string file = path(o.format == Format::Ang ? "scan.ang" : "scan.ctf");
  std::string error;
  ASSERT_TRUE(gen.write(file, error)) << error;
  const std::vector<Orvex::SampleScan::PhaseInfo>& table = Orvex::SampleScan::phaseTable();
  const size_t n = gen.numPoints();

  if(o.format == Format::Ang)
  {
    AngReader r;
    r.setFileName(file);
    ASSERT_EQ(r.readFile(), 0);
    EXPECT_EQ(r.getNumRows(), o.rows);
    // A square grid has rows of equal length, so both column counts must equal o.cols. The
    // hexagonal test below covers counts that differ.
    EXPECT_EQ(r.getNumEvenCols(), o.cols);
    EXPECT_EQ(r.getNumOddCols(), o.cols);
    EXPECT_EQ(r.getXStep(), 0.5f);
    EXPECT_EQ(r.getWorkingDistance(), 15.0f);
    // Searching backwards from position 0 can match only at position 0, so this tests a prefix and
    // accepts text after the name.
    EXPECT_EQ(r.getGrid().rfind("SqrGrid", 0), 0u);
    // This must be an ASSERT: the loop below indexes the reader's raw arrays up to n, and a
    // shorter result would be read past its end.
    ASSERT_EQ(r.getNumberOfElements(), n);
    const std::vector<AngPhase::Pointer> phases = r.getPhaseVector();
    ASSERT_EQ(phases.size(), static_cast<size_t>(o.phases));
    for(size_t p = 0; p < phases.size(); ++p)
    {
      // Phases are numbered from 1 in the header while the table is indexed from 0, so table[0]
      // belongs to phase 1.
      EXPECT_EQ(phases[p]->getPhaseIndex(), static_cast<int>(p + 1));
      EXPECT_EQ(phases[p]->getMaterialName(), table[p].name);
      EXPECT_EQ(phases[p]->getFormula(), table[p].formula);
      EXPECT_EQ(static_cast<unsigned>(phases[p]->getSymmetry()), table[p].angSymmetry);
      // The table keeps six floats in a row, lengths first and angles after; the pointer pair
      // turns them into a vector for an exact comparison.
      EXPECT_EQ(phases[p]->getLatticeConstants(), std::vector<float>(table[p].lattice, table[p].lattice + 6));
      // Compares the family count that the phase reports with the number of families it holds, so
      // neither can change alone.
      EXPECT_EQ(static_cast<size_t>(phases[p]->getNumberFamilies()), phases[p]->getHKLFamilies().size());
    }
    // Points are compared in file order. ASSERT ends the test at the first difference and prints
    // its index, where EXPECT could print thousands of lines.
    for(size_t k = 0; k < n; ++k)
    {
      const Orvex::SampleScan::AngPoint e = gen.angPoint(k);
      ASSERT_EQ(r.getPhi1Pointer()[k], e.phi1) << k;
      ASSERT_EQ(r.getPhiPointer()[k], e.phi) << k;
      ASSERT_EQ(r.getPhi2Pointer()[k], e.phi2) << k;
      ASSERT_EQ(r.getXPosPointer()[k], e.x) << k;
      ASSERT_EQ(r.getYPosPointer()[k], e.y) << k;
      ASSERT_EQ(r.getImageQualityPointer()[k], e.imageQuality) << k;
      ASSERT_EQ(r.getConfidenceIndexPointer()[k], e.confidenceIndex) << k;
      // With a single phase the points carry 0 although the header numbers that phase 1, so this
      // compares with e.phase and not with a header index.
      ASSERT_EQ(r.getPhasePointer()[k], e.phase) << k;
      ASSERT_EQ(r.getSEMSignalPointer()[k], e.semSignal) << k;
      ASSERT_EQ(r.getFitPointer()[k], e.fit) << k;
    }
    // Keeps an .ang file from going on to the .ctf checks below.
    return;
  }
  CtfReader r;
  r.setFileName(file);
  ASSERT_EQ(r.readFile(), 0);
  EXPECT_EQ(r.getXCells(), o.cols);
  EXPECT_EQ(r.getYCells(), o.rows);
  // In the comma variant the file says 0,5, so this also shows that the reader understands the
  // decimal comma.
  EXPECT_EQ(r.getXStep(), 0.5f);
  EXPECT_EQ(r.getMag(), 2000);
  EXPECT_EQ(r.getKV(), 20);
  EXPECT_EQ(r.getTiltAngle(), 70.0f);
  EXPECT_EQ(r.getJobMode(), "Grid");
  ASSERT_EQ(r.getNumberOfElements(), n);
  const std::vector<CtfPhase::Pointer> phases = r.getPhaseVector();
  ASSERT_EQ(phases.size(), static_cast<size_t>(o.phases));
  for(size_t p = 0; p < phases.size(); ++p)
  {
    EXPECT_EQ(phases[p]->getPhaseIndex(), static_cast<int>(p + 1));
    EXPECT_EQ(phases[p]->getPhaseName(), table[p].name);
    EXPECT_EQ(static_cast<unsigned>(phases[p]->getLaueGroup()), table[p].laueGroup);
    EXPECT_EQ(phases[p]->getSpaceGroup(), table[p].spaceGroup);
    // The .ctf reader returns lengths and angles separately: the first three of the table's six
    // values are checked here, the last three on the next line.
    EXPECT_EQ(phases[p]->getLatticeDimensions(), std::vector<float>(table[p].lattice, table[p].lattice + 3));
    EXPECT_EQ(phases[p]->getLatticeAngles(), std::vector<float>(table[p].lattice + 3, table[p].lattice + 6));
  }
  for(size_t k = 0; k < n; ++k)
  {
    const Orvex::SampleScan::CtfPoint e = gen.ctfPoint(k);
    ASSERT_EQ(r.getPhasePointer()[k], e.phase) << k;
    ASSERT_EQ(r.getXPointer()[k], e.x) << k;
    ASSERT_EQ(r.getYPointer()[k], e.y) << k;
    ASSERT_EQ(r.getBandCountPointer()[k], e.bandCount) << k;
    ASSERT_EQ(r.getErrorPointer()[k], e.error) << k;
    ASSERT_EQ(r.getEuler1Pointer()[k], e.euler1) << k;
    ASSERT_EQ(r.getEuler2Pointer()[k], e.euler2) << k;
    ASSERT_EQ(r.getEuler3Pointer()[k], e.euler3) << k;
    ASSERT_EQ(r.getMeanAngularDeviationPointer()[k], e.meanAngularDeviation) << k;
    ASSERT_EQ(r.getBandContrastPointer()[k], e.bandContrast) << k;
    ASSERT_EQ(r.getBandSlopePointer()[k], e.bandSlope) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, SampleScanRead, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Hexagonal grids as an instrument writes them: the header's GRID line, both
// column counts and YSTEP from XSTEP; the positions of the layout (rows 1,
// 3, ... shifted by half a step); every point read back as written, in file
// order. The older export's header names the grid and nothing of its size.
using SampleScanHexGrid = TempDirTest;

TEST_F(SampleScanHexGrid, WrittenAsAnInstrumentWritesIt)
{
  // evenCols is what is asked for and wantEven what must result. A request of 0 leaves the choice
  // to the generator: 9 columns give 8, but 1 column stays 1, so that no row is empty.
  struct HexCase
  {
    const char* name;
    int cols, evenCols, rows;
    bool gridSize;
    int wantEven;
  };
  const HexCase cases[] = {
      {"instrument counts", 9, 0, 6, true, 8},
      {"equal counts", 5, 5, 3, true, 5},
      {"one column", 1, 0, 4, true, 1},
      {"older export", 9, 0, 6, false, 8},
  };
  for(const HexCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Options o;
    o.format = Format::Ang;
    o.hexGrid = true;
    o.cols = c.cols;
    o.evenCols = c.evenCols;
    o.rows = c.rows;
    o.phases = 2;
    o.gridSize = c.gridSize;
    const Generator gen(o);
    // Read from gen.options(), because the generator fills in the derived values there; the local
    // o still holds the requested 0.
    EXPECT_EQ(gen.options().evenCols, c.wantEven);
    EXPECT_FLOAT_EQ(gen.options().yStep, 0.5f * std::sqrt(3.0f) / 2.0f);
    // The division comes before the multiplication to count whole rows. For 6 rows of 9 and 8 this
    // is 7 / 2 * 9 + 6 / 2 * 8 = 27 + 24 = 51 points.
    const size_t points = static_cast<size_t>((c.rows + 1) / 2 * c.cols + c.rows / 2 * c.wantEven);
    ASSERT_EQ(gen.numPoints(), points);
    const std::string header = gen.headerText();
    EXPECT_NE(header.find("\n# GRID: HexGrid\n"), std::string::npos);
    for(const std::string& line : std::vector<std::string>{"# XSTEP: 0.500000", "# YSTEP: 0.433013", "# NCOLS_ODD: " + std::to_string(c.cols),
                                   "# NCOLS_EVEN: " + std::to_string(c.wantEven), "# NROWS: " + std::to_string(c.rows)})
    {
      // Works both ways: the lines must be present with gridSize and absent without it. The line
      // breaks on both sides force a whole-line match, so a count of 5 can't match 50.
      EXPECT_EQ(header.find("\n" + line + "\n") != std::string::npos, c.gridSize) << line;
    }
    std::string error;
    const std::string file = path(std::string(c.name) + ".ang");
    ASSERT_TRUE(gen.write(file, error)) << error;

    AngReader reader;
    reader.setFileName(file);
    ASSERT_EQ(reader.readFile(), 0);
    // For the older export the header has no counts, so the reader has to get them from the data
    // points.
    EXPECT_EQ(reader.getNumOddCols(), c.cols);
    EXPECT_EQ(reader.getNumEvenCols(), c.wantEven);
    EXPECT_EQ(reader.getNumRows(), c.rows);
    ASSERT_EQ(reader.getNumberOfElements(), points);
    size_t k = 0;
    for(int row = 0; row < c.rows; ++row)
    {
      // Rows count from 0 here, while the header's names count from 1: row 0 is an "odd" row with
      // cols points, row 1 an "even" one, shifted and with wantEven points.
      const bool shifted = row % 2 != 0;
      for(int j = 0; j < (shifted ? c.wantEven : c.cols); ++j, ++k)
      {
        const Orvex::SampleScan::AngPoint p = gen.angPoint(k);
        // In a shifted row, j = 2 gives (2 + 0.5) * 0.5 = 1.25.
        EXPECT_EQ(p.x, static_cast<float>((j + (shifted ? 0.5 : 0.0)) * 0.5)) << k;
        // The expected y uses the step as printed in the header, then rounds to five decimals: row
        // 3 gives 1.299039, which becomes 1.29904.
        EXPECT_EQ(p.y, static_cast<float>(std::round(row * 0.433013 * 1e5) / 1e5)) << k;
        EXPECT_EQ(reader.getXPosPointer()[k], p.x) << k;
        EXPECT_EQ(reader.getYPosPointer()[k], p.y) << k;
        EXPECT_EQ(reader.getPhi1Pointer()[k], p.phi1) << k;
        EXPECT_EQ(reader.getConfidenceIndexPointer()[k], p.confidenceIndex) << k;
        EXPECT_EQ(reader.getPhasePointer()[k], p.phase) << k;
      }
    }
  }
}

// Grains on a hexagonal grid: one orientation per grain, several grains.
TEST_F(SampleScanHexGrid, GrainsHaveOneOrientationEach)
{
  Options o;
  o.format = Format::Ang;
  o.hexGrid = true;
  o.cols = 60;
  o.rows = 50;
  const Generator gen(o);
  std::map<uint64_t, float> phi1OfGrain;
  for(size_t k = 0; k < gen.numPoints(); ++k)
  {
    // emplace() leaves an existing entry alone, so the first point of a grain sets the angle that
    // its later points must repeat.
    const auto inserted = phi1OfGrain.emplace(gen.grainOf(k), gen.angPoint(k).phi1);
    EXPECT_EQ(inserted.first->second, gen.angPoint(k).phi1) << k;
  }
  // Without this the loop would prove little, since a scan made of one grain would pass it too.
  EXPECT_GT(phi1OfGrain.size(), 10u);
}

// validate() returns a message for options it refuses, so anything but an empty string counts
// here. The wording is not checked.
TEST_F(SampleScanHexGrid, OptionsThatDoNotGoTogetherAreRefused)
{
  Options ctf;
  ctf.format = Format::Ctf;
  ctf.hexGrid = true;
  EXPECT_NE(Orvex::SampleScan::validate(ctf), "");
  Options even;
  even.evenCols = 3; // a square grid has one column count
  EXPECT_NE(Orvex::SampleScan::validate(even), "");
  Options noSize;
  noSize.format = Format::Ctf;
  noSize.gridSize = false;
  EXPECT_NE(Orvex::SampleScan::validate(noSize), "");
}
