#pragma once

// EbsdColoring: the inverse pole figure (IPF) colour of one crystal
// orientation for one sample direction, with the cubic (m-3m) colour key.
//
// The orientation is given by three Bunge Euler angles (phi1, Phi, phi2).
// The sample direction is carried into the crystal frame, reduced into the
// standard triangle [001]-[101]-[111] by taking absolute values and sorting,
// and coloured red at [001], green at [101] and blue at [111]. Every channel
// of a valid direction lies in 38..255 and the largest channel is 255.
//
// The arithmetic (which steps run in single precision, which in double, and
// the rounded constants) is fixed so that the colours are reproducible to the
// byte; a channel that is not a number is stored as 0 (the exact [001]
// direction gives 0/0 in the green step and therefore (255, 0, 0)). The
// single-precision sine, cosine and arc cosine are those of EbsdColoringMath
// (correctly rounded, the C library's only for the rare values that double
// precision cannot decide), and the power 0.5 of a float is its correctly
// rounded square root, so the colours hardly depend on the C library.
// EbsdColoringBatch colours whole arrays with the same bytes.

#include "common/EbsdColoringMath.h" // sine, cosine, arc cosine

#include <cmath>       // acos, sqrt
#include <type_traits> // std::is_same
#include <utility>     // std::swap

class EbsdColoring
{
public:
  // Name of the field-data array that holds a grain's Euler angles.
  static const char* EulerAngles() { return "Euler_Angles"; }

  // Writes a, b, c in ascending order into sorted[0..2]. The inputs are taken
  // by value first, so sorted may be the array that holds them.
  template <typename T>
  static void TripletSort(T a, T b, T c, T* sorted)
  {
    if (a > b)
    {
      std::swap(a, b);
    }
    if (b > c)
    {
      std::swap(b, c);
    }
    if (a > b)
    {
      std::swap(a, b);
    }
    sorted[0] = a;
    sorted[1] = b;
    sorted[2] = c;
  }

  // Converts a value to a byte by truncation toward zero. A value that is not
  // a number gives 0; values outside 0..255 are clamped, so no conversion is
  // ever out of range.
  template <typename T>
  static unsigned char ToByte(T value)
  {
    if (!(value == value))
    {
      return 0;
    }
    if (value <= T(0))
    {
      return 0;
    }
    if (value >= T(255))
    {
      return 255;
    }
    return static_cast<unsigned char>(static_cast<int>(value));
  }

  // Arc cosine in degrees of a cosine that rounding may have pushed just
  // outside [-1, 1] (the double instance meets 1.0000000171 at [101]); a value
  // that is not a number stays one.
  static double AcosDegrees(double cosine)
  {
    constexpr double toDegrees = 57.29577951308232;
    if (cosine > 1.0)
    {
      cosine = 1.0;
    }
    else if (cosine < -1.0)
    {
      cosine = -1.0;
    }
    return std::acos(cosine) * toDegrees;
  }

  // The angle in degrees of a cosine of type T, stored in T: for float the
  // correctly rounded float of AcosDegrees, for double AcosDegrees itself.
  template <typename T>
  static T AcosDegreesAs(T cosine)
  {
    if constexpr (std::is_same<T, float>::value)
    {
      return EbsdColoringMath::AcosDegrees(cosine);
    }
    else
    {
      return static_cast<T>(AcosDegrees(static_cast<double>(cosine)));
    }
  }

