// AngReader on hexagonal grids (as the file holds them and as their square
// image, with the orientation options and truncated files) and on older
// exports whose header names the grid but not its size.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EbsdTestUtils.h"
#include "ebsd/TSL/AngGrid.h"
#include "ebsd/TSL/AngReader.h"

namespace
{
constexpr float XStep = 0.5f;
constexpr float YStep = 0.4375f; // near 0.5 * sqrt(3) / 2, and exact in binary

// The grid lines of a header; a count below 0 and a step of 0 are left out.
std::string header(const std::string& grid, int odd, int even, int rows, float xStep = XStep, float yStep = YStep)
{
  std::string s = "# TEM_PIXperUM 1.000000\n# x-star 0.5\n# Phase 1\n# MaterialName \tTitanium\n# Symmetry 62\n#\n";
  s += "# GRID: " + grid + "\n";
  char line[64];
  if(xStep > 0.0f)
  {
    std::snprintf(line, sizeof(line), "# XSTEP: %.6f\n", static_cast<double>(xStep));
    s += line;
  }
  if(yStep > 0.0f)
  {
    std::snprintf(line, sizeof(line), "# YSTEP: %.6f\n", static_cast<double>(yStep));
    s += line;
  }
  if(odd >= 0)
    s += "# NCOLS_ODD: " + std::to_string(odd) + "\n";
  if(even >= 0)
    s += "# NCOLS_EVEN: " + std::to_string(even) + "\n";
  if(rows >= 0)
    s += "# NROWS: " + std::to_string(rows) + "\n";
  return s + "#\n# OPERATOR: \tsomeone\n#\n";
}

// Exactly representable values of file point k; its positions are those of
// the hexagonal layout (or of a square one), as an instrument writes them.
struct Point
{
  float phi1, phi, phi2, x, y, iq, ci;
  int phase;
  float sem, fit;
};

Point filePoint(int k, int row, int col, bool shifted)
{
  return Point{0.25f * static_cast<float>(k % 24), 1.5f, 0.125f * static_cast<float>(k % 40),
               XStep * (static_cast<float>(col) + (shifted ? 0.5f : 0.0f)), YStep * static_cast<float>(row),
               100.0f + static_cast<float>(k), 0.5f + 0.0625f * static_cast<float>(k % 8), 1 + k % 2,
               50.0f + static_cast<float>(k), 0.75f};
}

// The data lines of a grid of rows of odd and even points (hexagonal: the
// rows 1, 3, ... shifted by half a step), at most `lines` of them.
std::string data(bool hexagonal, int odd, int even, int rows, int lines = -1)
{
  std::string s;
  int k = 0;
  for(int r = 0; r < rows; ++r)
  {
    const bool shifted = hexagonal && r % 2 != 0;
    for(int j = 0; j < (shifted ? even : odd); ++j, ++k)
    {
      if(lines >= 0 && k >= lines)
      {
        return s;
      }
      const Point p = filePoint(k, r, j, shifted);
      char text[256];
      std::snprintf(text, sizeof(text), "  %.5f %.5f %.5f %12.5f %12.5f %.1f %.4f  %d %8.3f %.3f\n", p.phi1, p.phi,
                    p.phi2, p.x, p.y, p.iq, p.ci, p.phase, p.sem, p.fit);
      s += text;
    }
  }
  return s;
}

struct Read
{
  int result = 0;
  std::string output;
};

Read readFile(AngReader& reader, const std::string& path)
{
  reader.setFileName(path);
  Read r;
  r.output = EbsdTest::captureStdout([&] { r.result = reader.readFile(); });
  return r;
}

void setOptions(AngReader& reader, bool rotate, bool reorder, bool align)
{
  reader.setRotateSlice(rotate);
  reader.setReorderArray(reorder);
  reader.setAlignEulers(align);
}
} // namespace

TEST(AngHexGridRead, AsTheFileHoldsItInFileOrderWhateverTheOptions)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("hex.ang", header("HexGrid", 3, 2, 3) + data(true, 3, 2, 3));
  AngReader reader;
  setOptions(reader, true, true, true);
  const Read r = readFile(reader, path);
  ASSERT_EQ(r.result, 0) << r.output;
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(reader.getNumberOfElements(), 8u);
  EXPECT_EQ(reader.getNumberOfPointsRead(), 8u);
  EXPECT_EQ(reader.getXDimension(), 3);
  EXPECT_EQ(reader.getYDimension(), 3);
  EXPECT_EQ(reader.getNumOddCols(), 3);
  EXPECT_EQ(reader.getNumEvenCols(), 2);
  EXPECT_EQ(reader.getGrid().substr(0, 7), "HexGrid");
  const int rowOf[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  const int colOf[8] = {0, 1, 2, 0, 1, 0, 1, 2};
  for(int k = 0; k < 8; ++k)
  {
    const Point p = filePoint(k, rowOf[k], colOf[k], rowOf[k] == 1);
    EXPECT_EQ(reader.getPhi1Pointer()[k], p.phi1) << k;
    EXPECT_EQ(reader.getXPosPointer()[k], p.x) << k;
    EXPECT_EQ(reader.getYPosPointer()[k], p.y) << k;
    EXPECT_EQ(reader.getPhasePointer()[k], p.phase) << k;
  }
}

