#include "common/EbsdColoringBatch.h"

#include "common/EbsdColoring.h"     // the formula, for the points the fast path leaves
#include "common/EbsdColoringMath.h" // the double evaluations

#include <cmath> // std::sqrt, std::fabs

// This file is compiled without floating-point contraction: a fused
// multiply-add rounds once where the formula rounds twice.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
// One copy of the block loop for AVX2 processors and one for the rest, chosen
// when the library is loaded. AVX2 does not bring FMA: the arithmetic is the
// same in both.
#define ORVEX_BATCH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVEX_BATCH_CLONES
#endif

namespace
{
using namespace EbsdColoringMath;

// Points per block: the block's values stay in the first-level cache.
constexpr int BlockPoints = 128;

// Colours n <= BlockPoints points into red, green and blue and sets
// doubtful[i] for every point that the formula itself must colour: an angle
// outside the covered range, or a sine, cosine or arc cosine too close to a
// float midpoint to round here. The loop body is
// EbsdColoring::GenerateIPFColor<float, float> with the double evaluations
// in place of the elementary functions and its other steps shared; once
// inlined it has no calls and no branches, so it vectorises.
ORVEX_BATCH_CLONES
void ColourBlock(const float* __restrict phi1In, const float* __restrict phiIn,
  const float* __restrict phi2In, int n, float d0, float d1, float d2, float toRadians,
  unsigned char* __restrict red, unsigned char* __restrict green, unsigned char* __restrict blue,
  unsigned char* __restrict doubtful)
{
  for (int i = 0; i < n; ++i)
  {
    // toRadians is 1 for radians: multiplying by 1 changes no float.
    const float a1 = phi1In[i] * toRadians;
    const float a = phiIn[i] * toRadians;
    const float a2 = phi2In[i] * toRadians;
    // The flags are combined with |= rather than ||, which would branch.
    bool outside = !(std::fabs(a1) < MaxAngle);
    outside |= !(std::fabs(a) < MaxAngle);
    outside |= !(std::fabs(a2) < MaxAngle);
    // Outside the range the evaluations give meaningless values (never
    // undefined behaviour: there is no conversion to an integer), and the
    // point is coloured again.
    double s1d, c1d, Sd, Cd, s2d, c2d;
    SinCosDouble(static_cast<double>(a1), s1d, c1d);
    SinCosDouble(static_cast<double>(a), Sd, Cd);
    SinCosDouble(static_cast<double>(a2), s2d, c2d);
    bool doubt = outside;
    doubt |= NearFloatMidpoint(s1d);
    doubt |= NearFloatMidpoint(c1d);
    doubt |= NearFloatMidpoint(Sd);
    doubt |= NearFloatMidpoint(Cd);
    doubt |= NearFloatMidpoint(s2d);
    doubt |= NearFloatMidpoint(c2d);
    const float c1 = static_cast<float>(c1d);
    const float s1 = static_cast<float>(s1d);
    const float C = static_cast<float>(Cd);
    const float S = static_cast<float>(Sd);
    const float c2 = static_cast<float>(c2d);
    const float s2 = static_cast<float>(s2d);

    float p[3];
    EbsdColoring::ReducedDirection<float>(s1, c1, S, C, s2, c2, d0, d1, d2, p);
    bool doubtRed;
    const double thetaRed =
      AcosDegreesDouble(static_cast<double>(EbsdColoring::RedCosine<float>(p[0], p[1], p[2])), doubtRed);
    doubt |= doubtRed;
    doubt |= NearFloatMidpoint(thetaRed);
    bool doubtGreen;
    const double thetaGreen =
      AcosDegreesDouble(static_cast<double>(EbsdColoring::GreenCosine<float>(p[0], p[1])), doubtGreen);
    doubt |= doubtGreen;
    doubt |= NearFloatMidpoint(thetaGreen);
    unsigned char rgb[3];
    EbsdColoring::ColourFromAngles<float>(static_cast<float>(thetaRed), static_cast<float>(thetaGreen), rgb);
    red[i] = rgb[0];
    green[i] = rgb[1];
    blue[i] = rgb[2];
    doubtful[i] = static_cast<unsigned char>(doubt);
  }
}
} // namespace

//------------------------------------------------------------------------------
void EbsdColoringBatch::GenerateIPFColors(const float* phi1, const float* phi, const float* phi2,
  size_t count, const float direction[3], bool degrees, const unsigned char* gamma,
  unsigned char* rgb)
{
  // The formula's single-precision degree conversion constant.
  const float toRadians = degrees ? 0.017453292f : 1.0f;
  unsigned char red[BlockPoints];
  unsigned char green[BlockPoints];
  unsigned char blue[BlockPoints];
  unsigned char doubtful[BlockPoints];
  unsigned char reduced[3];
  for (size_t start = 0; start < count; start += BlockPoints)
  {
    const size_t left = count - start;
    const int n = static_cast<int>(left < size_t(BlockPoints) ? left : size_t(BlockPoints));
    ColourBlock(phi1 + start, phi + start, phi2 + start, n, direction[0], direction[1],
      direction[2], toRadians, red, green, blue, doubtful);
    unsigned char* out = rgb + 3 * start;
    for (int i = 0; i < n; ++i)
    {
      if (doubtful[i])
      {
        EbsdColoring::GenerateIPFColor<float, float>(phi1[start + i], phi[start + i],
          phi2[start + i], direction[0], direction[1], direction[2], out + 3 * i, reduced, degrees);
      }
      else
      {
        out[3 * i] = red[i];
        out[3 * i + 1] = green[i];
        out[3 * i + 2] = blue[i];
      }
    }
    if (gamma)
    {
      for (int i = 0; i < 3 * n; ++i)
      {
        out[i] = gamma[out[i]];
      }
    }
  }
}
