/*
 * Turns .ang header values into a checked grid description and maps each point of a hexagonal
 * grid's square image back to a point of the file. angGridSize fixes the row lengths first,
 * because rowStart computes file indices from them and filePoints is simply the start of the row
 * after the last. The square image rests on hexSourceColumn, which the position fill uses only to
 * learn whether a point's source was read. layoutFromPositions works the other way round, from
 * measured coordinates to counts and steps. Nothing here keeps state between calls.
 */
#include "ebsd/TSL/AngGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

#include "ebsd/EbsdConstants.h"

uint64_t AngGridSize::rowStart(int64_t row) const
{
  if(row <= 0)
  {
    return 0;
  }
  const uint64_t r = static_cast<uint64_t>(row);
  const uint64_t pairLength = static_cast<uint64_t>(oddCols) + static_cast<uint64_t>(hexagonal ? evenCols : oddCols);
  // Whole pairs of rows first, then the longer or shorter first row of an unfinished pair: with 3
  // and 2 points, row 3 starts at 1 * 5 + 1 * 3 = 8.
  return (r / 2) * pairLength + (r % 2) * static_cast<uint64_t>(oddCols);
}

AngGridSize angGridSize(const std::string& grid, int numOddCols, int numEvenCols, int numRows)
{
  AngGridSize g;
  if(numRows <= 0)
  {
    g.code = AngGridSize::NoRows;
    return g;
  }
  g.rows = numRows;
  // The grid text begins with the name: a trailing line end does not matter.
  if(grid.find(Ebsd::Ang::HexGrid) == 0)
  {
    // Set before the column checks, so that a grid refused for its columns still tells its kind;
    // AngReader::readData words its error by it.
    g.hexagonal = true;
  }
  else if(grid.find(Ebsd::Ang::SquareGrid) != 0)
  {
    g.code = AngGridSize::UnknownGrid;
    return g;
  }
  // Assumed until the columns pass, so the early returns below need not set a code.
  g.code = AngGridSize::UnusableColumns;
  if(!g.hexagonal)
  {
    if(numEvenCols <= 0 || (numOddCols > 0 && numOddCols != numEvenCols))
    {
      return g;
    }
    g.oddCols = g.evenCols = g.imageCols = numEvenCols;
  }
  else
  {
    if(numOddCols <= 0 || (numRows > 1 && numEvenCols <= 0))
    {
      return g;
    }
    g.oddCols = numOddCols;
    // Only rows that exist count: a scan of one row has no even rows, and
    // whatever NCOLS_EVEN says widens neither its rows nor its image.
    g.evenCols = numRows > 1 ? numEvenCols : 0;
    // Computed in 64 bits, since doubling a large count would overflow an int before the limit is
    // tested. Counts 3 and 2 give max(5, 4) = 5 columns, counts 3 and 3 give 6.
    const int64_t width = std::max<int64_t>(2 * static_cast<int64_t>(g.oddCols) - 1, 2 * static_cast<int64_t>(g.evenCols));
    if(width > INT_MAX)
    {
      return g;
    }
    g.imageCols = static_cast<int>(width);
  }
  // Needs rows, both counts and the grid kind in place, as rowStart reads them.
  g.filePoints = g.rowStart(g.rows);
  g.code = AngGridSize::Usable;
  return g;
}

int hexSourceColumn(const AngGridSize& grid, int64_t row, int64_t col)
{
  if(row % 2 == 0)
  {
    // The limit matters where the other rows make the image wider: with counts 2 and 3 the image
    // has 6 columns, and column 5 gives 2, cut to the last point, 1.
    return static_cast<int>(std::min<int64_t>(col / 2, grid.oddCols - 1));
  }
  // These rows begin half a step to the right, so column 0 has no point at or left of it and takes
  // point 0; columns 1 and 2 also give 0, columns 3 and 4 give 1.
  const int64_t j = col <= 0 ? 0 : (col - 1) / 2;
  return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(j, grid.evenCols - 1)));
}

void hexPositionsToSquare(const AngGridSize& grid, int64_t firstRow, int64_t numRows, float xStep, float yStep,
                          size_t hexCount, float* x, float* y)
{
  const uint64_t base = grid.rowStart(firstRow);
  const size_t cols = static_cast<size_t>(grid.imageCols);
  const double halfStep = static_cast<double>(xStep) / 2.0;
  for(int64_t r = 0; r < numRows; ++r)
  {
    const int64_t row = firstRow + r;
    const uint64_t start = grid.rowStart(row) - base;
    // Taken from the absolute row, so a range of rows gets the same coordinates as it has in the
    // whole image.
    const float rowY = static_cast<float>(static_cast<double>(row) * static_cast<double>(yStep));
    float* outX = x + static_cast<size_t>(r) * cols;
    float* outY = y + static_cast<size_t>(r) * cols;
    for(size_t i = 0; i < cols; ++i)
    {
      // Counted from the first point of firstRow, as hexCount is; both must share that origin for
      // the test to hold.
      const uint64_t k = start + static_cast<uint64_t>(hexSourceColumn(grid, row, static_cast<int64_t>(i)));
      const bool held = k < hexCount;
      outX[i] = held ? static_cast<float>(static_cast<double>(i) * halfStep) : 0.0f;
      outY[i] = held ? rowY : 0.0f;
    }
  }
}

