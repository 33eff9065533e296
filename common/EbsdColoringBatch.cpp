#include "common/EbsdColoringBatch.h"

#include "common/EbsdColoring.h"     // the formula, for the points the fast path leaves
#include "common/EbsdColoringMath.h" // the double evaluations
#include "common/EbsdLaueColoring.h" // the keys of the other Laue groups

#include <cmath>   // std::sqrt, std::fabs
#include <cstdint> // uint32_t, uint64_t
#include <cstring> // std::memcpy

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

// The key kind of a phase value from the phase table (which has at least one
// entry): a value outside 0 .. count - 1, or not a whole number, is an
// unknown group. One table lookup; the selects are written so that they need
// no branch.
inline unsigned char KindOfValue(int value, const int* table, size_t count)
{
  const bool inTable = (value >= 0) & (static_cast<size_t>(value) < count);
  const unsigned char kind = KindOf(table[inTable ? value : 0]);
  return inTable ? kind : 0;
}

// limit: the table's size as a float, at most 2^63 (the first float beyond a
// long long): the comparisons come first, so that no value that does not fit
// is converted.
inline unsigned char KindOfValue(float value, const int* table, size_t count, float limit)
{
  const bool inRange = (value >= 0.0f) & (value < limit);
  const long long index = static_cast<long long>(inRange ? value : 0.0f);
  const bool inTable =
    inRange & (static_cast<float>(index) == value) & (static_cast<unsigned long long>(index) < count);
  const unsigned char kind = KindOf(table[inTable ? index : 0]);
  return inTable ? kind : 0;
}

inline float TableLimit(size_t count)
{
  const float size = static_cast<float>(count);
  return size < 0x1p63f ? size : 0x1p63f;
}

// The key kind of point n of the request (which has a phase table).
inline unsigned char KindAt(const EbsdIPFColoring& r, size_t n)
{
  return r.phases ? KindOfValue(r.phases[n], r.laueOfPhase, r.phaseCount)
                  : KindOfValue(r.phaseValues[n], r.laueOfPhase, r.phaseCount, TableLimit(r.phaseCount));
}

// The key kinds of points first .. first + n - 1 (a request with a phase
// table), one table lookup per point.
void BlockKinds(const EbsdIPFColoring& r, size_t first, int n, unsigned char* __restrict kinds)
{
  const int* __restrict table = r.laueOfPhase;
  const size_t count = r.phaseCount;
  if (r.phases)
  {
    const int* __restrict values = r.phases + first;
    for (int i = 0; i < n; ++i)
    {
      kinds[i] = KindOfValue(values[i], table, count);
    }
    return;
  }
  const float limit = TableLimit(count);
  const float* __restrict values = r.phaseValues + first;
  for (int i = 0; i < n; ++i)
  {
    kinds[i] = KindOfValue(values[i], table, count, limit);
  }
}

// The index of the lowest set bit of a word that is not 0.
inline int LowestBit(uint64_t word)
{
#if defined(__GNUC__)
  return __builtin_ctzll(word);
#else
  int bit = 0;
  while (!(word & 1u))
  {
    word >>= 1;
    ++bit;
  }
  return bit;
#endif
}

static_assert(sizeof(int) == 4 && sizeof(float) == 4, "phase values of 4 bytes");

// At most this many runs of one phase value in a block are queued run by run;
// a block with more (phases that change from point to point) point by point.
constexpr int MaxRuns = 16;