  // Colours one orientation for the sample direction (refDir0, refDir1,
  // refDir2). rgb receives red, green, blue; hkl the reduced direction in
  // hundredths (x <= y <= z). With degrees set the angles are in degrees,
  // otherwise in radians.
  template <typename T, typename K>
  static void GenerateIPFColor(T phi1, T phi, T phi2, K refDir0, K refDir1, K refDir2,
    unsigned char* rgb, unsigned char* hkl, bool degrees = false)
  {
    T sc[6];
    OrientationSines<T>(phi1, phi, phi2, degrees, sc);
    const T s1 = sc[0];
    const T c1 = sc[1];
    const T S = sc[2];
    const T C = sc[3];
    const T s2 = sc[4];
    const T c2 = sc[5];

    const T d0 = static_cast<T>(refDir0);
    const T d1 = static_cast<T>(refDir1);
    const T d2 = static_cast<T>(refDir2);
    T p[3];
    ReducedDirection<T>(s1, c1, S, C, s2, c2, d0, d1, d2, p);
    hkl[0] = ToByte(p[0] * T(100));
    hkl[1] = ToByte(p[1] * T(100));
    hkl[2] = ToByte(p[2] * T(100));
    const T thetaRed = AcosDegreesAs<T>(RedCosine<T>(p[0], p[1], p[2]));
    const T thetaGreen = AcosDegreesAs<T>(GreenCosine<T>(p[0], p[1]));
    ColourFromAngles<T>(thetaRed, thetaGreen, rgb);
  }

  // The steps of GenerateIPFColor between its elementary functions, shared
  // with EbsdColoringBatch and the other colour keys; straight arithmetic only.

  // Steps 1 and 2: the sines and cosines of the three angles (converted from
  // degrees with the single-precision constant when degrees is set), in
  // single precision for both instances: sc receives s1, c1, S, C, s2, c2.
  template <typename T>
  static void OrientationSines(T phi1, T phi, T phi2, bool degrees, T* sc)
  {
    if (degrees)
    {
      // A single-precision constant for both instances.
      const T toRadians = static_cast<T>(0.017453292f);
      phi1 = phi1 * toRadians;
      phi = phi * toRadians;
      phi2 = phi2 * toRadians;
    }
    float sinCos[6];
    EbsdColoringMath::SinCos(static_cast<float>(phi1), sinCos[0], sinCos[1]);
    EbsdColoringMath::SinCos(static_cast<float>(phi), sinCos[2], sinCos[3]);
    EbsdColoringMath::SinCos(static_cast<float>(phi2), sinCos[4], sinCos[5]);
    for (int k = 0; k < 6; ++k)
    {
      sc[k] = static_cast<T>(sinCos[k]);
    }
  }

  // The sample direction (d0, d1, d2) carried into the crystal frame by the
  // orientation with the given sines and cosines of phi1, Phi, phi2 (steps 1-4
  // of the formula; the direction is not normalised): p receives g * d.
  template <typename T>
  static void CrystalDirection(T s1, T c1, T S, T C, T s2, T c2, T d0, T d1, T d2, T* p)
  {
    // Orientation matrix g (sample frame to crystal frame).
    const T g00 = c1 * c2 - s1 * s2 * C;
    const T g01 = s1 * c2 + c1 * s2 * C;
    const T g02 = s2 * S;
    const T g10 = -c1 * s2 - s1 * c2 * C;
    const T g11 = -s1 * s2 + c1 * c2 * C;
    const T g12 = c2 * S;
    const T g20 = s1 * S;
    const T g21 = -c1 * S;
    const T g22 = C;

    p[0] = g00 * d0 + g01 * d1 + g02 * d2;
    p[1] = g10 * d0 + g11 * d1 + g12 * d2;
    p[2] = g20 * d0 + g21 * d1 + g22 * d2;
  }

  // The crystal direction of CrystalDirection reduced into the standard
  // triangle: xyz receives x <= y <= z.
  template <typename T>
  static void ReducedDirection(T s1, T c1, T S, T C, T s2, T c2, T d0, T d1, T d2, T* xyz)
  {
    T p[3];
    CrystalDirection<T>(s1, c1, S, C, s2, c2, d0, d1, d2, p);
    // Reduction into the standard triangle: x <= y <= z.
    TripletSort(std::abs(p[0]), std::abs(p[1]), std::abs(p[2]), xyz);
  }

  // Cosine of the angle between the reduced direction and the [101]-[111]
  // edge's pole (0, -1, 1)/sqrt2, formed in double and stored in T.
  template <typename T>
  static T RedCosine(T x, T y, T z)
  {
    constexpr double sqrt2 = 1.4142135623730951;
    return static_cast<T>(0.0 * x - y * sqrt2 / 2.0 + z * sqrt2 / 2.0);
  }

