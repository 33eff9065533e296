// The grid of a .ang header (angGridSize), the square image of a hexagonal
// grid checked point by point against the nearest-point rule, and the layout
// of an older export from its positions.

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebsd/TSL/AngGrid.h"

namespace
{
// One header and what angGridSize should make of it: grid, odd, even and rows go in, the other
// fields are expected results. Rows count from one in the names, so the odd rows are r = 0, 2, ...
// in the loops below.
struct GridCase
{
  const char* name;
  std::string grid;
  int odd, even, rows;
  int code;
  bool hexagonal;
  // Column counts after the rule is applied, which can differ from the header's. A square grid
  // without NCOLS_ODD takes NCOLS_EVEN for both, and a hexagonal grid of one row has evenCols 0
  // because no even row exists.
  int oddCols, evenCols;
  uint64_t filePoints;
  // A hexagonal image has columns half a step apart, enough for the longer reach of the two row
  // kinds: the larger of 2 * odd - 1 and 2 * even. Counts 5 and 4 give max(9, 8) = 9, counts 4 and
  // 5 give max(7, 10) = 10.
  int imageCols;
};

TEST(AngGridSize, OneRuleForEveryHeader)
{
  // In this table -200 goes with a row count below 1, -300 with a grid name that is not accepted
  // and -500 with column counts that cannot be used. The case with -1 rows and an unknown name
  // expects -200, which fixes the order of the checks: rows first, then the name.
  const GridCase cases[] = {
      {"square", "SqrGrid", 3, 3, 2, 0, false, 3, 3, 6, 3},
      {"square with line end", "SqrGrid\r\n", 3, 3, 2, 0, false, 3, 3, 6, 3},
      {"square without NCOLS_ODD", "SqrGrid", -1, 4, 2, 0, false, 4, 4, 8, 4},
      {"square with NCOLS_ODD 0", "SqrGrid", 0, 4, 2, 0, false, 4, 4, 8, 4},
      {"square counts differ", "SqrGrid", 4, 3, 2, -500, false, 0, 0, 0, 0},
      {"square without NCOLS_EVEN", "SqrGrid", 3, -1, 2, -500, false, 0, 0, 0, 0},
      {"no rows", "SqrGrid", 3, 3, 0, -200, false, 0, 0, 0, 0},
      {"no rows before an unknown grid", "Sqr", 3, 3, -1, -200, false, 0, 0, 0, 0},
      {"unknown grid", "Sqr", 3, 3, 2, -300, false, 0, 0, 0, 0},
      {"no grid", "", 3, 3, 2, -300, false, 0, 0, 0, 0},
      {"tab before the grid", "\tSqrGrid", 3, 3, 2, -300, false, 0, 0, 0, 0},
      {"hexagonal as instruments write it", "HexGrid", 5, 4, 3, 0, true, 5, 4, 14, 9},
      {"hexagonal, even rows longer", "HexGrid", 4, 5, 3, 0, true, 4, 5, 13, 10},
      {"hexagonal, equal counts", "HexGrid", 4, 4, 3, 0, true, 4, 4, 12, 8},
      {"hexagonal, one row", "HexGrid", 3, 2, 1, 0, true, 3, 0, 3, 5},
      {"hexagonal, one row whose NCOLS_EVEN is far wider", "HexGrid", 3, 200000000, 1, 0, true, 3, 0, 3, 5},
      {"hexagonal, one row without NCOLS_EVEN", "HexGrid", 3, -1, 1, 0, true, 3, 0, 3, 5},
      {"hexagonal, one column", "HexGrid", 1, 1, 4, 0, true, 1, 1, 4, 2},
      {"hexagonal without NCOLS_ODD", "HexGrid", 0, 4, 3, -500, true, 0, 0, 0, 0},
      {"hexagonal without NCOLS_EVEN", "HexGrid", 5, -1, 3, -500, true, 0, 0, 0, 0},
      {"hexagonal too wide for an image", "HexGrid", INT_MAX, 1, 1, -500, true, 0, 0, 0, 0},
  };
  for(const GridCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const AngGridSize g = angGridSize(c.grid, c.odd, c.even, c.rows);
    EXPECT_EQ(g.code, c.code);
    EXPECT_EQ(g.usable(), c.code == 0);
    // With these codes the grid kind is not part of what is tested. With -500 the name was
    // recognised, so hexagonal is still compared below.
    if(c.code == -200 || c.code == -300)
    {
      continue;
    }
    EXPECT_EQ(g.hexagonal, c.hexagonal);
    if(c.code != 0)
    {
      continue;
    }
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.oddCols, c.oddCols);
    EXPECT_EQ(g.evenCols, c.evenCols);
    EXPECT_EQ(g.filePoints, c.filePoints);
    EXPECT_EQ(g.imageCols, c.imageCols);
    EXPECT_EQ(g.imagePoints(), static_cast<uint64_t>(c.imageCols) * static_cast<uint64_t>(c.rows));
    // The start of the row after the last one equals the number of points in the file, so rowStart
    // also serves as an end bound.
    EXPECT_EQ(g.rowStart(c.rows), c.filePoints);
    uint64_t start = 0;
    for(int r = 0; r < c.rows; ++r)
    {
      // rowStart must be the running sum of the row lengths. Counts 5 and 4 with three rows start
      // at 0, 5 and 9 and end at 14.
      EXPECT_EQ(g.rowStart(r), start) << "row " << r;
      start += static_cast<uint64_t>(g.rowLength(r));
    }
  }
}

