// The batch colouring against the colour formula, and the elementary
// functions behind both against the C library, over every float of the ranges
// they cover.

#include "common/EbsdColoring.h"
#include "common/EbsdColoringBatch.h"
#include "common/EbsdColoringMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The sanitizer build runs the instrumented code far slower: it checks every
// 61st float of the exhaustive ranges instead of every one.
#ifdef ORVEX_SANITIZED_BUILD
constexpr uint32_t Stride = 61;
#else
constexpr uint32_t Stride = 1;
#endif

float FloatOfBits(uint32_t bits)
{
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t BitsOfFloat(float f)
{
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Equal floats, bit for bit (so the sign of a zero counts); any two values
// that are not numbers are equal.
bool Same(float a, float b)
{
  return (std::isnan(a) && std::isnan(b)) || BitsOfFloat(a) == BitsOfFloat(b);
}

// Runs check(first, last) over [lo, hi) of float bit patterns on all
// hardware threads and collects the failures it reports (at most a few
// examples are kept) and the number of values it counted as doubtful.
struct Sweep
{
  std::atomic<long> failures{ 0 };
  std::atomic<long> doubtful{ 0 };
  std::string examples;
  std::atomic_flag examplesLock = ATOMIC_FLAG_INIT;

  void Example(const std::string& text)
  {
    while (examplesLock.test_and_set())
    {
    }
    if (examples.size() < 2000)
    {
      examples += text + "\n";
    }
    examplesLock.clear();
  }

  template <typename Check>
  void Run(uint32_t lo, uint32_t hi, uint32_t stride, Check check)
  {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    const uint64_t span = uint64_t(hi) - lo;
    for (unsigned t = 0; t < threads; ++t)
    {
      const uint32_t first = static_cast<uint32_t>(lo + span * t / threads);
      const uint32_t last = static_cast<uint32_t>(lo + span * (t + 1) / threads);
      pool.emplace_back([=, &check]() {
        for (uint32_t bits = first; bits < last; bits += stride)
        {
          check(bits);
        }
      });
    }
    for (std::thread& thread : pool)
    {
      thread.join();
    }
  }
};

std::string Hex(float f)
{
  std::ostringstream out;
  out << std::hexfloat << f;
  return out.str();
}

constexpr uint32_t TinyBelow = 0x39800000u; // 2^-12
constexpr uint32_t SinCosEnd = 0x42800000u; // 64
constexpr uint32_t One = 0x3F800000u;

// The double evaluation of sine and cosine, where it is not doubtful, gives
// the correctly rounded float (from a long-double reference) or, for the few
// values the C library rounds the other way, the library's float. Every float
// of magnitude 2^-12 to 64, both signs; smaller ones sampled.
TEST(EbsdColoringMath, SineAndCosineOfEveryFloatInRange)
{
  Sweep sweep;
  auto check = [&sweep](uint32_t bits) {
    for (uint32_t sign : { 0u, 0x80000000u })
    {
      const float x = FloatOfBits(bits | sign);
      double s;
      double c;
      EbsdColoringMath::SinCosDouble(static_cast<double>(x), s, c);
      if (EbsdColoringMath::NearFloatMidpoint(s) || EbsdColoringMath::NearFloatMidpoint(c))
      {
        ++sweep.doubtful;
        continue;
      }
      const float fs = static_cast<float>(s);
      const float fc = static_cast<float>(c);
      const bool sineRight = Same(fs, std::sin(x)) ||
        Same(fs, static_cast<float>(std::sin(static_cast<long double>(x))));
      const bool cosineRight = Same(fc, std::cos(x)) ||
        Same(fc, static_cast<float>(std::cos(static_cast<long double>(x))));
      if (!sineRight || !cosineRight)
      {
        ++sweep.failures;
        sweep.Example(Hex(x) + ": " + Hex(fs) + " " + Hex(fc));
      }
    }
  };
  sweep.Run(TinyBelow, SinCosEnd, Stride, check);
  sweep.Run(0, TinyBelow, 4099 * Stride, check);
  EXPECT_EQ(sweep.failures.load(), 0) << sweep.examples;
  RecordProperty("doubtful", std::to_string(sweep.doubtful.load()));
}

// The complete functions: signs of zero kept, the library's values outside
// the covered range and for values that are not numbers.
TEST(EbsdColoringMath, SineAndCosineAtTheEdges)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = { 0.0f, -0.0f, 1e-40f, -1e-40f, 63.99999f, 64.0f, -64.0f, 100.0f, 1e30f,
    -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.5707964f, 3.1415927f, 12.56637f,
    -12.56637f };
  for (float x : cases)
  {
    float s;
    float c;
    EbsdColoringMath::SinCos(x, s, c);
    const bool sineRight = Same(s, std::sin(x)) ||
      Same(s, static_cast<float>(std::sin(static_cast<long double>(x))));
    const bool cosineRight = Same(c, std::cos(x)) ||
      Same(c, static_cast<float>(std::cos(static_cast<long double>(x))));
    EXPECT_TRUE(sineRight && cosineRight) << Hex(x) << ": " << Hex(s) << " " << Hex(c);
  }
}

float LibraryAcosDegrees(float c)
{
  return static_cast<float>(EbsdColoring::AcosDegrees(static_cast<double>(c)));
}

// The arc cosine in degrees equals the C library's for every float cosine
// from 2^-12 to 1 (smaller ones sampled), the doubtful ones through the
// library, the fast ones by themselves.
TEST(EbsdColoringMath, ArcCosineOfEveryFloatInRange)
{
  Sweep sweep;
  auto check = [&sweep](uint32_t bits) {
    const float c = FloatOfBits(bits);
    bool doubtful;
    const double d = EbsdColoringMath::AcosDegreesDouble(static_cast<double>(c), doubtful);
    const float expected = LibraryAcosDegrees(c);
    if (doubtful || EbsdColoringMath::NearFloatMidpoint(d))
    {
      ++sweep.doubtful;
    }
    else if (!Same(static_cast<float>(d), expected))
    {
      ++sweep.failures;
      sweep.Example(Hex(c) + ": " + Hex(static_cast<float>(d)) + " not " + Hex(expected));
    }
    if (!Same(EbsdColoringMath::AcosDegrees(c), expected))
    {
      ++sweep.failures;
      sweep.Example(Hex(c) + ": the complete function differs");
    }
  };
  sweep.Run(TinyBelow, One + 1, Stride, check);
  sweep.Run(0, TinyBelow, 4099 * Stride, check);
  EXPECT_EQ(sweep.failures.load(), 0) << sweep.examples;
  RecordProperty("doubtful", std::to_string(sweep.doubtful.load()));
}

TEST(EbsdColoringMath, ArcCosineOutsideZeroToOne)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = { 1.0000001f, 1.5f, 2.0f, inf, -0.0f, -1e-30f, -0.25f, -0.75f, -1.0f,
    -1.0000001f, -inf, std::numeric_limits<float>::quiet_NaN() };
  for (float c : cases)
  {
    EXPECT_TRUE(Same(EbsdColoringMath::AcosDegrees(c), LibraryAcosDegrees(c))) << Hex(c);
  }
}

