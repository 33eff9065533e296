/*
 * Builds the text of a whole scan in memory from a small layout struct, header first and then one
 * line per point, and writeText puts it on disk. Points run row by row, X fastest. The phi1
 * formulas stand in functions of their own, so that a test can compute the expected angle with the
 * code that wrote it. The steps in each header match the X and Y columns below it and have to
 * change together with them.
 */
#pragma once
// Small .ang and .ctf scans written to disk for the tests. Point k of a scan
// carries values derived from k (and the slice number), so that every column
// can be compared point by point after a round trip.

#include <fstream>
#include <sstream>
#include <string>

struct AngScanLayout
{
  int columns = 4;
  int rows = 3;
  int slice = 0;
  std::string grid = "SqrGrid";
  bool emptyCategories = false; // "# Categories" without values
  bool twoPhases = true;
  int phaseOfPoint0 = 1; // 0 tests the raise of phases below 1
  bool familiesListed = true; // false: NumberFamilies 3 without "hklFamilies" lines
};

// Twelve points span 11/128, less than the 0.5 between slices, so in the default layout no value
// occurs in two slices.
inline float angPhi1(int slice, int k)
{
  // Binary fractions, exact in the seven decimals the scan text carries.
  return static_cast<float>(k) / 128.0f + 0.5f * static_cast<float>(slice) + 0.25f;
}

inline std::string angText(const AngScanLayout& s)
{
  std::ostringstream o;
  o << "# TEM_PIXperUM          1.000000\n"
       "# x-star                0.512300\n"
       "# y-star                0.734500\n"
       "# z-star                0.689100\n"
       "# WorkingDistance       18.500000\n"
       "#\n"
       "# Phase 1\n"
       "# MaterialName  \tNickel\n"
       "# Formula     \tNi\n"
       "# Info \t\tcubic test phase\n"
       "# Symmetry              43\n"
       "# LatticeConstants      3.520 3.520 3.520  90.000  90.000  90.000\n"
       "# NumberFamilies        3\n";
  if(s.familiesListed)
  {
    o << "# hklFamilies   \t 1  1  1 1 8.500000 1\n"
         "# hklFamilies   \t 2  0  0 1 4.250000 1\n"
         "# hklFamilies   \t 2  2  0 0 2.125000 0\n";
  }
  o << (s.emptyCategories ? "# Categories\n" : "# Categories1 2 3 4 5\n");
  // The flag changes the header alone; the phase column below alternates between 1 and 2 either
  // way.
  if(s.twoPhases)
  {
    o << "#\n"
         "# Phase 2\n"
         "# MaterialName  \tTitanium\n"
         "# Formula     \tTi\n"
         "# Info \t\t\n"
         "# Symmetry              62\n"
         "# LatticeConstants      2.950 2.950 4.680  90.000  90.000 120.000\n"
         "# NumberFamilies        0\n"
         "# Categories 7 8\n";
  }
  o << "#\n"
       "# GRID: "
    << s.grid
    << "\n"
       "# XSTEP: 0.500000\n"
       "# YSTEP: 0.750000\n"
       "# NCOLS_ODD: "
    << s.columns << "\n# NCOLS_EVEN: " << s.columns << "\n# NROWS: " << s.rows
    << "\n#\n"
       "# OPERATOR: \ttester\n"
       "# SAMPLEID: \tsample-1\n"
       "# SCANID: \tscan-7\n"
       "#\n";
  // Seven decimals hold 1/128 = 0.0078125 in full, but columns such as 0.01f * k can come back
  // slightly rounded.
  o.setf(std::ios::fixed);
  o.precision(7);
  for(int k = 0; k < s.columns * s.rows; ++k)
  {
    const int phase = k == 0 ? s.phaseOfPoint0 : (k % 2) + 1;
    // The integer division in brackets gives the row. With 4 columns, k = 5 is column 1 of row 1:
    // X 0.5, Y 0.75, phase 2.
    o << "  " << angPhi1(s.slice, k) << " " << 0.002f * k + 1.0f << " " << 0.003f * k + 2.0f << " "
      << 0.5f * (k % s.columns) << " " << 0.75f * (k / s.columns) << " " << 100.0f + k << " " << 0.01f * k << " "
      << phase << " " << 5.5f + k << " " << 0.1f * k << "\n";
  }
  return o.str();
}

struct CtfScanLayout
{
  int columns = 4;
  int rows = 3;
  int slice = 0;
  int phaseOfPoint0 = 0;
};

// Slices lie 10 apart and points 1.5 apart, which first coincide at 3 slices and 20 points, so a
// 12-point scan shares no value with another slice.
inline float ctfPhi1(int slice, int k)
{
  return 1.5f * static_cast<float>(k) + 10.0f * static_cast<float>(slice) + 0.5f;
}

inline std::string ctfText(const CtfScanLayout& s)
{
  std::ostringstream o;
  o << "Channel Text File\n"
       "Prj\tproject.cpr\n"
       "Author\tTester\n"
       "JobMode\tGrid\n"
       "XCells\t"
    << s.columns << "\nYCells\t" << s.rows
    << "\n"
       "XStep\t0.25\n"
       "YStep\t0.5\n"
       "AcqE1\t1.5\n"
       "AcqE2\t2.5\n"
       "AcqE3\t3.5\n"
       "Euler angles refer to Sample Coordinate system (CS0)!\tMag\t2000\tCoverage\t100\tDevice\t0\tKV\t20\t"
       "TiltAngle\t70\tTiltAxis\t0\n"
       "Phases\t2\n"
       "3.524;3.524;3.524\t90;90;90\tNickel\t11\t225\n"
       "2.95;2.95;4.68\t90;90;120\tTitanium\t9\t194\tint1\tint2\ta comment\n"
       "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  for(int k = 0; k < s.columns * s.rows; ++k)
  {
    const int phase = k == 0 ? s.phaseOfPoint0 : (k % 2) + 1;
    // The stream keeps its default six significant digits, enough for these Euler angles: slice 0,
    // k = 5 gives 8, 11.25 and 17.75.
    o << phase << "\t" << 0.25f * (k % s.columns) << "\t" << 0.5f * (k / s.columns) << "\t" << 5 + k % 4 << "\t"
      << k % 3 << "\t" << ctfPhi1(s.slice, k) << "\t" << 2.0f * k + 1.25f << "\t" << 3.0f * k + 2.75f << "\t"
      << 0.05f * k << "\t" << 100 + k << "\t" << 200 + k << "\n";
  }
  return o.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
  // The temporary stream closes at the end of this statement, so a reader can open the file right
  // after the call. Binary mode keeps the line ends as they are in the text.
  std::ofstream(path, std::ios::binary) << text;
}
