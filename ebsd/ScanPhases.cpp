/*
 * Turns the phase list of a scan into two tables indexed by a point's phase value, one giving the
 * Laue group and one the position in m_Phases, and marks which points are indexed. FromAng and
 * FromCtf apply their format's numbering and fill the tables through add, which keeps both the
 * same length. The lookups and the two describe methods then only read them. The marking functions
 * are static and use none of this state: they work on a reader's columns, so the file must have
 * been read first.
 */
#include "ebsd/ScanPhases.h"

#include "common/EbsdColoringBatch.h"
#include "common/EbsdGrains.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"

#include <algorithm>
#include <cmath>

namespace
{
// The OIM "not indexed" angle, 4 pi, and how close to it an angle must be.
constexpr double NotIndexedAngle = 12.566370614359172;
// Wide enough for angles written with three decimals: 12.566 is about 0.0004 from 4 pi and
// matches, 12.57 is about 0.0036 away and does not.
constexpr double NotIndexedTolerance = 0.001;

bool AtNotIndexedAngle(float angle)
{
  // A NaN angle compares false here and so does not count as the "not indexed" angle.
  return std::fabs(static_cast<double>(angle) - NotIndexedAngle) <= NotIndexedTolerance;
}
} // namespace

//------------------------------------------------------------------------------
void ScanPhases::add(const ScanPhase& phase)
{
  // Stored before the range check: a phase with an index such as -1 or 70000 still appears in
  // getPhases(), but no entry for that index is made in the tables.
  m_Phases.push_back(phase);
  const int value = phase.index;
  if (value < 0 || value > MaxPhaseValue)
  {
    return;
  }
  const size_t at = static_cast<size_t>(value);
  // The tables grow together, so one size stands for both. A first phase with index 3 makes them
  // four long, with 0 to 2 left as Unknown and -1.
  if (m_LaueOfValue.size() <= at)
  {
    m_LaueOfValue.resize(at + 1, EbsdLaueGroup::Unknown);
    m_PhaseOfValue.resize(at + 1, -1);
  }
  // Two phases with one index: the first keeps it.
  if (m_PhaseOfValue[at] < 0)
  {
    m_PhaseOfValue[at] = static_cast<int>(m_Phases.size() - 1);
    m_LaueOfValue[at] = phase.laueGroup;
  }
}

//------------------------------------------------------------------------------
ScanPhases ScanPhases::FromAng(const std::vector<AngPhase::Pointer>& phases)
{
  ScanPhases result;
  result.m_Frame = EbsdLaueGroup::Frame::XAlongA;
  for (const AngPhase::Pointer& phase : phases)
  {
    if (!phase)
    {
      // Skipping is harmless to the numbering, as .ang phases carry their own index; FromCtf has
      // to count a null phase instead.
      continue;
    }
    ScanPhase p;
    p.index = phase->getPhaseIndex();
    p.name = EbsdStringUtils::trimmed(phase->getMaterialName());
    p.code = phase->getSymmetry();
    p.laueGroup = EbsdLaueGroup::FromAngSymmetry(p.code);
    result.add(p);
  }
  // A single phase: the value 0 names it too.
  if (result.m_Phases.size() == 1)
  {
    // The tables are still empty when the only phase has an index that add refuses, so the entry
    // for 0 is made first. With index 2 they are three long already and only entry 0 is filled in
    // below.
    if (result.m_LaueOfValue.empty())
    {
      result.m_LaueOfValue.assign(1, EbsdLaueGroup::Unknown);
      result.m_PhaseOfValue.assign(1, -1);
    }
    if (result.m_PhaseOfValue[0] < 0)
    {
      result.m_PhaseOfValue[0] = 0;
      result.m_LaueOfValue[0] = result.m_Phases[0].laueGroup;
    }
  }
  return result;
}

//------------------------------------------------------------------------------
ScanPhases ScanPhases::FromCtf(const std::vector<CtfPhase::Pointer>& phases)
{
  ScanPhases result;
  result.m_Frame = EbsdLaueGroup::Frame::XAlongAStar;
  // Value k >= 1 is the k-th phase line, whatever index the phase carries; 0
  // is unindexed and names no phase.
  result.m_LaueOfValue.assign(1, EbsdLaueGroup::Unknown);
  result.m_PhaseOfValue.assign(1, -1);
  int line = 0;
  for (const CtfPhase::Pointer& phase : phases)
  {
    // Counted for a null phase too, which gets a nameless entry of unknown group. If the second of
    // three is null, the third is still named by the value 3.
    ++line;
    ScanPhase p;
    p.index = line;
    if (phase)
    {
      p.name = EbsdStringUtils::trimmed(phase->getPhaseName());
      p.code = phase->getLaueGroup();
      p.laueGroup = EbsdLaueGroup::FromCtfLaueGroup(p.code);
    }
    result.add(p);
  }
  return result;
}

//------------------------------------------------------------------------------
ScanPhases ScanPhases::Of(const AngReader& reader)
{
  return FromAng(reader.getPhaseVector());
}

ScanPhases ScanPhases::Of(const CtfReader& reader)
{
  return FromCtf(reader.getPhaseVector());
}

//------------------------------------------------------------------------------
int ScanPhases::phaseOf(int value) const
{
  // A gap inside the table gives -1 just as a value outside it does, so callers need only one
  // test.
  return value >= 0 && static_cast<size_t>(value) < m_PhaseOfValue.size() ? m_PhaseOfValue[static_cast<size_t>(value)]
                                                                           : -1;
}

int ScanPhases::laueGroupOf(int value) const
{
  return value >= 0 && static_cast<size_t>(value) < m_LaueOfValue.size() ? m_LaueOfValue[static_cast<size_t>(value)]
                                                                         : EbsdLaueGroup::Unknown;
}

