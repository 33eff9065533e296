/*
 * Fills a phase from the split fields of its header line, derives a crystal structure from its
 * Laue group and prints it. Fields are taken by position, and their number decides what the fifth
 * one means. The structure is computed on demand from the stored Laue group, so that must be set
 * first.
 */
#include "ebsd/HKL/CtfPhase.h"

namespace
{
constexpr uint32_t UnconvertedLaueGroup = 999;

void printFirstThree(std::ostream& out, const std::string& label, const std::vector<float>& values)
{
  out << label << " ";
  // An empty list leaves just the label; 1, 2, 3, 4 prints "1, 2, 3".
  for(size_t i = 0; i < values.size() && i < 3; ++i)
  {
    out << (i > 0 ? ", " : "") << values[i];
  }
  out << "\n";
}
} // namespace

void CtfPhase::parsePhase(const std::vector<std::string>& tokens)
{
  if(tokens.size() > 0)
  {
    m_LatticeDimensions = tokenize<float>(tokens[0].c_str(), ';');
  }
  if(tokens.size() > 1)
  {
    m_LatticeAngles = tokenize<float>(tokens[1].c_str(), ';');
  }
  if(tokens.size() > 2)
  {
    m_PhaseName = tokens[2];
  }
  unsigned int laueGroup = 0;
  if(tokens.size() > 3 && stringToNum(laueGroup, tokens[3]))
  {
    setLaueGroup(static_cast<uint32_t>(laueGroup));
  }
  else
  {
    setLaueGroup(UnconvertedLaueGroup);
  }
  // With 6, 7 or more than 8 fields neither branch runs, so everything after the Laue group is
  // ignored.
  if(tokens.size() == 8)
  {
    int spaceGroup = 0;
    // Text that does not convert leaves the earlier space group in place.
    if(stringToNum(spaceGroup, tokens[4]))
    {
      m_SpaceGroup = spaceGroup;
    }
    m_Internal1 = tokens[5];
    m_Internal2 = tokens[6];
    m_Comment = tokens[7];
  }
  else if(tokens.size() == 5)
  {
    m_Comment = tokens[4];
  }
}

unsigned int CtfPhase::determineCrystalStructure() const
{
  // Compared as a number because setLaueGroup stores any value unchecked, such as 999, which ends
  // in default.
  switch(static_cast<uint32_t>(m_LaueGroup))
  {
  case Ebsd::Ctf::HexagonalLow:
  case Ebsd::Ctf::HexagonalHigh:
    return Ebsd::Hexagonal;
  case Ebsd::Ctf::CubicLow:
  case Ebsd::Ctf::CubicHigh:
    return Ebsd::Cubic;
  default:
    return Ebsd::UnknownCrystalStructure;
  }
}

void CtfPhase::printSelf(std::ostream& out) const
{
  printFirstThree(out, Ebsd::Ctf::LatticeDimensions, m_LatticeDimensions);
  printFirstThree(out, Ebsd::Ctf::LatticeAngles, m_LatticeAngles);
  out << Ebsd::Ctf::PhaseName << " " << m_PhaseName << "\n";
  out << Ebsd::Ctf::LaueGroup << " " << static_cast<uint32_t>(m_LaueGroup) << "\n";
  out << Ebsd::Ctf::SpaceGroup << " " << m_SpaceGroup << "\n";
  out << Ebsd::Ctf::Internal1 << " " << m_Internal1 << "\n";
  out << Ebsd::Ctf::Internal2 << " " << m_Internal2 << "\n";
  out << Ebsd::Ctf::Comment << " " << m_Comment << "\n";
}
