// orvex_ipf_legend OUT.png: draws the colour key of the inverse pole figure
// filter, the cubic standard triangle filled with the filter's own colours.
//
// The picture is 120 x 120 RGB. The triangle is drawn in stereographic
// projection with [001] at the lower left (red), [101] at the lower right
// (green) and [111] at the top right (blue); each pixel inside it has the
// colour that EbsdColoring gives the crystal direction projecting there, so
// the key always matches the filter. Outside is white, the edge black, and
// the three corners carry their labels.

#include "common/EbsdColoring.h"

#include <QImage>

#include <cmath>
#include <cstdio>

namespace
{
constexpr int Size = 120;

// Triangle placement: [001] at (Left, Bottom); the [001]-[101] edge spans
// Width pixels.
constexpr double Left = 9.0;
constexpr double Bottom = 106.0;
constexpr double Width = 100.0;

// Stereographic projection of [101]: tan(22.5 degrees).
const double Edge101 = std::sqrt(2.0) - 1.0;
const double Scale = Width / Edge101;

// The sorted crystal direction (x <= y <= z, unit length) projecting onto the
// centre of pixel (col, row), and whether it lies in the standard triangle.
bool directionAt(int col, int row, double dir[3])
{
  const double u = (col + 0.5 - Left) / Scale;
  const double v = (Bottom - (row + 0.5)) / Scale;
  const double r2 = u * u + v * v;
  dir[0] = 2.0 * v / (1.0 + r2);
  dir[1] = 2.0 * u / (1.0 + r2);
  dir[2] = (1.0 - r2) / (1.0 + r2);
  return dir[0] >= 0.0 && dir[0] <= dir[1] && dir[1] <= dir[2];
}

// 5 x 7 glyphs of the two digits the labels need.
const char* const Zero[7] = { ".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###." };
const char* const One[7] = { "..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###." };

void drawLabel(QImage& image, const char* digits, int left, int top)
{
  for (int d = 0; digits[d]; ++d)
  {
    const char* const* glyph = digits[d] == '1' ? One : Zero;
    for (int gy = 0; gy < 7; ++gy)
    {
      for (int gx = 0; gx < 5; ++gx)
      {
        const int x = left + d * 6 + gx;
        const int y = top + gy;
        if (glyph[gy][gx] == '#' && x >= 0 && x < Size && y >= 0 && y < Size)
        {
          image.setPixel(x, y, qRgb(0, 0, 0));
        }
      }
    }
  }
}
}

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }

  bool inside[Size][Size];
  QImage image(Size, Size, QImage::Format_RGB888);
  image.fill(qRgb(255, 255, 255));
  for (int row = 0; row < Size; ++row)
  {
    for (int col = 0; col < Size; ++col)
    {
      double dir[3];
      inside[row][col] = directionAt(col, row, dir);
      if (!inside[row][col])
      {
        continue;
      }
      // The identity orientation: the sample direction is the crystal
      // direction.
      unsigned char rgb[3] = { 0, 0, 0 };
      unsigned char hkl[3] = { 0, 0, 0 };
      EbsdColoring::GenerateIPFColor<double, double>(
        0.0, 0.0, 0.0, dir[0], dir[1], dir[2], rgb, hkl, false);
      image.setPixel(col, row, qRgb(rgb[0], rgb[1], rgb[2]));
    }
  }

  // The edge: inside pixels with an outside neighbour.
  for (int row = 0; row < Size; ++row)
  {
    for (int col = 0; col < Size; ++col)
    {
      if (!inside[row][col])
      {
        continue;
      }
      const bool edge = row == 0 || col == 0 || row == Size - 1 || col == Size - 1 ||
        !inside[row - 1][col] || !inside[row + 1][col] || !inside[row][col - 1] ||
        !inside[row][col + 1];
      if (edge)
      {
        image.setPixel(col, row, qRgb(0, 0, 0));
      }
    }
  }

  // Labels, centred on their corners: 001 and 101 under the bottom edge,
  // 111 above the top corner (three glyphs, 17 pixels wide).
  const double v111 = (std::sqrt(3.0) - 1.0) / 2.0; // projection of [111]
  const int below = static_cast<int>(Bottom) + 4;
  drawLabel(image, "001", static_cast<int>(Left) - 8, below);
  drawLabel(image, "101", static_cast<int>(Left + Width) - 8, below);
  drawLabel(image, "111", static_cast<int>(Left + Scale * v111) - 8,
    static_cast<int>(Bottom - Scale * v111) - 11);

  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG"))
  {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