// A scan's angles: uniform random orientations, the values instruments write
// for unindexed points (zeros, 4 pi), exact edge directions, and values the
// fast path leaves to the formula (not numbers, infinities, huge angles).
struct AngleArrays
{
  std::vector<float> phi1, phi, phi2;
};

AngleArrays MakeAngles(size_t count, bool degrees, unsigned seed)
{
  const float full = degrees ? 360.0f : 6.2831853f;
  const float half = degrees ? 180.0f : 3.1415927f;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  AngleArrays a;
  a.phi1.resize(count);
  a.phi.resize(count);
  a.phi2.resize(count);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[][3] = { { 0, 0, 0 }, { 12.56637f, 12.56637f, 12.56637f },
    { 0, 0.7853981f, 0 }, { 0, 0.9553166f, 0.7853982f }, { 0.02f, 0.02f, 0 }, { 0, 0.2f, 0 },
    { 0, 45, 0 }, { 90, 90, 90 }, { -1.5707964f, 3.1415927f, -4.712389f }, { nan, 0, 0 },
    { 0, inf, 0 }, { 0, 0, -inf }, { 1e20f, 0.5f, 0.5f }, { -64.0f, 1, 1 }, { 63.99999f, 1, 1 } };
  const size_t specialCount = sizeof specials / sizeof specials[0];
  for (size_t n = 0; n < count; ++n)
  {
    if (n % 53 == 7)
    {
      const float* s = specials[(n / 53) % specialCount];
      a.phi1[n] = s[0];
      a.phi[n] = s[1];
      a.phi2[n] = s[2];
      continue;
    }
    a.phi1[n] = unit(random) * full;
    a.phi[n] = unit(random) * half;
    a.phi2[n] = unit(random) * full;
  }
  return a;
}