// Works in stages that depend on each other: split into rows, check their lengths, derive the
// steps, then test every point against them. isGrid becomes true only after the last stage, so
// each early return leaves a refusal with its reason.
AngPositionLayout layoutFromPositions(bool hexagonal, const float* x, const float* y, size_t count)
{
  AngPositionLayout layout;
  if(count == 0)
  {
    layout.problem = "it holds no data points";
    return layout;
  }
  std::vector<size_t> starts(1, 0);
  for(size_t k = 1; k < count; ++k)
  {
    // An exact comparison: the slightest change of Y starts a new row.
    if(y[k] != y[k - 1])
    {
      starts.push_back(k);
    }
  }
  const size_t rows = starts.size();
  auto length = [&](size_t r) { return (r + 1 < rows ? starts[r + 1] : count) - starts[r]; };
  const size_t oddCols = length(0);
  const size_t evenCols = !hexagonal ? oddCols : (rows > 1 ? length(1) : 0);
  if(rows > static_cast<size_t>(INT_MAX) || oddCols > static_cast<size_t>(INT_MAX))
  {
    layout.problem = "it has more rows or points per row than a header can give";
    return layout;
  }
  for(size_t r = 0; r < rows; ++r)
  {
    const size_t expected = hexagonal && r % 2 != 0 ? evenCols : oddCols;
    const size_t got = length(r);
    // Lengths 3, 2, 3, 1 pass on a hexagonal grid because only the last row is short; 3, 2, 2, 2
    // fail at the third row, which should hold 3.
    if(got != expected && !(r + 1 == rows && got < expected))
    {
      std::ostringstream text;
      text << "row " << r + 1 << " (Y " << y[starts[r]] << ") holds " << got << " points where row "
           << (hexagonal ? (r % 2 != 0 ? 2 : 1) : 1) << " holds " << expected;
      layout.problem = text.str();
      return layout;
    }
  }

  const double sqrt3Half = std::sqrt(3.0) / 2.0;
  const double x0 = x[0];
  const double y0 = y[0];
  double xStep = 0.0;
  double yStep = 0.0;
  if(oddCols >= 2)
  {
    // The mean spacing over the row spreads the rounding of printed positions: 0, 0.33, 0.67, 1
    // gives 0.3333, where the first gap alone would drift away from later points.
    xStep = (static_cast<double>(x[oddCols - 1]) - x0) / static_cast<double>(oddCols - 1);
  }
  else if(hexagonal && rows >= 2)
  {
    xStep = 2.0 * (static_cast<double>(x[starts[1]]) - x0);
  }
  if(rows >= 2)
  {
    yStep = (static_cast<double>(y[starts[rows - 1]]) - y0) / static_cast<double>(rows - 1);
  }
  const bool xKnown = oddCols >= 2 || (hexagonal && rows >= 2);
  if(!xKnown && rows >= 2)
  {
    xStep = hexagonal ? yStep / sqrt3Half : yStep;
  }
  if(rows < 2)
  {
    if(!xKnown)
    {
      xStep = 1.0;
    }
    yStep = hexagonal ? xStep * sqrt3Half : xStep;
  }
  // Written as negated comparisons so that a step that is NaN is refused too.
  if(!(xStep > 0.0) || !(yStep > 0.0))
  {
    layout.problem = "its positions do not increase along the rows and from row to row";
    return layout;
  }
  for(size_t r = 0; r < rows; ++r)
  {
    const double shift = hexagonal && r % 2 != 0 ? 0.5 : 0.0;
    const double rowY = y0 + static_cast<double>(r) * yStep;
    for(size_t j = 0; j < length(r); ++j)
    {
      const size_t k = starts[r] + j;
      // Measured from the first point, so a scan need not begin at 0. With a step of 0.5, the
      // third point of a shifted row belongs at x0 + 1.25, give or take 0.005.
      const double wantX = x0 + (static_cast<double>(j) + shift) * xStep;
      if(std::fabs(static_cast<double>(x[k]) - wantX) > 0.01 * xStep ||
         std::fabs(static_cast<double>(y[k]) - rowY) > 0.01 * yStep)
      {
        std::ostringstream text;
        text << "point " << k + 1 << " (row " << r + 1 << ", column " << j + 1 << ") lies at X " << x[k] << ", Y "
             << y[k] << " instead of X " << wantX << ", Y " << rowY;
        layout.problem = text.str();
        return layout;
      }
    }
  }
  layout.isGrid = true;
  layout.rows = static_cast<int>(rows);
  layout.oddCols = static_cast<int>(oddCols);
  layout.evenCols = static_cast<int>(evenCols);
  layout.xStep = static_cast<float>(xStep);
  layout.yStep = static_cast<float>(yStep);
  return layout;
}
