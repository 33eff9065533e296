#pragma once
// Synthetic EBSD scans for tests, demos and benchmarks.
//
// A sample scan is a Voronoi-like grain map: one random seed per cell of a
// jittered grid, every point belongs to its nearest seed (a 5 x 5 cell search,
// so the cost per point does not grow with the scan). Each grain has one
// uniformly random orientation (Bunge Euler angles, phi1 in [0, 2pi),
// Phi in [0, pi], phi2 in [0, 2pi); radians in .ang, degrees in .ctf), a phase
// and base quality values; the quality values fall off towards grain
// boundaries. Headers are written the way TSL and HKL instruments write them.
//
// Everything is a pure function of the options: the same options give the
// same bytes. The writer streams row by row through a fixed buffer, so scans
// of any size are written without holding the file in memory.
//
// The expected-value functions return, for any point, the values a reader of
// the written text obtains: every number is written with a fixed number of
// decimals, and the expected float is the correctly rounded value of that
// decimal text. Tests compare a reader's arrays with them exactly.
//
// Nothing here depends on the scan readers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvex
{
namespace SampleScan
{

enum class Format
{
  Ang,
  Ctf
};

struct Options
{
  Format format = Format::Ang;
  int cols = 200;       // points per row (NCOLS_ODD, NCOLS_EVEN / XCells)
  int rows = 150;       // rows (NROWS / YCells)
  int phases = 1;       // 1 or 2
  uint64_t seed = 1;    // the random stream
  float xStep = 0.5f;   // micrometres between columns
  float yStep = 0.5f;   // micrometres between rows
  int grainSize = 0;    // mean grain diameter in points; 0 picks one from the scan size
  bool crlf = false;    // "\r\n" line ends instead of "\n"
  bool decimalComma = false; // .ctf only: ',' as the decimal separator
  int angColumns = 10;  // .ang only: 8, 9 or 10 data columns
  // .ang only: points near grain boundaries that the instrument could not
  // index, written as OIM writes them (confidence index -1, the three Euler
  // angles 4 pi), at the places where a .ctf scan of the same options has
  // phase 0 (every .ctf scan has them). Off: the file of earlier versions.
  bool unindexed = false;
  // .ang only: a hexagonal grid as TSL instruments scan it (GRID: HexGrid).
  // Rows 0, 2, ... hold cols points at x = j * xStep, rows 1, 3, ... hold
  // evenCols points at x = (j + 1/2) * xStep; yStep is xStep * sqrt(3) / 2.
  bool hexGrid = false;
  int evenCols = 0;     // hexagonal: points of rows 1, 3, ...; 0 picks cols - 1 (at least 1)
  // .ang only: false writes the header of an older export, which names the
  // grid but gives no XSTEP, YSTEP, NCOLS_ODD, NCOLS_EVEN or NROWS.
  bool gridSize = true;
  // A stack of serial sections: slices > 0 makes the grain map a section at
  // height `slice` (0 ... slices - 1, one point step apart) through one 3D
  // grain structure, so that grains continue from slice to slice with one
  // orientation and phase each. 0: a single 2D scan.
  int slices = 0;
  int slice = 0;
  // The share of grains (0 ... 1) drawn as annealing twins: such a grain
  // takes the orientation of a Sigma 3 twin (60 degrees about <111>) of the
  // grain of the seed cell to its left and the cubic phase, where that grain
  // is cubic; only grains of odd cell columns are candidates, so a twin's
  // parent is never a twin. 0: the file of earlier versions.
  double twins = 0.0;
  // Degrees (0 ... 30) the lattice of the most deformed grains turns from
  // the grain's seed to one grain size away; each grain turns about an axis
  // of its own by a share (0 ... 1) of its own: orientation gradients inside
  // the grains (KAM, GROD). 0: one orientation per grain, the file of
  // earlier versions.
  double orientationSpread = 0.0;
};

// Limits checked by validate(); each count must fit the formats' int fields.
constexpr int MaxDimension = 1000000;
constexpr int MaxSlices = 100000;

// Empty when the options can be written, otherwise what is wrong with them.
std::string validate(const Options& options);

// The phases the generator writes, in file order (index 1, 2).
struct PhaseInfo
{
  std::string name;      // .ang MaterialName, .ctf phase name
  std::string formula;   // .ang Formula
  unsigned angSymmetry;  // .ang Symmetry: 43 cubic, 62 hexagonal
  unsigned laueGroup;    // .ctf Laue group: 11 cubic m3m, 9 hexagonal 6/mmm
  int spaceGroup;        // .ctf space group
  float lattice[6];      // a, b, c (Angstrom), alpha, beta, gamma (degrees)
};
const std::vector<PhaseInfo>& phaseTable();

// The hkl families the .ang header of a phase of that symmetry lists (each
// line "h k l 1 intensity 1").
struct HklFamily
{
  int h, k, l;
  float intensity;
};
std::vector<HklFamily> hklFamilies(unsigned angSymmetry);

// Values of one .ang point as a reader of the text gets them (file order).
struct AngPoint
{
  float phi1, phi, phi2, x, y, imageQuality, confidenceIndex;
  int phase;
  float semSignal, fit; // 0 when the file has fewer columns
};

// Values of one .ctf point as a reader of the text gets them (file order).
struct CtfPoint
{
  int phase;
  float x, y;
  int bandCount, error;
  float euler1, euler2, euler3, meanAngularDeviation;
  int bandContrast, bandSlope;
};

class Generator
{
public:
  explicit Generator(const Options& options);

  const Options& options() const { return m_Options; }
  // cols x rows (a hexagonal grid: the points of its rows); 0 for options
  // that validate() refuses to write.
  size_t numPoints() const;
  // The file row and column of a point (index in file order).
  void gridPoint(size_t index, int64_t& row, int64_t& col) const;
  int grainSize() const { return m_GrainSize; }

  // The header exactly as written, line ends included (for .ctf the column
  // header line is its last line).
  std::string headerText() const;

  // One data line exactly as written, line end included; index in file order.
  std::string dataLine(size_t index) const;

  AngPoint angPoint(size_t index) const;
  CtfPoint ctfPoint(size_t index) const;

  // The grain (seed cell number) a point belongs to.
  uint64_t grainOf(size_t index) const;

  // Writes the scan to path. Returns true on success; on failure error says why.
  bool write(const std::string& path, std::string& error) const;

private:
  // One point's values as fixed-point integers in units of the written
  // decimals (file column order).
  struct Raw
  {
    int64_t v[11];
  };
  struct Nearest
  {
    int64_t cx, cy, cz;
    double d1, d2;
  };
  Nearest nearest(int64_t col, int64_t row) const;
  // Where the grain map looks for the point: its column and row on a square
  // grid; on a hexagonal one the point's place on the grid of half steps
  // (2 j, or 2 j + 1 on rows 1, 3, ...; the row times sqrt(3), rounded), so
  // that grains are round on the sample.
  void mapPoint(size_t index, int64_t& col, int64_t& row) const;
  int64_t mapColumns() const;
  Nearest nearest3D(int64_t col, int64_t row) const;
  // The key that tells grains of different cell layers apart (0 in 2D).
  uint64_t layerKey(int64_t cz) const;
  Raw rawPoint(size_t index) const;
  size_t formatLine(const Raw& raw, char* out) const;

  Options m_Options;
  bool m_Valid = false;
  int m_GrainSize = 1;
  // 3D: the seed of every cell the sections can reach, cells -2 ... n + 1 on
  // each axis, x fastest.
  std::vector<double> m_Seeds;
  int64_t m_SeedCells[3] = {0, 0, 0};
};

// Convenience: validates, generates and writes in one call.
bool writeSampleScan(const Options& options, const std::string& path, std::string& error);

} // namespace SampleScan
} // namespace Orvex
