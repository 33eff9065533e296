/*
 * Paints the key by running the projection backwards: each pixel is turned into a crystal
 * direction, tested against the group's sector and, if inside, coloured. Draw first fetches the
 * sector's shape, then takes corner labels and boundary points from Outline to fit one scale and
 * offset to the picture. DirectionAt and Project are inverse to each other, so the painted area
 * and the corner positions agree only while both use the same projection. A second pass over a
 * mask of inside pixels blackens the edge, and outward later works from the corner positions
 * stored in the image.
 */
#include "common/EbsdLaueKeyImage.h"

#include "common/EbsdLaueColoring.h"
#include "common/EbsdLaueGroup.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double Pi = 3.141592653589793;
constexpr double ToRadians = Pi / 180.0;

// The shape of a group's sector in the projection plane.
struct Shape
{
  bool cubic = false;
  bool monoclinic = false;
  // Not read for a cubic shape, whose sides follow from the order of the coordinates instead.
  double phiMax = 360.0; // degrees
};

// The limits come from the colouring's own key, so the sector drawn cannot drift from the one that
// is coloured.
Shape ShapeOf(int group)
{
  Shape shape;
  const EbsdLaueColoring::Key key = EbsdLaueColoring::KeyOf(group, EbsdLaueGroup::Frame::XAlongA);
  shape.cubic = key.cubic;
  shape.monoclinic = key.monoclinic;
  shape.phiMax = key.phiMax;
  return shape;
}

// The crystal direction that projects onto (u, v) (stereographic, the
// equator at radius 1), and whether it lies in the sector.
bool DirectionAt(const Shape& shape, double u, double v, double h[3])
{
  const double r2 = u * u + v * v;
  // With r = tan(theta / 2), radial * r is sin(theta) and axis is cos(theta), so h has unit
  // length. For r = 0.5, radial is 1.6, which gives 0.8 and 0.6.
  const double radial = 2.0 / (1.0 + r2);
  const double axis = (1.0 - r2) / (1.0 + r2);
  if (shape.cubic)
  {
    // Sorted coordinates x <= y <= z: [101] along u, [111] toward (u, v) = (1, 1).
    h[0] = radial * v;
    h[1] = radial * u;
    h[2] = axis;
    // The equator needs no test of its own here: beyond it axis is negative and the last
    // comparison fails. Along v = 0 the sector ends where h[1] = h[2], at u = 0.414.
    return h[0] >= 0.0 && h[0] <= h[1] && h[1] <= h[2];
  }
  // Points beyond radius 1 belong to the lower hemisphere. h is left unset for them, so a caller
  // must look at the result first.
  if (r2 > 1.0)
  {
    return false;
  }
  double phi = std::atan2(v, u) / ToRadians;
  // atan2 gives -180 to 180, while phiMax counts from 0 upwards: (0, -1) comes out as -90 and
  // becomes 270.
  if (phi < 0.0)
  {
    phi += 360.0;
  }
  // A pixel on the axis has azimuth 0, in every sector.
  const bool inside = r2 == 0.0 || phi <= shape.phiMax + 1e-9;
  const double a = radial * u; // along the azimuth reference
  const double b = radial * v; // 90 degrees further
  if (shape.monoclinic)
  {
    // P = y; the azimuth runs from z toward x.
    h[0] = b;
    h[1] = axis;
    h[2] = a;
  }
  else
  {
    h[0] = a;
    h[1] = b;
    h[2] = axis;
  }
  return inside;
}

// Projection of a crystal direction given by its angle from the main axis and
// its azimuth (degrees).
void Project(double theta, double phi, double& u, double& v)
{
  // The main axis (theta 0) lands at the origin, the equator (theta 90) at radius 1 and theta 45
  // at radius 0.414.
  const double r = std::tan(theta * ToRadians / 2.0);
  u = r * std::cos(phi * ToRadians);
  v = r * std::sin(phi * ToRadians);
}

