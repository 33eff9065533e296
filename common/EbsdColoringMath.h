#pragma once

// EbsdColoringMath: the elementary functions of the IPF colour formula, in a
// form that gives the same float on every machine and that the compiler can
// evaluate for several points at once.
//
// The formula needs the single-precision sine and cosine of an angle and the
// arc cosine of a cosine, converted to degrees and rounded to float. Both are
// computed here in double precision (relative error below 1e-15) and rounded
// to float, which gives the correctly rounded float unless the double value
// lies next to the midpoint between two floats, where its last few bits could
// decide. Those values, and angles beyond +-64 radians or that are not
// finite, are handed to the C library instead. The tests check every float of
// the covered ranges against a long-double reference.
//
// The inline functions come in two layers: the double evaluations
// (SinCosDouble, AcosDegreesDouble, NearFloatMidpoint), which are straight
// code without branches so that a loop over many points vectorises, and the
// complete functions (SinCos, AcosDegrees), which add the fallback.
//
// No floating-point contraction may be applied to code that uses these
// functions where the results must agree to the byte (GCC and Clang contract
// only when FMA instructions are enabled and contraction is allowed).

#include <cmath>   // std::sin, std::cos, std::acos, std::sqrt, std::fabs
#include <cstdint> // uint64_t, int64_t
#include <cstring> // std::memcpy

namespace EbsdColoringMath
{
inline uint64_t BitsOf(double d)
{
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline double FromBits(uint64_t u)
{
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// cond ? a : b, through the bit patterns: a loop of such selects between
// doubles vectorises even where the condition comes from floats.
inline double Select(bool cond, double a, double b)
{
  const uint64_t mask = uint64_t(0) - static_cast<uint64_t>(cond);
  return FromBits((BitsOf(a) & mask) | (BitsOf(b) & ~mask));
}

// True when d lies within 2^-15 of a float's last place of the midpoint
// between two floats: the 29 bits that rounding to float drops are within
// 2^14 of their halfway value. Zero and the floats themselves are far from
// it. Meant for values in the normal float range.
inline bool NearFloatMidpoint(double d)
{
  constexpr int32_t Guard = int32_t(1) << 14;
  const uint32_t low = static_cast<uint32_t>(BitsOf(d));
  const int32_t dropped = static_cast<int32_t>(low & 0x1FFFFFFFu) - (int32_t(1) << 28);
  return (dropped > -Guard) & (dropped < Guard);
}

// Largest angle magnitude, in radians, that SinCosDouble covers.
constexpr float MaxAngle = 64.0f;

// Sine and cosine of |x| < MaxAngle (x a float widened to double).
// x = k pi/2 + r with |r| <= pi/4 (slightly more where k rounds); pi/2 is
// split into a high part of 47 significant bits, so that k times it and x
// minus that product are exact, and a low part. The polynomials are the
// Taylor series of sin r and cos r to the 15th and 16th power (truncation
// error below 1e-16 for |r| <= pi/4). The quadrant k mod 4 swaps the two and
// sets their signs. The sine keeps the sign of a zero angle.
inline void SinCosDouble(double x, double& sine, double& cosine)
{
  constexpr double TwoOverPi = 0.6366197723675814;
  constexpr double RoundShift = 6755399441055744.0; // 1.5 * 2^52: k lands in the low bits
  constexpr double PiOverTwoHigh = 1.5707963267948912;
  constexpr double PiOverTwoLow = 5.390302858158119e-15;
  const double shifted = x * TwoOverPi + RoundShift;
  const double k = shifted - RoundShift;
  const uint64_t quadrant = BitsOf(shifted);
  const double r = (x - k * PiOverTwoHigh) - k * PiOverTwoLow;
  const double r2 = r * r;
  const double sinR = r *
    (1.0 +
      r2 *
        (-1.0 / 6.0 +
          r2 *
            (1.0 / 120.0 +
              r2 *
                (-1.0 / 5040.0 +
                  r2 *
                    (1.0 / 362880.0 +
                      r2 *
                        (-1.0 / 39916800.0 +
                          r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0))))))));
  const double cosR = 1.0 +
    r2 *
      (-0.5 +
        r2 *
          (1.0 / 24.0 +
            r2 *
              (-1.0 / 720.0 +
                r2 *
                  (1.0 / 40320.0 +
                    r2 *
                      (-1.0 / 3628800.0 +
                        r2 *
                          (1.0 / 479001600.0 +
                            r2 * (-1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0))))))));
  const uint64_t odd = uint64_t(0) - (quadrant & 1u);
  const uint64_t sinBits = BitsOf(sinR);
  const uint64_t cosBits = BitsOf(cosR);
  sine = FromBits(((sinBits & ~odd) | (cosBits & odd)) ^ ((quadrant & 2u) << 62));
  cosine = FromBits(((cosBits & ~odd) | (sinBits & odd)) ^ (((quadrant + 1u) & 2u) << 62));
}