  // Where the great circle through [001] and the direction (x <= y) meets the
  // [101]-[111] edge, and the cosine of that point's angle from [101]. At
  // y = 0 (the exact [001] direction) it is not a number.
  template <typename T>
  static T GreenCosine(T x, T y)
  {
    constexpr double sqrt2 = 1.4142135623730951;
    const T cross0 = y;
    const T cross1 = -x;
    const T cross2 = T(0);
    const T s = -(cross1 + cross2) / cross0;
    // The power 0.5 in single precision: the correctly rounded square root.
    const T length = static_cast<T>(std::sqrt(static_cast<float>(s * s + T(1) + T(1))));
    const T ex = s / length;
    const T ey = T(1) / length;
    const T ez = T(1) / length;
    return static_cast<T>(0.0 * ex + ey * sqrt2 / 2.0 + ez * sqrt2 / 2.0);
  }

  // The colour bytes from the two angles in degrees: red 1 at [001] and 0
  // on the [101]-[111] edge, green from the edge point's angle, blue the rest,
  // normalised by the largest channel, the darkest lifted to 0.15.
  template <typename T>
  static void ColourFromAngles(T thetaRed, T thetaGreen, unsigned char* rgb)
  {
    const T red = (T(90) - thetaRed) / T(45);
    const T green = (T(35.26) - thetaGreen) / T(35.26) * (T(1) - red);
    const T blue = T(1) - red - green;
    ColourFromChannels<T>(red, green, blue, rgb);
  }

  // The colour bytes of three channel values: each divided by the largest,
  // lifted to 0.15 + 0.85 c and scaled to a byte (truncated). Every colour key
  // ends with these steps.
  template <typename T>
  static void ColourFromChannels(T red, T green, T blue, unsigned char* rgb)
  {
    // Normalise by the largest channel (strict comparisons, red first).
    T largest = red;
    if (green > largest)
    {
      largest = green;
    }
    if (blue > largest)
    {
      largest = blue;
    }
    red = red / largest;
    green = green / largest;
    blue = blue / largest;

    // Lift the darkest channel to 0.15 and scale to bytes.
    red = static_cast<T>(0.15 + 0.85 * static_cast<double>(red));
    green = static_cast<T>(0.15 + 0.85 * static_cast<double>(green));
    blue = static_cast<T>(0.15 + 0.85 * static_cast<double>(blue));
    rgb[0] = ToByte(red * T(255));
    rgb[1] = ToByte(green * T(255));
    rgb[2] = ToByte(blue * T(255));
  }

  // Largest accepted gamma exponent: beyond about 15 the single-precision
  // curve overflows (255^gamma * 254.9745 is no longer a finite float).
  static constexpr float MaxGammaCorrectionFactor() { return 10.0f; }

  // Fills table with the gamma curve of exponent gamma: entry i is the integer
  // part of (i^gamma - 0^gamma) * 254.9745 / (255^gamma - 0^gamma), evaluated in
  // single precision in that order (so entry 255 is 254). Returns false and
  // leaves the table alone unless 0 < gamma <= MaxGammaCorrectionFactor()
  // (0 would divide by zero, a value that is not a number gives no curve).
  static bool BuildGammaTable(float gamma, unsigned char table[256])
  {
    if (!(gamma > 0.0f && gamma <= MaxGammaCorrectionFactor()))
    {
      return false;
    }
    const float p0 = std::pow(0.0f, gamma);
    const float p255 = std::pow(255.0f, gamma);
    for (int i = 0; i < 256; ++i)
    {
      table[i] = ToByte(((std::pow(static_cast<float>(i), gamma) - p0) * 254.9745f) / (p255 - p0));
    }
    return true;
  }

  // The same for angles in radians given as an array of three and a direction
  // given as an array of three.
  template <typename T, typename K>
  static void GenerateIPFColor(const T* eulers, const K* refDir, unsigned char* rgb, unsigned char* hkl)
  {
    GenerateIPFColor<T, K>(eulers[0], eulers[1], eulers[2], refDir[0], refDir[1], refDir[2], rgb, hkl, false);
  }
};
