#pragma once

// EbsdLaueColoring: the inverse pole figure colour of one orientation with
// the colour key of its phase's Laue group (EbsdLaueGroup numbers).
//
// m-3m, m-3 and unknown groups use the cubic key, EbsdColoring's formula
// itself (the same bytes). m-3 shares it: its sector is two m-3m triangles,
// which this key colours alike.
//
// Every other group has a main axis P and an azimuth reference: for 2/m, P is
// the crystal y axis (b, unique axis b) and the azimuth phi runs from z
// toward x; for the others P is z (c) and phi runs from x toward y. The
// crystal direction h = g d (steps 1-4 of the cubic formula) is taken as -h
// when h.P < 0 (every Laue group holds the inversion); theta is the angle
// between h and P (0..90 degrees). In the frame with x along a* (.ctf) the
// azimuth of groups 6-9 is measured from a: phi = azimuth from x + 30. With n
// the order of the main axis (-1: 1; 2/m, mmm: 2; -3, -3m: 3; 4/m, 4/mmm: 4;
// 6/m, 6/mmm: 6), phi is reduced modulo w = 360/n; the groups with mirrors
// (mmm, 4/mmm, -3m, 6/mmm) fold phi > w/2 to w - phi and have phiMax = w/2,
// the others phiMax = w. Then
//   red = (90 - theta) / 90, green = (1 - phi / phiMax) (1 - red),
//   blue = 1 - red - green,
// and, as in the cubic formula, the three are divided by the largest, lifted
// to 0.15 + 0.85 c and truncated to bytes. So the main axis ([0001], [001],
// the b axis of 2/m) is red, phi = 0 on the equator ([2-1-10]; [100]) green,
// phi = phiMax ([10-10]; tetragonal [110]; orthorhombic [010]) blue.
//
// The arithmetic after the crystal direction runs in double in one straight
// sequence without branches (shared with EbsdColoringBatch, which gives the
// same bytes for whole arrays); the sines and cosines are those of the cubic
// formula.

#include "common/EbsdColoring.h"
#include "common/EbsdColoringMath.h"
#include "common/EbsdLaueGroup.h"

#include <cmath> // std::sqrt, std::fabs

// The batch's block loop vectorises only with the key's steps inlined.
#if defined(__GNUC__)
#define ORVEX_KEY_INLINE inline __attribute__((always_inline))
#else
#define ORVEX_KEY_INLINE inline
#endif

class EbsdLaueColoring
{
public:
  // What a non-cubic key needs to know about its group and the frame.
  struct Key
  {
    bool cubic = true;       // the cubic formula colours (m-3m, m-3, unknown)
    bool monoclinic = false; // 2/m: P = y, azimuth from z toward x
    bool mirror = false;     // fold at half the sector
    double width = 360.0;    // w = 360 / n, degrees
    double phiMax = 360.0;   // w / 2 with mirrors, w without
    double offset = 0.0;     // degrees added to the azimuth (30: groups 6-9 in the a* frame)
  };

  static Key KeyOf(int group, EbsdLaueGroup::Frame frame)
  {
    Key key;
    const int keyGroup = EbsdLaueGroup::KeyOf(group);
    if (keyGroup == EbsdLaueGroup::CubicHigh)
    {
      return key;
    }
    key.cubic = false;
    int order = 1;
    switch (keyGroup)
    {
      case EbsdLaueGroup::Triclinic:
        order = 1;
        break;
      case EbsdLaueGroup::Monoclinic:
        order = 2;
        key.monoclinic = true;
        break;
      case EbsdLaueGroup::Orthorhombic:
        order = 2;
        key.mirror = true;
        break;
      case EbsdLaueGroup::TetragonalLow:
        order = 4;
        break;
      case EbsdLaueGroup::TetragonalHigh:
        order = 4;
        key.mirror = true;
        break;
      case EbsdLaueGroup::TrigonalLow:
        order = 3;
        break;
      case EbsdLaueGroup::TrigonalHigh:
        order = 3;
        key.mirror = true;
        break;
      case EbsdLaueGroup::HexagonalLow:
        order = 6;
        break;
      default: // HexagonalHigh
        order = 6;
        key.mirror = true;
        break;
    }
    key.width = 360.0 / order;
    key.phiMax = key.mirror ? key.width / 2.0 : key.width;
    if (keyGroup >= EbsdLaueGroup::TrigonalLow && keyGroup <= EbsdLaueGroup::HexagonalHigh &&
      frame == EbsdLaueGroup::Frame::XAlongAStar)
    {
      key.offset = 30.0;
    }
    return key;
  }

  // asin t for 0 <= t <= sqrt(1/2) (a little more is fine), in radians.
  ORVEX_KEY_INLINE static double AsinHalfQuadrant(double t)
  {
    using EbsdColoringMath::Select;
    constexpr double PiOverTwo = 1.5707963267948966;
    const bool upper = t > 0.5;
    // asin t = pi/2 - 2 asin sqrt((1 - t) / 2) above 1/2.
    const double small = EbsdColoringMath::AsinSmall(Select(upper, std::sqrt((1.0 - t) * 0.5), t));
    return Select(upper, PiOverTwo - (small + small), small);
  }

