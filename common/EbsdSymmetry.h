#pragma once

// EbsdSymmetry: orientations as unit quaternions, the proper rotations of
// each Laue group (EbsdLaueGroup numbers) in the crystal frame the colour keys
// use, and the misorientation angle under a group.
//
// Orientation: the Bunge Euler angles (phi1, Phi, phi2) give the matrix g of
// EbsdColoring::CrystalDirection, which carries sample directions into the
// crystal frame. Its quaternion q acts as g v = q v q* (w first):
//   q = (c cos S, -s cos D, -s sin D, -c sin S),
//   c = cos(Phi/2), s = sin(Phi/2), S = (phi1 + phi2)/2, D = (phi1 - phi2)/2.
// A crystal symmetry rotation r acts on the crystal side: r g, quaternion
// q_r q.
//
// Groups (proper rotations, main axis along z): -1: 1; 2/m: 2 (two-fold axis
// along y); mmm: 222; 4/m: 4; 4/mmm: 422; -3: 3; -3m: 32; 6/m: 6; 6/mmm: 622;
// m-3: 23; m-3m: 432; an unknown group takes m-3m, as the colour keys do.
// The two-fold axes of 32 lie along a: the crystal x axis in the frame of .ang
// files, y in that of .ctf files (x along a*); those of 422 along x and
// [110], those of 622 every 30 degrees from x.
//
// Misorientation of orientations p and q of one group: the smallest rotation
// angle of g_q g_p^-1 r over the group's rotations r, that is 2 acos of the
// largest |w| of the quaternions d q_r with d = q_q q_p*. The cubic groups
// use a closed form of that largest |w| (the same value as the plain maximum
// over the table, to rounding).

#include "common/EbsdLaueGroup.h"

#include <algorithm>
#include <cmath>

