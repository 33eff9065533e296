#include "common/EbsdColoringBatch.h"

#include "common/EbsdColoring.h"     // the formula, for the points the fast path leaves
#include "common/EbsdColoringMath.h" // the double evaluations
#include "common/EbsdLaueColoring.h" // the keys of the other Laue groups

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

#if defined(__GNUC__)
#define ORVEX_BLOCK_INLINE inline __attribute__((always_inline))
#else
#define ORVEX_BLOCK_INLINE inline
#endif

// The sines and cosines of one point's angles (times toRadians, which is 1
// for radians: multiplying by 1 changes no float) as the formula's floats,
// sc = s1, c1, S, C, s2, c2, from the double evaluations. Returns true when
// the formula itself must settle them: an angle outside the covered range
// (the evaluations then give meaningless values, never undefined behaviour:
// there is no conversion to an integer) or a value too close to a float
// midpoint. The flags are combined with |= rather than ||, which would branch.
ORVEX_BLOCK_INLINE bool BlockSines(float phi1, float phi, float phi2, float toRadians, float* sc)
{
  const float a1 = phi1 * toRadians;
  const float a = phi * toRadians;
  const float a2 = phi2 * toRadians;
  bool doubt = !(std::fabs(a1) < MaxAngle);
  doubt |= !(std::fabs(a) < MaxAngle);
  doubt |= !(std::fabs(a2) < MaxAngle);
  double d[6];
  SinCosDouble(static_cast<double>(a1), d[0], d[1]);
  SinCosDouble(static_cast<double>(a), d[2], d[3]);
  SinCosDouble(static_cast<double>(a2), d[4], d[5]);
  for (int k = 0; k < 6; ++k)
  {
    doubt |= NearFloatMidpoint(d[k]);
    sc[k] = static_cast<float>(d[k]);
  }
  return doubt;
}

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
    float sc[6];
    bool doubt = BlockSines(phi1In[i], phiIn[i], phi2In[i], toRadians, sc);
    const float s1 = sc[0];
    const float c1 = sc[1];
    const float S = sc[2];
    const float C = sc[3];
    const float s2 = sc[4];
    const float c2 = sc[5];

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

// The parameters of a non-cubic key, one entry per point of a block, so that
// points of different groups share one vectorised loop.
struct BlockKeys
{
  unsigned char monoclinic[BlockPoints];
  unsigned char mirror[BlockPoints];
  double width[BlockPoints];
  double phiMax[BlockPoints];
  double offset[BlockPoints];

  void Set(int i, const EbsdLaueColoring::Key& key)
  {
    monoclinic[i] = key.monoclinic;
    mirror[i] = key.mirror;
    width[i] = key.width;
    phiMax[i] = key.phiMax;
    offset[i] = key.offset;
  }
};

// Colours n <= BlockPoints points with their non-cubic keys, as
// EbsdLaueColoring::GenerateKeyColor<float, float> does, and sets doubtful[i]
// for a point whose angles or sines it must colour itself.
ORVEX_BATCH_CLONES
void ColourKeyBlock(const float* __restrict phi1In, const float* __restrict phiIn,
  const float* __restrict phi2In, int n, float d0, float d1, float d2, float toRadians,
  const BlockKeys& __restrict keys, unsigned char* __restrict rgbOut, unsigned char* __restrict doubtful)
{
  for (int i = 0; i < n; ++i)
  {
    float sc[6];
    const bool doubt = BlockSines(phi1In[i], phiIn[i], phi2In[i], toRadians, sc);
    float p[3];
    EbsdColoring::CrystalDirection<float>(sc[0], sc[1], sc[2], sc[3], sc[4], sc[5], d0, d1, d2, p);
    EbsdLaueColoring::Key key;
    key.cubic = false;
    key.monoclinic = keys.monoclinic[i] != 0;
    key.mirror = keys.mirror[i] != 0;
    key.width = keys.width[i];
    key.phiMax = keys.phiMax[i];
    key.offset = keys.offset[i];
    EbsdLaueColoring::SectorColour(key, static_cast<double>(p[0]), static_cast<double>(p[1]),
      static_cast<double>(p[2]), rgbOut + 3 * i);
    doubtful[i] = static_cast<unsigned char>(doubt);
  }
}

// The phase value of point n as a table index; -1 when it names no entry.
long PhaseIndexAt(const EbsdIPFColoring& r, size_t n)
{
  if (r.phases)
  {
    const int value = r.phases[n];
    return value >= 0 && static_cast<size_t>(value) < r.phaseCount ? value : -1;
  }
  const float value = r.phaseValues[n];
  // Comparisons first: no conversion of a value that does not fit.
  if (!(value >= 0.0f && value < static_cast<float>(r.phaseCount)))
  {
    return -1;
  }
  const long index = static_cast<long>(value);
  return static_cast<float>(index) == value && static_cast<size_t>(index) < r.phaseCount ? index : -1;
}
} // namespace

