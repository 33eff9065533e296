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

// Colours n <= BlockPoints points with one non-cubic key, as
// EbsdLaueColoring::GenerateKeyColor<float, float> does, into red, green and
// blue, and sets doubtful[i] for a point whose angles or sines it must
// colour itself.
ORVEX_BATCH_CLONES
void ColourKeyBlock(const float* __restrict phi1In, const float* __restrict phiIn,
  const float* __restrict phi2In, int n, float d0, float d1, float d2, float toRadians,
  const EbsdLaueColoring::Key key, unsigned char* __restrict red, unsigned char* __restrict green,
  unsigned char* __restrict blue, unsigned char* __restrict doubtful)
{
  for (int i = 0; i < n; ++i)
  {
    float sc[6];
    const bool doubt = BlockSines(phi1In[i], phiIn[i], phi2In[i], toRadians, sc);
    float p[3];
    EbsdColoring::CrystalDirection<float>(sc[0], sc[1], sc[2], sc[3], sc[4], sc[5], d0, d1, d2, p);
    unsigned char rgb[3];
    EbsdLaueColoring::SectorColour(key, static_cast<double>(p[0]), static_cast<double>(p[1]),
      static_cast<double>(p[2]), rgb);
    red[i] = rgb[0];
    green[i] = rgb[1];
    blue[i] = rgb[2];
    doubtful[i] = static_cast<unsigned char>(doubt);
  }
}

// The colour keys a point can get: 0 the cubic formula (m-3m, m-3 and
// unknown groups), 1 .. 9 the key of that Laue group.
constexpr int Kinds = EbsdLaueGroup::HexagonalHigh + 1;

inline unsigned char KindOf(int group)
{
  // EbsdLaueGroup::KeyOf: the groups 1 .. 9 have keys of their own.
  const bool own = static_cast<unsigned>(group) - 1u < unsigned(EbsdLaueGroup::HexagonalHigh);
  return static_cast<unsigned char>(own ? group : 0);
}

// The key kinds of points first .. first + n - 1 from their phase values and
// the phase table (which has at least one entry): a value outside
// 0 .. phaseCount - 1, or not a whole number, is an unknown group. One table
// lookup per point; the selects are written so that they need no branch.
void BlockKinds(const EbsdIPFColoring& r, size_t first, int n, unsigned char* __restrict kinds)
{
  const int* __restrict table = r.laueOfPhase;
  const size_t phaseCount = r.phaseCount;
  if (r.phases)
  {
    const int* __restrict values = r.phases + first;
    for (int i = 0; i < n; ++i)
    {
      const int value = values[i];
      const bool inTable = (value >= 0) & (static_cast<size_t>(value) < phaseCount);
      const unsigned char kind = KindOf(table[inTable ? value : 0]);
      kinds[i] = inTable ? kind : 0;
    }
    return;
  }
  // Comparisons first: no conversion of a value that does not fit (2^63 is
  // the first float beyond a long long).
  const float count = static_cast<float>(phaseCount);
  const float limit = count < 0x1p63f ? count : 0x1p63f;
  const float* __restrict values = r.phaseValues + first;
  for (int i = 0; i < n; ++i)
  {
    const float value = values[i];
    const bool inRange = (value >= 0.0f) & (value < limit);
    const long long index = static_cast<long long>(inRange ? value : 0.0f);
    const bool inTable = inRange & (static_cast<float>(index) == value) &
      (static_cast<unsigned long long>(index) < phaseCount);
    const unsigned char kind = KindOf(table[inTable ? index : 0]);
    kinds[i] = inTable ? kind : 0;
  }
}