  // The key's colour of the crystal direction (h0, h1, h2), not necessarily of
  // unit length, for a non-cubic key. Straight code: a loop over points
  // vectorises.
  ORVEX_KEY_INLINE static void SectorColour(const Key& key, double h0, double h1, double h2, unsigned char* rgb)
  {
    using EbsdColoringMath::Select;
    constexpr double Pi = 3.141592653589793;
    constexpr double PiOverTwo = 1.5707963267948966;
    constexpr double ToDegrees = 57.29577951308232;

    // Main axis w, azimuth plane (u, v).
    double u = Select(key.monoclinic, h2, h0);
    double v = Select(key.monoclinic, h0, h1);
    double w = Select(key.monoclinic, h1, h2);
    // Inversion: the upper hemisphere about P.
    const bool lower = w < 0.0;
    u = Select(lower, -u, u);
    v = Select(lower, -v, v);
    w = Select(lower, -w, w);

    // theta from P: asin of the distance from the axis when that is the
    // smaller part, otherwise pi/2 minus the asin of w.
    const double rho = std::sqrt(u * u + v * v);
    const double length = std::sqrt(rho * rho + w * w);
    const bool nearAxis = rho <= w;
    const double sine = Select(nearAxis, rho, w) / length;
    const double part = AsinHalfQuadrant(Select(sine == sine, sine, 0.0));
    const double theta = Select(nearAxis, part, PiOverTwo - part) * ToDegrees;
    const double red = (90.0 - theta) / 90.0;

    // Azimuth from u toward v, 0..360 degrees; 0 on the axis itself.
    const double au = std::fabs(u);
    const double av = std::fabs(v);
    const bool uWider = av <= au;
    const double ratio = Select(uWider, av, au) / rho;
    const double alphaPart = AsinHalfQuadrant(Select(ratio == ratio, ratio, 0.0));
    const double alpha = Select(uWider, alphaPart, PiOverTwo - alphaPart);
    const bool uNegative = u < 0.0;
    const bool vNegative = v < 0.0;
    double phi = Select(uNegative, Pi - alpha, alpha);
    phi = Select(vNegative, Select(uNegative, Pi + alpha, 2.0 * Pi - alpha), phi);
    phi = phi * ToDegrees + key.offset;

    // Modulo the sector width (phi is 0..390 here), then the fold.
    const double turns = static_cast<double>(static_cast<int>(phi / key.width));
    phi = phi - turns * key.width;
    phi = Select(phi < 0.0, phi + key.width, phi);
    phi = Select(phi >= key.width, phi - key.width, phi);
    phi = Select(key.mirror & (phi > key.phiMax), key.width - phi, phi);

    const double green = (1.0 - phi / key.phiMax) * (1.0 - red);
    const double blue = 1.0 - red - green;
    EbsdColoring::ColourFromChannels<float>(
      static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), rgb);
  }

  // Colours one orientation with the key of the Laue group (EbsdLaueGroup
  // numbers; the cubic formula for m-3m, m-3 and unknown groups) in the
  // given crystal frame. The arguments are those of
  // EbsdColoring::GenerateIPFColor: the Bunge Euler angles (degrees when
  // degrees is set, radians otherwise) and the sample direction.
  template <typename T, typename K>
  static void GenerateIPFColor(int group, EbsdLaueGroup::Frame frame, T phi1, T phi, T phi2, K refDir0,
    K refDir1, K refDir2, unsigned char* rgb, bool degrees = false)
  {
    const Key key = KeyOf(group, frame);
    if (key.cubic)
    {
      unsigned char hkl[3];
      EbsdColoring::GenerateIPFColor<T, K>(phi1, phi, phi2, refDir0, refDir1, refDir2, rgb, hkl, degrees);
      return;
    }
    GenerateKeyColor<T, K>(key, phi1, phi, phi2, refDir0, refDir1, refDir2, rgb, degrees);
  }

  // The same with the key already chosen (a non-cubic one).
  template <typename T, typename K>
  static void GenerateKeyColor(const Key& key, T phi1, T phi, T phi2, K refDir0, K refDir1, K refDir2,
    unsigned char* rgb, bool degrees)
  {
    T sc[6];
    EbsdColoring::OrientationSines<T>(phi1, phi, phi2, degrees, sc);
    T p[3];
    EbsdColoring::CrystalDirection<T>(sc[0], sc[1], sc[2], sc[3], sc[4], sc[5], static_cast<T>(refDir0),
      static_cast<T>(refDir1), static_cast<T>(refDir2), p);
    SectorColour(key, static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]), rgb);
  }

  // The colour of a crystal direction itself (the identity orientation), in
  // the frame with x along a: what the keys' pictures show.
  static void DirectionColor(int group, double h0, double h1, double h2, unsigned char* rgb)
  {
    GenerateIPFColor<float, float>(group, EbsdLaueGroup::Frame::XAlongA, 0.0f, 0.0f, 0.0f,
      static_cast<float>(h0), static_cast<float>(h1), static_cast<float>(h2), rgb, false);
  }
};