// The label pointers refer to string literals, so nothing here owns or frees them. Points that
// serve only the bounding box carry an empty label.
struct Labelled
{
  const char* label;
  double u;
  double v;
};

// The sector's corners and its outline points (for the bounding box).
void Outline(int group, const Shape& shape, std::vector<Labelled>& corners, std::vector<Labelled>& outline)
{
  if (shape.cubic)
  {
    corners.push_back({ "001", 0.0, 0.0 });
    double u = 0.0;
    double v = 0.0;
    Project(45.0, 0.0, u, v);
    corners.push_back({ "101", u, v });
    // [111]: theta = acos(1/sqrt3), azimuth 45 degrees.
    Project(std::acos(1.0 / std::sqrt(3.0)) / ToRadians, 45.0, u, v);
    // Here theta is 54.74 degrees and r is 0.518, so the corner sits at u = v = 0.366.
    corners.push_back({ "111", u, v });
    // The [101]-[111] edge, y = z: directions (x, 1, 1), 0 <= x <= 1.
    for (int i = 0; i <= 64; ++i)
    {
      const double x = i / 64.0;
      const double rho = std::sqrt(x * x + 1.0);
      const double theta = std::atan2(rho, 1.0) / ToRadians;
      const double phi = std::atan2(x, 1.0) / ToRadians;
      Project(theta, phi, u, v);
      outline.push_back({ "", u, v });
    }
    // The edge points alone miss [001]. Without the corners uMin would be 0.366 instead of 0 and
    // the triangle would be cut off.
    outline.insert(outline.end(), corners.begin(), corners.end());
    return;
  }
  const char* centre = "001";
  const char* start = "100";
  const char* end = "";
  switch (EbsdLaueGroup::KeyOf(group))
  {
    case EbsdLaueGroup::Triclinic:
      end = "";
      break;
    case EbsdLaueGroup::Monoclinic:
      centre = "010";
      start = "001";
      end = "00-1";
      break;
    case EbsdLaueGroup::Orthorhombic:
    case EbsdLaueGroup::TetragonalLow:
      end = "010";
      break;
    case EbsdLaueGroup::TetragonalHigh:
      end = "110";
      break;
    case EbsdLaueGroup::TrigonalLow:
      centre = "0001";
      start = "2-1-10";
      end = "-12-10";
      break;
    case EbsdLaueGroup::TrigonalHigh:
    case EbsdLaueGroup::HexagonalLow:
      centre = "0001";
      start = "2-1-10";
      end = "11-20";
      break;
    default: // HexagonalHigh
      centre = "0001";
      start = "2-1-10";
      end = "10-10";
      break;
  }
  corners.push_back({ centre, 0.0, 0.0 });
  corners.push_back({ start, 1.0, 0.0 });
  double u = 0.0;
  double v = 0.0;
  // The triclinic case leaves end empty and so gets two corners, the centre and the start of the
  // azimuth.
  if (*end)
  {
    Project(90.0, shape.phiMax, u, v);
    corners.push_back({ end, u, v });
  }
  // The arc does not reach the centre: for a 30 degree sector it spans only u = 0.866 to 1, so the
  // centre must widen the box.
  outline.push_back({ "", 0.0, 0.0 });
  // The arc's end points are not enough for the box. A 120 degree sector is highest at azimuth 90
  // (i = 270, v = 1), while its end reaches only v = 0.866.
  for (int i = 0; i <= 360; ++i)
  {
    Project(90.0, shape.phiMax * i / 360.0, u, v);
    outline.push_back({ "", u, v });
  }
}
} // namespace

//------------------------------------------------------------------------------
double EbsdKeyImage::outward(size_t k, double& dx, double& dy) const
{
  // k is not checked and must be a valid index into corners. The centre is the mean of the
  // corners, and since y grows downwards a positive dy points down the picture.
  double cx = 0.0;
  double cy = 0.0;
  for(const Corner& corner : corners)
  {
    cx += corner.x / static_cast<double>(corners.size());
    cy += corner.y / static_cast<double>(corners.size());
  }
  dx = corners[k].x - cx;
  dy = corners[k].y - cy;
  const double length = std::sqrt(dx * dx + dy * dy);
  if(length > 0.0)
  {
    dx /= length;
    dy /= length;
  }
  return length;
}