// Every column of every image point against the rule: the nearest point of
// its own row (computed here from the positions), tie to the left, the
// positions the point's own, then the orientation options on the image.
TEST(AngHexGridRead, AsItsSquareImagePointByPoint)
{
  struct Case
  {
    const char* name;
    int odd, even, rows, lines;
    bool rotate, reorder, align;
  };
  const Case cases[] = {
      {"odd rows longer", 4, 3, 5, -1, false, false, false},
      {"equal counts, rotated", 3, 3, 4, -1, true, false, false},
      {"even rows longer, rows flipped", 2, 3, 3, -1, false, true, false},
      {"one row, every option", 4, 2, 1, -1, true, true, true},
      {"one column", 1, 1, 4, -1, false, false, false},
      {"truncated in row 3, rotated", 4, 3, 4, 9, true, false, false},
      {"truncated after the header", 3, 2, 2, 0, false, false, false},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EbsdTest::TempDir dir;
    const std::string path =
        dir.write("hex.ang", header("HexGrid", c.odd, c.even, c.rows) + data(true, c.odd, c.even, c.rows, c.lines));
    AngReader reader;
    reader.setHexGridAsSquare(true);
    setOptions(reader, c.rotate, c.reorder, c.align);
    const Read r = readFile(reader, path);
    ASSERT_EQ(r.result, 0) << r.output;
    const AngGridSize grid = angGridSize("HexGrid", c.odd, c.even, c.rows);
    const int width = grid.imageCols;
    const size_t held = c.lines < 0 ? grid.filePoints : static_cast<size_t>(c.lines);
    EXPECT_EQ(reader.getXDimension(), width);
    ASSERT_EQ(reader.getNumberOfElements(), grid.imagePoints());
    EXPECT_EQ(reader.getNumberOfPointsRead(), held);
    EXPECT_EQ(r.output.find("Premature End Of File") != std::string::npos, held < grid.filePoints) << r.output;
    for(int row = 0; row < c.rows; ++row)
    {
      const bool shifted = row % 2 != 0;
      const int length = shifted ? c.even : c.odd;
      for(int i = 0; i < width; ++i)
      {
        // The nearest point of the row, by position.
        const float x = static_cast<float>(i) * XStep / 2.0f;
        int best = 0;
        for(int j = 1; j < length; ++j)
        {
          if(std::fabs(filePoint(0, row, j, shifted).x - x) < std::fabs(filePoint(0, row, best, shifted).x - x))
          {
            best = j;
          }
        }
        const int k = static_cast<int>(grid.rowStart(row)) + best;
        const bool inFile = static_cast<size_t>(k) < held;
        const Point p = inFile ? filePoint(k, row, best, shifted) : Point{};
        // Where the options put the image point; positions stay in image order.
        int outRow = row, outCol = i;
        if(c.rotate)
        {
          outRow = c.rows - 1 - outRow;
          outCol = width - 1 - outCol;
        }
        if(c.reorder)
        {
          outRow = c.rows - 1 - outRow;
        }
        const size_t at = static_cast<size_t>(outRow) * static_cast<size_t>(width) + static_cast<size_t>(outCol);
        const size_t own = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(i);
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(i));
        float phi1 = p.phi1;
        if(c.align)
        {
          const double shiftedPhi1 = static_cast<double>(phi1) - 1.5707963267948966;
          phi1 = static_cast<float>(shiftedPhi1 >= 0.0 ? shiftedPhi1 : static_cast<double>(phi1) + 4.71238898038469);
        }
        EXPECT_EQ(reader.getPhi1Pointer()[at], phi1);
        EXPECT_EQ(reader.getPhiPointer()[at], p.phi);
        EXPECT_EQ(reader.getPhi2Pointer()[at], p.phi2);
        EXPECT_EQ(reader.getImageQualityPointer()[at], p.iq);
        EXPECT_EQ(reader.getConfidenceIndexPointer()[at], p.ci);
        EXPECT_EQ(reader.getPhasePointer()[at], p.phase);
        EXPECT_EQ(reader.getSEMSignalPointer()[at], p.sem);
        EXPECT_EQ(reader.getFitPointer()[at], p.fit);
        EXPECT_EQ(reader.getXPosPointer()[own], inFile ? x : 0.0f);
        EXPECT_EQ(reader.getYPosPointer()[own],
                  inFile ? static_cast<float>(static_cast<double>(row) * static_cast<double>(YStep)) : 0.0f);
      }
    }
  }
}

// The points-ready callback sees the image, once, after the conversion.
TEST(AngHexGridRead, PointsReadyCoversTheImage)
{
  EbsdTest::TempDir dir;
  const std::string path = dir.write("hex.ang", header("HexGrid", 5, 4, 3) + data(true, 5, 4, 3));
  AngReader reader;
  reader.setHexGridAsSquare(true);
  std::vector<std::pair<size_t, size_t>> ranges;
  reader.setPointsReadyCallback([&](size_t first, size_t end) { ranges.emplace_back(first, end); });
  ASSERT_EQ(readFile(reader, path).result, 0);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0], std::make_pair(size_t(0), size_t(27)));
}