// Colours the points of one request. A block of points of one key is
// coloured where it lies; the points of a block of several keys are queued,
// one queue per key, and each queue is coloured when it holds a block, so
// that every colouring loop runs over whole blocks whatever the layout of the
// phases. Points that are not indexed are never coloured: they get the
// unindexed colour as they are met.
class Colourer
{
public:
  Colourer(const EbsdIPFColoring& r, unsigned char* rgb)
    : R(r)
    , Rgb(rgb)
    , ToRadians(r.degrees ? 0.017453292f : 1.0f) // the formula's single-precision constant
  {
    for (int kind = 0; kind < Kinds; ++kind)
    {
      this->Keys[kind] = EbsdLaueColoring::KeyOf(kind == 0 ? EbsdLaueGroup::CubicHigh : kind, r.frame);
      this->Waiting[kind].count = 0;
    }
  }

  // Points first .. first + n - 1 (n <= BlockPoints), all of one kind.
  void ColourInPlace(int kind, size_t first, int n)
  {
    const unsigned char* indexed = this->R.indexed ? this->R.indexed + first : nullptr;
    unsigned char* out = this->Rgb + 3 * first;
    this->Colour(kind, this->R.phi1 + first, this->R.phi + first, this->R.phi2 + first, n, indexed,
      [out](int i) { return out + 3 * i; });
  }

  // Points first .. first + n - 1 of the given kinds, each to its queue.
  void Queue(const unsigned char* kinds, size_t first, int n)
  {
    // Locals, which the calls to Flush leave in registers.
    const float* phi1 = this->R.phi1;
    const float* phi = this->R.phi;
    const float* phi2 = this->R.phi2;
    const unsigned char* indexed = this->R.indexed;
    for (int i = 0; i < n; ++i)
    {
      const size_t at = first + static_cast<size_t>(i);
      if (indexed && !indexed[at])
      {
        this->PutUnindexed(this->Rgb + 3 * at);
        continue;
      }
      const int kind = kinds[i];
      Pending& p = this->Waiting[kind];
      const int k = p.count;
      p.at[k] = at;
      p.phi1[k] = phi1[at];
      p.phi[k] = phi[at];
      p.phi2[k] = phi2[at];
      p.count = k + 1;
      if (k + 1 == BlockPoints)
      {
        this->Flush(kind);
      }
    }
  }

  // Colours what the queues still hold.
  void Finish()
  {
    for (int kind = 0; kind < Kinds; ++kind)
    {
      if (this->Waiting[kind].count > 0)
      {
        this->Flush(kind);
      }
    }
  }

private:
  // Points of one kind waiting to be coloured: where they go, their angles.
  struct Pending
  {
    int count;
    size_t at[BlockPoints];
    float phi1[BlockPoints];
    float phi[BlockPoints];
    float phi2[BlockPoints];
  };

  void Flush(int kind)
  {
    Pending& p = this->Waiting[kind];
    unsigned char* rgb = this->Rgb;
    const size_t* at = p.at;
    this->Colour(kind, p.phi1, p.phi, p.phi2, p.count, nullptr, [rgb, at](int i) { return rgb + 3 * at[i]; });
    p.count = 0;
  }

  void PutUnindexed(unsigned char* o) const
  {
    o[0] = this->R.unindexedColor[0];
    o[1] = this->R.unindexedColor[1];
    o[2] = this->R.unindexedColor[2];
  }