// The point of row `row` nearest to square column `col`, found by looking at
// every point of the row (positions in half steps: square column i at i, file
// column j at 2j, or 2j + 1 on rows 1, 3, ...); a tie goes to the left.
int nearestByDistance(const AngGridSize& g, int row, int col)
{
  const int shift = row % 2 != 0 ? 1 : 0;
  int best = 0;
  for(int j = 1; j < g.rowLength(row); ++j)
  {
    // The strict comparison keeps the left point on a tie. On row 0, column 1 lies one half step
    // from both point 0 (at 0) and point 1 (at 2), and point 0 stays.
    if(std::abs(col - (2 * j + shift)) < std::abs(col - (2 * best + shift)))
    {
      best = j;
    }
  }
  return best;
}

struct HexLayout
{
  const char* name;
  int odd, even, rows;
};

// Shared by the two tests below. An even count of 0 is usable only in the single point layout,
// where there is no second row to need it.
const HexLayout k_Layouts[] = {
    {"odd rows longer", 5, 4, 4}, {"even rows longer", 3, 4, 3}, {"equal counts", 4, 4, 3},
    {"one row", 4, 3, 1},         {"one column", 1, 1, 4},       {"single point", 1, 0, 1},
    {"two by two", 2, 1, 2},
};

TEST(AngHexToSquare, EveryImagePointTakesTheNearestPointOfItsRow)
{
  const float xStep = 0.5f;
  // Neighbouring rows of a hexagonal grid lie sqrt(3) / 2 of the point distance apart.
  const float yStep = 0.5f * std::sqrt(3.0f) / 2.0f;
  for(const HexLayout& layout : k_Layouts)
  {
    SCOPED_TRACE(layout.name);
    const AngGridSize g = angGridSize("HexGrid", layout.odd, layout.even, layout.rows);
    ASSERT_TRUE(g.usable());
    // A column whose value tells the file index, and every truncation.
    std::vector<int> hex(g.filePoints);
    for(size_t k = 0; k < hex.size(); ++k)
    {
      // Values start at 1 so that 0 can only mean a point the file does not hold.
      hex[k] = static_cast<int>(k) + 1;
    }
    // Both ends count: 0 is a file without points, filePoints a complete one.
    for(size_t held = 0; held <= g.filePoints; ++held)
    {
      SCOPED_TRACE("points held " + std::to_string(held));
      // -7 is neither a column value nor the 0 of a missing point, so an image point that was
      // never written fails the comparison.
      std::vector<int> square(g.imagePoints(), -7);
      std::vector<float> x(g.imagePoints(), -7.0f);
      std::vector<float> y(g.imagePoints(), -7.0f);
      hexColumnToSquare(g, 0, g.rows, hex.data(), held, square.data());
      hexPositionsToSquare(g, 0, g.rows, xStep, yStep, held, x.data(), y.data());
      for(int r = 0; r < g.rows; ++r)
      {
        for(int i = 0; i < g.imageCols; ++i)
        {
          const size_t p = static_cast<size_t>(r) * static_cast<size_t>(g.imageCols) + static_cast<size_t>(i);
          // With counts 5 and 4, row 1 column 0 takes file point 5, whose value is 6. If only 5
          // points are held, that image point has to be 0 instead.
          const uint64_t source = g.rowStart(r) + static_cast<uint64_t>(nearestByDistance(g, r, i));
          const bool inFile = source < held;
          EXPECT_EQ(square[p], inFile ? static_cast<int>(source) + 1 : 0) << "row " << r << " column " << i;
          // Image columns are half of xStep apart, 0.25, which floats hold exactly, so equality
          // can be asked for.
          EXPECT_EQ(x[p], inFile ? static_cast<float>(i * 0.25) : 0.0f) << "row " << r << " column " << i;
          EXPECT_EQ(y[p], inFile ? static_cast<float>(r * static_cast<double>(yStep)) : 0.0f) << "row " << r;
        }
      }
    }
  }
}