std::vector<int> ScanPhases::getLaueGroups() const
{
  std::vector<int> groups;
  for (const ScanPhase& phase : m_Phases)
  {
    // Unknown is listed like any other group when a phase has it. The order of first use is kept,
    // which sorting would lose.
    if (std::find(groups.begin(), groups.end(), phase.laueGroup) == groups.end())
    {
      groups.push_back(phase.laueGroup);
    }
  }
  return groups;
}

//------------------------------------------------------------------------------
void ScanPhases::describe(EbsdIPFColoring& request, const int* phaseValues) const
{
  request.frame = m_Frame;
  // Cleared in both cases, so that a request used before keeps no old pointer. This is the
  // request's own field, not the parameter of the same name, which goes into request.phases.
  request.phaseValues = nullptr;
  if (phaseValues && !m_LaueOfValue.empty())
  {
    request.phases = phaseValues;
    request.laueOfPhase = m_LaueOfValue.data();
    request.phaseCount = m_LaueOfValue.size();
    return;
  }
  // Without a phase column every point has the group of the phase that the
  // value 0 names (a single .ang phase), otherwise the cubic key.
  request.phases = nullptr;
  request.laueOfPhase = nullptr;
  request.phaseCount = 0;
  // For a .ctf the value 0 names no phase, so this is Unknown even when the scan has a single
  // phase.
  request.laueGroup = laueGroupOf(0);
}

//------------------------------------------------------------------------------
void ScanPhases::describe(EbsdGrains::Map& map) const
{
  map.frame = m_Frame;
  map.laueOfValue = m_LaueOfValue;
  // Sized like the Laue table so that one phase value indexes both; values that name no phase keep
  // an empty name.
  map.nameOfValue.assign(m_LaueOfValue.size(), std::string());
  for (size_t v = 0; v < m_LaueOfValue.size(); ++v)
  {
    const int phase = phaseOf(static_cast<int>(v));
    if (phase >= 0)
    {
      map.nameOfValue[v] = m_Phases[static_cast<size_t>(phase)].name;
    }
  }
}

//------------------------------------------------------------------------------
void ScanPhases::MarkIndexedAng(const float* confidenceIndex, const float* phi1, const float* phi,
  const float* phi2, size_t count, unsigned char* indexed)
{
  // The angle test needs all three columns; if one is missing, only the confidence index decides.
  const bool angles = phi1 && phi && phi2;
  for (size_t n = 0; n < count; ++n)
  {
    // Strictly below 0: a confidence of exactly 0 leaves the point indexed, and so does NaN.
    bool notIndexed = confidenceIndex && confidenceIndex[n] < 0.0f;
    if (angles)
    {
      notIndexed = notIndexed || (AtNotIndexedAngle(phi1[n]) && AtNotIndexedAngle(phi[n]) && AtNotIndexedAngle(phi2[n]));
    }
    indexed[n] = notIndexed ? 0 : 1;
  }
}

void ScanPhases::StoreUnindexedAng(float* confidenceIndex, float* phi1, float* phi, float* phi2, size_t count,
  const unsigned char* supplied)
{
  // Rounding 4 pi to float moves it by less than a millionth, well inside the tolerance, so
  // MarkIndexedAng recognises the stored angle.
  const float angle = static_cast<float>(NotIndexedAngle);
  for (size_t n = 0; n < count; ++n)
  {
    if (supplied[n] != 0)
    {
      continue;
    }
    for (float* column : { phi1, phi, phi2 })
    {
      if (column)
      {
        column[n] = angle;
      }
    }
    // Both marks are written because either may be absent: with no confidence index the angles
    // alone still mark the point, and with an angle column missing the -1 does.
    if (confidenceIndex)
    {
      confidenceIndex[n] = -1.0f;
    }
  }
}

void ScanPhases::MarkIndexedCtf(const int* phase, size_t count, unsigned char* indexed)
{
  for (size_t n = 0; n < count; ++n)
  {
    // Groups as (phase && phase[n] == 0) ? 0 : 1, so a null column gives 1 for every point. Any
    // value other than 0 counts as indexed, even one that names no phase.
    indexed[n] = phase && phase[n] == 0 ? 0 : 1;
  }
}

void ScanPhases::MarkIndexed(AngReader& reader, unsigned char* indexed)
{
  MarkIndexedAng(reader.getConfidenceIndexPointer(), reader.getPhi1Pointer(), reader.getPhiPointer(),
    reader.getPhi2Pointer(), reader.getNumberOfElements(), indexed);
  // Has to come after the marking, which writes every element and would set unsupplied points back
  // to 1.
  reader.clearUnsuppliedPoints(indexed);
}

void ScanPhases::MarkIndexed(CtfReader& reader, unsigned char* indexed)
{
  MarkIndexedCtf(reader.getPhasePointer(), reader.getNumberOfElements(), indexed);
  // Matters most when the phase column is absent: every point has then just been marked 1, whether
  // the file supplied it or not.
  reader.clearUnsuppliedPoints(indexed);
}

std::vector<unsigned char> ScanPhases::IndexedPoints(AngReader& reader)
{
  // MarkIndexed writes one byte per element without knowing the size of the buffer, so the length
  // must be the reader's own count.
  std::vector<unsigned char> indexed(reader.getNumberOfElements());
  MarkIndexed(reader, indexed.data());
  return indexed;
}

std::vector<unsigned char> ScanPhases::IndexedPoints(CtfReader& reader)
{
  std::vector<unsigned char> indexed(reader.getNumberOfElements());
  MarkIndexed(reader, indexed.data());
  return indexed;
}
