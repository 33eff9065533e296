#pragma once

// EbsdLaueGroup: the eleven Laue groups that choose an IPF colour key, how
// the two scan formats name them, and the crystal frames of the two vendors.
//
// Numbering as in .ctf files: 1 -1, 2 2/m, 3 mmm, 4 4/m, 5 4/mmm, 6 -3,
// 7 -3m, 8 6/m, 9 6/mmm, 10 m-3, 11 m-3m. 0 is "unknown"; an unknown group is
// coloured with the cubic key, as is every number outside 1..11.
//
// The crystal frame tells where the Cartesian crystal x axis lies for
// trigonal and hexagonal phases (groups 6 to 9): along a, the [2-1-10]
// direction, in .ang files; along a*, [10-10], 30 degrees further round c, in
// .ctf files. The colour keys measure the azimuth from a in both, so the same
// physical orientation gets the same colour from either vendor's file. For
// every other group the two frames coincide.

#include <cstring>

namespace EbsdLaueGroup
{
enum Group : int
{
  Unknown = 0,
  Triclinic = 1,      // -1
  Monoclinic = 2,     // 2/m (unique axis b)
  Orthorhombic = 3,   // mmm
  TetragonalLow = 4,  // 4/m
  TetragonalHigh = 5, // 4/mmm
  TrigonalLow = 6,    // -3
  TrigonalHigh = 7,   // -3m
  HexagonalLow = 8,   // 6/m
  HexagonalHigh = 9,  // 6/mmm
  CubicLow = 10,      // m-3
  CubicHigh = 11      // m-3m
};

constexpr int Count = 11;

// Where the crystal x axis of a trigonal or hexagonal phase lies.
enum class Frame : int
{
  XAlongA = 0,    // TSL .ang: x along a = [2-1-10]
  XAlongAStar = 1 // HKL .ctf: x along a* = [10-10]
};

// The group of a .ang phase's Symmetry value: 1 -> 1, 2 and 20 -> 2,
// 22 -> 3, 4 -> 4, 42 -> 5, 3 -> 6, 32 -> 7, 6 -> 8, 62 -> 9, 23 -> 10,
// 43 -> 11; any other value is Unknown.
inline int FromAngSymmetry(unsigned int symmetry)
{
  switch (symmetry)
  {
    case 1:
      return Triclinic;
    case 2:
    case 20:
      return Monoclinic;
    case 22:
      return Orthorhombic;
    case 4:
      return TetragonalLow;
    case 42:
      return TetragonalHigh;
    case 3:
      return TrigonalLow;
    case 32:
      return TrigonalHigh;
    case 6:
      return HexagonalLow;
    case 62:
      return HexagonalHigh;
    case 23:
      return CubicLow;
    case 43:
      return CubicHigh;
    default:
      return Unknown;
  }
}

// The group of a .ctf phase's Laue group value: 1..11 are themselves; 0, 12,
// 999 (a value that did not convert) and every other value are Unknown.
inline int FromCtfLaueGroup(unsigned int laueGroup)
{
  return laueGroup >= 1 && laueGroup <= 11 ? static_cast<int>(laueGroup) : Unknown;
}

// True for the numbers 1..11.
inline bool IsKnown(int group)
{
  return group >= Triclinic && group <= CubicHigh;
}

// The group whose key colours a point of the given group: itself for 1..9,
// m-3m for m-3 (the same key), for m-3m, and for everything else (unknown).
inline int KeyOf(int group)
{
  return group >= Triclinic && group <= HexagonalHigh ? group : CubicHigh;
}

// The Hermann-Mauguin symbol of a group ("-1" ... "m-3m"), "unknown" for
// anything else.
inline const char* Symbol(int group)
{
  static const char* const Symbols[Count + 1] = { "unknown", "-1", "2/m", "mmm", "4/m", "4/mmm", "-3",
    "-3m", "6/m", "6/mmm", "m-3", "m-3m" };
  return IsKnown(group) ? Symbols[group] : Symbols[0];
}

// The group of a Hermann-Mauguin symbol as Symbol gives it ("-1", "2/m",
// ... "m-3m"; "unknown" is Unknown), or -1 for any other text.
inline int FromSymbol(const char* symbol)
{
  for (int group = Unknown; group <= Count; ++group)
  {
    if (std::strcmp(symbol, Symbol(group)) == 0)
    {
      return group;
    }
  }
  return -1;
}

// The crystal system of a group: "triclinic", "monoclinic", "orthorhombic",
// "tetragonal", "trigonal", "hexagonal", "cubic"; "unknown" otherwise.
inline const char* SystemName(int group)
{
  static const char* const Systems[Count + 1] = { "unknown", "triclinic", "monoclinic", "orthorhombic",
    "tetragonal", "tetragonal", "trigonal", "trigonal", "hexagonal", "hexagonal", "cubic", "cubic" };
  return IsKnown(group) ? Systems[group] : Systems[0];
}
} // namespace EbsdLaueGroup
