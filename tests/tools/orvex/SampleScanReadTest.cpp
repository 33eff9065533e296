// Generated scans read back with the library's readers: every header value,
// phase and data point comes back exactly as the generator says it wrote it.
#include <string>
#include <vector>

#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/tools/orvex/TempDir.h"
#include "tools/orvex/SampleScan.h"

using Orvex::SampleScan::Format;
using Orvex::SampleScan::Generator;
using Orvex::SampleScan::Options;

namespace
{
struct Case
{
  const char* name;
  Format format;
  int cols, rows, phases;
  bool crlf, comma;
  int angColumns;
};
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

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
    EXPECT_EQ(r.getNumEvenCols(), o.cols);
    EXPECT_EQ(r.getNumOddCols(), o.cols);
    EXPECT_EQ(r.getXStep(), 0.5f);
    EXPECT_EQ(r.getWorkingDistance(), 15.0f);
    EXPECT_EQ(r.getGrid().rfind("SqrGrid", 0), 0u);
    ASSERT_EQ(r.getNumberOfElements(), n);
    const std::vector<AngPhase::Pointer> phases = r.getPhaseVector();
    ASSERT_EQ(phases.size(), static_cast<size_t>(o.phases));
    for(size_t p = 0; p < phases.size(); ++p)
    {
      EXPECT_EQ(phases[p]->getPhaseIndex(), static_cast<int>(p + 1));
      EXPECT_EQ(phases[p]->getMaterialName(), table[p].name);
      EXPECT_EQ(phases[p]->getFormula(), table[p].formula);
      EXPECT_EQ(static_cast<unsigned>(phases[p]->getSymmetry()), table[p].angSymmetry);
      EXPECT_EQ(phases[p]->getLatticeConstants(), std::vector<float>(table[p].lattice, table[p].lattice + 6));
      EXPECT_EQ(static_cast<size_t>(phases[p]->getNumberFamilies()), phases[p]->getHKLFamilies().size());
    }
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
      ASSERT_EQ(r.getPhasePointer()[k], e.phase) << k;
      ASSERT_EQ(r.getSEMSignalPointer()[k], e.semSignal) << k;
      ASSERT_EQ(r.getFitPointer()[k], e.fit) << k;
    }
    return;
  }
  CtfReader r;
  r.setFileName(file);
  ASSERT_EQ(r.readFile(), 0);
  EXPECT_EQ(r.getXCells(), o.cols);
  EXPECT_EQ(r.getYCells(), o.rows);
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
