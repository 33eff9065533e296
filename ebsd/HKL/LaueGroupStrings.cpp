/*
 * Uses the Laue group number as an index into a fixed table of 13 names, so the order of the
 * strings decides which number each belongs to.
 */
#include "ebsd/HKL/LaueGroupStrings.h"

Ebsd::Ctf::LaueGroupStrings::LaueGroupStrings()
: m_Strings{"Unknown(0)",
            "Triclinic -1",
            "Monoclinic 2/m",
            "Orthorhombic mmm",
            "Tetragonal-Low 4/m",
            "Tetragonal-High 4/mmm",
            "Trigonal-Low -3",
            "Trigonal-High -3m",
            "Hexagonal-Low 6/m",
            "Hexagonal-High 6/mmm",
            "Cubic-Low m3",
            "Cubic-High m3m",
            "Unknown(12)"}
{
}

std::string Ebsd::Ctf::LaueGroupStrings::getString(LaueGroupTable value) const
{
  // Unsigned, so one upper bound check is enough.
  const uint32_t index = static_cast<uint32_t>(value);
  if(index < m_Strings.size())
  {
    return m_Strings[index];
  }
  return "Unknown(" + std::to_string(index) + ")";
}