// The runs of one phase value among n values (4-byte ints or floats): run k
// is starts[k] .. starts[k + 1] - 1 (starts has room for MaxRuns + 1
// entries). Returns the number of runs, or 0 when there are more than
// MaxRuns. Values are compared by their bits: a run is one value, so one
// kind (a float -0 beside 0, or two different not-a-numbers, start runs of
// the same kind). The changes are marked in one loop without branches and
// then read eight at a time.
int BlockRuns(const void* values, int n, int* __restrict starts)
{
  const unsigned char* bytes = static_cast<const unsigned char*>(values);
  unsigned char change[BlockPoints] = {};
  for (int i = 1; i < n; ++i)
  {
    uint32_t value;
    uint32_t before;
    std::memcpy(&value, bytes + 4 * i, sizeof value);
    std::memcpy(&before, bytes + 4 * (i - 1), sizeof before);
    change[i] = static_cast<unsigned char>(value != before);
  }
  int runs = 1;
  starts[0] = 0;
  for (int word = 0; word < BlockPoints / 8; ++word)
  {
    // Byte b of the eight at bit 8 b (a single load on a little-endian
    // processor): the lowest set bit is the first change.
    uint64_t marks = 0;
    for (int b = 0; b < 8; ++b)
    {
      marks |= static_cast<uint64_t>(change[8 * word + b]) << (8 * b);
    }
    while (marks != 0)
    {
      if (runs == MaxRuns)
      {
        return 0;
      }
      starts[runs++] = 8 * word + LowestBit(marks) / 8;
      marks &= marks - 1;
    }
  }
  starts[runs] = n;
  return runs;
}