TEST(AngHexGridRead, OlderExportsAreLaidOutFromTheirPositions)
{
  struct Case
  {
    const char* name;
    bool hexagonal;
    bool steps; // the header gives XSTEP and YSTEP (both XStep)
    int odd, even, rows, lines;
    float yStep; // as the reader then gives it
  };
  const Case cases[] = {
      {"square", false, false, 4, 4, 3, -1, YStep},
      {"square with steps", false, true, 4, 4, 3, -1, XStep},
      {"square, last row short", false, false, 4, 4, 3, 10, YStep},
      {"hexagonal", true, false, 5, 4, 4, -1, YStep},
      {"hexagonal, one row", true, false, 5, 4, 1, -1, XStep * std::sqrt(3.0f) / 2.0f},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EbsdTest::TempDir dir;
    const std::string grid = c.hexagonal ? "HexGrid" : "SqrGrid";
    const float step = c.steps ? XStep : 0.0f;
    const std::string text = data(c.hexagonal, c.odd, c.even, c.rows, c.lines);
    // Empty lines after the data of a complete file are no points.
    const std::string oldPath =
        dir.write("old.ang", header(grid, -1, -1, -1, step, step) + text + (c.lines < 0 ? "\n\n" : ""));
    const std::string fullPath = dir.write("full.ang", header(grid, c.odd, c.even, c.rows) + text);

    // The header getters give the derived values after either read.
    AngReader headerOnly;
    headerOnly.setFileName(oldPath);
    std::string said = EbsdTest::captureStdout([&] { EXPECT_EQ(headerOnly.readHeaderOnly(), 1); });
    EXPECT_NE(said.find(oldPath + ": the header names the grid but not its size; laid out from the X and Y positions"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    const int wantEven = c.hexagonal ? (c.rows > 1 ? c.even : 0) : c.odd;
    EXPECT_EQ(headerOnly.getNumOddCols(), c.odd);
    EXPECT_EQ(headerOnly.getNumEvenCols(), wantEven);
    EXPECT_EQ(headerOnly.getNumRows(), c.rows);
    EXPECT_FLOAT_EQ(headerOnly.getXStep(), XStep);
    EXPECT_FLOAT_EQ(headerOnly.getYStep(), c.yStep);

    // The data read as from a header that gives the grid.
    AngReader old;
    old.setHexGridAsSquare(true);
    const Read r = readFile(old, oldPath);
    ASSERT_EQ(r.result, 0) << r.output;
    AngReader full;
    full.setHexGridAsSquare(true);
    full.setFileName(fullPath);
    EbsdTest::captureStdout([&] { full.readFile(); });
    ASSERT_EQ(old.getNumberOfElements(), full.getNumberOfElements());
    EXPECT_EQ(old.getNumberOfPointsRead(), full.getNumberOfPointsRead());
    for(size_t k = 0; k < full.getNumberOfElements(); ++k)
    {
      EXPECT_EQ(old.getPhi1Pointer()[k], full.getPhi1Pointer()[k]) << k;
      EXPECT_EQ(old.getConfidenceIndexPointer()[k], full.getConfidenceIndexPointer()[k]) << k;
    }
  }
}

TEST(AngHexGridRead, OlderExportsWhosePositionsMakeNoGridAreRefused)
{
  EbsdTest::TempDir dir;
  // Square positions under a hexagonal GRID line.
  const std::string path = dir.write("old.ang", header("HexGrid", -1, -1, -1, 0.0f, 0.0f) + data(false, 4, 4, 3));
  AngReader reader;
  const Read r = readFile(reader, path);
  EXPECT_EQ(r.result, -200);
  EXPECT_NE(r.output.find(path + ": the header names the grid but gives no NCOLS_ODD, NCOLS_EVEN or NROWS, and the X "
                                 "and Y positions do not form a hexagonal grid: point 5 (row 2, column 1)"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(reader.getNumberOfElements(), 0u);
  EXPECT_EQ(reader.getPhi1Pointer(), nullptr);

  // An empty line between the data lines is a point without positions.
  const std::string rows = data(false, 4, 4, 3);
  const size_t cut = rows.find('\n', rows.size() / 2) + 1;
  const std::string gap =
      dir.write("gap.ang", header("SqrGrid", -1, -1, -1, 0.0f, 0.0f) + rows.substr(0, cut) + "\n" + rows.substr(cut));
  const Read g = readFile(reader, gap);
  EXPECT_EQ(g.result, -200);
  EXPECT_NE(g.output.find("between its data lines is empty"), std::string::npos) << g.output;

  // A header that gives some of the counts is read as it stands.
  const std::string partial = dir.write("partial.ang", header("SqrGrid", 4, 4, -1) + data(false, 4, 4, 3));
  const Read p = readFile(reader, partial);
  EXPECT_EQ(p.result, -200);
  EXPECT_EQ(p.output.find("laid out"), std::string::npos) << p.output;
}
