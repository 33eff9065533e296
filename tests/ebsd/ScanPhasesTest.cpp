// ScanPhases: Laue groups, frames, the phase a point's value names and the
// indexed points, on small .ang and .ctf files and on phase lists built by
// hand.

#include "common/EbsdColoringBatch.h"
#include "common/EbsdLaueGroup.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace
{
std::string AngPhaseBlock(int index, const std::string& name, int symmetry)
{
  return "# Phase " + std::to_string(index) + "\n# MaterialName  \t" + name + " \n# Formula     \tX\n# Symmetry              " +
    std::to_string(symmetry) + "\n# LatticeConstants      3.0 3.0 4.0  90.000  90.000  120.000\n# NumberFamilies        0\n#\n";
}

// A 3 x 2 square-grid .ang with the given phase blocks and data lines
// "phi1 Phi phi2 CI phase".
std::string AngFile(const std::string& phases, const std::vector<std::string>& points)
{
  std::string s = "# TEM_PIXperUM          1.000000\n# x-star 0.5\n# y-star 0.5\n# z-star 0.5\n# WorkingDistance 15\n#\n";
  s += phases;
  s += "# GRID: SqrGrid\n# XSTEP: 1.0\n# YSTEP: 1.0\n# NCOLS_ODD: 3\n# NCOLS_EVEN: 3\n# NROWS: 2\n#\n# OPERATOR: x\n# SAMPLEID: x\n# SCANID: x\n#\n";
  int n = 0;
  for (const std::string& p : points)
  {
    float phi1, phi, phi2, ci;
    int phase;
    std::sscanf(p.c_str(), "%f %f %f %f %d", &phi1, &phi, &phi2, &ci, &phase);
    char line[256];
    std::snprintf(line, sizeof line, "%.5f %.5f %.5f %.5f %.5f 100.0 %.3f %d 0 0.5\n", phi1, phi, phi2,
      static_cast<double>(n % 3), static_cast<double>(n / 3), ci, phase);
    s += line;
    ++n;
  }
  return s;
}

std::string CtfFile(const std::vector<std::string>& phaseLines, const std::vector<int>& phases)
{
  std::string s = "Channel Text File\nPrj\tx\nAuthor\tx\nJobMode\tGrid\nXCells\t3\nYCells\t2\nXStep\t1\nYStep\t1\n"
                  "AcqE1\t0\nAcqE2\t0\nAcqE3\t0\nEuler angles refer to Sample Coordinate system (CS0)!\tMag\t100\t"
                  "Coverage\t100\tDevice\t0\tKV\t20\tTiltAngle\t70\tTiltAxis\t0\n";
  s += "Phases\t" + std::to_string(phaseLines.size()) + "\n";
  for (const std::string& line : phaseLines)
  {
    s += line + "\n";
  }
  s += "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  for (size_t n = 0; n < phases.size(); ++n)
  {
    s += std::to_string(phases[n]) + "\t" + std::to_string(n % 3) + "\t" + std::to_string(n / 3) +
      "\t6\t0\t10\t20\t30\t0.5\t100\t100\n";
  }
  return s;
}

TEST(ScanPhases, AngPhasesTheirGroupsAndTheirPoints)
{
  EbsdTest::TempDir dir;
  const std::string twoPhases = AngPhaseBlock(1, "Nickel", 43) + AngPhaseBlock(2, "Titanium", 62);
  // CI -1; all three angles at 4 pi; two at 4 pi only; CI 0 (indexed); a
  // value 0, which names no phase in a two-phase file; a value past the phases.
  const std::vector<std::string> points = { "1 1 1 0.9 1", "1 1 1 -1 2", "12.56637 12.56637 12.56637 0.2 1",
    "12.56637 12.56637 1 0.2 2", "2 2 2 0 0", "3 3 3 0.5 7" };
  const std::string path = dir.write("two.ang", AngFile(twoPhases, points));
  AngReader reader;
  reader.setFileName(path);
  ASSERT_GE(reader.readFile(), 0);
  const ScanPhases phases = ScanPhases::Of(reader);
  EXPECT_EQ(phases.getFrame(), EbsdLaueGroup::Frame::XAlongA);
  ASSERT_EQ(phases.getPhases().size(), 2u);
  EXPECT_EQ(phases.getPhases()[0].name, "Nickel");
  EXPECT_EQ(phases.getPhases()[1].name, "Titanium");
  EXPECT_EQ(phases.getPhases()[1].code, 62u);
  EXPECT_EQ(phases.getLaueGroups(), std::vector<int>({ 11, 9 }));

  struct Value
  {
    int value;
    int phase;
    int group;
  };
  for (const Value& v : { Value{ 1, 0, 11 }, Value{ 2, 1, 9 }, Value{ 0, -1, 0 }, Value{ 7, -1, 0 }, Value{ -1, -1, 0 } })
  {
    EXPECT_EQ(phases.phaseOf(v.value), v.phase) << v.value;
    EXPECT_EQ(phases.laueGroupOf(v.value), v.group) << v.value;
  }
  EXPECT_EQ(ScanPhases::IndexedPoints(reader), std::vector<unsigned char>({ 1, 0, 0, 1, 1, 1 }));

  // The colouring told about these phases colours point 1 (Titanium, masked
  // here) and every other point with its own phase's key.
  EbsdIPFColoring request;
  request.phi1 = reader.getPhi1Pointer();
  request.phi = reader.getPhiPointer();
  request.phi2 = reader.getPhi2Pointer();
  request.count = reader.getNumberOfElements();
  phases.describe(request, reader.getPhasePointer());
  EXPECT_EQ(request.phaseCount, 3u);
  EXPECT_EQ(request.laueOfPhase[2], 9);
  EXPECT_EQ(request.frame, EbsdLaueGroup::Frame::XAlongA);
}

TEST(ScanPhases, AngSinglePhaseValueZeroIsThatPhase)
{
  EbsdTest::TempDir dir;
  struct Case
  {
    int index;
    int symmetry;
    int group;
  };
  const Case cases[] = { { 1, 62, 9 }, { 1, 43, 11 }, { 0, 32, 7 }, { 1, 20, 2 }, { 1, 99, 0 } };
  for (const Case& c : cases)
  {
    const std::string path =
      dir.write("one.ang", AngFile(AngPhaseBlock(c.index, "Only", c.symmetry), { "1 1 1 0.5 0", "1 1 1 0.5 1" }));
    AngReader reader;
    reader.setFileName(path);
    ASSERT_GE(reader.readFile(), 0);
    const ScanPhases phases = ScanPhases::Of(reader);
    EXPECT_EQ(phases.phaseOf(0), 0) << c.symmetry;
    EXPECT_EQ(phases.laueGroupOf(0), c.group) << c.symmetry;
    EXPECT_EQ(phases.laueGroupOf(c.index), c.group) << c.symmetry;
    // Without a phase column the whole scan is that phase.
    EbsdIPFColoring request;
    phases.describe(request, nullptr);
    EXPECT_EQ(request.laueGroup, c.group);
    EXPECT_EQ(request.phases, nullptr);
  }
}

TEST(ScanPhases, CtfPhaseLinesAndUnindexedPoints)
{
  EbsdTest::TempDir dir;
  // The second line's Laue group does not convert (999): unknown.
  const std::vector<std::string> lines = { "3.524;3.524;3.524\t90;90;90\tNickel\t11\t225",
    "2.95;2.95;4.68\t90;90;120\tTitanium \t9\t194", "5;5;5\t90;90;90\tOdd\tx\t1" };
  const std::string path = dir.write("three.ctf", CtfFile(lines, { 1, 0, 2, 3, 0, 4 }));
  CtfReader reader;
  reader.setFileName(path);
  ASSERT_GE(reader.readFile(), 0);
  const ScanPhases phases = ScanPhases::Of(reader);
  EXPECT_EQ(phases.getFrame(), EbsdLaueGroup::Frame::XAlongAStar);
  ASSERT_EQ(phases.getPhases().size(), 3u);
  EXPECT_EQ(phases.getPhases()[1].name, "Titanium");
  EXPECT_EQ(phases.getPhases()[2].code, 999u);
  EXPECT_EQ(phases.getLaueGroups(), std::vector<int>({ 11, 9, 0 }));
  struct Value
  {
    int value;
    int phase;
    int group;
  };
  for (const Value& v : { Value{ 0, -1, 0 }, Value{ 1, 0, 11 }, Value{ 2, 1, 9 }, Value{ 3, 2, 0 }, Value{ 4, -1, 0 } })
  {
    EXPECT_EQ(phases.phaseOf(v.value), v.phase) << v.value;
    EXPECT_EQ(phases.laueGroupOf(v.value), v.group) << v.value;
  }
  EXPECT_EQ(ScanPhases::IndexedPoints(reader), std::vector<unsigned char>({ 1, 0, 1, 1, 0, 1 }));
}

TEST(ScanPhases, ListsBuiltByHand)
{
  // Null entries are skipped, duplicate indices keep the first phase, an
  // index beyond the table's limit names nothing, and the table stays small.
  std::vector<AngPhase::Pointer> ang;
  for (int index : { 3, 3, ScanPhases::MaxPhaseValue + 1, -4 })
  {
    AngPhase::Pointer p = AngPhase::New();
    p->setPhaseIndex(index);
    p->setSymmetry(index == 3 && ang.empty() ? 6 : 62);
    ang.push_back(p);
  }
  ang.push_back(AngPhase::Pointer());
  const ScanPhases phases = ScanPhases::FromAng(ang);
  EXPECT_EQ(phases.getPhases().size(), 4u);
  EXPECT_EQ(phases.laueGroupOf(3), EbsdLaueGroup::HexagonalLow);
  EXPECT_EQ(phases.phaseOf(3), 0);
  EXPECT_EQ(phases.phaseOf(ScanPhases::MaxPhaseValue + 1), -1);
  EXPECT_EQ(phases.getLaueGroupTable().size(), 4u);

  // No phases at all: nothing is named, the cubic key colours.
  const ScanPhases none = ScanPhases::FromCtf({});
  EXPECT_EQ(none.phaseOf(0), -1);
  EbsdIPFColoring request;
  std::vector<int> column = { 0, 1 };
  none.describe(request, column.data());
  EXPECT_EQ(EbsdLaueGroup::KeyOf(request.laueGroup), EbsdLaueGroup::CubicHigh);

  // The indexed tests on arrays; absent columns leave the points indexed.
  const float ci[] = { 0.1f, -0.01f, -1.0f, 0.0f };
  const float angle[] = { 12.5664f, 12.5650f, 12.567f, 12.56637f };
  unsigned char indexed[4];
  ScanPhases::MarkIndexedAng(ci, angle, angle, angle, 4, indexed);
  EXPECT_EQ(std::vector<unsigned char>(indexed, indexed + 4), std::vector<unsigned char>({ 0, 0, 0, 0 }));
  ScanPhases::MarkIndexedAng(nullptr, angle, angle, angle, 4, indexed);
  EXPECT_EQ(std::vector<unsigned char>(indexed, indexed + 4), std::vector<unsigned char>({ 0, 1, 0, 0 }));
  ScanPhases::MarkIndexedAng(ci, nullptr, angle, angle, 4, indexed);
  EXPECT_EQ(std::vector<unsigned char>(indexed, indexed + 4), std::vector<unsigned char>({ 1, 0, 0, 1 }));
  ScanPhases::MarkIndexedCtf(nullptr, 4, indexed);
  EXPECT_EQ(std::vector<unsigned char>(indexed, indexed + 4), std::vector<unsigned char>({ 1, 1, 1, 1 }));
}
} // namespace