TEST(AngHexToSquare, EveryMeasuredPointIsKept)
{
  for(const HexLayout& layout : k_Layouts)
  {
    SCOPED_TRACE(layout.name);
    const AngGridSize g = angGridSize("HexGrid", layout.odd, layout.even, layout.rows);
    std::vector<int> uses(g.filePoints, 0);
    for(int r = 0; r < g.rows; ++r)
    {
      for(int i = 0; i < g.imageCols; ++i)
      {
        // hexSourceColumn counts within its row, so the row's start is added to get the file
        // index. A row of 5 points under 9 image columns uses points 0, 0, 1, 1, 2, 2, 3, 3, 4,
        // and none is left out.
        ++uses[g.rowStart(r) + static_cast<uint64_t>(hexSourceColumn(g, r, i))];
      }
    }
    for(size_t k = 0; k < uses.size(); ++k)
    {
      EXPECT_GE(uses[k], 1) << "point " << k << " is lost";
    }
  }
}

// Rows converted in ranges (as threads or ranks do) give the rows of the
// whole image.
TEST(AngHexToSquare, RowRangesGiveTheRowsOfTheWholeImage)
{
  const AngGridSize g = angGridSize("HexGrid", 5, 4, 7);
  std::vector<float> hex(g.filePoints);
  for(size_t k = 0; k < hex.size(); ++k)
  {
    hex[k] = 0.5f * static_cast<float>(k);
  }
  std::vector<float> whole(g.imagePoints());
  std::vector<float> wholeX(g.imagePoints()), wholeY(g.imagePoints());
  hexColumnToSquare(g, 0, g.rows, hex.data(), hex.size(), whole.data());
  hexPositionsToSquare(g, 0, g.rows, 1.0f, 0.75f, hex.size(), wholeX.data(), wholeY.data());
  const size_t cols = static_cast<size_t>(g.imageCols);
  // Starts on both kinds of row, since the half step shift has to follow the row's number in the
  // whole grid and not its place in the range.
  for(int first : {0, 1, 2, 3, 6})
  {
    // The range from row 6 is cut to the one row left of 7.
    const int count = std::min(3, g.rows - first);
    const size_t start = g.rowStart(first);
    std::vector<float> part(static_cast<size_t>(count) * cols), partX(part.size()), partY(part.size());
    // The data pointer and the held count both begin at the range's first row, while first stays a
    // row of the whole grid. From row 1 the pointer moves by 5 points and 27 of the 32 remain.
    hexColumnToSquare(g, first, count, hex.data() + start, hex.size() - start, part.data());
    hexPositionsToSquare(g, first, count, 1.0f, 0.75f, hex.size() - start, partX.data(), partY.data());
    for(size_t p = 0; p < part.size(); ++p)
    {
      const size_t q = static_cast<size_t>(first) * cols + p;
      EXPECT_EQ(part[p], whole[q]) << "rows from " << first << ", point " << p;
      EXPECT_EQ(partX[p], wholeX[q]);
      EXPECT_EQ(partY[p], wholeY[q]);
    }
  }
}

// Positions of a grid as an instrument writes them (five decimals).
struct Positions
{
  std::vector<float> x, y;
  void add(double px, double py)
  {
    // Goes through text and back, as a value read from a file would: 3.4330127 is rounded to
    // 3.43301 and then parsed to the nearest float. The layout therefore has to tolerate small
    // rounding errors.
    x.push_back(std::strtof(std::to_string(std::round(px * 1e5) / 1e5).c_str(), nullptr));
    y.push_back(std::strtof(std::to_string(std::round(py * 1e5) / 1e5).c_str(), nullptr));
  }
};

// Lists the points row by row and stops after `points` of them, which leaves the last row short:
// 10 points of a 4 column square grid make rows of 4, 4 and 2.
Positions gridPositions(bool hexagonal, int odd, int even, int rows, double step, size_t points = SIZE_MAX)
{
  Positions p;
  const double yStep = hexagonal ? step * std::sqrt(3.0) / 2.0 : step;
  for(int r = 0; r < rows; ++r)
  {
    const bool shifted = hexagonal && r % 2 != 0;
    for(int j = 0; j < (shifted ? even : odd) && p.x.size() < points; ++j)
    {
      // The origin at (10, 3) means that steps can only come from differences between positions,
      // not from the positions themselves.
      p.add((j + (shifted ? 0.5 : 0.0)) * step + 10.0, r * yStep + 3.0);
    }
  }
  return p;
}