// asin t for 0 <= t <= 1/2: t + t u P(u) with u = t^2 and P the Chebyshev
// fit of degree 10 to (asin t - t) / t^3 on [0, 1/4] (error of P below 4e-15,
// so the result is within 1e-15 of t of the true value).
inline double AsinSmall(double t)
{
  const double u = t * t;
  const double p = 0.1666666666666695 +
    u *
      (0.07499999999726302 +
        u *
          (0.044642857578717755 +
            u *
              (0.030381917485400308 +
                u *
                  (0.022373010066676288 +
                    u *
                      (0.017337192543712077 +
                        u *
                          (0.014140941807431192 +
                            u *
                              (0.0102896411236249 +
                                u *
                                  (0.015445133336819308 +
                                    u * (-0.006822043980671263 + u * 0.027871289137110143)))))))));
  return t + t * u * p;
}

// acos(c) * 57.29577951308232 for a cosine c in [0, 1], a value above 1
// counting as 1 (as the formula clamps it). doubtful is set below 0, which
// these evaluations do not cover. For c > 1/2, acos c = 2 asin sqrt((1 - c)/2)
// (1 - c is exact there); below, acos c = pi/2 - asin c. Not a number stays
// one.
inline double AcosDegreesDouble(double c, bool& doubtful)
{
  constexpr double ToDegrees = 57.29577951308232;
  constexpr double PiOverTwo = 1.5707963267948966;
  c = Select(c > 1.0, 1.0, c);
  doubtful = c < 0.0;
  const bool upper = c > 0.5;
  const double t = Select(upper, std::sqrt((1.0 - c) * 0.5), c);
  const double a = AsinSmall(t);
  const double radians = Select(upper, a + a, PiOverTwo - a);
  return radians * ToDegrees;
}

// The formula's single-precision sine and cosine of x.
inline void SinCos(float x, float& sine, float& cosine)
{
  if (std::fabs(x) < MaxAngle)
  {
    double s;
    double c;
    SinCosDouble(static_cast<double>(x), s, c);
    if (!NearFloatMidpoint(s) && !NearFloatMidpoint(c))
    {
      sine = static_cast<float>(s);
      cosine = static_cast<float>(c);
      return;
    }
  }
  sine = std::sin(x);
  cosine = std::cos(x);
}

// The formula's arc cosine in degrees of a float cosine, rounded to float: a
// cosine outside [-1, 1] is first clamped into it.
inline float AcosDegrees(float c)
{
  bool doubtful;
  const double d = AcosDegreesDouble(static_cast<double>(c), doubtful);
  if (!doubtful && !NearFloatMidpoint(d))
  {
    return static_cast<float>(d);
  }
  constexpr double ToDegrees = 57.29577951308232;
  double clamped = static_cast<double>(c);
  clamped = clamped > 1.0 ? 1.0 : (clamped < -1.0 ? -1.0 : clamped);
  return static_cast<float>(std::acos(clamped) * ToDegrees);
}
} // namespace EbsdColoringMath
