#pragma once
// The shared vocabulary of the EBSD library: the enumerations and every
// constant string (header keys, column names, HDF5 layout names). Each
// constant is defined once here; keys are compared by exact, case-sensitive
// string equality wherever they are used.

#include <cstdint>
#include <string>

namespace Ebsd
{
// Element type of a data column (also used by the quality filters).
enum NumType
{
  // Values run on from 0 in the order written, so Float is 8, Double 9 and UnknownNumType 10. A
  // type inserted in the middle would renumber those after it and change the meaning of any number
  // stored outside the program.
  Int8 = 0,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Float,
  Double,
  UnknownNumType
};

// Direction in which the slices of a volume are stacked.
enum RefFrameZDir
{
  // These are integers in Ebsd; StackingOrder::LowToHigh and StackingOrder::HighToLow below are
  // strings of the same names. Inside namespace StackingOrder the unqualified name means the
  // string.
  LowToHigh = 0,
  HighToLow = 1
};

// Crystal structure code returned by the phases' determineCrystalStructure():
// the crystal system of the phase's Laue group.
enum CrystalStructure
{
  Hexagonal = 0,
  Cubic = 1,
  Triclinic = 2,
  Monoclinic = 3,
  Orthorhombic = 4,
  Tetragonal = 5,
  Trigonal = 6,
  UnknownCrystalStructure = 999
};

// The crystal system of a Laue group numbered as common/EbsdLaueGroup.h
// numbers them (1 -1 ... 11 m-3m); UnknownCrystalStructure for any other
// number.
inline unsigned crystalStructureOfLaueGroup(int group)
{
  static const unsigned Systems[12] = {UnknownCrystalStructure, Triclinic, Monoclinic, Orthorhombic, Tetragonal,
                                       Tetragonal, Trigonal, Trigonal, Hexagonal, Hexagonal, Cubic, Cubic};
  return group >= 1 && group <= 11 ? Systems[group] : static_cast<unsigned>(UnknownCrystalStructure);
}

// "Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal",
// "Hexagonal", "Cubic" or "Unknown": the name of a crystal structure code in
// summaries (orvex info, the Python module).
inline const char* crystalStructureName(unsigned code)
{
  switch(code)
  {
  case Hexagonal:
    return "Hexagonal";
  case Cubic:
    return "Cubic";
  case Triclinic:
    return "Triclinic";
  case Monoclinic:
    return "Monoclinic";
  case Orthorhombic:
    return "Orthorhombic";
  case Tetragonal:
    return "Tetragonal";
  case Trigonal:
    return "Trigonal";
  default:
    return "Unknown";
  }
}

// Key strings of the HDF5 volume layout.
namespace H5
{
// Changing one of these texts means that entries written under the old name are no longer found.
// Spacing is not uniform ("ZStartIndex" but "Z Resolution"), so use the constant instead of typing
// the text.
inline const std::string OriginalHeader("OriginalHeader");
inline const std::string ZStartIndex("ZStartIndex");
inline const std::string ZEndIndex("ZEndIndex");
inline const std::string ZResolution("Z Resolution");
inline const std::string StackingOrder("Stacking Order");
inline const std::string RotateSlice("RotateSlice");
inline const std::string ReorderArray("ReorderArray");
inline const std::string AlignEulers("AlignEulers");
inline const std::string Manufacturer("Manufacturer");
inline const std::string OriginalFile("OriginalFile");
inline const std::string Index("Index");
// EbsdImporter creates Header and Data side by side in the slice group, and Phases inside Header.
inline const std::string Header("Header");
inline const std::string Phases("Phases");
inline const std::string Data("Data");
inline const std::string XResolution("X Resolution");
inline const std::string YResolution("Y Resolution");
// Identifier and stored name differ here: the file holds "Max X Points", not "XPoints".
inline const std::string XPoints("Max X Points");
inline const std::string YPoints("Max Y Points");
} // namespace H5

// Display strings of the stacking direction.
namespace StackingOrder
{
inline const std::string LowToHigh("Low To High");
inline const std::string HighToLow("High To Low");
inline const std::string UnknownStackingOrder("Unknown Stacking Order");
} // namespace StackingOrder

// TSL/OIM .ang files.
namespace Ang
{
inline const std::string Manufacturer("TSL");
// The extension has no leading dot, so a comparison must strip the dot from the file's suffix
// first.
inline const std::string FileExt("ang");

inline const std::string TEMPIXPerUM("TEM_PIXperUM");
inline const std::string XStar("x-star");
inline const std::string YStar("y-star");
inline const std::string ZStar("z-star");
inline const std::string WorkingDistance("WorkingDistance");

inline const std::string Phase("Phase");
inline const std::string MaterialName("MaterialName");
inline const std::string Formula("Formula");
inline const std::string Info("Info");
inline const std::string Symmetry("Symmetry");
inline const std::string LatticeConstants("LatticeConstants");
inline const std::string NumberFamilies("NumberFamilies");
// Begins with a small letter, unlike the phase keys around it, and must keep it because keys are
// compared exactly.
inline const std::string HKLFamilies("hklFamilies");
inline const std::string Categories("Categories");

inline const std::string Grid("GRID");
inline const std::string XStep("XSTEP");
inline const std::string YStep("YSTEP");
inline const std::string NColsOdd("NCOLS_ODD");
inline const std::string NColsEven("NCOLS_EVEN");
inline const std::string NRows("NROWS");
inline const std::string Operator("OPERATOR");
inline const std::string SampleId("SAMPLEID");
inline const std::string ScanId("SCANID");

// Ctf::Euler1, Euler2 and Euler3 carry the same three texts, so the angle columns have equal names
// in both formats.
inline const std::string Phi1("Phi1");
inline const std::string Phi("Phi");
inline const std::string Phi2("Phi2");
inline const std::string ImageQuality("Image Quality");
inline const std::string ConfidenceIndex("Confidence Index");
inline const std::string PhaseData("PhaseData");
inline const std::string XPosition("X Position");
inline const std::string YPosition("Y Position");
inline const std::string SEMSignal("SEM Signal");
inline const std::string Fit("Fit");

inline const std::string SquareGrid("SqrGrid");
inline const std::string HexGrid("HexGrid");

inline const std::string ZStep("ZStep");
inline const std::string ZPos("ZPos");
inline const std::string ZMax("ZMax");

// Lower-case companions (PhaseDataLower is "phase").
inline const std::string FileExtLower("ang");
// Only letters change in these forms; underscores, hyphens and spaces stay. "TEM_PIXperUM" becomes
// "tem_pixperum" and "Image Quality" becomes "image quality".
inline const std::string TEMPIXPerUMLower("tem_pixperum");
inline const std::string XStarLower("x-star");
inline const std::string YStarLower("y-star");
inline const std::string ZStarLower("z-star");
inline const std::string WorkingDistanceLower("workingdistance");
inline const std::string PhaseLower("phase");
inline const std::string MaterialNameLower("materialname");
inline const std::string FormulaLower("formula");
inline const std::string InfoLower("info");
inline const std::string SymmetryLower("symmetry");
inline const std::string LatticeConstantsLower("latticeconstants");
inline const std::string NumberFamiliesLower("numberfamilies");
inline const std::string HKLFamiliesLower("hklfamilies");
inline const std::string CategoriesLower("categories");
inline const std::string GridLower("grid");
inline const std::string XStepLower("xstep");
inline const std::string YStepLower("ystep");
inline const std::string NColsOddLower("ncols_odd");
inline const std::string NColsEvenLower("ncols_even");
inline const std::string NRowsLower("nrows");
inline const std::string OperatorLower("operator");
inline const std::string SampleIdLower("sampleid");
inline const std::string ScanIdLower("scanid");
inline const std::string Phi1Lower("phi1");
inline const std::string PhiLower("phi");
inline const std::string Phi2Lower("phi2");
inline const std::string ImageQualityLower("image quality");
inline const std::string ConfidenceIndexLower("confidence index");
// Equal to PhaseLower, so the lower-case text alone cannot tell the column from the header key.
// Lower-casing PhaseData gives "phasedata", which does not match this constant.
inline const std::string PhaseDataLower("phase");
inline const std::string XPositionLower("x position");
inline const std::string YPositionLower("y position");
inline const std::string SEMSignalLower("sem signal");
inline const std::string FitLower("fit");

// Symmetry number of a phase as written in the file; any other number is
// stored unchanged.
enum PhaseSymmetry : uint32_t
{
  // These numbers are not CrystalStructure codes: cubic is 43 here and 1 there, hexagonal 62 here
  // and 0 there. Going from one to the other takes a mapping, not a cast.
  CubicSymmetry = 43,
  HexagonalSymmetry = 62
};
} // namespace Ang

// HKL .ctf files.
namespace Ctf
{
inline const std::string FileExt("ctf");
inline const std::string Manufacturer("HKL");

inline const std::string ChannelTextFile("Channel Text File");
inline const std::string Prj("Prj");
inline const std::string Author("Author");
inline const std::string JobMode("JobMode");
inline const std::string XCells("XCells");
inline const std::string YCells("YCells");
inline const std::string XStep("XStep");
inline const std::string YStep("YStep");
inline const std::string AcqE1("AcqE1");
inline const std::string AcqE2("AcqE2");
inline const std::string AcqE3("AcqE3");
inline const std::string Euler("Euler");
inline const std::string Mag("Mag");
inline const std::string Coverage("Coverage");
inline const std::string Device("Device");
inline const std::string KV("KV");
inline const std::string TiltAngle("TiltAngle");
inline const std::string TiltAxis("TiltAxis");
// Has the same text as H5::Phases, the group name. Names within one HDF5 group are unique, so the
// two cannot both be used in the same group.
inline const std::string NumPhases("Phases");

inline const std::string LatticeDimensions("LatticeDimensions");
inline const std::string LatticeAngles("LatticeAngles");
inline const std::string PhaseName("PhaseName");
inline const std::string LaueGroup("LaueGroup");
inline const std::string SpaceGroup("SpaceGroup");
inline const std::string Internal1("Internal1");
inline const std::string Internal2("Internal2");
inline const std::string Comment("Comment");

// Holds the text of Ang::PhaseData, not that of Ang::Phase, which is "Phase". Code shared by both
// formats must not assume that equal identifiers mean equal texts.
inline const std::string Phase("PhaseData");
inline const std::string X("X Position");
inline const std::string Y("Y Position");
inline const std::string BandCount("BandCount");
inline const std::string Error("Error");
inline const std::string Euler1("Phi1");
inline const std::string Euler2("Phi");
inline const std::string Euler3("Phi2");
inline const std::string MeanAngularDeviation("MeanAngularDeviation");
inline const std::string BandContrast("BandContrast");
inline const std::string BandSlope("BandSlope");

// Laue group number of a phase; LaueGroupStrings holds the display names.
enum LaueGroupTable : uint32_t
{
  // Two values stand for an unknown group, 0 here and 12 at the end, with the named groups from 1
  // to 11 between them. A validity test has to exclude both ends.
  UnknownLaueGroup = 0,
  Triclinic = 1,
  Monoclinic = 2,
  Orthorhombic = 3,
  TetragonalLow = 4,
  TetragonalHigh = 5,
  TrigonalLow = 6,
  TrigonalHigh = 7,
  HexagonalLow = 8,
  HexagonalHigh = 9,
  CubicLow = 10,
  CubicHigh = 11,
  UnknownSymmetry = 12
};
} // namespace Ctf
} // namespace Ebsd