//------------------------------------------------------------------------------
void EbsdColoringBatch::GenerateIPFColors(const EbsdIPFColoring& r, unsigned char* rgb)
{
  using Key = EbsdLaueColoring::Key;
  const bool perPoint = (r.phases != nullptr || r.phaseValues != nullptr) && r.laueOfPhase != nullptr;
  // One key per group number 0..11 (0 and numbers outside: unknown, cubic).
  Key keys[EbsdLaueGroup::Count + 1];
  for (int g = 0; g <= EbsdLaueGroup::Count; ++g)
  {
    keys[g] = EbsdLaueColoring::KeyOf(g, r.frame);
  }
  auto groupSlot = [](int group) { return EbsdLaueGroup::IsKnown(group) ? group : 0; };
  const int single = groupSlot(r.laueGroup);

  // One cubic key for every point: the cubic form, then the mask over its
  // colours (the same bytes as the block loop below, without sorting the
  // points of each block by key).
  if (!perPoint && keys[single].cubic)
  {
    GenerateIPFColors(r.phi1, r.phi, r.phi2, r.count, r.direction, r.degrees, r.gamma, rgb);
    if (r.indexed)
    {
      for (size_t n = 0; n < r.count; ++n)
      {
        if (!r.indexed[n])
        {
          rgb[3 * n] = r.unindexedColor[0];
          rgb[3 * n + 1] = r.unindexedColor[1];
          rgb[3 * n + 2] = r.unindexedColor[2];
        }
      }
    }
    return;
  }

  const float toRadians = r.degrees ? 0.017453292f : 1.0f;
  const float d0 = r.direction[0];
  const float d1 = r.direction[1];
  const float d2 = r.direction[2];
  // Points of one block split by key kind, their angles gathered.
  int cubicAt[BlockPoints];
  int keyAt[BlockPoints];
  float angles[3][BlockPoints];
  unsigned char colour[3 * BlockPoints];
  unsigned char red[BlockPoints];
  unsigned char green[BlockPoints];
  unsigned char blue[BlockPoints];
  unsigned char doubtful[BlockPoints];
  unsigned char reduced[3];
  BlockKeys blockKeys;
  int slotOf[BlockPoints];

  for (size_t start = 0; start < r.count; start += BlockPoints)
  {
    const size_t left = r.count - start;
    const int n = static_cast<int>(left < size_t(BlockPoints) ? left : size_t(BlockPoints));
    const float* phi1 = r.phi1 + start;
    const float* phi = r.phi + start;
    const float* phi2 = r.phi2 + start;
    unsigned char* out = rgb + 3 * start;

    int cubicCount = 0;
    int keyCount = 0;
    for (int i = 0; i < n; ++i)
    {
      int slot = single;
      if (perPoint)
      {
        const long index = PhaseIndexAt(r, start + static_cast<size_t>(i));
        slot = index < 0 ? 0 : groupSlot(r.laueOfPhase[index]);
      }
      slotOf[i] = slot;
      if (keys[slot].cubic)
      {
        cubicAt[cubicCount++] = i;
      }
      else
      {
        keyAt[keyCount++] = i;
      }
    }

    if (cubicCount == n)
    {
      ColourBlock(phi1, phi, phi2, n, d0, d1, d2, toRadians, red, green, blue, doubtful);
      for (int i = 0; i < n; ++i)
      {
        if (doubtful[i])
        {
          EbsdColoring::GenerateIPFColor<float, float>(
            phi1[i], phi[i], phi2[i], d0, d1, d2, out + 3 * i, reduced, r.degrees);
        }
        else
        {
          out[3 * i] = red[i];
          out[3 * i + 1] = green[i];
          out[3 * i + 2] = blue[i];
        }
      }
    }
    else
    {
      if (cubicCount > 0)
      {
        for (int j = 0; j < cubicCount; ++j)
        {
          angles[0][j] = phi1[cubicAt[j]];
          angles[1][j] = phi[cubicAt[j]];
          angles[2][j] = phi2[cubicAt[j]];
        }
        ColourBlock(angles[0], angles[1], angles[2], cubicCount, d0, d1, d2, toRadians, red, green, blue,
          doubtful);
        for (int j = 0; j < cubicCount; ++j)
        {
          unsigned char* o = out + 3 * cubicAt[j];
          if (doubtful[j])
          {
            EbsdColoring::GenerateIPFColor<float, float>(
              angles[0][j], angles[1][j], angles[2][j], d0, d1, d2, o, reduced, r.degrees);
          }
          else
          {
            o[0] = red[j];
            o[1] = green[j];
            o[2] = blue[j];
          }
        }
      }
      if (keyCount > 0)
      {
        const bool gathered = keyCount != n;
        for (int j = 0; j < keyCount; ++j)
        {
          const int i = keyAt[j];
          blockKeys.Set(j, keys[slotOf[i]]);
          if (gathered)
          {
            angles[0][j] = phi1[i];
            angles[1][j] = phi[i];
            angles[2][j] = phi2[i];
          }
        }
        const float* a1 = gathered ? angles[0] : phi1;
        const float* a = gathered ? angles[1] : phi;
        const float* a2 = gathered ? angles[2] : phi2;
        ColourKeyBlock(a1, a, a2, keyCount, d0, d1, d2, toRadians, blockKeys, colour, doubtful);
        for (int j = 0; j < keyCount; ++j)
        {
          unsigned char* o = out + 3 * keyAt[j];
          if (doubtful[j])
          {
            EbsdLaueColoring::GenerateKeyColor<float, float>(
              keys[slotOf[keyAt[j]]], a1[j], a[j], a2[j], d0, d1, d2, o, r.degrees);
          }
          else
          {
            o[0] = colour[3 * j];
            o[1] = colour[3 * j + 1];
            o[2] = colour[3 * j + 2];
          }
        }
      }
    }

    if (r.gamma)
    {
      for (int i = 0; i < 3 * n; ++i)
      {
        out[i] = r.gamma[out[i]];
      }
    }
    if (r.indexed)
    {
      const unsigned char* indexed = r.indexed + start;
      for (int i = 0; i < n; ++i)
      {
        if (!indexed[i])
        {
          out[3 * i] = r.unindexedColor[0];
          out[3 * i + 1] = r.unindexedColor[1];
          out[3 * i + 2] = r.unindexedColor[2];
        }
      }
    }
  }
}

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