//------------------------------------------------------------------------------
EbsdKeyImage EbsdLaueKeyImage::Draw(int group, int size)
{
  EbsdKeyImage image;
  if (size < MinSize || size > MaxSize)
  {
    return image;
  }
  const Shape shape = ShapeOf(group);
  std::vector<Labelled> corners;
  std::vector<Labelled> outline;
  Outline(group, shape, corners, outline);
  double uMin = outline[0].u;
  double uMax = uMin;
  double vMin = outline[0].v;
  double vMax = vMin;
  for (const Labelled& p : outline)
  {
    uMin = std::min(uMin, p.u);
    uMax = std::max(uMax, p.u);
    vMin = std::min(vMin, p.v);
    vMax = std::max(vMax, p.v);
  }
  // The floor of 2 pixels matters for small pictures: size 16 would otherwise get 0.96, while size
  // 100 gets 6.
  const double margin = std::max(2.0, 0.06 * size);
  // The larger extent sets a single scale for both axes, so arcs stay round. A half circle, 2 wide
  // and 1 high, gets 88 / 2 = 44 pixels per unit at size 100.
  const double scale = (size - 2.0 * margin) / std::max(uMax - uMin, vMax - vMin);
  // Centre the sector: pixel x = left + scale * (u - uMin), y = top - scale * (v - vMin).
  const double left = (size - scale * (uMax - uMin)) / 2.0;
  // Rows count downwards, so vMin belongs to the larger y. In the same example the sector is 44
  // pixels high and runs from y = 28 to bottom = 72.
  const double bottom = size - (size - scale * (vMax - vMin)) / 2.0;

  image.width = size;
  image.height = size;
  image.rgb.assign(static_cast<size_t>(size) * size * 3, 255);
  std::vector<unsigned char> inside(static_cast<size_t>(size) * size, 0);
  for (int row = 0; row < size; ++row)
  {
    for (int col = 0; col < size; ++col)
    {
      // The half pixel samples the pixel's centre. These two lines invert the mapping used for the
      // corners below, so both must change together.
      const double u = (col + 0.5 - left) / scale + uMin;
      const double v = (bottom - (row + 0.5)) / scale + vMin;
      double h[3];
      if (!DirectionAt(shape, u, v, h))
      {
        continue;
      }
      const size_t at = static_cast<size_t>(row) * size + col;
      // The edge pass reads this mask and not the colours, so pixels it has already blackened do
      // not affect their neighbours.
      inside[at] = 1;
      EbsdLaueColoring::DirectionColor(group, h[0], h[1], h[2], &image.rgb[3 * at]);
    }
  }
  // The edge: inside pixels with an outside neighbour.
  for (int row = 0; row < size; ++row)
  {
    for (int col = 0; col < size; ++col)
    {
      const size_t at = static_cast<size_t>(row) * size + col;
      if (!inside[at])
      {
        continue;
      }
      // The border tests must come first: they stop the evaluation before a neighbour outside the
      // mask is read.
      const bool edge = row == 0 || col == 0 || row == size - 1 || col == size - 1 || !inside[at - size] ||
        !inside[at + size] || !inside[at - 1] || !inside[at + 1];
      if (edge)
      {
        image.rgb[3 * at] = image.rgb[3 * at + 1] = image.rgb[3 * at + 2] = 0;
      }
    }
  }
  for (const Labelled& c : corners)
  {
    EbsdKeyImage::Corner corner;
    corner.label = c.label;
    // Corner positions are continuous: column col covers x from col to col + 1, hence no half
    // pixel here.
    corner.x = left + scale * (c.u - uMin);
    corner.y = bottom - scale * (c.v - vMin);
    image.corners.push_back(corner);
  }
  return image;
}