TEST(AngPositionLayout, OlderExportsAreLaidOutFromTheirPositions)
{
  struct Case
  {
    const char* name;
    bool hexagonal;
    Positions positions;
    int rows, odd, even;
    float xStep, yStep;
  };
  const float h = static_cast<float>(0.5 * std::sqrt(3.0) / 2.0);
  // Where a direction has no spacing of its own, the expected step comes from elsewhere: a single
  // square row uses its x step for y, a single square column its y step for x, and a single
  // hexagonal row gets h from its x step. One lone point gives no distance at all, so 1 is
  // expected and not 0.25.
  const Case cases[] = {
      {"square", false, gridPositions(false, 4, 4, 3, 0.5), 3, 4, 4, 0.5f, 0.5f},
      {"square, many columns", false, gridPositions(false, 1500, 1500, 2, 0.1), 2, 1500, 1500, 0.1f, 0.1f},
      {"square, last row short", false, gridPositions(false, 4, 4, 3, 0.5, 10), 3, 4, 4, 0.5f, 0.5f},
      {"square, one row", false, gridPositions(false, 5, 5, 1, 0.25), 1, 5, 5, 0.25f, 0.25f},
      {"square, one column", false, gridPositions(false, 1, 1, 4, 0.25), 4, 1, 1, 0.25f, 0.25f},
      {"square, one point", false, gridPositions(false, 1, 1, 1, 0.25), 1, 1, 1, 1.0f, 1.0f},
      {"hexagonal", true, gridPositions(true, 5, 4, 4, 0.5), 4, 5, 4, 0.5f, h},
      {"hexagonal, equal counts", true, gridPositions(true, 3, 3, 3, 0.5), 3, 3, 3, 0.5f, h},
      {"hexagonal, last row short", true, gridPositions(true, 5, 4, 3, 0.5, 11), 3, 5, 4, 0.5f, h},
      {"hexagonal, one row", true, gridPositions(true, 5, 4, 1, 0.5), 1, 5, 0, 0.5f, h},
      {"hexagonal, one column", true, gridPositions(true, 1, 1, 3, 0.5), 3, 1, 1, 0.5f, h},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const AngPositionLayout layout =
        layoutFromPositions(c.hexagonal, c.positions.x.data(), c.positions.y.data(), c.positions.x.size());
    ASSERT_TRUE(layout.isGrid) << layout.problem;
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.oddCols, c.odd);
    EXPECT_EQ(layout.evenCols, c.even);
    // With 1500 columns x reaches 159.9, where neighbouring floats are about 0.000015 apart. The
    // difference of two adjacent points there can miss the step by more than this tolerance.
    EXPECT_NEAR(layout.xStep, c.xStep, 1e-5);
    EXPECT_NEAR(layout.yStep, c.yStep, 1e-5);
  }
}

TEST(AngPositionLayout, PositionsThatMakeNoGridAreRefused)
{
  struct Case
  {
    const char* name;
    bool hexagonal;
    Positions positions;
    const char* problem;
  };
  Positions ragged = gridPositions(false, 4, 4, 3, 0.5);
  ragged.y[5] = ragged.y[3]; // row 2 holds 3 points, row 1 five
  Positions offGrid = gridPositions(false, 4, 4, 3, 0.5);
  // Index 6 is the third point of the second row of 4, which the message counts from one as point
  // 7, row 2, column 3. The shift is a fifth of the 0.5 step.
  offGrid.x[6] += 0.1f;
  // A hexagonal grid would start row 2 a quarter unit to the right, so the first point of that row
  // is already the one to be reported.
  Positions unshifted = gridPositions(false, 4, 4, 3, 0.5); // square positions named hexagonal
  Positions falling = gridPositions(false, 4, 4, 2, 0.5);
  for(float& v : falling.x)
  {
    v = -v;
  }
  const Case cases[] = {
      {"no points", false, Positions(), "no data points"},
      {"rows of different lengths", false, ragged, "holds"},
      {"a point off the grid", false, offGrid, "point 7 (row 2, column 3)"},
      {"square positions on a hexagonal grid", true, unshifted, "row 2, column 1"},
      {"positions falling along the rows", false, falling, "do not increase"},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const AngPositionLayout layout =
        layoutFromPositions(c.hexagonal, c.positions.x.data(), c.positions.y.data(), c.positions.x.size());
    EXPECT_FALSE(layout.isGrid);
    // Only a fragment of the message is compared, enough to tell which rule refused the positions.
    EXPECT_NE(layout.problem.find(c.problem), std::string::npos) << layout.problem;
  }
}
} // namespace
