#include "ebsd/HKL/CtfPhase.h"

#include "common/EbsdLaueGroup.h"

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
  // The fifth field is the space group whenever it is a whole number from 1
  // to 230; the two internal fields and the comment follow, as far as the
  // line goes (writers end it after any of them). A fifth field of another
  // kind: a line of five fields ends with the comment; in a full line of
  // eight the space group is unreadable (0) and the other fields keep their
  // places.
  int spaceGroup = 0;
  const bool hasSpaceGroup =
      tokens.size() > 4 && stringToNum(spaceGroup, tokens[4]) && spaceGroup >= 1 && spaceGroup <= 230;
  if(hasSpaceGroup || tokens.size() >= 8)
  {
    if(hasSpaceGroup)
    {
      m_SpaceGroup = spaceGroup;
    }
    m_Internal1 = tokens.size() > 5 ? tokens[5] : std::string();
    m_Internal2 = tokens.size() > 6 ? tokens[6] : std::string();
    m_Comment = tokens.size() > 7 ? tokens[7] : std::string();
  }
  else if(tokens.size() > 4)
  {
    // The rest of the line is the comment.
    m_Comment = tokens[4];
    for(size_t i = 5; i < tokens.size(); ++i)
    {
      m_Comment += "\t" + tokens[i];
    }
  }
}

unsigned int CtfPhase::determineCrystalStructure() const
{
  return Ebsd::crystalStructureOfLaueGroup(EbsdLaueGroup::FromCtfLaueGroup(static_cast<uint32_t>(m_LaueGroup)));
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