struct BatchCase
{
  const char* what;
  size_t count;
  float direction[3];
  bool degrees;
  bool gamma;
};

const BatchCase BatchCases[] = {
  { "ND, radians", 200003, { 0, 0, 1 }, false, false },
  { "RD, radians", 200003, { 1, 0, 0 }, false, false },
  { "TD, radians", 200003, { 0, 1, 0 }, false, false },
  { "ND, degrees", 200003, { 0, 0, 1 }, true, false },
  { "TD, degrees, gamma", 100000, { 0, 1, 0 }, true, true },
  { "ND, gamma", 100000, { 0, 0, 1 }, false, true },
  { "oblique direction", 50000, { 0.6f, -0.48f, 0.64f }, false, false },
  { "zero direction", 5000, { 0, 0, 0 }, false, false },
  { "one point", 1, { 0, 0, 1 }, false, false },
  { "a block less one", 127, { 0, 0, 1 }, false, false },
  { "a block", 128, { 1, 0, 0 }, false, false },
  { "a block and one", 129, { 0, 1, 0 }, true, false },
  { "no points", 0, { 0, 0, 1 }, false, false },
};

class Batch : public testing::TestWithParam<BatchCase>
{
};

TEST_P(Batch, EveryByteEqualsTheFormula)
{
  const BatchCase& c = GetParam();
  const AngleArrays a = MakeAngles(c.count, c.degrees, 7u + static_cast<unsigned>(c.count));
  unsigned char gamma[256];
  ASSERT_TRUE(EbsdColoring::BuildGammaTable(0.7f, gamma));
  // One byte more than needed, to show that nothing is written past the end.
  std::vector<unsigned char> batch(3 * c.count + 1, 0xA5);
  EbsdColoringBatch::GenerateIPFColors(a.phi1.data(), a.phi.data(), a.phi2.data(), c.count,
    c.direction, c.degrees, c.gamma ? gamma : nullptr, batch.data());
  EXPECT_EQ(batch.back(), 0xA5);
  long differing = 0;
  for (size_t n = 0; n < c.count; ++n)
  {
    unsigned char rgb[3];
    unsigned char hkl[3];
    EbsdColoring::GenerateIPFColor<float, float>(a.phi1[n], a.phi[n], a.phi2[n], c.direction[0],
      c.direction[1], c.direction[2], rgb, hkl, c.degrees);
    for (int k = 0; k < 3; ++k)
    {
      const unsigned char expected = c.gamma ? gamma[rgb[k]] : rgb[k];
      if (batch[3 * n + k] != expected && ++differing <= 5)
      {
        ADD_FAILURE() << c.what << ": point " << n << " (" << Hex(a.phi1[n]) << ", "
                      << Hex(a.phi[n]) << ", " << Hex(a.phi2[n]) << ") channel " << k << ": "
                      << int(batch[3 * n + k]) << " not " << int(expected);
      }
    }
  }
  EXPECT_EQ(differing, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Batch, testing::ValuesIn(BatchCases));
} // namespace