namespace EbsdSymmetry
{
struct Quaternion
{
  double w = 1.0;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

constexpr double Pi = 3.14159265358979323846;
constexpr double ToRadians = Pi / 180.0;
constexpr double ToDegrees = 180.0 / Pi;

inline Quaternion Multiply(const Quaternion& a, const Quaternion& b)
{
  return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
    a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
}

inline Quaternion Conjugate(const Quaternion& a)
{
  return { a.w, -a.x, -a.y, -a.z };
}

inline double Dot(const Quaternion& a, const Quaternion& b)
{
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

// a b*: the rotation that takes b to a.
inline Quaternion Relative(const Quaternion& a, const Quaternion& b)
{
  return Multiply(a, Conjugate(b));
}

// The rotation about the unit axis (ax, ay, az) by angle radians.
inline Quaternion AxisAngle(double ax, double ay, double az, double angle)
{
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double s = std::sin(angle / 2.0) / n;
  return { std::cos(angle / 2.0), ax * s, ay * s, az * s };
}

// sin and cos of x in double precision for |x| below 1e5 (Euler angles and
// their halves), in straight code that a loop over points vectorises:
// x = k pi/2 + r with |r| <= pi/4 and the polynomials of a correctly rounded
// library's kernels (error within an ulp or two). k is rounded to nearest by
// adding and subtracting 1.5 2^52, its quadrant k mod 4 found the same way.
inline void SinCosKernel(double x, double& s, double& c)
{
  constexpr double TwoOverPi = 0.636619772367581382433;
  constexpr double Pio2Hi = 1.57079632673412561417e+00;
  constexpr double Pio2Lo = 6.07710050650619224932e-11;
  constexpr double Pio2Lo2 = 2.02226624879595063154e-21;
  constexpr double Round = 6755399441055744.0; // 1.5 * 2^52
  const double k = (x * TwoOverPi + Round) - Round;
  const double r = ((x - k * Pio2Hi) - k * Pio2Lo) - k * Pio2Lo2;
  const double z = r * r;
  const double sr = r +
    r * z *
      (-1.66666666666666324348e-01 +
        z *
          (8.33333333332248946124e-03 +
            z *
              (-1.98412698298579493134e-04 +
                z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
  const double cr = 1.0 - 0.5 * z +
    z * z *
      (4.16666666666666019037e-02 +
        z *
          (-1.38888888888741095749e-03 +
            z *
              (2.48015872894767294178e-05 +
                z * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  // k mod 4: k - 4 floor(k / 4), the floor of an integer's quarter by rounding.
  const double quadrant = k - 4.0 * (((k * 0.25 - 0.375) + Round) - Round);
  const bool swap = quadrant == 1.0 || quadrant == 3.0;
  const double s0 = swap ? cr : sr;
  const double c0 = swap ? sr : cr;
  s = quadrant >= 2.0 ? -s0 : s0;
  c = (quadrant == 1.0 || quadrant == 2.0) ? -c0 : c0;
}

// The same for any x: beyond 1e5 or not finite, the C library's.
inline void SinCos(double x, double& s, double& c)
{
  if (!(std::fabs(x) < 1.0e5))
  {
    s = std::sin(x);
    c = std::cos(x);
    return;
  }
  SinCosKernel(x, s, c);
}

// The quaternion of Bunge angles in radians.
inline Quaternion FromBunge(double phi1, double phi, double phi2)
{
  double sS, cS, sD, cD, s, c;
  SinCos(0.5 * (phi1 + phi2), sS, cS);
  SinCos(0.5 * (phi1 - phi2), sD, cD);
  SinCos(0.5 * phi, s, c);
  return { c * cS, -s * cD, -s * sD, -c * sS };
}

// The Bunge angles in degrees of a unit quaternion (phi1, phi2 in [0, 360),
// Phi in [0, 180]); on the axis (Phi 0 or 180) phi2 is 0.
inline void ToBunge(const Quaternion& q, double angles[3])
{
  // The matrix entries the angles come from (g v = q v q*).
  const double g22 = 1.0 - 2.0 * (q.x * q.x + q.y * q.y);
  const double g20 = 2.0 * (q.x * q.z - q.w * q.y);
  const double g21 = 2.0 * (q.y * q.z + q.w * q.x);
  const double g02 = 2.0 * (q.x * q.z + q.w * q.y);
  const double g12 = 2.0 * (q.y * q.z - q.w * q.x);
  const double g00 = 1.0 - 2.0 * (q.y * q.y + q.z * q.z);
  const double g01 = 2.0 * (q.x * q.y - q.w * q.z);
  const double sinPhi = std::sqrt(g20 * g20 + g21 * g21);
  double phi1, phi, phi2;
  if (sinPhi > 1.0e-9)
  {
    phi = std::atan2(sinPhi, g22);
    phi1 = std::atan2(g20, -g21);
    phi2 = std::atan2(g02, g12);
  }
  else
  {
    phi = g22 > 0.0 ? 0.0 : Pi;
    phi1 = std::atan2(g01, g00);
    phi2 = 0.0;
  }
  auto wrap = [](double a) {
    double d = a * ToDegrees;
    if (d < 0.0)
    {
      d += 360.0;
    }
    return d >= 360.0 ? d - 360.0 : d;
  };
  angles[0] = wrap(phi1);
  angles[1] = phi * ToDegrees;
  angles[2] = wrap(phi2);
}

// The proper rotations of a Laue group.
struct Rotations
{
  const Quaternion* rotations = nullptr;
  int count = 0;
  // The same as four arrays (w, x, y, z components), for loops that vectorise.
  const double* w = nullptr;
  const double* x = nullptr;
  const double* y = nullptr;
  const double* z = nullptr;
};

// The kinds of largest-|w| evaluation.
enum class Form : int
{
  Table = 0,  // the plain maximum over the table
  Cubic = 1,  // 432: max(|a|, (|a|+|b|)/sqrt2, (|a|+|b|+|c|+|d|)/2) of the sorted |components|
  CubicLow = 2 // 23: max(largest |component|, (sum of |components|)/2)
};

class Table
{
public:
  // The group's rotations in its crystal frame (the identity first); an
  // unknown group gets those of m-3m.
  static Rotations Of(int group, EbsdLaueGroup::Frame frame)
  {
    const Table& t = instance();
    const int g = EbsdLaueGroup::IsKnown(group) ? group : EbsdLaueGroup::CubicHigh;
    const int f = frame == EbsdLaueGroup::Frame::XAlongAStar ? 1 : 0;
    Rotations r;
    r.rotations = t.m_Rotations[g][f];
    r.count = t.m_Count[g][f];
    r.w = t.m_Components[g][f][0];
    r.x = t.m_Components[g][f][1];
    r.y = t.m_Components[g][f][2];
    r.z = t.m_Components[g][f][3];
    return r;
  }

  static Form FormOf(int group)
  {
    const int g = EbsdLaueGroup::IsKnown(group) ? group : EbsdLaueGroup::CubicHigh;
    return g == EbsdLaueGroup::CubicHigh ? Form::Cubic : (g == EbsdLaueGroup::CubicLow ? Form::CubicLow : Form::Table);
  }

private:
  static const Table& instance()
  {
    static const Table table;
    return table;
  }

  Table()
  {
    using G = EbsdLaueGroup::Group;
    const double r2 = std::sqrt(0.5);
    for (int f = 0; f < 2; ++f)
    {
      // Rotations about z by k * 360/n.
      auto zAxis = [&](int g, int n) {
        for (int k = 0; k < n; ++k)
        {
          add(g, f, AxisAngle(0, 0, 1, 2.0 * Pi * k / n));
        }
      };
      // Two-fold axes in the xy plane at the given azimuths (degrees).
      auto twoFolds = [&](int g, double first, double stepDegrees, int n) {
        for (int k = 0; k < n; ++k)
        {
          const double a = (first + stepDegrees * k) * ToRadians;
          add(g, f, { 0.0, std::cos(a), std::sin(a), 0.0 });
        }
      };
      add(G::Triclinic, f, {});
      add(G::Monoclinic, f, {});
      add(G::Monoclinic, f, { 0, 0, 1, 0 });
      add(G::Orthorhombic, f, {});
      add(G::Orthorhombic, f, { 0, 1, 0, 0 });
      add(G::Orthorhombic, f, { 0, 0, 1, 0 });
      add(G::Orthorhombic, f, { 0, 0, 0, 1 });
      zAxis(G::TetragonalLow, 4);
      zAxis(G::TetragonalHigh, 4);
      twoFolds(G::TetragonalHigh, 0.0, 45.0, 4);
      zAxis(G::TrigonalLow, 3);
      zAxis(G::TrigonalHigh, 3);
      // Along a: x (.ang), y (.ctf); and 120 degrees round.
      twoFolds(G::TrigonalHigh, f == 0 ? 0.0 : 90.0, 120.0, 3);
      zAxis(G::HexagonalLow, 6);
      zAxis(G::HexagonalHigh, 6);
      twoFolds(G::HexagonalHigh, 0.0, 30.0, 6);
      // 23: identity, two-folds about x, y, z, three-folds about <111>.
      for (int g : { static_cast<int>(G::CubicLow), static_cast<int>(G::CubicHigh) })
      {
        add(g, f, {});
        add(g, f, { 0, 1, 0, 0 });
        add(g, f, { 0, 0, 1, 0 });
        add(g, f, { 0, 0, 0, 1 });
        for (int sx = -1; sx <= 1; sx += 2)
        {
          for (int sy = -1; sy <= 1; sy += 2)
          {
            for (int sz = -1; sz <= 1; sz += 2)
            {
              add(g, f, { 0.5, 0.5 * sx, 0.5 * sy, 0.5 * sz });
            }
          }
        }
      }
      // 432 adds the four-folds about x, y, z and the two-folds about <110>.
      const int c = G::CubicHigh;
      for (int s = -1; s <= 1; s += 2)
      {
        add(c, f, { r2, s * r2, 0, 0 });
        add(c, f, { r2, 0, s * r2, 0 });
        add(c, f, { r2, 0, 0, s * r2 });
        add(c, f, { 0, r2, s * r2, 0 });
        add(c, f, { 0, r2, 0, s * r2 });
        add(c, f, { 0, 0, r2, s * r2 });
      }
    }
  }

  void add(int g, int f, const Quaternion& q)
  {
    const int k = m_Count[g][f]++;
    m_Rotations[g][f][k] = q;
    m_Components[g][f][0][k] = q.w;
    m_Components[g][f][1][k] = q.x;
    m_Components[g][f][2][k] = q.y;
    m_Components[g][f][3][k] = q.z;
  }

  Quaternion m_Rotations[EbsdLaueGroup::Count + 1][2][24];
  double m_Components[EbsdLaueGroup::Count + 1][2][4][24] = {};
  int m_Count[EbsdLaueGroup::Count + 1][2] = {};
};

// The largest |w| of d r over the table's rotations r (the plain maximum),
// and which rotation gives it (the first of equal ones).
inline double MaxAbsW(const Rotations& group, const Quaternion& d, int* which = nullptr)
{
  // All |w| first (a loop without branches), then the largest and the first
  // rotation that gives it.
  double w[24];
  const int n = std::min(group.count, 24);
  for (int k = 0; k < n; ++k)
  {
    w[k] = std::fabs(d.w * group.w[k] - d.x * group.x[k] - d.y * group.y[k] - d.z * group.z[k]);
  }
  double best = 0.0;
  for (int k = 0; k < n; ++k)
  {
    best = std::max(best, w[k]);
  }
  if (which)
  {
    int index = 0;
    while (index + 1 < n && w[index] != best)
    {
      ++index;
    }
    *which = index;
  }
  return best;
}

// The same largest |w| in closed form for the cubic groups.
inline double MaxAbsWCubic(const Quaternion& d)
{
  double a = std::fabs(d.w), b = std::fabs(d.x), c = std::fabs(d.y), e = std::fabs(d.z);
  // The two largest of the four.
  const double hi1 = std::max(a, b), lo1 = std::min(a, b);
  const double hi2 = std::max(c, e), lo2 = std::min(c, e);
  const double first = std::max(hi1, hi2);
  const double second = std::max(std::min(hi1, hi2), std::max(lo1, lo2));
  const double sum = a + b + c + e;
  return std::max(std::max(first, (first + second) * 0.70710678118654752440), 0.5 * sum);
}

inline double MaxAbsWCubicLow(const Quaternion& d)
{
  const double a = std::fabs(d.w), b = std::fabs(d.x), c = std::fabs(d.y), e = std::fabs(d.z);
  return std::max(std::max(std::max(a, b), std::max(c, e)), 0.5 * (a + b + c + e));
}

inline double MaxAbsW(Form form, const Rotations& group, const Quaternion& d)
{
  switch (form)
  {
    case Form::Cubic:
      return MaxAbsWCubic(d);
    case Form::CubicLow:
      return MaxAbsWCubicLow(d);
    default:
      return MaxAbsW(group, d);
  }
}

// The angle in degrees whose half has the cosine w (clamped to [0, 1]).
inline double AngleOfW(double w)
{
  return 2.0 * std::acos(std::min(1.0, std::max(0.0, w))) * ToDegrees;
}

// The misorientation angle in degrees of two orientations of one group.
inline double Misorientation(int group, EbsdLaueGroup::Frame frame, const Quaternion& p, const Quaternion& q)
{
  const Rotations rotations = Table::Of(group, frame);
  return AngleOfW(MaxAbsW(Table::FormOf(group), rotations, Relative(q, p)));
}
} // namespace EbsdSymmetry
