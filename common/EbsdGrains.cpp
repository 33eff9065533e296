// EbsdGrains: the reconstruction passes. Every pass runs over chunks of whole
// rows (whole layers in a volume) fixed by the map alone, so the work and
// every result are the same for every thread count; each chunk computes the
// quaternions of its points (and of the rows or layers around it that the
// pass reads) in double precision from the angles, into a buffer of its own,
// instead of keeping a quaternion per point.
#include "common/EbsdGrains.h"

#include "common/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace EbsdGrains
{
namespace
{
using EbsdSymmetry::Quaternion;

constexpr double FixedScale = 1073741824.0; // 2^30: quaternion sums in fixed point
constexpr double GrodScale = 1048576.0;     // 2^20: GROD sums in fixed point (degrees)
constexpr size_t ChunkPoints = 16384;

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
// One copy of the sine loop for AVX2 processors and one for the rest, chosen
// when the library is loaded (AVX2 brings no FMA: the same arithmetic).
#define ORVEX_GRAIN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVEX_GRAIN_CLONES
#endif

// sin and cos of n values.
ORVEX_GRAIN_CLONES void sinCosBlock(const double* x, size_t n, double* s, double* c)
{
  for (size_t k = 0; k < n; ++k)
  {
    EbsdSymmetry::SinCosKernel(x[k], s[k], c[k]);
  }
}

// The half angles (phi1 + phi2) / 2, (phi1 - phi2) / 2, Phi / 2 of n points'
// angles times scale, 0 for a point with an angle that is not finite, in a
// straight loop (vectorised); whether one lies beyond SinCosKernel's range.
ORVEX_GRAIN_CLONES bool halfAngles(const float* phi1, const float* phi, const float* phi2, size_t n, double scale,
  double* s, double* d, double* e)
{
  constexpr double Largest = std::numeric_limits<double>::max();
  int far = 0;
  for (size_t k = 0; k < n; ++k)
  {
    const double a = static_cast<double>(phi1[k]) * scale;
    const double b = static_cast<double>(phi[k]) * scale;
    const double c = static_cast<double>(phi2[k]) * scale;
    const bool finite = std::fabs(a) <= Largest && std::fabs(b) <= Largest && std::fabs(c) <= Largest;
    s[k] = finite ? 0.5 * (a + c) : 0.0;
    d[k] = finite ? 0.5 * (a - c) : 0.0;
    e[k] = finite ? 0.5 * b : 0.0;
    far |= std::fabs(s[k]) < 1.0e5 && std::fabs(d[k]) < 1.0e5 && std::fabs(e[k]) < 1.0e5 ? 0 : 1;
  }
  return far != 0;
}

// The symmetry of one phase value.
struct Symmetry
{
  EbsdSymmetry::Form form = EbsdSymmetry::Form::Cubic;
  EbsdSymmetry::Rotations rotations;
  int group = EbsdLaueGroup::CubicHigh;
  // Above this |w| the identity gives the largest |w| of all the group's
  // rotations, and strictly: a rotation d of angle t below half the group's
  // smallest rotation angle a keeps every d r (r not the identity) at an angle
  // above a - t > t. cos(a / 4); -1 for the group of the identity alone.
  double identityW = -1.0;
};

inline double MaxW(const Symmetry& s, const Quaternion& d)
{
  const double w = std::fabs(d.w);
  return w > s.identityW ? w : EbsdSymmetry::MaxAbsW(s.form, s.rotations, d);
}

// |w| of Relative(a, b) = a b*: the dot product, in the order of Multiply's
// first component (x - (-y) is x + y exactly), so the same bits.
inline double RelativeW(const Quaternion& a, const Quaternion& b)
{
  return std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
}

// MaxW(s, Relative(a, b)), the whole product only when the identity is not
// near enough.
inline double MaxWOf(const Symmetry& s, const Quaternion& a, const Quaternion& b)
{
  const double w = RelativeW(a, b);
  return w > s.identityW ? w : EbsdSymmetry::MaxAbsW(s.form, s.rotations, EbsdSymmetry::Relative(a, b));
}

// One point as a pass sees it.
struct Pt
{
  Quaternion q;
  int phase = 0;
  bool part = false; // takes part
};

// The grid position of consecutive points without divisions.
struct Cursor
{
  int64_t i = 0, j = 0, k = 0;
  Cursor(const Map& map, size_t p)
  {
    const size_t nx = static_cast<size_t>(map.nx), ny = static_cast<size_t>(map.ny);
    i = static_cast<int64_t>(p % nx);
    j = static_cast<int64_t>((p / nx) % ny);
    k = static_cast<int64_t>(p / (nx * ny));
  }
  void next(const Map& map)
  {
    if (++i == map.nx)
    {
      i = 0;
      if (++j == map.ny)
      {
        j = 0;
        ++k;
      }
    }
  }
};

// Everything the passes share.
struct Context
{
  const Map& map;
  Options options;
  size_t count = 0;
  size_t unitSize = 0;     // points per row (2D) or layer (3D)
  size_t units = 0;        // rows or layers
  size_t unitsPerChunk = 1;
  size_t chunks = 0;
  size_t begin = 0;        // the passes' points: [begin, end) (the whole map but in a piece)
  size_t end = 0;
  size_t layer = 0;        // nx ny
  double cosThreshold = 1.0;    // cos(threshold / 2)
  double cosKam = 1.0;
  double cosSubGrain = 1.0;
  std::vector<Symmetry> symmetryOfValue;
  Symmetry unknown;

  Context(const Map& m, const Options& o)
    : map(m)
    , options(o)
  {
    count = map.count();
    layer = static_cast<size_t>(map.nx) * static_cast<size_t>(map.ny);
    unitSize = map.is3D() ? layer : static_cast<size_t>(map.nx);
    units = map.is3D() ? static_cast<size_t>(map.nz) : static_cast<size_t>(map.ny);
    unitsPerChunk = std::max<size_t>(1, ChunkPoints / unitSize);
    restrict(0, units);
    const double kam = o.kamThreshold > 0.0 ? o.kamThreshold : o.threshold;
    cosThreshold = std::cos(0.5 * o.threshold * EbsdSymmetry::ToRadians);
    cosKam = std::cos(0.5 * kam * EbsdSymmetry::ToRadians);
    cosSubGrain = std::cos(0.5 * o.subGrainThreshold * EbsdSymmetry::ToRadians);
    unknown = make(EbsdLaueGroup::CubicHigh);
    for (int g : map.laueOfValue)
    {
      symmetryOfValue.push_back(make(g));
    }
  }

  Symmetry make(int group) const
  {
    Symmetry s;
    s.group = EbsdLaueGroup::IsKnown(group) ? group : EbsdLaueGroup::CubicHigh;
    s.form = EbsdSymmetry::Table::FormOf(s.group);
    s.rotations = EbsdSymmetry::Table::Of(s.group, map.frame);
    double smallest = 4.0 * EbsdSymmetry::Pi;
    for (int k = 1; k < s.rotations.count; ++k)
    {
      smallest = std::min(smallest, 2.0 * std::acos(std::min(1.0, std::fabs(s.rotations.rotations[k].w))));
    }
    s.identityW = s.rotations.count > 1 ? std::cos(smallest / 4.0) : -1.0;
    return s;
  }

  const Symmetry& symmetry(int value) const
  {
    return value >= 0 && static_cast<size_t>(value) < symmetryOfValue.size()
      ? symmetryOfValue[static_cast<size_t>(value)]
      : unknown;
  }

  // The passes run over the units [firstUnit, lastUnit) only.
  void restrict(size_t firstUnit, size_t lastUnit)
  {
    begin = firstUnit * unitSize;
    end = lastUnit * unitSize;
    chunks = (lastUnit - firstUnit + unitsPerChunk - 1) / unitsPerChunk;
  }

  // The points of chunk c: [first, last).
  void chunkRange(size_t c, size_t& first, size_t& last) const
  {
    first = begin + c * unitsPerChunk * unitSize;
    last = std::min(end, first + unitsPerChunk * unitSize);
  }

  int phaseOf(size_t p) const { return map.phases ? map.phases[p] : 0; }

  // Fills out[0 .. last-first) with the points [first, last), in blocks
  // whose sines and cosines are straight loops (vectorised).
  void points(size_t first, size_t last, Pt* out) const
  {
    constexpr size_t Block = 64;
    const double scale = map.degrees ? EbsdSymmetry::ToRadians : 1.0;
    const bool everyPoint = options.allPoints || !map.indexed;
    double half[3][Block], sine[3][Block], cosine[3][Block];
    for (size_t b = first; b < last; b += Block)
    {
      const size_t n = std::min(Block, last - b);
      const bool far = halfAngles(map.phi1 + b, map.phi + b, map.phi2 + b, n, scale, half[0], half[1], half[2]);
      for (size_t k = 0; k < n; ++k)
      {
        const size_t p = b + k;
        Pt& pt = out[p - first];
        const bool finite = std::isfinite(map.phi1[p]) && std::isfinite(map.phi[p]) && std::isfinite(map.phi2[p]);
        pt.part = finite && (everyPoint || map.indexed[p] != 0);
        pt.phase = phaseOf(p);
      }
      for (int h = 0; h < 3; ++h)
      {
        sinCosBlock(half[h], n, sine[h], cosine[h]);
      }
      if (far)
      {
        for (int h = 0; h < 3; ++h)
        {
          for (size_t k = 0; k < n; ++k)
          {
            EbsdSymmetry::SinCos(half[h][k], sine[h][k], cosine[h][k]);
          }
        }
      }
      for (size_t k = 0; k < n; ++k)
      {
        // q = (c cos S, -s cos D, -s sin D, -c sin S), as FromBunge.
        out[b + k - first].q = { cosine[2][k] * cosine[0][k], -sine[2][k] * cosine[1][k], -sine[2][k] * sine[1][k],
          -cosine[2][k] * sine[0][k] };
      }
    }
  }

  unsigned run(size_t n, const std::function<void(size_t, size_t)>& fn, size_t minRange = 1) const
  {
    return Orvex::parallelFor(n, options.threads, minRange, fn);
  }
};

bool joinedPoints(const Context& ctx, const Pt& a, const Pt& b)
{
  if (!a.part || !b.part || a.phase != b.phase)
  {
    return false;
  }
  return MaxWOf(ctx.symmetry(a.phase), b.q, a.q) >= ctx.cosThreshold;
}

// Union-find over point indices with the smaller root kept: a root is the
// smallest index of its component. Inside one chunk the plain operations run
// (every parent of a chunk's points lies in the chunk); across chunks the
// atomic ones, which any number of threads may run at once.
inline uint32_t findPlain(uint32_t* parent, uint32_t p)
{
  while (parent[p] != p)
  {
    parent[p] = parent[parent[p]];
    p = parent[p];
  }
  return p;
}

inline void unitePlain(uint32_t* parent, uint32_t a, uint32_t b)
{
  a = findPlain(parent, a);
  b = findPlain(parent, b);
  if (a < b)
  {
    parent[b] = a;
  }
  else if (b < a)
  {
    parent[a] = b;
  }
}

inline uint32_t loadRelaxed(const uint32_t* p)
{
  return __atomic_load_n(p, __ATOMIC_RELAXED);
}

inline uint32_t findAtomic(uint32_t* parent, uint32_t p)
{
  for (;;)
  {
    const uint32_t up = loadRelaxed(&parent[p]);
    if (up == p)
    {
      return p;
    }
    const uint32_t grand = loadRelaxed(&parent[up]);
    if (grand != up)
    {
      // Any ancestor is a valid parent: halving may race with other halvings.
      __atomic_store_n(&parent[p], grand, __ATOMIC_RELAXED);
    }
    p = grand;
  }
}

inline void uniteAtomic(uint32_t* parent, uint32_t a, uint32_t b)
{
  for (;;)
  {
    a = findAtomic(parent, a);
    b = findAtomic(parent, b);
    if (a == b)
    {
      return;
    }
    if (a > b)
    {
      std::swap(a, b);
    }
    // Link the larger root under the smaller, unless it stopped being a root.
    uint32_t expected = b;
    if (__atomic_compare_exchange_n(&parent[b], &expected, a, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
    {
      return;
    }
  }
}

// The labels (see Labels) into L[0 .. count), every entry written; returns
// the points that take no part.
size_t labelInto(const Context& ctx, uint32_t* L)
{
  const Map& map = ctx.map;
  // Per chunk: which pairs between its last row or layer and the next are joined.
  std::vector<std::vector<unsigned char>> border(ctx.chunks);
  const size_t nx = static_cast<size_t>(map.nx);
  ctx.run(ctx.chunks, [&](size_t c0, size_t c1) {
    std::vector<Pt> pts;
    for (size_t c = c0; c < c1; ++c)
    {
      size_t first, last;
      ctx.chunkRange(c, first, last);
      const size_t end = std::min(ctx.count, last + ctx.unitSize);
      pts.resize(end - first);
      ctx.points(first, end, pts.data());
      for (size_t p = first; p < last; ++p)
      {
        L[p] = pts[p - first].part ? static_cast<uint32_t>(p) : NoLabel;
      }
      Cursor at(map, first);
      for (size_t p = first; p < last; ++p, at.next(map))
      {
        const Pt& a = pts[p - first];
        if (!a.part)
        {
          continue;
        }
        if (at.i + 1 < map.nx && joinedPoints(ctx, a, pts[p + 1 - first]))
        {
          unitePlain(L, static_cast<uint32_t>(p), static_cast<uint32_t>(p + 1));
        }
        if (map.is3D())
        {
          if (at.j + 1 < map.ny && joinedPoints(ctx, a, pts[p + nx - first]))
          {
            unitePlain(L, static_cast<uint32_t>(p), static_cast<uint32_t>(p + nx));
          }
        }
        const size_t q = p + ctx.unitSize;
        if (q < last && joinedPoints(ctx, a, pts[q - first]))
        {
          unitePlain(L, static_cast<uint32_t>(p), static_cast<uint32_t>(q));
        }
      }
      if (last < ctx.count)
      {
        std::vector<unsigned char>& b = border[c];
        b.assign(ctx.unitSize, 0);
        const size_t from = last - ctx.unitSize;
        for (size_t p = from; p < last; ++p)
        {
          b[p - from] = joinedPoints(ctx, pts[p - first], pts[p + ctx.unitSize - first]) ? 1 : 0;
        }
      }
    }
  });
  // The pairs across chunks, then every label to its root.
  ctx.run(ctx.chunks, [&](size_t c0, size_t c1) {
    for (size_t c = c0; c < c1; ++c)
    {
      if (border[c].empty())
      {
        continue;
      }
      size_t first, last;
      ctx.chunkRange(c, first, last);
      const size_t from = last - ctx.unitSize;
      for (size_t p = from; p < last; ++p)
      {
        if (border[c][p - from])
        {
          uniteAtomic(L, static_cast<uint32_t>(p), static_cast<uint32_t>(p + ctx.unitSize));
        }
      }
    }
  });
  border.clear();
  // Every label to its root; the points without one counted.
  std::vector<size_t> without(ctx.chunks, 0);
  ctx.run(ctx.chunks, [&](size_t c0, size_t c1) {
    size_t first, last, unused;
    ctx.chunkRange(c0, first, unused);
    ctx.chunkRange(c1 - 1, unused, last);
    size_t n = 0;
    for (size_t p = first; p < last; ++p)
    {
      if (loadRelaxed(&L[p]) != NoLabel)
      {
        __atomic_store_n(&L[p], findAtomic(L, static_cast<uint32_t>(p)), __ATOMIC_RELAXED);
      }
      else
      {
        ++n;
      }
    }
    without[c0] = n;
  });
  size_t excluded = 0;
  for (size_t n : without)
  {
    excluded += n;
  }
  return excluded;
}

// Numbers flattened labels in place: B[p] (its root, root <= p, or NoLabel)
// becomes its grain's id, 1..G by first point, or 0 (NoLabel, or a component
// below minSize). A root's rank is the number of roots before it: counted
// per 64 points (a bit mask and the count before each mask), so every point
// finds its root's rank without a pass in point order.
void numberInPlace(uint32_t* B, size_t count, size_t minSize, unsigned threads, size_t& grains, size_t& removed,
  std::vector<uint64_t>* firstPoints)
{
  const size_t chunks = (count + ChunkPoints - 1) / ChunkPoints;
  static_assert(ChunkPoints % 64 == 0, "whole masks per chunk");
  const size_t words = (count + 63) / 64;
  std::vector<uint64_t> rootBits(words);
  std::vector<uint32_t> rootsBefore(words); // roots before the mask in its chunk
  std::vector<size_t> chunkBase(chunks + 1, 0);
  Orvex::parallelFor(chunks, threads, 1, [&](size_t c0, size_t c1) {
    for (size_t c = c0; c < c1; ++c)
    {
      const size_t first = c * ChunkPoints, last = std::min(count, first + ChunkPoints);
      uint32_t n = 0;
      for (size_t w = first / 64; w * 64 < last; ++w)
      {
        uint64_t bits = 0;
        const size_t end = std::min(last, w * 64 + 64);
        for (size_t p = w * 64; p < end; ++p)
        {
          bits |= static_cast<uint64_t>(B[p] == p) << (p - w * 64);
        }
        rootBits[w] = bits;
        rootsBefore[w] = n;
        n += static_cast<uint32_t>(__builtin_popcountll(bits));
      }
      chunkBase[c + 1] = n;
    }
  });
  for (size_t c = 0; c < chunks; ++c)
  {
    chunkBase[c + 1] += chunkBase[c];
  }
  const size_t roots = chunkBase[chunks];
  auto rankOf = [&](uint32_t r) {
    const size_t w = r / 64;
    return chunkBase[r / ChunkPoints] + rootsBefore[w] +
      static_cast<size_t>(__builtin_popcountll(rootBits[w] & ((uint64_t{ 1 } << (r % 64)) - 1)));
  };
  // Runs of points share their root: the last rank found is kept. A label
  // that is not a root at or before its point is refused.
  struct RankCache
  {
    uint32_t root = NoLabel;
    size_t rank = 0;
  };
  auto refill = [&](RankCache& cache, uint32_t r, size_t p) {
    if (!(r <= p && ((rootBits[r / 64] >> (r % 64)) & 1u)))
    {
      throw std::invalid_argument("the label of point " + std::to_string(p) +
        " is not the first point of its component");
    }
    cache = { r, rankOf(r) };
  };
  auto tooMany = [](size_t n) {
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    {
      throw std::invalid_argument("the map has more grains than 32-bit ids can number");
    }
  };
  std::vector<size_t> removedIn(chunks, 0);
  if (minSize <= 1)
  {
    tooMany(roots);
    grains = roots;
    if (firstPoints)
    {
      firstPoints->assign(roots, 0);
    }
    Orvex::parallelFor(chunks, threads, 1, [&](size_t c0, size_t c1) {
      const size_t first = c0 * ChunkPoints, last = std::min(count, c1 * ChunkPoints);
      RankCache cache;
      for (size_t p = first; p < last; ++p)
      {
        const uint32_t r = B[p];
        if (r == NoLabel)
        {
          B[p] = 0;
          continue;
        }
        if (r != cache.root)
        {
          refill(cache, r, p);
        }
        const size_t rank = cache.rank;
        if (firstPoints && r == p)
        {
          (*firstPoints)[rank] = p;
        }
        B[p] = static_cast<uint32_t>(rank + 1);
      }
    });
    removed = 0;
    return;
  }
  // Below: the rank + 1 first, the components' sizes by rank, then the ids
  // of the components kept.
  std::vector<uint32_t> idOfRank(roots, 0);
  std::vector<uint64_t> rootOfRank(firstPoints ? roots : 0);
  Orvex::parallelFor(chunks, threads, 1, [&](size_t c0, size_t c1) {
    const size_t first = c0 * ChunkPoints, last = std::min(count, c1 * ChunkPoints);
    uint32_t runRank = 0, run = 0; // consecutive points of one component, counted at once
    RankCache cache;
    for (size_t p = first; p < last; ++p)
    {
      const uint32_t r = B[p];
      if (r == NoLabel)
      {
        B[p] = 0;
        continue;
      }
      if (r != cache.root)
      {
        refill(cache, r, p);
      }
      const size_t rank = cache.rank;
      if (firstPoints && r == p)
      {
        rootOfRank[rank] = p;
      }
      B[p] = static_cast<uint32_t>(rank + 1);
      if (run > 0 && rank != runRank)
      {
        __atomic_fetch_add(&idOfRank[runRank], run, __ATOMIC_RELAXED);
        run = 0;
      }
      runRank = static_cast<uint32_t>(rank);
      ++run;
    }
    if (run > 0)
    {
      __atomic_fetch_add(&idOfRank[runRank], run, __ATOMIC_RELAXED);
    }
  });
  size_t next = 0;
  for (size_t k = 0; k < roots; ++k)
  {
    const bool kept = idOfRank[k] >= minSize;
    if (kept && firstPoints)
    {
      rootOfRank[next] = rootOfRank[k];
    }
    idOfRank[k] = kept ? static_cast<uint32_t>(++next) : 0u;
  }
  tooMany(next);
  grains = next;
  if (firstPoints)
  {
    rootOfRank.resize(next);
    rootOfRank.shrink_to_fit();
    *firstPoints = std::move(rootOfRank);
  }
  Orvex::parallelFor(chunks, threads, 1, [&](size_t c0, size_t c1) {
    const size_t first = c0 * ChunkPoints, last = std::min(count, c1 * ChunkPoints);
    size_t n = 0;
    for (size_t p = first; p < last; ++p)
    {
      if (B[p] != 0)
      {
        B[p] = idOfRank[B[p] - 1];
        n += B[p] == 0 ? 1 : 0;
      }
    }
    removedIn[c0] = n;
  });
  removed = 0;
  for (size_t n : removedIn)
  {
    removed += n;
  }
}

// The rotation 60 degrees about [111] and R^-1 r for every rotation r of m-3m.
struct TwinTest
{
  Quaternion rInvS[24];
  double cosLimit = std::cos(0.5 * 8.66 * EbsdSymmetry::ToRadians);
  TwinTest()
  {
    const Quaternion r = EbsdSymmetry::AxisAngle(1, 1, 1, 60.0 * EbsdSymmetry::ToRadians);
    const EbsdSymmetry::Rotations s = EbsdSymmetry::Table::Of(EbsdLaueGroup::CubicHigh, EbsdLaueGroup::Frame::XAlongA);
    for (int k = 0; k < s.count; ++k)
    {
      rInvS[k] = EbsdSymmetry::Multiply(EbsdSymmetry::Conjugate(r), s.rotations[k]);
    }
  }
  // Whether the smallest angle of s1 d s2 R^-1 over s1, s2 is at most 8.66
  // degrees: that of R^-1 s1 d s2, whose minimum over s2 is the closed form.
  bool operator()(const Quaternion& d) const
  {
    for (const Quaternion& x : rInvS)
    {
      if (EbsdSymmetry::MaxAbsWCubic(EbsdSymmetry::Multiply(x, d)) >= cosLimit)
      {
        return true;
      }
    }
    return false;
  }
};

// Per-grain sums, added to by every thread (integers: the order does not matter).
struct GrainSums
{
  int64_t q[4] = { 0, 0, 0, 0 };
  int64_t centroid[3] = { 0, 0, 0 };
  uint64_t points = 0;
  int64_t grod = 0;
  uint32_t edge = 0;
};

inline void addAtomic(int64_t& target, int64_t value)
{
  if (value != 0)
  {
    __atomic_fetch_add(&target, value, __ATOMIC_RELAXED);
  }
}

inline int64_t fixed(double v, double scale)
{
  return static_cast<int64_t>(std::llrint(v * scale));
}


// The kernel's forward offsets: (dx, dy, dz) with 1 <= |dx|+|dy|+|dz| <= n
// that lead to a later point (the others are their reverses); axis 0, 1, 2
// for the edge neighbour along x, y, z, -1 for the rest.
struct Offset
{
  int dx, dy, dz, axis;
};

std::vector<Offset> kernel(int n, bool volume)
{
  std::vector<Offset> offsets;
  const int zr = volume ? n : 0;
  for (int dz = -zr; dz <= zr; ++dz)
  {
    for (int dy = -n; dy <= n; ++dy)
    {
      for (int dx = -n; dx <= n; ++dx)
      {
        const int d = std::abs(dx) + std::abs(dy) + std::abs(dz);
        const bool later = dz > 0 || (dz == 0 && (dy > 0 || (dy == 0 && dx > 0)));
        if (d >= 1 && d <= n && later)
        {
          const int axis = d != 1 ? -1 : (dx == 1 ? 0 : (dy == 1 ? 1 : 2));
          offsets.push_back({ dx, dy, dz, axis });
        }
      }
    }
  }
  return offsets;
}
} // namespace

const char* BoundaryTypeName(int type)
{
  static const char* const Names[BoundaryTypeCount] = { "high-angle", "low-angle", "twin \xce\xa3\x33", "phase",
    "sub-grain", "unassigned" };
  return type >= 0 && type < BoundaryTypeCount ? Names[type] : "unknown";
}

std::vector<std::string> TableColumns(bool volume)
{
  std::vector<std::string> names = { "id", "phase", "phase_name", "points", volume ? "volume_um3" : "area_um2",
    "diameter_um", "centroid_x_um", "centroid_y_um" };
  if (volume)
  {
    names.push_back("centroid_z_um");
  }
  for (const char* n : { "phi1_deg", "Phi_deg", "phi2_deg", "gos_deg", "edge", "neighbours" })
  {
    names.push_back(n);
  }
  return names;
}

std::string Validate(const Map& map, const Options& options)
{
  if (map.nx <= 0 || map.ny <= 0 || map.nz <= 0)
  {
    return "the map has no points (" + std::to_string(map.nx) + " x " + std::to_string(map.ny) + " x " +
      std::to_string(map.nz) + ")";
  }
  const double points = static_cast<double>(map.nx) * static_cast<double>(map.ny) * static_cast<double>(map.nz);
  if (points >= 4294967295.0)
  {
    return "the map has more points than a grain reconstruction can number (at most 4294967294)";
  }
  if (!map.phi1 || !map.phi || !map.phi2)
  {
    return "the map has no orientation columns (Euler angles)";
  }
  if (!(options.threshold > 0.0 && options.threshold <= 180.0))
  {
    return "the misorientation threshold must be above 0 and at most 180 degrees";
  }
  if (options.minSize < 1)
  {
    return "the minimum grain size must be at least 1 point";
  }
  if (options.kamOrder < 1 || options.kamOrder > MaxKamOrder)
  {
    return "the KAM kernel order must be 1 to " + std::to_string(MaxKamOrder);
  }
  if (!(options.kamThreshold <= 180.0))
  {
    return "the KAM threshold must be at most 180 degrees (0 or below: the misorientation threshold)";
  }
  if (!(options.subGrainThreshold > 0.0 && options.subGrainThreshold <= 180.0))
  {
    return "the sub-grain threshold must be above 0 and at most 180 degrees";
  }
  if (!(map.xStep > 0.0 && map.yStep > 0.0 && map.zStep > 0.0) || !std::isfinite(map.xStep) ||
    !std::isfinite(map.yStep) || !std::isfinite(map.zStep))
  {
    return "the map's steps must be positive";
  }
  return {};
}

double Misorientation(int laueGroup, EbsdLaueGroup::Frame frame, const double a[3], const double b[3])
{
  return EbsdSymmetry::Misorientation(laueGroup, frame, EbsdSymmetry::FromBunge(a[0], a[1], a[2]),
    EbsdSymmetry::FromBunge(b[0], b[1], b[2]));
}

bool Joined(const Map& map, const Options& options, size_t p, size_t q)
{
  const Context ctx(map, options);
  Pt a, b;
  ctx.points(p, p + 1, &a);
  ctx.points(q, q + 1, &b);
  return joinedPoints(ctx, a, b);
}

std::vector<uint32_t> Labels(const Map& map, const Options& options)
{
  const std::string problem = Validate(map, options);
  if (!problem.empty())
  {
    throw std::invalid_argument(problem);
  }
  const Context ctx(map, options);
  std::vector<uint32_t> labels(ctx.count);
  labelInto(ctx, labels.data());
  return labels;
}

std::vector<int32_t> NumberLabels(const std::vector<uint32_t>& labels, size_t minSize, unsigned threads,
  size_t& grains, size_t& removed, std::vector<uint64_t>* firstPoints)
{
  // int32_t storage read and written as uint32_t (the unsigned type of the
  // same width may alias it).
  std::vector<int32_t> ids(labels.size());
  if (!labels.empty())
  {
    std::memcpy(ids.data(), labels.data(), labels.size() * sizeof(uint32_t));
  }
  numberInPlace(reinterpret_cast<uint32_t*>(ids.data()), ids.size(), minSize, threads, grains, removed, firstPoints);
  return ids;
}

std::vector<Quaternion> PointOrientations(const Map& map, const Options& options, const std::vector<uint64_t>& points)
{
  const Context ctx(map, options);
  std::vector<Quaternion> q(points.size());
  ctx.run(points.size(), [&](size_t g0, size_t g1) {
    for (size_t g = g0; g < g1; ++g)
    {
      Pt pt;
      ctx.points(points[g], points[g] + 1, &pt);
      q[g] = pt.q;
    }
  }, 1024);
  return q;
}

Result Reconstruct(const Map& map, const Options& options)
{
  const std::string problem = Validate(map, options);
  if (!problem.empty())
  {
    throw std::invalid_argument(problem);
  }
  Numbered numbered;
  Summary counts;
  counts.points = map.count();
  {
    // The labels in the ids' storage, numbered in place.
    numbered.ids.resize(counts.points);
    uint32_t* labels = reinterpret_cast<uint32_t*>(numbered.ids.data());
    counts.excludedPoints = labelInto(Context(map, options), labels);
    numberInPlace(labels, counts.points, options.minSize, options.threads, counts.grains, counts.removedPoints,
      &numbered.firstPoints);
  }
  counts.inGrains = counts.points - counts.excludedPoints - counts.removedPoints;
  // Reference orientations: each grain's first point.
  numbered.references = PointOrientations(map, options, numbered.firstPoints);
  numbered.phases.resize(numbered.firstPoints.size());
  for (size_t g = 0; g < numbered.phases.size(); ++g)
  {
    numbered.phases[g] = map.phases ? map.phases[numbered.firstPoints[g]] : 0;
  }
  Span whole;
  whole.last = whole.wholeUnits = map.is3D() ? map.nz : map.ny;
  Result result = Finish(map, options, whole, std::move(numbered));
  result.summary.points = counts.points;
  result.summary.excludedPoints = counts.excludedPoints;
  result.summary.removedPoints = counts.removedPoints;
  result.summary.inGrains = counts.inGrains;
  return result;
}

Result Finish(const Map& map, const Options& options, const Span& span, Numbered numbered)
{
  Context ctx(map, options);
  ctx.restrict(static_cast<size_t>(span.first), static_cast<size_t>(span.last));
  Result result;
  Summary& summary = result.summary;
  result.ids = std::move(numbered.ids);
  const std::vector<uint64_t>& firstPoints = numbered.firstPoints;
  const std::vector<Quaternion>& reference = numbered.references;
  const size_t G = firstPoints.size();
  summary.grains = G;
  const int32_t* ids = result.ids.data();
  const size_t nx = static_cast<size_t>(map.nx);
  const size_t ny = static_cast<size_t>(map.ny);
  const size_t nz = static_cast<size_t>(map.nz);
  // The whole map's grid: the unit axis offset and counted in whole units.
  const int64_t wholeNy = map.is3D() ? map.ny : span.wholeUnits;
  const int64_t wholeNz = map.is3D() ? span.wholeUnits : 1;
  const int64_t yOffset = map.is3D() ? 0 : span.unitOffset;
  const int64_t zOffset = map.is3D() ? span.unitOffset : 0;
  const uint64_t pointOffset = static_cast<uint64_t>(span.unitOffset) * ctx.unitSize;
  // A piece's map of no units is not 3D even when the whole map is.
  const bool volume = map.is3D() || span.volume;

  // Mean orientations, sizes, centroids and edges; the first item makes the
  // KAM and GROD arrays (NaN) meanwhile: their first touch is the system's
  // zeroing of fresh pages, which one thread does as fast as many.
  std::vector<GrainSums> sums(G);
  ctx.run(ctx.chunks + 1, [&](size_t i0, size_t i1) {
    std::vector<Pt> pts;
    for (size_t item = i0; item < i1; ++item)
    {
      if (item == 0)
      {
        result.kam.assign(ctx.count, std::numeric_limits<float>::quiet_NaN());
        result.grod.assign(ctx.count, std::numeric_limits<float>::quiet_NaN());
        continue;
      }
      const size_t c = item - 1;
      size_t first, last;
      ctx.chunkRange(c, first, last);
      pts.resize(last - first);
      ctx.points(first, last, pts.data());
      GrainSums run;
      int32_t runId = 0;
      auto flush = [&]() {
        if (runId > 0)
        {
          GrainSums& s = sums[static_cast<size_t>(runId - 1)];
          for (int k = 0; k < 4; ++k)
          {
            addAtomic(s.q[k], run.q[k]);
          }
          for (int k = 0; k < 3; ++k)
          {
            addAtomic(s.centroid[k], run.centroid[k]);
          }
          __atomic_fetch_add(&s.points, run.points, __ATOMIC_RELAXED);
          if (run.edge)
          {
            __atomic_store_n(&s.edge, 1u, __ATOMIC_RELAXED);
          }
        }
        run = GrainSums();
      };
      Cursor at(map, first);
      for (size_t p = first; p < last; ++p, at.next(map))
      {
        const int32_t id = ids[p];
        if (id != runId)
        {
          flush();
          runId = id;
        }
        if (id == 0)
        {
          continue;
        }
        const size_t g = static_cast<size_t>(id - 1);
        const Pt& pt = pts[p - first];
        const Symmetry& sym = ctx.symmetry(pt.phase);
        // The rotation nearest to the reference: the identity when it is
        // near enough (see Symmetry::identityW), otherwise the first of the
        // table that gives the largest |w|.
        Quaternion moved = pt.q;
        if (!(RelativeW(pt.q, reference[g]) > sym.identityW))
        {
          int which = 0;
          EbsdSymmetry::MaxAbsW(sym.rotations, EbsdSymmetry::Relative(pt.q, reference[g]), &which);
          moved = EbsdSymmetry::Multiply(sym.rotations.rotations[which], pt.q);
        }
        const double sign = EbsdSymmetry::Dot(moved, reference[g]) < 0.0 ? -1.0 : 1.0;
        run.q[0] += fixed(sign * moved.w, FixedScale);
        run.q[1] += fixed(sign * moved.x, FixedScale);
        run.q[2] += fixed(sign * moved.y, FixedScale);
        run.q[3] += fixed(sign * moved.z, FixedScale);
        const int64_t i = at.i, j = at.j + yOffset, k = at.k + zOffset;
        run.centroid[0] += i;
        run.centroid[1] += j;
        run.centroid[2] += k;
        run.points += 1;
        if (i == 0 || j == 0 || i + 1 == map.nx || j + 1 == wholeNy || (map.is3D() && (k == 0 || k + 1 == wholeNz)))
        {
          run.edge = 1;
        }
      }
      flush();
    }
  });

  // A piece: every piece's sums.
  if (span.sumOverPieces)
  {
    constexpr size_t Fields = 9;
    std::vector<int64_t> flat(G * Fields);
    for (size_t g = 0; g < G; ++g)
    {
      const GrainSums& x = sums[g];
      int64_t* f = &flat[g * Fields];
      std::copy_n(x.q, 4, f);
      std::copy_n(x.centroid, 3, f + 4);
      f[7] = static_cast<int64_t>(x.points);
      f[8] = x.edge;
    }
    span.sumOverPieces(flat);
    for (size_t g = 0; g < G; ++g)
    {
      GrainSums& x = sums[g];
      const int64_t* f = &flat[g * Fields];
      std::copy_n(f, 4, x.q);
      std::copy_n(f + 4, 3, x.centroid);
      x.points = static_cast<uint64_t>(f[7]);
      x.edge = f[8] != 0 ? 1u : 0u;
    }
  }

  result.grains.resize(G);
  const double cell = map.xStep * map.yStep * (volume ? map.zStep : 1.0);
  ctx.run(G, [&](size_t g0, size_t g1) {
    for (size_t g = g0; g < g1; ++g)
    {
      Grain& grain = result.grains[g];
      const GrainSums& s = sums[g];
      grain.id = static_cast<int32_t>(g + 1);
      grain.firstPoint = firstPoints[g];
      grain.phase = numbered.phases[g];
      grain.laueGroup = ctx.symmetry(grain.phase).group;
      grain.points = s.points;
      grain.area = static_cast<double>(s.points) * cell;
      grain.diameter = volume ? 2.0 * std::cbrt(3.0 * grain.area / (4.0 * EbsdSymmetry::Pi))
                                  : 2.0 * std::sqrt(grain.area / EbsdSymmetry::Pi);
      const double n = static_cast<double>(s.points);
      grain.centroid[0] = static_cast<double>(s.centroid[0]) / n * map.xStep;
      grain.centroid[1] = static_cast<double>(s.centroid[1]) / n * map.yStep;
      grain.centroid[2] = static_cast<double>(s.centroid[2]) / n * map.zStep;
      Quaternion m{ static_cast<double>(s.q[0]), static_cast<double>(s.q[1]), static_cast<double>(s.q[2]),
        static_cast<double>(s.q[3]) };
      const double norm = std::sqrt(EbsdSymmetry::Dot(m, m));
      if (norm > 0.0)
      {
        m = { m.w / norm, m.x / norm, m.y / norm, m.z / norm };
      }
      else
      {
        m = reference[g];
      }
      grain.mean = m;
      EbsdSymmetry::ToBunge(m, grain.meanEuler);
      grain.edge = s.edge != 0;
    }
  }, 1024);

  // KAM, GROD, GOS and the boundary elements, chunk by chunk.
  const std::vector<Offset> offsets = kernel(options.kamOrder, map.is3D());
  const size_t halo = static_cast<size_t>(options.kamOrder);
  // A chunk's elements, compactly (the ids come from the map when they are
  // laid out), and its grain pairs.
  struct Element
  {
    uint32_t offset; // point - first
    uint8_t axis;
    uint8_t type;
    float omega;
  };
  struct ChunkBoundaries
  {
    std::vector<Element> elements;
    std::vector<uint64_t> pairs; // grain pairs (a << 32 | b, a < b), sorted, unique
    uint64_t perAxis[BoundaryTypeCount][3] = {};
  };
  std::vector<ChunkBoundaries> chunkBoundaries(ctx.chunks);
  const TwinTest twin;
  const double twinFloor = std::cos(0.5 * 51.0 * EbsdSymmetry::ToRadians); // omega >= 51: a twin is possible
  const double cosHigh = std::cos(0.5 * 15.0 * EbsdSymmetry::ToRadians);
  float* kam = result.kam.data();
  float* grod = result.grod.data();
  ctx.run(ctx.chunks, [&](size_t c0, size_t c1) {
    std::vector<Pt> pts;
    std::vector<double> kamSum;
    std::vector<int> kamCount;
    for (size_t c = c0; c < c1; ++c)
    {
      size_t first, last;
      ctx.chunkRange(c, first, last);
      const size_t unitsBefore = std::min(halo, first / ctx.unitSize);
      const size_t from = first - unitsBefore * ctx.unitSize;
      const size_t to = std::min(ctx.count, last + halo * ctx.unitSize);
      pts.resize(to - from);
      ctx.points(from, to, pts.data());
      std::vector<Element>& out = chunkBoundaries[c].elements;
      std::vector<uint64_t>& pairs = chunkBoundaries[c].pairs;
      uint64_t(&perAxis)[BoundaryTypeCount][3] = chunkBoundaries[c].perAxis;
      int32_t runId = 0;
      int64_t runGrod = 0;
      auto flush = [&]() {
        if (runId > 0)
        {
          addAtomic(sums[static_cast<size_t>(runId - 1)].grod, runGrod);
        }
        runGrod = 0;
      };
      // KAM sums: every kernel pair once, from its lower point, added to both
      // ends (the points from the rows before the chunk on).
      kamSum.assign(to - from, 0.0);
      kamCount.assign(to - from, 0);
      Cursor at(map, from);
      for (size_t p = from; p < last; ++p, at.next(map))
      {
        const int32_t id = ids[p];
        const bool own = p >= first;
        if (own && id != runId)
        {
          flush();
          runId = id;
        }
        const Pt& a = pts[p - from];
        const Symmetry& sym = ctx.symmetry(a.phase);
        const int64_t i = at.i, j = at.j, k = at.k;
        // Forward neighbours' |w| when in the same grain (-1: not computed).
        double forward[3] = { -1.0, -1.0, -1.0 };
        if (id > 0)
        {
          for (const Offset& o : offsets)
          {
            const int64_t x = i + o.dx, y = j + o.dy, z = k + o.dz;
            if (x < 0 || y < 0 || z < 0 || x >= map.nx || y >= map.ny || z >= map.nz)
            {
              continue;
            }
            const size_t q = static_cast<size_t>(x) + nx * (static_cast<size_t>(y) + ny * static_cast<size_t>(z));
            if (ids[q] != id)
            {
              continue;
            }
            const double w = MaxWOf(sym, pts[q - from].q, a.q);
            if (o.axis >= 0)
            {
              forward[o.axis] = w;
            }
            if (w >= ctx.cosKam)
            {
              const double angle = EbsdSymmetry::AngleOfW(w);
              kamSum[p - from] += angle;
              ++kamCount[p - from];
              kamSum[q - from] += angle;
              ++kamCount[q - from];
            }
          }
        }
        if (!own)
        {
          continue;
        }
        if (id > 0)
        {
          const Grain& grain = result.grains[static_cast<size_t>(id - 1)];
          const double g = EbsdSymmetry::AngleOfW(MaxWOf(sym, grain.mean, a.q));
          grod[p] = static_cast<float>(g);
          runGrod += fixed(g, GrodScale);
        }
        // Boundary elements to the forward neighbours.
        for (int axis = 0; axis < 3; ++axis)
        {
          size_t q;
          if (axis == 0)
          {
            if (i + 1 >= map.nx)
            {
              continue;
            }
            q = p + 1;
          }
          else if (axis == 1)
          {
            if (j + 1 >= map.ny)
            {
              continue;
            }
            q = p + nx;
          }
          else
          {
            if (k + 1 >= map.nz)
            {
              continue;
            }
            q = p + ctx.layer;
          }
          const int32_t other = ids[q];
          if (id == other && id == 0)
          {
            continue;
          }
          float omega = std::numeric_limits<float>::quiet_NaN();
          uint8_t type;
          if (id == other)
          {
            double w = forward[axis];
            if (w < 0.0)
            {
              w = MaxWOf(sym, pts[q - from].q, a.q);
            }
            if (w > ctx.cosSubGrain)
            {
              continue;
            }
            omega = static_cast<float>(EbsdSymmetry::AngleOfW(w));
            type = SubGrain;
          }
          else if (id == 0 || other == 0)
          {
            type = Unassigned;
          }
          else
          {
            const Pt& b = pts[q - from];
            pairs.push_back(id < other ? (static_cast<uint64_t>(id) << 32 | static_cast<uint32_t>(other))
                                       : (static_cast<uint64_t>(other) << 32 | static_cast<uint32_t>(id)));
            if (a.phase != b.phase)
            {
              type = Phase;
            }
            else
            {
              const Quaternion d = EbsdSymmetry::Relative(b.q, a.q);
              const double w = MaxW(sym, d);
              omega = static_cast<float>(EbsdSymmetry::AngleOfW(w));
              if (sym.group == EbsdLaueGroup::CubicHigh && w <= twinFloor && twin(d))
              {
                type = TwinSigma3;
              }
              else
              {
                type = w <= cosHigh ? HighAngle : LowAngle;
              }
            }
          }
          out.push_back({ static_cast<uint32_t>(p - first), static_cast<uint8_t>(axis), type, omega });
          ++perAxis[type][axis];
        }
      }
      flush();
      for (size_t p = first; p < last; ++p)
      {
        if (ids[p] > 0 && kamCount[p - from] > 0)
        {
          kam[p] = static_cast<float>(kamSum[p - from] / kamCount[p - from]);
        }
      }
      // Until the layout below, each chunk holds no more than it keeps.
      std::sort(pairs.begin(), pairs.end());
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
      pairs.shrink_to_fit();
      out.shrink_to_fit();
    }
  });

  // The chunks' elements in chunk order, laid out by every thread (each
  // chunk's storage freed as soon as it is copied); lengths per type.
  Boundaries& all = result.boundaries;
  std::vector<size_t> start(ctx.chunks + 1, 0);
  uint64_t perAxis[BoundaryTypeCount][3] = {};
  for (size_t c = 0; c < ctx.chunks; ++c)
  {
    start[c + 1] = start[c] + chunkBoundaries[c].elements.size();
    for (int t = 0; t < BoundaryTypeCount; ++t)
    {
      for (int a = 0; a < 3; ++a)
      {
        perAxis[t][a] += chunkBoundaries[c].perAxis[t][a];
      }
    }
  }
  const size_t total = start[ctx.chunks];
  all.point.resize(total);
  all.axis.resize(total);
  all.grainA.resize(total);
  all.grainB.resize(total);
  all.misorientation.resize(total);
  all.type.resize(total);
  const size_t stride[3] = { 1, nx, ctx.layer };
  ctx.run(ctx.chunks, [&](size_t c0, size_t c1) {
    for (size_t c = c0; c < c1; ++c)
    {
      size_t first, last;
      ctx.chunkRange(c, first, last);
      size_t e = start[c];
      for (const Element& x : chunkBoundaries[c].elements)
      {
        const size_t p = first + x.offset;
        all.point[e] = pointOffset + p;
        all.axis[e] = x.axis;
        all.grainA[e] = ids[p];
        all.grainB[e] = ids[p + stride[x.axis]];
        all.misorientation[e] = x.omega;
        all.type[e] = x.type;
        ++e;
      }
      chunkBoundaries[c].elements = std::vector<Element>();
    }
  });
  const double faceOf[3] = { volume ? map.yStep * map.zStep : map.yStep,
    volume ? map.xStep * map.zStep : map.xStep, map.xStep * map.yStep };
  std::vector<uint64_t> pairs;
  for (ChunkBoundaries& cb : chunkBoundaries)
  {
    pairs.insert(pairs.end(), cb.pairs.begin(), cb.pairs.end());
    cb = ChunkBoundaries();
  }
  // A piece: every piece's GROD sums, element counts and grain pairs.
  if (span.sumOverPieces)
  {
    std::vector<int64_t> flat(G + BoundaryTypeCount * 3);
    for (size_t g = 0; g < G; ++g)
    {
      flat[g] = sums[g].grod;
    }
    for (int t = 0; t < BoundaryTypeCount; ++t)
    {
      for (int a = 0; a < 3; ++a)
      {
        flat[G + static_cast<size_t>(3 * t + a)] = static_cast<int64_t>(perAxis[t][a]);
      }
    }
    span.sumOverPieces(flat);
    for (size_t g = 0; g < G; ++g)
    {
      sums[g].grod = flat[g];
    }
    for (int t = 0; t < BoundaryTypeCount; ++t)
    {
      for (int a = 0; a < 3; ++a)
      {
        perAxis[t][a] = static_cast<uint64_t>(flat[G + static_cast<size_t>(3 * t + a)]);
      }
    }
  }
  if (span.pairsOfPieces)
  {
    span.pairsOfPieces(pairs);
  }
  for (int t = 0; t < BoundaryTypeCount; ++t)
  {
    summary.boundaryLength[t] = static_cast<double>(perAxis[t][0]) * faceOf[0] +
      static_cast<double>(perAxis[t][1]) * faceOf[1] + static_cast<double>(perAxis[t][2]) * faceOf[2];
  }
  const double grainBoundary = summary.boundaryLength[HighAngle] + summary.boundaryLength[TwinSigma3];
  summary.sigma3Share = grainBoundary > 0.0 ? summary.boundaryLength[TwinSigma3] / grainBoundary : 0.0;

  // Neighbour lists: each range of grains takes its own from every chunk's
  // pairs, then sorts each list without repeats.
  ctx.run(G, [&](size_t g0, size_t g1) {
    for (uint64_t pair : pairs)
    {
      const size_t a = static_cast<size_t>(pair >> 32) - 1;
      const size_t b = static_cast<size_t>(pair & 0xFFFFFFFFu) - 1;
      if (a >= g0 && a < g1)
      {
        result.grains[a].neighbours.push_back(static_cast<int32_t>(b + 1));
      }
      if (b >= g0 && b < g1)
      {
        result.grains[b].neighbours.push_back(static_cast<int32_t>(a + 1));
      }
    }
    for (size_t g = g0; g < g1; ++g)
    {
      std::vector<int32_t>& n = result.grains[g].neighbours;
      std::sort(n.begin(), n.end());
      n.erase(std::unique(n.begin(), n.end()), n.end());
    }
  }, 1024);
  pairs = std::vector<uint64_t>();
  double diameters = 0.0, areaDiameters = 0.0, areas = 0.0;
  for (size_t g = 0; g < G; ++g)
  {
    Grain& grain = result.grains[g];
    grain.gos = static_cast<double>(sums[g].grod) / GrodScale / static_cast<double>(grain.points);
    diameters += grain.diameter;
    areaDiameters += grain.area * grain.diameter;
    areas += grain.area;
  }
  summary.meanDiameter = G > 0 ? diameters / static_cast<double>(G) : 0.0;
  summary.areaWeightedDiameter = areas > 0.0 ? areaDiameters / areas : 0.0;
  (void)nz;
  return result;
}
} // namespace EbsdGrains
