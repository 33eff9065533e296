#pragma once

// EbsdLaueKeyImage: the picture of a Laue group's IPF colour key, the
// group's sector (the cubic standard triangle for m-3m and m-3) in
// stereographic projection, every pixel inside coloured by
// EbsdLaueColoring::DirectionColor of the crystal direction that projects
// there, so the key always matches the colouring. Outside is white, the edge
// black. The IPF panel's legend, `orvex ipf --key` and the Python module draw
// their keys with it.
//
// Layout: the main axis (red) at the sector's centre of projection; the
// azimuth 0 (green) to the right; the azimuth grows counterclockwise. The
// cubic triangle has [001] at the lower left, [101] at the lower right and
// [111] at the top right. The sector is scaled to fill the square picture
// less a small margin and centred in it.

#include <string>
#include <vector>

struct EbsdKeyImage
{
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb; // width * height * 3 bytes, rows top to bottom

  // A corner of the sector: its direction's label ("0001", "2-1-10", "101"
  // ...; bars written as minus signs) and its position in the picture, in
  // pixels from the top left.
  struct Corner
  {
    std::string label;
    double x = 0.0;
    double y = 0.0;
  };
  std::vector<Corner> corners;

  // The direction from the corners' centre to corner k, made unit length, in
  // which a label is pushed off the sector so that it sits beside it; returns
  // the distance before the scaling (0, with dx = dy = 0, for a corner at the
  // centre).
  double outward(size_t k, double& dx, double& dy) const;
};

class EbsdLaueKeyImage
{
public:
  // Smallest and largest picture size accepted.
  static constexpr int MinSize = 16;
  static constexpr int MaxSize = 4096;

  // The key of the Laue group (EbsdLaueGroup numbers; unknown groups: the
  // cubic key) as a size x size picture. A size outside MinSize..MaxSize
  // gives an empty picture (width and height 0).
  static EbsdKeyImage Draw(int group, int size);
};
