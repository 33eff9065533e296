#pragma once

// ScanPhases: what the IPF colouring needs to know about the phases of a scan
// (a .ang or .ctf file, a slice or volume read from an .h5ebsd file): each
// phase's Laue group, the crystal frame of the file's vendor, the phase that
// each point's phase value names, and which points are indexed.
//
// Phase value of a point (the "PhaseData" column):
// - .ctf: k >= 1 is the k-th phase line of the header, 0 a point the
//   instrument could not index;
// - .ang: k is the phase block whose "Phase" index is k; 0 in a file with a
//   single phase block is that phase (the OIM convention).
// Any other value names no phase (colour key: unknown, the cubic one).
//
// Indexed points:
// - .ctf: phase value other than 0;
// - .ang: confidence index not below 0, and not all three Euler angles at the
//   OIM "not indexed" value 4 pi (within a thousandth);
// - of a scan read from a file, only points the file supplied.

#include "common/EbsdLaueGroup.h"
#include "ebsd/HKL/CtfPhase.h"
#include "ebsd/TSL/AngPhase.h"

#include <cstddef>
#include <string>
#include <vector>

class AngReader;
class CtfReader;
struct EbsdIPFColoring;
namespace EbsdGrains
{
struct Map;
}

struct ScanPhase
{
  int index = 0;          // the file's number of the phase (.ang "Phase", .ctf line number from 1)
  std::string name;       // .ang MaterialName, .ctf phase name, without surrounding blanks
  int laueGroup = 0;      // EbsdLaueGroup number, 0 unknown
  unsigned int code = 0;  // as the file writes it: .ang Symmetry, .ctf Laue group
};

class ScanPhases
{
public:
  // Phase values above this name no phase: a table of the colouring is
  // indexed by the value and stays small whatever index a file declares.
  static constexpr int MaxPhaseValue = 65535;

  static ScanPhases FromAng(const std::vector<AngPhase::Pointer>& phases);
  static ScanPhases FromCtf(const std::vector<CtfPhase::Pointer>& phases);
  static ScanPhases Of(const AngReader& reader);
  static ScanPhases Of(const CtfReader& reader);

  // The crystal frame of the vendor: x along a (.ang) or a* (.ctf).
  EbsdLaueGroup::Frame getFrame() const { return m_Frame; }
  // The phases in file order.
  const std::vector<ScanPhase>& getPhases() const { return m_Phases; }

  // The position in getPhases() of the phase a phase value names, or -1.
  int phaseOf(int value) const;
  // The Laue group of the phase a value names; Unknown (0) when it names none.
  int laueGroupOf(int value) const;
  // Laue group by phase value, 0 .. largest value that names a phase: the
  // table of EbsdIPFColoring.
  const std::vector<int>& getLaueGroupTable() const { return m_LaueOfValue; }
  // The distinct Laue groups of the phases, in file order of first use.
  std::vector<int> getLaueGroups() const;

  // Points the colouring is told about: the per-point phase values (int
  // column), this table and the frame. The request keeps pointers to this
  // object's table, which must outlive it.
  void describe(EbsdIPFColoring& request, const int* phaseValues) const;
  // The same for a grain reconstruction: the Laue group and the phase name
  // of every phase value, and the frame.
  void describe(EbsdGrains::Map& map) const;

  // indexed[n] = 1 for an indexed point, 0 otherwise. Null arrays count as
  // absent: without confidence index or angles a .ang point is indexed by
  // that test; without a phase column every .ctf point is indexed.
  static void MarkIndexedAng(const float* confidenceIndex, const float* phi1, const float* phi,
    const float* phi2, size_t count, unsigned char* indexed);
  static void MarkIndexedCtf(const int* phase, size_t count, unsigned char* indexed);
  // Gives every point n with supplied[n] == 0 the values that the rule above
  // reads as unindexed and that other readers of .ang data take so too:
  // confidence index -1 and the three angles at the "not indexed" angle
  // (4 pi). The values of the other points and null arrays stay as they are.
  // For a .ctf, phase 0 is that value, which is what a point the file never
  // supplied already holds.
  static void StoreUnindexedAng(float* confidenceIndex, float* phi1, float* phi, float* phi2, size_t count,
    const unsigned char* supplied);
  // The same from a reader's columns after readFile (a column the caller has
  // released counts as absent), into indexed[0 .. number of elements - 1]:
  // the rule above, and 0 for every point the file did not supply (the
  // points after the end of a file that ended early, the image points of a
  // hexagonal grid that no point of the file fills:
  // EbsdReader::clearUnsuppliedPoints). Every front end takes its mask from
  // here.
  static void MarkIndexed(AngReader& reader, unsigned char* indexed);
  static void MarkIndexed(CtfReader& reader, unsigned char* indexed);
  static std::vector<unsigned char> IndexedPoints(AngReader& reader);
  static std::vector<unsigned char> IndexedPoints(CtfReader& reader);

private:
  void add(const ScanPhase& phase);

  EbsdLaueGroup::Frame m_Frame = EbsdLaueGroup::Frame::XAlongA;
  std::vector<ScanPhase> m_Phases;
  std::vector<int> m_LaueOfValue;
  std::vector<int> m_PhaseOfValue;
};
