/*
 * Builds synthetic orientation scans: a pattern of grains, each made of the points nearest to one
 * random seed, written as .ang or .ctf text. Each random value is a hash of the scan seed, a cell
 * or point index and a salt, so points need no shared random state and can be computed in any
 * order with the same result. rawPoint() finds a point's grain and turns its draws into
 * fixed-point integers. formatLine() prints those integers, while angPoint() and ctfPoint() turn
 * the same integers into the floats a reader should get. The constructor must run first, as it
 * settles the grain size, the hexagonal steps and the seed table that a stack of slices searches.
 */
#include "tools/orvex/SampleScan.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Orvex
{
namespace SampleScan
{
namespace
{
constexpr double Pi = 3.14159265358979323846;

// Decimals written per column; the fixed-point integers of Raw are in these
// units. .ang: phi1 phi phi2 x y IQ CI phase SEM fit.
constexpr int AngDecimals[10] = {5, 5, 5, 5, 5, 1, 3, 0, 0, 3};
// A width of 0 means no padding. The entries line up with AngDecimals and with Raw's v[] for .ang,
// so the three must change together.
constexpr int AngWidths[10] = {9, 9, 9, 12, 12, 0, 6, 2, 6, 6};
// .ctf: phase x y bands error euler1 euler2 euler3 MAD BC BS.
constexpr int CtfDecimals[11] = {0, 4, 4, 0, 0, 4, 4, 4, 4, 0, 0};

// Indexed by a number of decimals, so toFixed() accepts 0 to 6.
constexpr int64_t Pow10[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// Width of the boundary zone: quality values reach their grain's level when
// the second-nearest seed is this many points farther away than the nearest.
constexpr double BoundaryWidth = 3.0;

// Salts that separate the random streams drawn from one seed.
enum Salt : uint64_t
{
  // The values enter the hash, so inserting or reordering a salt changes the scans that existing
  // seeds produce. A new salt belongs at the end.
  SeedX = 1,
  SeedY,
  Orient1,
  Orient2,
  Orient3,
  PhasePick,
  BaseIQ,
  BaseCI,
  BaseSEM,
  BaseBC,
  BaseBS,
  BaseMAD,
  Noise1,
  Noise2,
  Noise3,
  Noise4,
  SeedZ,
  Layer,
  TwinPick,
  SpreadAxis1,
  SpreadAxis2,
  SpreadShare
};

// The orientation (u1, cosPhi, u3) -- phi1 = 2 pi u1, Phi = acos(cosPhi),
// phi2 = 2 pi u3, Bunge -- turned by `angle` radians about the crystal
// direction (ax, ay, az) (a unit vector): the matrix (sample to crystal)
// R g. The angles come back in the same form, u in [0, 1).
void rotateOrientation(double u1, double cosPhi, double u3, double ax, double ay, double az, double angle, double& t1,
                       double& tCosPhi, double& t3)
{
  // The inputs are taken by value, so a caller may pass the same variables as input and output, as
  // rawPoint() does for the orientation spread.
  const double phi1 = 2.0 * Pi * u1;
  const double phi2 = 2.0 * Pi * u3;
  const double c = std::max(-1.0, std::min(1.0, cosPhi));
  const double s = std::sqrt(1.0 - c * c);
  const double c1 = std::cos(phi1), s1 = std::sin(phi1), c2 = std::cos(phi2), s2 = std::sin(phi2);
  // The third row holds only phi1 and Phi and the third column only phi2 and Phi. That is what
  // lets the angles be read back from the product below.
  const double g[3][3] = {{c1 * c2 - s1 * s2 * c, s1 * c2 + c1 * s2 * c, s2 * s},
                          {-c1 * s2 - s1 * c2 * c, -s1 * s2 + c1 * c2 * c, c2 * s},
                          {s1 * s, -c1 * s, c}};
  // R = cos w I + sin w [k]x + (1 - cos w) k k^T.
  const double cw = std::cos(angle), sw = std::sin(angle), v = 1.0 - cw;
  const double r[3][3] = {{cw + v * ax * ax, v * ax * ay - sw * az, v * ax * az + sw * ay},
                          {v * ay * ax + sw * az, cw + v * ay * ay, v * ay * az - sw * ax},
                          {v * az * ax - sw * ay, v * az * ay + sw * ax, cw + v * az * az}};
  double t[3][3];
  for(int i = 0; i < 3; ++i)
  {
    for(int j = 0; j < 3; ++j)
    {
      t[i][j] = r[i][0] * g[0][j] + r[i][1] * g[1][j] + r[i][2] * g[2][j];
    }
  }
  // Rounding in the product can push the cosine slightly past 1, where acos would give NaN.
  tCosPhi = std::max(-1.0, std::min(1.0, t[2][2]));
  double p1 = 0.0;
  double p2 = 0.0;
  if(1.0 - tCosPhi * tCosPhi > 1e-18)
  {
    // Both arguments carry the same positive factor sin(Phi), which atan2 cancels: t[2][0] is
    // sin(phi1) sin(Phi) and -t[2][1] is cos(phi1) sin(Phi).
    p1 = std::atan2(t[2][0], -t[2][1]);
    p2 = std::atan2(t[0][2], t[1][2]);
  }
  else
  {
    // With sin(Phi) practically zero, the two rotations share one axis and cannot be told apart.
    // The whole turn goes to phi1, and phi2 stays 0.
    p1 = std::atan2(t[0][1], t[0][0]);
  }
  const auto unit = [](double a) {
    double u = a / (2.0 * Pi);
    u -= std::floor(u);
    // A tiny negative u such as -1e-20 becomes exactly 1.0 when its floor of -1 is subtracted.
    // Returning 0 keeps the range half open.
    return u >= 1.0 ? 0.0 : u;
  };
  t1 = unit(p1);
  t3 = unit(p2);
}

// Scrambles 64 bits through steps that can each be undone, so different inputs give different
// outputs. The arithmetic relies on unsigned wraparound, so the type must stay unsigned.
uint64_t mix(uint64_t x)
{
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A uniform number in [0, 1) that depends only on the seed and the keys.
double uniform(uint64_t seed, uint64_t a, uint64_t b, uint64_t salt)
{
  // The keys are mixed in one after the other, so swapping a and b gives another number. Cells (1,
  // 2) and (2, 1) therefore get unrelated draws.
  uint64_t h = mix(mix(mix(seed ^ (salt * 0xD1B54A32D192ED03ULL)) ^ a) ^ b);
  // The top 53 bits are kept because a double holds 53 bits exactly. Dividing by 2^53 then gives
  // at most 1 - 2^-53, so 1.0 cannot occur.
  return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Rounds to the nearest unit, halves away from zero: 0.1234567 with 5 decimals becomes 12346,
// printed later as 0.12346.
int64_t toFixed(double v, int decimals)
{
  return std::llround(v * static_cast<double>(Pow10[decimals]));
}

double clamp01(double v)
{
  return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Writes value / 10^decimals like printf("%*.*f", width, decimals) does, with
// sep as the decimal separator. Returns the number of characters written.
size_t putFixed(char* out, int64_t value, int decimals, int width, char sep)
{
  // The digits are collected from last to first. A 64-bit value has at most 20, so 24 places are
  // enough while decimals stays within the range of Pow10.
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  // Negating after the cast to unsigned also works for the smallest int64_t, whose positive
  // counterpart does not fit the signed type.
  uint64_t u = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do
  {
    digits[n++] = static_cast<char>('0' + u % 10);
    // Going on to decimals + 1 digits supplies the leading zeros: 5 with 3 decimals gives the
    // digits 0005 and prints as 0.005.
    u /= 10;
  } while(u != 0 || n < decimals + 1);
  // The padding counts the sign and the separator: -1000 with 3 decimals and width 6 is "-1.000",
  // already six characters, so no blank is added. A longer number is not cut.
  int length = n + (decimals > 0 ? 1 : 0) + (negative ? 1 : 0);
  char* p = out;
  for(int pad = width - length; pad > 0; --pad)
  {
    *p++ = ' ';
  }
  if(negative)
  {
    *p++ = '-';
  }
  for(int i = n - 1; i >= decimals; --i)
  {
    *p++ = digits[i];
  }
  if(decimals > 0)
  {
    *p++ = sep;
    for(int i = decimals - 1; i >= 0; --i)
    {
      *p++ = digits[i];
    }
  }
  return static_cast<size_t>(p - out);
}

// The float a correct decimal parser makes of the written value.
float writtenFloat(int64_t value, int decimals)
{
  // With width 0 the longest text is a sign, 20 digits and a point, which leaves room for the
  // terminator. Parsing the digits rounds to float once, whereas dividing in double and narrowing
  // could round twice.
  char text[32];
  text[putFixed(text, value, decimals, 0, '.')] = '\0';
  return std::strtof(text, nullptr);
}

// "%g"-like shortest text of a header number, with the chosen separator.
std::string headerNumber(double v, char sep)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%g", v);
  std::string s(text);
  std::replace(s.begin(), s.end(), '.', sep);
  return s;
}

// Unlike headerNumber(), keeps trailing zeros: 90 with 3 decimals and a comma becomes "90,000".
std::string fixedText(double v, int decimals, char sep)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, v);
  std::string s(text);
  std::replace(s.begin(), s.end(), '.', sep);
  return s;
}

struct HklFamilyLine
{
  int h, k, l;
  float intensity;
};

// Returns a reference to a static list, so callers may keep it. A symmetry other than 62 gets the
// cubic list.
const std::vector<HklFamilyLine>& hklFamiliesOf(unsigned symmetry)
{
  static const std::vector<HklFamilyLine> cubic = {
      {1, 1, 1, 8.469246f}, {2, 0, 0, 7.236727f}, {2, 2, 0, 4.461565f}, {3, 1, 1, 3.240213f}};
  static const std::vector<HklFamilyLine> hexagonal = {{1, 0, 0, 5.216382f}, {0, 0, 2, 4.853142f},
                                                        {1, 0, 1, 9.114532f}, {1, 0, 2, 3.628941f},
                                                        {1, 1, 0, 3.492817f}, {1, 0, 3, 3.152003f}};
  return symmetry == 62 ? hexagonal : cubic;
}
} // namespace

// Copies the same list that headerText() prints, in the same order, so a reader's result can be
// compared entry by entry.
std::vector<HklFamily> hklFamilies(unsigned angSymmetry)
{
  std::vector<HklFamily> families;
  for(const HklFamilyLine& f : hklFamiliesOf(angSymmetry))
  {
    families.push_back({f.h, f.k, f.l, f.intensity});
  }
  return families;
}

// Returns the first problem found, or an empty string when the options can be used. The
// constructor, write() and writeSampleScan() all rely on empty meaning valid.
std::string validate(const Options& options)
{
  if(options.cols < 1 || options.cols > MaxDimension || options.rows < 1 || options.rows > MaxDimension)
  {
    return "columns and rows must be between 1 and " + std::to_string(MaxDimension);
  }
  if(options.phases != 1 && options.phases != 2)
  {
    return "the number of phases must be 1 or 2";
  }
  if(options.angColumns < 8 || options.angColumns > 10)
  {
    return "a .ang scan has 8, 9 or 10 data columns";
  }
  // The comparisons are written positively and then negated so that NaN is rejected too: NaN > 0
  // is false. The checks of twins and orientationSpread below use the same form.
  if(!(options.xStep > 0.0f && options.xStep < 1.0e6f) || !(options.yStep > 0.0f && options.yStep < 1.0e6f))
  {
    return "steps must be positive and below 1e6";
  }
  if(options.grainSize < 0 || options.grainSize > MaxDimension)
  {
    return "the grain size must be between 0 (automatic) and " + std::to_string(MaxDimension);
  }
  if((options.hexGrid || !options.gridSize) && options.format != Format::Ang)
  {
    return "hexagonal grids and headers without the grid size are .ang only";
  }
  // An evenCols of 0 passes on either grid. On a hexagonal one the constructor then picks the
  // number itself.
  if(options.evenCols < 0 || options.evenCols > MaxDimension || (options.evenCols > 0 && !options.hexGrid))
  {
    return "the points of the shifted rows (1 to " + std::to_string(MaxDimension) + ") apply to hexagonal grids only";
  }
  if(!(options.twins >= 0.0 && options.twins <= 1.0))
  {
    return "the share of twinned grains must be between 0 and 1";
  }
  if(!(options.orientationSpread >= 0.0 && options.orientationSpread <= 30.0))
  {
    return "the orientation spread must be between 0 and 30 degrees";
  }
  if(options.slices < 0 || options.slices > MaxSlices)
  {
    return "the number of slices must be between 0 (a single scan) and " + std::to_string(MaxSlices);
  }
  // The slice index counts from 0 and is looked at only for a stack. A single scan ignores it.
  if(options.slices > 0 && (options.slice < 0 || options.slice >= options.slices))
  {
    return "slice " + std::to_string(options.slice) + " is not one of the " + std::to_string(options.slices) +
           " slices";
  }
  if(options.hexGrid && options.slices > 0)
  {
    return "a stack of slices is written on a square grid";
  }
  return std::string();
}

// The order matters: phase number n in the data is entry n - 1 here, and rawPoint() treats phase 1
// as the cubic one when it makes twins. validate() allows as many phases as there are entries.
const std::vector<PhaseInfo>& phaseTable()
{
  static const std::vector<PhaseInfo> table = {
      {"Nickel", "Ni", 43, 11, 225, {3.524f, 3.524f, 3.524f, 90.0f, 90.0f, 90.0f}},
      {"Titanium", "Ti", 62, 9, 194, {2.951f, 2.951f, 4.684f, 90.0f, 90.0f, 120.0f}}};
  return table;
}

// Rejected options do not throw. They leave m_Valid false, which makes numPoints() return 0 and
// skips the seed table.
Generator::Generator(const Options& options)
: m_Options(options)
, m_Valid(validate(options).empty())
{
  if(m_Options.hexGrid)
  {
    // The given yStep is replaced, because rows of a hexagonal grid lie sqrt(3)/2 of a step apart:
    // an xStep of 1 gives about 0.866. The header and the positions both use this value.
    m_Options.yStep = static_cast<float>(static_cast<double>(m_Options.xStep) * std::sqrt(3.0) / 2.0);
    if(m_Options.evenCols == 0)
    {
      m_Options.evenCols = std::max(1, m_Options.cols - 1);
    }
  }
  if(m_Options.grainSize > 0)
  {
    m_GrainSize = m_Options.grainSize;
  }
  else if(m_Options.slices > 0)
  {
    // About a thousand grains in the stack, each between 4 and 40 points across.
    double points = static_cast<double>(m_Options.cols) * static_cast<double>(std::max(m_Options.rows, 1)) *
                    static_cast<double>(m_Options.slices);
    // A stack of 100 x 100 x 50 points gives 500000 / 1000 = 500, whose cube root of 7.94 rounds
    // to a grain size of 8.
    m_GrainSize = static_cast<int>(std::lround(std::cbrt(points / 1000.0)));
    m_GrainSize = std::min(40, std::max(4, m_GrainSize));
  }
  else
  {
    // About a hundred grains, each between 4 and 40 points across.
    double points = static_cast<double>(m_Options.cols) * static_cast<double>(std::max(m_Options.rows, 1));
    // For 200 x 100 points this is the square root of 200, about 14.1, so grains are about 14
    // points across.
    m_GrainSize = static_cast<int>(std::lround(std::sqrt(points / 100.0)));
    m_GrainSize = std::min(40, std::max(4, m_GrainSize));
  }
  if(m_Options.hexGrid)
  {
    m_GrainSize *= 2; // the map of a hexagonal grid is in half steps
  }
  if(m_Valid && m_Options.slices > 0)
  {
    // One seed per cell, placed uniformly inside it; keyed by the cell, so
    // every slice sees the same seeds.
    const int64_t g = m_GrainSize;
    const int64_t extent[3] = {m_Options.cols, m_Options.rows, m_Options.slices};
    for(int axis = 0; axis < 3; ++axis)
    {
      // Rounds the cell count up and adds two cells on both sides, because nearest3D() looks two
      // cells past the point's own. An extent of 10 with grain size 4 gives 3 + 4 = 7 cells,
      // numbered -2 to 4.
      m_SeedCells[axis] = (extent[axis] + g - 1) / g + 4;
    }
    m_Seeds.resize(static_cast<size_t>(3 * m_SeedCells[0] * m_SeedCells[1] * m_SeedCells[2]));
    double* seed = m_Seeds.data();
    const uint64_t s = m_Options.seed;
    // Fills the table with x fastest, then y, then z, three doubles a seed. nearest3D() computes
    // its offsets from this order, so both must change together.
    for(int64_t z = -2; z < m_SeedCells[2] - 2; ++z)
    {
      for(int64_t y = -2; y < m_SeedCells[1] - 2; ++y)
      {
        const uint64_t b = static_cast<uint64_t>(y) ^ layerKey(z);
        for(int64_t x = -2; x < m_SeedCells[0] - 2; ++x)
        {
          const uint64_t a = static_cast<uint64_t>(x);
          *seed++ = (static_cast<double>(x) + uniform(s, a, b, SeedX)) * static_cast<double>(g);
          *seed++ = (static_cast<double>(y) + uniform(s, a, b, SeedY)) * static_cast<double>(g);
          *seed++ = (static_cast<double>(z) + uniform(s, a, b, SeedZ)) * static_cast<double>(g);
        }
      }
    }
  }
}

// Gives each layer of cells its own key, which is combined with the y key. A single scan gets 0,
// which leaves the y key as it is.
uint64_t Generator::layerKey(int64_t cz) const
{
  return m_Options.slices > 0 ? mix(static_cast<uint64_t>(cz) ^ (static_cast<uint64_t>(Layer) << 56)) : 0;
}

Generator::Nearest Generator::nearest3D(int64_t col, int64_t row) const
{
  const int64_t g = m_GrainSize;
  // Plain division finds the cell because map coordinates are not negative. With negative ones it
  // would round towards zero and pick the wrong cell.
  const int64_t cx = col / g;
  const int64_t cy = row / g;
  const int64_t cz = m_Options.slice / g;
  const double px = static_cast<double>(col);
  const double py = static_cast<double>(row);
  const double pz = static_cast<double>(m_Options.slice);
  Nearest best{cx, cy, cz, 1e300, 1e300};
  // As in 2D: the nearest seed lies within sqrt(3) cells, so a 5 x 5 x 5
  // search of the cells around the point's own is exact.
  for(int64_t z = cz - 2; z <= cz + 2; ++z)
  {
    for(int64_t y = cy - 2; y <= cy + 2; ++y)
    {
      // Points at the seed of cell (cx - 2, y, z). The table starts at cell -2, so the x offset is
      // (cx - 2) + 2 = cx. The inner loop then moves on by one seed at a time.
      const double* seed =
          &m_Seeds[static_cast<size_t>(3 * (((z + 2) * m_SeedCells[1] + (y + 2)) * m_SeedCells[0] + cx))];
      for(int64_t x = cx - 2; x <= cx + 2; ++x, seed += 3)
      {
        const double dx = seed[0] - px;
        const double dy = seed[1] - py;
        const double dz = seed[2] - pz;
        const double d = dx * dx + dy * dy + dz * dz;
        // The old nearest becomes the second nearest before it is overwritten. With two seeds at
        // equal distance the first one found keeps the grain and d2 equals d1, which rawPoint()
        // reads as a point right on the boundary.
        if(d < best.d1)
        {
          best.d2 = best.d1;
          best.d1 = d;
          best.cx = x;
          best.cy = y;
          best.cz = z;
        }
        else if(d < best.d2)
        {
          best.d2 = d;
        }
      }
    }
  }
  // Squared distances are enough for comparing. The roots are taken once at the end because
  // rawPoint() needs the true difference d2 - d1.
  best.d1 = std::sqrt(best.d1);
  best.d2 = std::sqrt(best.d2);
  return best;
}

size_t Generator::numPoints() const
{
  if(!m_Valid)
  {
    return 0;
  }
  const size_t rows = static_cast<size_t>(m_Options.rows);
  const size_t cols = static_cast<size_t>(m_Options.cols);
  if(!m_Options.hexGrid)
  {
    return cols * rows;
  }
  // Rows alternate between cols and evenCols points, beginning with cols. Five rows of 10 and 9
  // points give 3 * 10 + 2 * 9 = 48.
  return (rows + 1) / 2 * cols + rows / 2 * static_cast<size_t>(m_Options.evenCols);
}

// Turns a position in the file into a file row and column. The index must be below numPoints(),
// and cols must be at least 1 because it is a divisor.
void Generator::gridPoint(size_t index, int64_t& row, int64_t& col) const
{
  const int64_t cols = m_Options.cols;
  const int64_t k = static_cast<int64_t>(index);
  if(!m_Options.hexGrid)
  {
    row = k / cols;
    col = k % cols;
    return;
  }
  // Two rows together form a block of fixed length. With 10 and 9 points, index 30 is in block 1
  // with rest 11, which is past the first 10, so it is row 3, column 1.
  const int64_t pair = cols + m_Options.evenCols;
  const int64_t rest = k % pair;
  row = 2 * (k / pair) + (rest >= cols ? 1 : 0);
  col = rest >= cols ? rest - cols : rest;
}

// Gives the point's place on the map where distances are measured. The outputs come as column then
// row, the reverse of gridPoint().
void Generator::mapPoint(size_t index, int64_t& col, int64_t& row) const
{
  int64_t fileRow = 0;
  int64_t fileCol = 0;
  gridPoint(index, fileRow, fileCol);
  if(!m_Options.hexGrid)
  {
    col = fileCol;
    row = fileRow;
    return;
  }
  // In half steps a column counts double and an odd row is shifted by one. Rows lie sqrt(3) half
  // steps apart, so file row 3, column 1 lands at map column 3, row 5.
  col = 2 * fileCol + fileRow % 2;
  row = std::llround(static_cast<double>(fileRow) * std::sqrt(3.0));
}

// The bound on map columns that grainOf() needs to number cells. On a hexagonal grid the longer of
// the two row kinds decides it.
int64_t Generator::mapColumns() const
{
  return m_Options.hexGrid ? 2 * static_cast<int64_t>(std::max(m_Options.cols, m_Options.evenCols)) : m_Options.cols;
}

Generator::Nearest Generator::nearest(int64_t col, int64_t row) const
{
  if(m_Options.slices > 0)
  {
    return nearest3D(col, row);
  }
  const double g = m_GrainSize;
  const int64_t cx = col / m_GrainSize;
  const int64_t cy = row / m_GrainSize;
  const uint64_t seed = m_Options.seed;
  Nearest best{cx, cy, 0, 1e300, 1e300};
  // One seed per cell, placed uniformly inside it: the nearest seed lies
  // within two cells (its distance is below sqrt(2) cells, a seed three cells
  // away is at least two cells away), so a 5 x 5 search is exact.
  for(int64_t y = cy - 2; y <= cy + 2; ++y)
  {
    for(int64_t x = cx - 2; x <= cx + 2; ++x)
    {
      // Seed positions are hashed afresh for each point instead of being stored. Cells with
      // negative indices work as well, since the cast to unsigned still gives each its own key.
      double sx = (static_cast<double>(x) + uniform(seed, static_cast<uint64_t>(x), static_cast<uint64_t>(y), SeedX)) * g;
      double sy = (static_cast<double>(y) + uniform(seed, static_cast<uint64_t>(x), static_cast<uint64_t>(y), SeedY)) * g;
      double dx = sx - static_cast<double>(col);
      double dy = sy - static_cast<double>(row);
      double d = dx * dx + dy * dy;
      if(d < best.d1)
      {
        best.d2 = best.d1;
        best.d1 = d;
        best.cx = x;
        best.cy = y;
      }
      else if(d < best.d2)
      {
        best.d2 = d;
      }
    }
  }
  best.d1 = std::sqrt(best.d1);
  best.d2 = std::sqrt(best.d2);
  return best;
}

// Numbers the grain by its cell, so points of one grain share the number and different grains
// differ. In a stack the number does not depend on the slice, so a grain keeps it from slice to
// slice.
uint64_t Generator::grainOf(size_t index) const
{
  int64_t col = 0;
  int64_t row = 0;
  mapPoint(index, col, row);
  Nearest n = nearest(col, row);
  // Two extra cells on both sides leave room for seeds outside the scan, and the + 2 below keeps
  // the indices from going negative. With 100 columns and grain size 10 there are 14 cells a row,
  // and cell (0, 0) of a single scan gets 2 * 14 + 2 = 30.
  int64_t cellsX = (mapColumns() + m_GrainSize - 1) / m_GrainSize + 4;
  int64_t cellsY = (m_Options.rows + m_GrainSize - 1) / m_GrainSize + 4;
  return static_cast<uint64_t>(((n.cz + (m_Options.slices > 0 ? 2 : 0)) * cellsY + (n.cy + 2)) * cellsX + (n.cx + 2));
}

// Computes the columns of one point in the order of the chosen format. The same slot of v[] means
// different things in .ang and .ctf, so the result must be read with the matching format.
Generator::Raw Generator::rawPoint(size_t index) const
{
  const Options& o = m_Options;
  const uint64_t seed = o.seed;
  int64_t col = 0;
  int64_t row = 0;
  mapPoint(index, col, row);
  // The distances are in map units, which are half steps on a hexagonal grid, and so is the
  // boundary width below. A difference d2 - d1 of 1.5 gives b = 0.5.
  Nearest n = nearest(col, row);
  const uint64_t gx = static_cast<uint64_t>(n.cx);
  const uint64_t gy = static_cast<uint64_t>(n.cy) ^ layerKey(n.cz);
  // Point indices start again at 0 in each slice. Without the slice in this key, all slices would
  // carry the same noise.
  const uint64_t pointKey = 0x5eedULL ^ layerKey(o.slice + 1);
  auto grain = [&](Salt s) { return uniform(seed, gx, gy, s); };
  auto noise = [&](Salt s) { return uniform(seed, static_cast<uint64_t>(index), pointKey, s); };

  // 0 at a grain boundary, 1 inside the grain.
  const double b = std::min(1.0, (n.d2 - n.d1) / BoundaryWidth);
  // About 35 percent of the grains get the second phase. The twin rule below repeats this test for
  // the neighbour, so both limits must stay equal.
  int grainPhase = (o.phases == 2 && grain(PhasePick) < 0.35) ? 2 : 1;

  // Uniform rotations: phi1 and phi2 uniform, cos(Phi) uniform in [-1, 1].
  double u1 = grain(Orient1);
  // Drawing Phi itself uniformly would crowd the orientations near Phi = 0 and pi.
  double cosPhi = 2.0 * grain(Orient2) - 1.0;
  double u3 = grain(Orient3);
  // Just the odd columns of cells can become twins, so a share of 0.5 turns about a quarter of all
  // grains into twins, and fewer with two phases.
  if(o.twins > 0.0 && (n.cx & 1) != 0 && grain(TwinPick) < o.twins)
  {
    // An annealing twin of the grain of the cell to its left (an even cell,
    // never a twin itself) when that grain is of the cubic phase.
    const uint64_t px = static_cast<uint64_t>(n.cx - 1);
    const auto parent = [&](Salt s) { return uniform(seed, px, gy, s); };
    if(!(o.phases == 2 && parent(PhasePick) < 0.35))
    {
      // The twin takes over the phase of its parent, whatever it drew for itself. When the parent
      // has the second phase, the grain keeps its own phase and orientation.
      grainPhase = 1;
      const double k = 1.0 / std::sqrt(3.0);
      rotateOrientation(parent(Orient1), 2.0 * parent(Orient2) - 1.0, parent(Orient3), k, k, k, Pi / 3.0, u1, cosPhi,
                        u3);
    }
  }
  if(o.orientationSpread > 0.0)
  {
    // A lattice rotation that grows from the grain's seed outwards, about an
    // axis of the grain's own and up to a share of the spread of its own
    // (grains deformed more and less): orientation gradients as deformation
    // leaves them.
    const double z = 2.0 * grain(SpreadAxis1) - 1.0;
    // A uniform height z and a uniform turn around it spread the axes evenly over the sphere. rho
    // completes them to the unit vector that rotateOrientation() requires.
    const double around = 2.0 * Pi * grain(SpreadAxis2);
    const double rho = std::sqrt(std::max(0.0, 1.0 - z * z));
    // The angle is 0 at the seed and stops growing one grain size away. With a spread of 10
    // degrees, a share of 0.8 and a point half a grain size out, it is 4 degrees.
    const double angle = o.orientationSpread * grain(SpreadShare) * Pi / 180.0 *
                         std::min(1.0, n.d1 / static_cast<double>(m_GrainSize));
    rotateOrientation(u1, cosPhi, u3, rho * std::cos(around), rho * std::sin(around), z, angle, u1, cosPhi, u3);
  }
  const double phi = std::acos(std::max(-1.0, std::min(1.0, cosPhi)));

  // Positions from the step as the header writes it (six decimals).
  const double xStep = std::llround(static_cast<double>(o.xStep) * 1e6) / 1e6;
  // An unrounded step adds up over many columns: 0.1f is really 0.10000000149, so column 10000
  // would be written as 1000.00001 instead of 1000.00000.
  const double yStep = std::llround(static_cast<double>(o.yStep) * 1e6) / 1e6;
  int64_t fileRow = 0;
  int64_t fileCol = 0;
  gridPoint(index, fileRow, fileCol);
  const double shift = o.hexGrid && fileRow % 2 != 0 ? 0.5 : 0.0;
  const double x = (static_cast<double>(fileCol) + shift) * xStep;
  const double y = static_cast<double>(fileRow) * yStep;

  // Points near a boundary that the instrument could not index (too few
  // bands, "no solution").
  const bool notIndexed = b < 0.2 && noise(Noise1) < 0.4;

  // All slots start at 0, which the branch for .ctf points without a solution uses for its angles
  // and deviation.
  Raw r{};
  if(o.format == Format::Ang)
  {
    // Angles truncated, so that phi1 and phi2 stay below 2 pi after rounding.
    r.v[0] = static_cast<int64_t>(std::floor(2.0 * Pi * u1 * 1e5));
    r.v[1] = std::min<int64_t>(toFixed(phi, 5), static_cast<int64_t>(std::floor(Pi * 1e5)));
    // A turn just below 2 pi is about 628318.5 units. Rounding could give 6.28319, which is above
    // 2 pi, while truncation gives 6.28318.
    r.v[2] = static_cast<int64_t>(std::floor(2.0 * Pi * u3 * 1e5));
    r.v[3] = toFixed(x, 5);
    r.v[4] = toFixed(y, 5);
    // Quality falls to 35 percent at the boundary: a grain level of 2500 becomes 875 there, before
    // up to 5 percent of noise. This noise is the draw that also helps decide notIndexed.
    const double iq = (1500.0 + 2000.0 * grain(BaseIQ)) * (0.35 + 0.65 * b) * (0.95 + 0.1 * noise(Noise1));
    r.v[5] = toFixed(iq, 1);
    const double ci = clamp01((0.6 + 0.38 * grain(BaseCI)) * (0.1 + 0.9 * b) + 0.04 * (noise(Noise2) - 0.5));
    r.v[6] = toFixed(ci, 3);
    // A scan with one phase writes 0, as the header notes say. With two phases the numbers start
    // at 1.
    r.v[7] = o.phases == 1 ? 0 : grainPhase;
    r.v[8] = std::max<int64_t>(0, std::llround((600.0 + 800.0 * grain(BaseSEM)) * (0.9 + 0.1 * b) + 40.0 * (noise(Noise3) - 0.5)));
    r.v[9] = toFixed(0.3 + 1.2 * (1.0 - b) + 0.3 * noise(Noise4), 3);
    // Phase, signal and fit keep their ordinary values. With the option off, such a point keeps
    // its ordinary angles and confidence as well.
    if(o.unindexed && notIndexed)
    {
      // OIM's "not indexed": all three angles 4 pi, confidence index -1, a
      // weak pattern.
      r.v[0] = r.v[1] = r.v[2] = 1256637;
      r.v[5] = toFixed(iq * 0.5, 1);
      r.v[6] = -1000;
    }
    return r;
  }

  r.v[1] = toFixed(x, 4);
  r.v[2] = toFixed(y, 4);
  const double bc = 120.0 + 100.0 * grain(BaseBC);
  const double bs = 100.0 + 100.0 * grain(BaseBS);
  if(notIndexed)
  {
    // Not indexed: too few bands near the boundary ("no solution").
    r.v[0] = 0;
    // Gives 0 to 3 bands, below the 5 that an indexed point has at least, so the two kinds cannot
    // overlap.
    r.v[3] = static_cast<int64_t>(noise(Noise2) * 4.0);
    r.v[4] = 3;
    r.v[9] = std::llround(bc * 0.3);
    r.v[10] = std::llround(bs * 0.3);
    return r;
  }
  r.v[0] = grainPhase;
  // The sum is truncated: b = 0.5 and a noise of 0.5 give 2 + 1 = 3, so 8 bands. The noise stays
  // below 1, which makes 10 the most.
  r.v[3] = 5 + static_cast<int64_t>(b * 4.0 + noise(Noise2) * 2.0);
  r.v[4] = 0;
  r.v[5] = static_cast<int64_t>(std::floor(360.0 * u1 * 1e4));
  r.v[6] = std::min<int64_t>(toFixed(phi * 180.0 / Pi, 4), 1800000);
  r.v[7] = static_cast<int64_t>(std::floor(360.0 * u3 * 1e4));
  r.v[8] = toFixed(0.2 + 0.3 * grain(BaseMAD) + 0.8 * (1.0 - b) + 0.1 * noise(Noise3), 4);
  // The limits keep the contrast within one byte, 0 to 255.
  r.v[9] = std::min<int64_t>(255, std::max<int64_t>(0, std::llround(bc * (0.4 + 0.6 * b) + 10.0 * (noise(Noise4) - 0.5))));
  r.v[10] = std::min<int64_t>(255, std::max<int64_t>(0, std::llround(bs * (0.4 + 0.6 * b))));
  return r;
}

// Writes one line without a terminating null and returns its length. It does not check the room in
// out; its callers provide 256 bytes.
size_t Generator::formatLine(const Raw& raw, char* out) const
{
  char* p = out;
  if(m_Options.format == Format::Ang)
  {
    // TSL: "%9.5f %9.5f %9.5f %12.5f %12.5f %.1f %6.3f %2d %6d %6.3f"
    for(int c = 0; c < m_Options.angColumns; ++c)
    {
      // With fewer than 10 columns the last ones are left out, although rawPoint() has computed
      // them. The choice of columns therefore does not change the others.
      if(c > 0)
      {
        *p++ = ' ';
      }
      p += putFixed(p, raw.v[c], AngDecimals[c], AngWidths[c], '.');
    }
  }
  else
  {
    // Columns are separated by tabs, so a decimal comma stays unambiguous. The .ang branch has a
    // fixed point instead.
    const char sep = m_Options.decimalComma ? ',' : '.';
    for(int c = 0; c < 11; ++c)
    {
      if(c > 0)
      {
        *p++ = '\t';
      }
      p += putFixed(p, raw.v[c], CtfDecimals[c], 0, sep);
    }
  }
  if(m_Options.crlf)
  {
    *p++ = '\r';
  }
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

std::string Generator::dataLine(size_t index) const
{
  char line[256];
  size_t n = formatLine(rawPoint(index), line);
  return std::string(line, n);
}

// Gives the floats a reader should get from dataLine() for the same index. The generator must have
// the .ang format, since the slots are read in that order.
AngPoint Generator::angPoint(size_t index) const
{
  Raw r = rawPoint(index);
  const int n = m_Options.angColumns;
  AngPoint p{};
  p.phi1 = writtenFloat(r.v[0], 5);
  p.phi = writtenFloat(r.v[1], 5);
  p.phi2 = writtenFloat(r.v[2], 5);
  p.x = writtenFloat(r.v[3], 5);
  p.y = writtenFloat(r.v[4], 5);
  p.imageQuality = writtenFloat(r.v[5], 1);
  p.confidenceIndex = writtenFloat(r.v[6], 3);
  p.phase = static_cast<int>(r.v[7]);
  // Columns that the line does not contain are reported as 0, even though the raw value exists.
  p.semSignal = n >= 9 ? static_cast<float>(r.v[8]) : 0.0f;
  p.fit = n >= 10 ? writtenFloat(r.v[9], 3) : 0.0f;
  return p;
}

// The .ctf counterpart of angPoint(), for a generator with that format. Whole-number columns need
// no trip through text.
CtfPoint Generator::ctfPoint(size_t index) const
{
  Raw r = rawPoint(index);
  CtfPoint p{};
  p.phase = static_cast<int>(r.v[0]);
  p.x = writtenFloat(r.v[1], 4);
  p.y = writtenFloat(r.v[2], 4);
  p.bandCount = static_cast<int>(r.v[3]);
  p.error = static_cast<int>(r.v[4]);
  p.euler1 = writtenFloat(r.v[5], 4);
  p.euler2 = writtenFloat(r.v[6], 4);
  p.euler3 = writtenFloat(r.v[7], 4);
  p.meanAngularDeviation = writtenFloat(r.v[8], 4);
  p.bandContrast = static_cast<int>(r.v[9]);
  p.bandSlope = static_cast<int>(r.v[10]);
  return p;
}

std::string Generator::headerText() const
{
  const Options& o = m_Options;
  const std::string eol = o.crlf ? "\r\n" : "\n";
  const std::vector<PhaseInfo>& table = phaseTable();
  // Limits the count to the table because a generator can be built from rejected options, and the
  // loops below index the table with it.
  const int phases = std::max(0, std::min(o.phases, static_cast<int>(table.size())));
  std::string h;
  char line[512];
  // The line ending is added here, so the strings passed in must not contain one.
  auto add = [&](const char* text) { h += text; h += eol; };

  if(o.format == Format::Ang)
  {
    add("# TEM_PIXperUM          1.000000");
    add("# x-star                0.500000");
    add("# y-star                0.500000");
    add("# z-star                0.700000");
    add("# WorkingDistance       15.000000");
    add("#");
    for(int i = 0; i < phases; ++i)
    {
      const PhaseInfo& ph = table[static_cast<size_t>(i)];
      std::snprintf(line, sizeof(line), "# Phase %d", i + 1);
      add(line);
      std::snprintf(line, sizeof(line), "# MaterialName  \t%s", ph.name.c_str());
      add(line);
      std::snprintf(line, sizeof(line), "# Formula     \t%s", ph.formula.c_str());
      add(line);
      add("# Info \t\t");
      std::snprintf(line, sizeof(line), "# Symmetry              %u", ph.angSymmetry);
      add(line);
      std::snprintf(line, sizeof(line), "# LatticeConstants      %.3f %.3f %.3f  %.3f  %.3f  %.3f", ph.lattice[0],
                    ph.lattice[1], ph.lattice[2], ph.lattice[3], ph.lattice[4], ph.lattice[5]);
      add(line);
      const std::vector<HklFamilyLine>& families = hklFamiliesOf(ph.angSymmetry);
      std::snprintf(line, sizeof(line), "# NumberFamilies        %zu", families.size());
      add(line);
      for(const HklFamilyLine& f : families)
      {
        std::snprintf(line, sizeof(line), "# hklFamilies   \t%2d %2d %2d 1 %.6f 1", f.h, f.k, f.l,
                      static_cast<double>(f.intensity));
        add(line);
      }
      for(int e = 0; e < 6; ++e)
      {
        add("# ElasticConstants \t0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
      }
      add("# Categories0 0 0 0 0 ");
      add("#");
    }
    add("# NOTES: Start");
    add("# Column 1-3: phi1, PHI, phi2 (orientation of point in radians)");
    add("# Column 4-5: x, y (coordinates of point in microns)");
    add("# Column 6: IQ (image quality)");
    add("# Column 7: CI (confidence index)");
    add("# Phase index: 0 for single phase, starting at 1 for multiphase");
    if(o.angColumns >= 9)
    {
      add("# Column 9: SEM signal");
    }
    if(o.angColumns >= 10)
    {
      add("# Column 10: Fit (degrees)");
    }
    add("# NOTES: End");
    add("#");
    add(o.hexGrid ? "# GRID: HexGrid" : "# GRID: SqrGrid");
    if(o.gridSize)
    {
      // Six decimals match the rounding of the steps in rawPoint(), so positions are multiples of
      // the steps printed here.
      std::snprintf(line, sizeof(line), "# XSTEP: %.6f", static_cast<double>(o.xStep));
      add(line);
      std::snprintf(line, sizeof(line), "# YSTEP: %.6f", static_cast<double>(o.yStep));
      add(line);
      std::snprintf(line, sizeof(line), "# NCOLS_ODD: %d", o.cols);
      add(line);
      // Rows are counted from 1 here, so the odd ones are file rows 0, 2, 4 with cols points, and
      // the even ones are the shifted rows. On a square grid both numbers are equal.
      std::snprintf(line, sizeof(line), "# NCOLS_EVEN: %d", o.hexGrid ? o.evenCols : o.cols);
      add(line);
      std::snprintf(line, sizeof(line), "# NROWS: %d", o.rows);
      add(line);
    }
    add("#");
    add("# OPERATOR: \torvex");
    add("#");
    std::snprintf(line, sizeof(line), "# SAMPLEID: \tsample-%llu", static_cast<unsigned long long>(o.seed));
    add(line);
    add("#");
    add("# SCANID: \t");
    add("#");
    return h;
  }

  const char sep = o.decimalComma ? ',' : '.';
  add("Channel Text File");
  std::snprintf(line, sizeof(line), "Prj\tC:\\CHANNEL5\\Projects\\orvex\\sample-%llu.cpr",
                static_cast<unsigned long long>(o.seed));
  add(line);
  add("Author\t[Unknown]");
  add("JobMode\tGrid");
  std::snprintf(line, sizeof(line), "XCells\t%d", o.cols);
  add(line);
  std::snprintf(line, sizeof(line), "YCells\t%d", o.rows);
  add(line);
  add(("XStep\t" + headerNumber(static_cast<double>(o.xStep), sep)).c_str());
  add(("YStep\t" + headerNumber(static_cast<double>(o.yStep), sep)).c_str());
  add("AcqE1\t0");
  add("AcqE2\t0");
  add("AcqE3\t0");
  add("Euler angles refer to Sample Coordinate system (CS0)!\tMag\t2000\tCoverage\t100\tDevice\t0\tKV\t20"
      "\tTiltAngle\t70\tTiltAxis\t0");
  std::snprintf(line, sizeof(line), "Phases\t%d", phases);
  add(line);
  for(int i = 0; i < phases; ++i)
  {
    const PhaseInfo& ph = table[static_cast<size_t>(i)];
    std::string text;
    for(int d = 0; d < 3; ++d)
    {
      // Semicolons separate the lattice values, so they stay apart with a decimal comma too:
      // "3,524;3,524;3,524".
      text += (d > 0 ? ";" : "") + fixedText(static_cast<double>(ph.lattice[d]), 3, sep);
    }
    text += "\t";
    for(int d = 3; d < 6; ++d)
    {
      text += (d > 3 ? ";" : "") + fixedText(static_cast<double>(ph.lattice[d]), 3, sep);
    }
    text += "\t" + ph.name + "\t" + std::to_string(ph.laueGroup) + "\t" + std::to_string(ph.spaceGroup) +
            "\t\t\tCreated by orvex";
    add(text.c_str());
  }
  // The column names end the header and must stay last, in the order of CtfDecimals and of the
  // slots that rawPoint() fills.
  add("Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS");
  return h;
}

bool Generator::write(const std::string& path, std::string& error) const
{
  // Checking before the file is opened means that rejected options leave an existing file
  // untouched. On success this also clears an old message.
  error = validate(m_Options);
  if(!error.empty())
  {
    return false;
  }
  // Binary mode keeps the line endings as formatLine() wrote them. In text mode Windows would turn
  // each newline into a pair and double the carriage return.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if(!file)
  {
    error = "cannot open '" + path + "' for writing: " + std::strerror(errno);
    return false;
  }
  const std::string header = headerText();
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();

  // Rows are formatted into one fixed buffer that is flushed when nearly full.
  constexpr size_t BufferSize = 1 << 20;
  constexpr size_t MaxLine = 256;
  std::vector<char> buffer(BufferSize);
  size_t used = 0;
  const size_t total = numPoints();
  for(size_t k = 0; k < total && ok; ++k)
  {
    used += formatLine(rawPoint(k), buffer.data() + used);
    // Each pass must start with at least MaxLine bytes free, since formatLine() does not check.
    // The test comes after the line is added, so the next one always has that room.
    if(used > BufferSize - MaxLine)
    {
      ok = std::fwrite(buffer.data(), 1, used, file.get()) == used;
      used = 0;
    }
  }
  if(ok && used > 0)
  {
    ok = std::fwrite(buffer.data(), 1, used, file.get()) == used;
  }
  // The file is released so that it is closed once, here, where the result can be seen. Closing
  // writes out what the library still buffers, so a full disk may show up only at this point.
  std::FILE* raw = file.release();
  if(std::fclose(raw) != 0)
  {
    ok = false;
  }
  // A file that was partly written is left in place, so the caller has to go by the return value.
  if(!ok)
  {
    error = "writing '" + path + "' failed: " + std::strerror(errno);
  }
  return ok;
}

// Checks the options before the generator is built, so the constructor does not compute sizes or
// fill a seed table from rejected values.
bool writeSampleScan(const Options& options, const std::string& path, std::string& error)
{
  error = validate(options);
  if(!error.empty())
  {
    return false;
  }
  return Generator(options).write(path, error);
}

} // namespace SampleScan
} // namespace Orvex
