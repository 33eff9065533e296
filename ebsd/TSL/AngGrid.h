#pragma once
// The grid of a .ang scan, from its header values: square or hexagonal, the
// points of each row, the number of data lines the file holds, and the square
// image a hexagonal grid is shown as. Every user of .ang grids (the text
// reader, the slice reader, the importer, the scan source, the orvex tool)
// asks angGridSize, so that one header means one grid everywhere.
//
// A square grid: NROWS rows of NCOLS_EVEN points. NCOLS_ODD may be missing
// (or not positive); when it is given it must equal NCOLS_EVEN.
//
// A hexagonal grid: rows alternate. Rows 0, 2, 4, ... hold NCOLS_ODD points
// at x = j * XSTEP, rows 1, 3, ... hold NCOLS_EVEN points at
// x = (j + 1/2) * XSTEP; rows are YSTEP apart; the data lines are in that
// order, row by row. NCOLS_ODD must be positive, and NCOLS_EVEN too when
// there is more than one row (a scan of one row needs no NCOLS_EVEN, and its
// NCOLS_EVEN is not used: evenCols is 0, its image 2 NCOLS_ODD - 1 wide).
//
// The square image of a hexagonal grid keeps every measured point and
// interpolates none: W = max(2 NCOLS_ODD - 1, 2 NCOLS_EVEN) columns at
// x = i * XSTEP / 2 and the NROWS rows of the file, so its spacing is
// (XSTEP / 2, YSTEP). Square point (row r, column i) takes every value of
// the point of row r whose x is nearest (on a tie the left one, at the row's
// ends the end point): j = floor(i / 2) on rows 0, 2, ..., at most
// NCOLS_ODD - 1; j = floor((i - 1) / 2) on rows 1, 3, ..., at least 0 and at
// most NCOLS_EVEN - 1. Its X and Y positions are its own coordinates
// (i * XSTEP / 2, r * YSTEP).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AngGridSize
{
  // Results of angGridSize; the readers return them as their read results.
  static constexpr int Usable = 0;
  static constexpr int NoRows = -200;          // NROWS missing, zero or negative
  static constexpr int UnknownGrid = -300;     // GRID neither SqrGrid nor HexGrid
  static constexpr int UnusableColumns = -500; // column counts that do not make the grid

  int code = NoRows;
  bool hexagonal = false;
  int rows = 0;
  int oddCols = 0;  // points of rows 0, 2, 4, ... (a square grid: its one count)
  int evenCols = 0; // points of rows 1, 3, 5, ... (a square grid: its one count)
  // Data lines of a complete file, row by row.
  uint64_t filePoints = 0;
  // Columns of the image: a square grid's count, W for a hexagonal grid.
  int imageCols = 0;

  bool usable() const { return code == Usable; }
  // Points of the image: imageCols x rows.
  uint64_t imagePoints() const { return static_cast<uint64_t>(imageCols) * static_cast<uint64_t>(rows); }
  // Points of row `row` in the file.
  int rowLength(int64_t row) const { return hexagonal && row % 2 != 0 ? evenCols : oddCols; }
  // File index of the first point of row `row` (row may be rows: the end).
  uint64_t rowStart(int64_t row) const;
  // Image spacing along x for a header step of xStep: xStep / 2 on a
  // hexagonal grid.
  double imageXStep(double xStep) const { return hexagonal ? xStep / 2.0 : xStep; }
};

// The grid of the header values GRID, NCOLS_ODD, NCOLS_EVEN and NROWS (as the
// reader's getters give them; a missing count is -1). The checks come in the
// order rows, grid, columns; the first that fails sets code.
AngGridSize angGridSize(const std::string& grid, int numOddCols, int numEvenCols, int numRows);

// For square image point (row, col) of a hexagonal grid, the column j of the
// file's row `row` whose values it takes.
int hexSourceColumn(const AngGridSize& grid, int64_t row, int64_t col);

// Fills rows [firstRow, firstRow + numRows) of the square image of a
// hexagonal grid from a column of the file: hex holds the file's points from
// rowStart(firstRow) on, square receives numRows x imageCols values. Points
// whose source lies at or after hexCount (a file that ended early) take 0.
template <typename T>
void hexColumnToSquare(const AngGridSize& grid, int64_t firstRow, int64_t numRows, const T* hex, size_t hexCount,
                       T* square)
{
  const uint64_t base = grid.rowStart(firstRow);
  const size_t cols = static_cast<size_t>(grid.imageCols);
  for(int64_t r = 0; r < numRows; ++r)
  {
    const int64_t row = firstRow + r;
    const uint64_t start = grid.rowStart(row) - base;
    T* out = square + static_cast<size_t>(r) * cols;
    for(size_t i = 0; i < cols; ++i)
    {
      const uint64_t k = start + static_cast<uint64_t>(hexSourceColumn(grid, row, static_cast<int64_t>(i)));
      out[i] = k < hexCount ? hex[k] : T(0);
    }
  }
}

// The X and Y positions of rows [firstRow, firstRow + numRows) of the square
// image: each point's own coordinates (i * xStep / 2, row * yStep), or 0 (as
// a reader fills what a file does not hold) where the point's source lies at
// or after hexCount, counted from rowStart(firstRow).
void hexPositionsToSquare(const AngGridSize& grid, int64_t firstRow, int64_t numRows, float xStep, float yStep,
                          size_t hexCount, float* x, float* y);

// The grid an older export is laid out on when its header names the grid but
// not its size: rows, counts and steps from the X and Y positions.
struct AngPositionLayout
{
  bool isGrid = false;
  std::string problem; // why the positions make no grid, when they do not
  int rows = 0;
  int oddCols = 0;
  int evenCols = 0;
  float xStep = 0.0f;
  float yStep = 0.0f;
};

// Lays out count points (x, y in file order) on a square or hexagonal grid:
// a row is a run of points of one Y value, in file order; row 0 gives
// NCOLS_ODD, row 1 NCOLS_EVEN (a square grid: every row as long as row 0).
// XSTEP is the distance of the first two points of row 0 (a hexagonal row 0
// of one point: twice the shift of row 1), YSTEP that of the first two rows
// (a scan of one row takes XSTEP, or XSTEP * sqrt(3) / 2 on a hexagonal
// grid; a scan of one column takes YSTEP as XSTEP; a single point has steps
// 1). The last row may be shorter (a file that ended early). Every point must
// lie where the grid puts it, within a hundredth of a step, and the steps
// must be positive.
AngPositionLayout layoutFromPositions(bool hexagonal, const float* x, const float* y, size_t count);