  // Colours n <= BlockPoints points of one kind from their angles; point i's
  // colour goes to where(i), the unindexed colour instead where indexed is
  // given and indexed[i] is 0. The points the block loop leaves doubtful get
  // the one-point form's colour; the gamma table applies to key colours.
  template <typename Where>
  void Colour(int kind, const float* a1, const float* a, const float* a2, int n, const unsigned char* indexed,
    Where where)
  {
    const EbsdIPFColoring& r = this->R;
    const float d0 = r.direction[0];
    const float d1 = r.direction[1];
    const float d2 = r.direction[2];
    if (kind == 0)
    {
      ColourBlock(a1, a, a2, n, d0, d1, d2, this->ToRadians, this->Red, this->Green, this->Blue, this->Doubtful);
    }
    else
    {
      ColourKeyBlock(a1, a, a2, n, d0, d1, d2, this->ToRadians, this->Keys[kind], this->Red, this->Green,
        this->Blue, this->Doubtful);
    }
    const unsigned char* gamma = r.gamma;
    if (gamma)
    {
      for (int i = 0; i < n; ++i)
      {
        this->Red[i] = gamma[this->Red[i]];
        this->Green[i] = gamma[this->Green[i]];
        this->Blue[i] = gamma[this->Blue[i]];
      }
    }
    for (int i = 0; i < n; ++i)
    {
      unsigned char* o = where(i);
      if (indexed && !indexed[i])
      {
        this->PutUnindexed(o);
      }
      else if (this->Doubtful[i])
      {
        if (kind == 0)
        {
          unsigned char reduced[3];
          EbsdColoring::GenerateIPFColor<float, float>(a1[i], a[i], a2[i], d0, d1, d2, o, reduced, r.degrees);
        }
        else
        {
          EbsdLaueColoring::GenerateKeyColor<float, float>(
            this->Keys[kind], a1[i], a[i], a2[i], d0, d1, d2, o, r.degrees);
        }
        if (gamma)
        {
          o[0] = gamma[o[0]];
          o[1] = gamma[o[1]];
          o[2] = gamma[o[2]];
        }
      }
      else
      {
        o[0] = this->Red[i];
        o[1] = this->Green[i];
        o[2] = this->Blue[i];
      }
    }
  }

  const EbsdIPFColoring& R;
  unsigned char* Rgb;
  float ToRadians;
  EbsdLaueColoring::Key Keys[Kinds];
  Pending Waiting[Kinds];
  unsigned char Red[BlockPoints];
  unsigned char Green[BlockPoints];
  unsigned char Blue[BlockPoints];
  unsigned char Doubtful[BlockPoints];
};
} // namespace

//------------------------------------------------------------------------------
void EbsdColoringBatch::GenerateIPFColors(const EbsdIPFColoring& r, unsigned char* rgb)
{
  // With a phase table each point's group comes from it (an empty table: every
  // point unknown, the cubic key); without, every point has r.laueGroup.
  const bool table = (r.phases != nullptr || r.phaseValues != nullptr) && r.laueOfPhase != nullptr;
  const bool perPoint = table && r.phaseCount > 0;
  const int single = table ? 0 : KindOf(r.laueGroup);
  Colourer colourer(r, rgb);
  unsigned char kinds[BlockPoints];
  for (size_t start = 0; start < r.count; start += BlockPoints)
  {
    const size_t left = r.count - start;
    const int n = static_cast<int>(left < size_t(BlockPoints) ? left : size_t(BlockPoints));
    if (!perPoint)
    {
      colourer.ColourInPlace(single, start, n);
      continue;
    }
    BlockKinds(r, start, n, kinds);
    unsigned char differ = 0;
    for (int i = 0; i < n; ++i)
    {
      differ |= static_cast<unsigned char>(kinds[i] ^ kinds[0]);
    }
    if (differ == 0)
    {
      colourer.ColourInPlace(kinds[0], start, n);
    }
    else
    {
      colourer.Queue(kinds, start, n);
    }
  }
  colourer.Finish();
}

//------------------------------------------------------------------------------
void EbsdColoringBatch::GenerateIPFColors(const float* phi1, const float* phi, const float* phi2,
  size_t count, const float direction[3], bool degrees, const unsigned char* gamma,
  unsigned char* rgb)
{
  EbsdIPFColoring request;
  request.phi1 = phi1;
  request.phi = phi;
  request.phi2 = phi2;
  request.count = count;
  request.degrees = degrees;
  for (int k = 0; k < 3; ++k)
  {
    request.direction[k] = direction[k];
  }
  request.gamma = gamma;
  GenerateIPFColors(request, rgb);
}