// Colours the points of one request. A block of points of one key is
// coloured where it lies; the points of a block of several keys are queued,
// one queue per key, and each queue is coloured when it holds a block, so
// that every colouring loop runs over whole blocks whatever the layout of the
// phases. Where the phases come in runs (grains) a run is queued at once: its
// angles are copied as they lie, and its colours written back as one stretch.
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
      this->Waiting[kind].stretches = 0;
    }
  }

  // Points first .. first + n - 1 (n <= BlockPoints), all of one kind.
  void ColourInPlace(int kind, size_t first, int n)
  {
    const unsigned char* indexed = this->R.indexed ? this->R.indexed + first : nullptr;
    this->Colour(kind, this->R.phi1 + first, this->R.phi + first, this->R.phi2 + first, n, indexed, &first, &n, 1);
  }

  // Points first .. first + n - 1, all of one kind, to its queue.
  void Append(int kind, size_t first, int n)
  {
    Pending& p = this->Waiting[kind];
    while (n > 0)
    {
      const int room = BlockPoints - p.count;
      const int m = n < room ? n : room;
      const int k = p.count;
      const size_t floats = sizeof(float) * static_cast<size_t>(m);
      std::memcpy(p.phi1 + k, this->R.phi1 + first, floats);
      std::memcpy(p.phi + k, this->R.phi + first, floats);
      std::memcpy(p.phi2 + k, this->R.phi2 + first, floats);
      if (this->R.indexed)
      {
        std::memcpy(p.indexed + k, this->R.indexed + first, static_cast<size_t>(m));
      }
      p.AddStretch(first, m);
      p.count = k + m;
      first += static_cast<size_t>(m);
      n -= m;
      if (p.count == BlockPoints)
      {
        this->Flush(kind);
      }
    }
  }

  // Points first .. first + n - 1 of the given kinds, each to its queue; the
  // points that are not indexed get the unindexed colour at once.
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
      p.phi1[k] = phi1[at];
      p.phi[k] = phi[at];
      p.phi2[k] = phi2[at];
      p.indexed[k] = 1;
      p.AddStretch(at, 1);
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
  // Points of one kind waiting to be coloured: their angles (and indexed
  // flags when the request masks), and where their colours go: stretches of
  // consecutive points, stretch s the points start[s] .. start[s] +
  // length[s] - 1 of the request, in the order of the angles.
  struct Pending
  {
    int count;
    int stretches;
    size_t start[BlockPoints];
    int length[BlockPoints];
    float phi1[BlockPoints];
    float phi[BlockPoints];
    float phi2[BlockPoints];
    unsigned char indexed[BlockPoints];

    void AddStretch(size_t first, int n)
    {
      if (this->stretches > 0 &&
        this->start[this->stretches - 1] + static_cast<size_t>(this->length[this->stretches - 1]) == first)
      {
        this->length[this->stretches - 1] += n;
        return;
      }
      this->start[this->stretches] = first;
      this->length[this->stretches] = n;
      ++this->stretches;
    }
  };

  void Flush(int kind)
  {
    Pending& p = this->Waiting[kind];
    this->Colour(kind, p.phi1, p.phi, p.phi2, p.count, this->R.indexed ? p.indexed : nullptr, p.start,
      p.length, p.stretches);
    p.count = 0;
    p.stretches = 0;
  }

  void PutUnindexed(unsigned char* o) const
  {
    o[0] = this->R.unindexedColor[0];
    o[1] = this->R.unindexedColor[1];
    o[2] = this->R.unindexedColor[2];
  }

  // Colours n <= BlockPoints points of one kind from their angles and writes
  // them to the request's points start[0] .. start[0] + length[0] - 1, then
  // those of stretch 1, and so on (the lengths add up to n), the unindexed
  // colour instead where indexed is given and indexed[i] is 0. The points the
  // block loop leaves doubtful get the one-point form's colour; the gamma
  // table applies to key colours.
  void Colour(int kind, const float* a1, const float* a, const float* a2, int n, const unsigned char* indexed,
    const size_t* start, const int* length, int stretches)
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
    // Every point's colour from the block loop, or the unindexed colour.
    for (int s = 0, from = 0; s < stretches; from += length[s], ++s)
    {
      unsigned char* __restrict o = this->Rgb + 3 * start[s];
      const unsigned char* __restrict red = this->Red + from;
      const unsigned char* __restrict green = this->Green + from;
      const unsigned char* __restrict blue = this->Blue + from;
      const int m = length[s];
      if (indexed)
      {
        const unsigned char* __restrict flags = indexed + from;
        const unsigned char u0 = r.unindexedColor[0];
        const unsigned char u1 = r.unindexedColor[1];
        const unsigned char u2 = r.unindexedColor[2];
        for (int j = 0; j < m; ++j)
        {
          const bool keep = flags[j] != 0;
          o[3 * j] = keep ? red[j] : u0;
          o[3 * j + 1] = keep ? green[j] : u1;
          o[3 * j + 2] = keep ? blue[j] : u2;
        }
      }
      else
      {
        for (int j = 0; j < m; ++j)
        {
          o[3 * j] = red[j];
          o[3 * j + 1] = green[j];
          o[3 * j + 2] = blue[j];
        }
      }
    }
    // The doubtful points that are indexed: the one-point form's colour
    // (about one point in ten thousand; the flags are looked at eight at a
    // time).
    bool any = false;
    for (int i0 = 0; i0 < n && !any; i0 += 8)
    {
      if (i0 + 8 <= n)
      {
        uint64_t flags;
        std::memcpy(&flags, this->Doubtful + i0, sizeof flags);
        any = flags != 0;
        continue;
      }
      for (int i = i0; i < n; ++i)
      {
        any = any || this->Doubtful[i] != 0;
      }
    }
    if (!any)
    {
      return;
    }
    for (int s = 0, from = 0; s < stretches; from += length[s], ++s)
    {
      for (int j = 0; j < length[s]; ++j)
      {
        const int i = from + j;
        if (!this->Doubtful[i] || (indexed && !indexed[i]))
        {
          continue;
        }
        unsigned char* o = this->Rgb + 3 * (start[s] + static_cast<size_t>(j));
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
  int starts[MaxRuns + 1];
  for (size_t start = 0; start < r.count; start += BlockPoints)
  {
    const size_t left = r.count - start;
    const int n = static_cast<int>(left < size_t(BlockPoints) ? left : size_t(BlockPoints));
    if (!perPoint)
    {
      colourer.ColourInPlace(single, start, n);
      continue;
    }
    // Runs of one phase value: one lookup per run.
    const void* values = r.phases ? static_cast<const void*>(r.phases + start) : r.phaseValues + start;
    const int runs = BlockRuns(values, n, starts);
    if (runs > 0)
    {
      bool oneKind = true;
      for (int k = 0; k < runs; ++k)
      {
        kinds[k] = KindAt(r, start + static_cast<size_t>(starts[k]));
        oneKind = oneKind && kinds[k] == kinds[0];
      }
      if (oneKind)
      {
        colourer.ColourInPlace(kinds[0], start, n);
        continue;
      }
      for (int k = 0; k < runs; ++k)
      {
        colourer.Append(kinds[k], start + static_cast<size_t>(starts[k]), starts[k + 1] - starts[k]);
      }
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

