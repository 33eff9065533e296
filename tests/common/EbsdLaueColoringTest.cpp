// The colour keys of the Laue groups: group numbers of both formats, the
// colours at the corners and edges of every sector, symmetry-equivalent
// directions, the two vendors' crystal frames, orientations worked out by
// hand, the batch against the one-point form (mixed phases, masks, gamma),
// and the key pictures.

#include "common/EbsdColoring.h"
#include "common/EbsdColoringBatch.h"
#include "common/EbsdLaueColoring.h"
#include "common/EbsdLaueGroup.h"
#include "common/EbsdLaueKeyImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using Rgb = std::array<int, 3>;
using EbsdLaueGroup::Frame;

constexpr double Pi = 3.141592653589793;
constexpr double Deg = Pi / 180.0;

Rgb ColourOf(int group, double h0, double h1, double h2)
{
  unsigned char rgb[3];
  EbsdLaueColoring::DirectionColor(group, h0, h1, h2, rgb);
  return { rgb[0], rgb[1], rgb[2] };
}

Rgb ColourOf(int group, Frame frame, float phi1, float phi, float phi2, bool degrees = false,
  const float* direction = nullptr)
{
  static const float nd[3] = { 0, 0, 1 };
  const float* d = direction ? direction : nd;
  unsigned char rgb[3];
  EbsdLaueColoring::GenerateIPFColor<float, float>(group, frame, phi1, phi, phi2, d[0], d[1], d[2], rgb, degrees);
  return { rgb[0], rgb[1], rgb[2] };
}

std::string Text(const Rgb& c)
{
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
  for (int k = 0; k < 3; ++k)
  {
    if (std::abs(a[k] - b[k]) > tolerance)
    {
      return false;
    }
  }
  return true;
}

TEST(EbsdLaueGroup, NumbersOfBothFormats)
{
  struct Case
  {
    unsigned value;
    int ang;
    int ctf;
  };
  const Case cases[] = { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 }, { 3, 6, 3 }, { 4, 4, 4 }, { 5, 0, 5 },
    { 6, 8, 6 }, { 7, 0, 7 }, { 8, 0, 8 }, { 9, 0, 9 }, { 10, 0, 10 }, { 11, 0, 11 }, { 12, 0, 0 },
    { 20, 2, 0 }, { 22, 3, 0 }, { 23, 10, 0 }, { 32, 7, 0 }, { 42, 5, 0 }, { 43, 11, 0 }, { 62, 9, 0 },
    { 999, 0, 0 }, { 4294967295u, 0, 0 } };
  for (const Case& c : cases)
  {
    EXPECT_EQ(EbsdLaueGroup::FromAngSymmetry(c.value), c.ang) << ".ang Symmetry " << c.value;
    EXPECT_EQ(EbsdLaueGroup::FromCtfLaueGroup(c.value), c.ctf) << ".ctf Laue group " << c.value;
  }
  // Unknown groups, m-3 and m-3m share the cubic key.
  for (int g : { -1, 0, 10, 11, 12, 999 })
  {
    EXPECT_EQ(EbsdLaueGroup::KeyOf(g), EbsdLaueGroup::CubicHigh) << g;
  }
  EXPECT_STREQ(EbsdLaueGroup::Symbol(9), "6/mmm");
  EXPECT_STREQ(EbsdLaueGroup::Symbol(10), "m-3");
  EXPECT_STREQ(EbsdLaueGroup::Symbol(12), "unknown");
}

// The crystal direction at azimuth phi (degrees, from the group's reference)
// and angle theta from its main axis, in the frame with x along a.
void Direction(int group, double theta, double phi, double h[3])
{
  const double a = std::sin(theta * Deg) * std::cos(phi * Deg);
  const double b = std::sin(theta * Deg) * std::sin(phi * Deg);
  const double w = std::cos(theta * Deg);
  if (group == EbsdLaueGroup::Monoclinic)
  {
    h[0] = b; // x: 90 degrees from z toward x
    h[1] = w; // P = y
    h[2] = a; // reference z
  }
  else
  {
    h[0] = a;
    h[1] = b;
    h[2] = w;
  }
}

// Corners and edges of every sector: the main axis is red, azimuth 0 on the
// equator green, azimuth phiMax on the equator blue; halfway along the edges
// two channels are equal. The colours are computed by hand from the rule
// (0.15 + 0.85 c, times 255, truncated: 0 -> 38, 1/2 -> 146, 1 -> 255).
TEST(EbsdLaueColoring, CornersAndEdgesOfEverySector)
{
  struct Group
  {
    int group;
    double phiMax;
  };
  const Group groups[] = { { 1, 360 }, { 2, 180 }, { 3, 90 }, { 4, 90 }, { 5, 45 }, { 6, 120 }, { 7, 60 },
    { 8, 60 }, { 9, 30 } };
  struct Point
  {
    const char* what;
    double theta;
    double phiFraction; // of phiMax
    Rgb colour;
  };
  const Point points[] = {
    { "main axis", 0, 0, { 255, 38, 38 } },
    { "near the main axis", 1e-7, 0.5, { 255, 38, 38 } },
    { "azimuth 0 on the equator", 90, 0, { 38, 255, 38 } },
    { "phiMax on the equator", 90, 0.9999999, { 38, 38, 255 } },
    { "halfway along the equator", 90, 0.5, { 38, 255, 255 } },
    { "45 degrees up the azimuth-0 edge", 45, 0, { 255, 255, 38 } },
    { "45 degrees up the phiMax edge", 45, 0.9999999, { 255, 38, 255 } },
    // theta = 60: red 1/3, green = blue = 1/3: white.
    { "the middle of a sector", 60, 0.5, { 255, 255, 255 } },
  };
  for (const Group& g : groups)
  {
    for (const Point& p : points)
    {
      double h[3];
      Direction(g.group, p.theta, p.phiFraction * g.phiMax, h);
      const Rgb got = ColourOf(g.group, h[0], h[1], h[2]);
      // The exact corners sit on byte boundaries; neighbours one ulp away may
      // truncate one lower.
      EXPECT_TRUE(Near(got, p.colour, 1))
        << EbsdLaueGroup::Symbol(g.group) << ", " << p.what << ": " << Text(got) << " not " << Text(p.colour);
    }
  }
}

// The directions the documentation names for each corner.
TEST(EbsdLaueColoring, NamedDirections)
{
  const double s3 = std::sqrt(3.0) / 2.0;
  struct Case
  {
    int group;
    const char* what;
    double h[3];
    Rgb colour;
  };
  const Case cases[] = {
    { 9, "[0001]", { 0, 0, 1 }, { 255, 38, 38 } },
    { 9, "[2-1-10] (a)", { 1, 0, 0 }, { 38, 255, 38 } },
    { 9, "[10-10] (a*)", { s3, 0.5, 0 }, { 38, 38, 255 } },
    { 9, "[-12-10] (a2)", { -0.5, s3, 0 }, { 38, 255, 38 } },
    { 9, "[000-1]", { 0, 0, -1 }, { 255, 38, 38 } },
    { 8, "[10-10] (a*, halfway in 6/m)", { s3, 0.5, 0 }, { 38, 255, 255 } },
    { 7, "[11-20] in -3m", { 0.5, s3, 0 }, { 38, 38, 255 } },
    { 6, "[-12-10] in -3 is a again", { -0.5, s3, 0 }, { 38, 255, 38 } },
    { 5, "[110] in 4/mmm", { std::sqrt(0.5), std::sqrt(0.5), 0 }, { 38, 38, 255 } },
    { 5, "[010] in 4/mmm", { 0, 1, 0 }, { 38, 255, 38 } },
    { 4, "[010] in 4/m", { 0, 1, 0 }, { 38, 255, 38 } },
    { 3, "[010] in mmm", { 0, 1, 0 }, { 38, 38, 255 } },
    { 3, "[100] in mmm", { 1, 0, 0 }, { 38, 255, 38 } },
    { 2, "[010] (b) in 2/m", { 0, 1, 0 }, { 255, 38, 38 } },
    { 2, "[001] in 2/m", { 0, 0, 1 }, { 38, 255, 38 } },
    // [100]: azimuth 90 of 180: green = blue = 1/2.
    { 2, "[100] in 2/m", { 1, 0, 0 }, { 38, 255, 255 } },
    { 1, "[100] in -1", { 1, 0, 0 }, { 38, 255, 38 } },
    // [0-10]: azimuth 270 of 360: green 1/4, blue 3/4 -> 1/3 and 1.
    { 1, "[0-10] in -1", { 0, -1, 0 }, { 38, 110, 255 } },
  };
  for (const Case& c : cases)
  {
    const Rgb got = ColourOf(c.group, c.h[0], c.h[1], c.h[2]);
    EXPECT_TRUE(Near(got, c.colour, 1))
      << EbsdLaueGroup::Symbol(c.group) << " " << c.what << ": " << Text(got) << " not " << Text(c.colour);
  }
}

struct Matrix
{
  double m[3][3];
  void Apply(const double in[3], double out[3]) const
  {
    for (int i = 0; i < 3; ++i)
    {
      out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
    }
  }
};

Matrix AboutZ(double degrees)
{
  const double c = std::cos(degrees * Deg);
  const double s = std::sin(degrees * Deg);
  return { { { c, -s, 0 }, { s, c, 0 }, { 0, 0, 1 } } };
}

const Matrix TwofoldX = { { { 1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } } };
const Matrix TwofoldY = { { { -1, 0, 0 }, { 0, 1, 0 }, { 0, 0, -1 } } };
const Matrix TwofoldZ = { { { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } } };
const Matrix Threefold111 = { { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } } };
const Matrix FourfoldX = { { { 1, 0, 0 }, { 0, 0, -1 }, { 0, 1, 0 } } };
const Matrix Inversion = { { { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } } };

// Every generator of each group's rotations, and the inversion, leaves the
// colour of any direction as it is (within one step of a channel, for the
// rounding of the rotated direction).
TEST(EbsdLaueColoring, SymmetryEquivalentDirectionsShareTheirColour)
{
  struct Case
  {
    int group;
    std::vector<Matrix> generators;
  };
  const Case cases[] = {
    { 1, {} },
    { 2, { TwofoldY } },
    { 3, { TwofoldX, TwofoldY, TwofoldZ } },
    { 4, { AboutZ(90) } },
    { 5, { AboutZ(90), TwofoldX } },
    { 6, { AboutZ(120) } },
    // The 2-fold axes of -3m lie along a* (y is one): its mirrors hold a and c.
    { 7, { AboutZ(120), TwofoldY } },
    { 8, { AboutZ(60) } },
    { 9, { AboutZ(60), TwofoldX, TwofoldY } },
    { 10, { TwofoldZ, TwofoldX, Threefold111 } },
    { 11, { TwofoldZ, FourfoldX, Threefold111 } },
  };
  std::mt19937 random(5);
  std::normal_distribution<double> normal;
  for (const Case& c : cases)
  {
    std::vector<Matrix> operations = c.generators;
    operations.push_back(Inversion);
    long differing = 0;
    for (int n = 0; n < 2000; ++n)
    {
      double h[3] = { normal(random), normal(random), normal(random) };
      const Rgb reference = ColourOf(c.group, h[0], h[1], h[2]);
      for (const Matrix& op : operations)
      {
        double r[3];
        op.Apply(h, r);
        const Rgb got = ColourOf(c.group, r[0], r[1], r[2]);
        if (!Near(got, reference, 1) && ++differing <= 3)
        {
          ADD_FAILURE() << EbsdLaueGroup::Symbol(c.group) << ": (" << h[0] << ", " << h[1] << ", " << h[2]
                        << ") " << Text(reference) << " but its equivalent " << Text(got);
        }
      }
    }
    EXPECT_EQ(differing, 0) << EbsdLaueGroup::Symbol(c.group);
  }
}

// The same physical orientation, written by either vendor: the .ctf crystal
// frame is the .ang one turned by 30 degrees about c, so phi2 grows by 30
// degrees. Trigonal and hexagonal phases get the same colour in both files;
// for the other groups the frames coincide.
TEST(EbsdLaueColoring, BothVendorsFramesGiveOneColour)
{
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float directions[3][3] = { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } };
  for (int group = 1; group <= 11; ++group)
  {
    long differing = 0;
    for (int n = 0; n < 3000; ++n)
    {
      const float phi1 = 360.0f * unit(random);
      const float phi = 180.0f * unit(random);
      const float phi2 = 300.0f * unit(random);
      const float* d = directions[n % 3];
      const Rgb ang = ColourOf(group, Frame::XAlongA, phi1, phi, phi2, true, d);
      const bool turned = group >= 6 && group <= 9;
      const Rgb ctf = ColourOf(group, Frame::XAlongAStar, phi1, phi, turned ? phi2 + 30.0f : phi2, true, d);
      if (!Near(ang, ctf, turned ? 1 : 0) && ++differing <= 3)
      {
        ADD_FAILURE() << EbsdLaueGroup::Symbol(group) << " (" << phi1 << ", " << phi << ", " << phi2
                      << "): .ang " << Text(ang) << ", .ctf " << Text(ctf);
      }
    }
    EXPECT_EQ(differing, 0) << EbsdLaueGroup::Symbol(group);
  }
}

// Orientations worked out by hand (ND; Bunge angles): with Phi = 90 and
// phi1 = 0 the normal lies along (sin phi2, cos phi2, 0) of the crystal.
TEST(EbsdLaueColoring, OrientationsWorkedOutByHand)
{
  struct Case
  {
    const char* what;
    int group;
    Frame frame;
    float phi1, phi, phi2; // degrees
    Rgb colour;
  };
  const Case cases[] = {
    { "6/mmm identity: [0001]", 9, Frame::XAlongA, 0, 0, 0, { 255, 38, 38 } },
    { "6/mmm .ang, ND along y: azimuth 90 = [10-10] side", 9, Frame::XAlongA, 0, 90, 0, { 38, 38, 255 } },
    { "6/mmm .ctf, ND along y: azimuth 120 = a", 9, Frame::XAlongAStar, 0, 90, 0, { 38, 255, 38 } },
    { "6/mmm .ang, ND along x = a", 9, Frame::XAlongA, 0, 90, 90, { 38, 255, 38 } },
    { "6/mmm .ang, 45 degrees toward [10-10]", 9, Frame::XAlongA, 0, 45, 0, { 255, 38, 255 } },
    { "4/mmm, ND along [110]", 5, Frame::XAlongA, 0, 90, 45, { 38, 38, 255 } },
    // mmm, ND (0.5, 0.866, 0): azimuth 60 of 90: green 1/3, blue 2/3 -> 1/2, 1.
    { "mmm, azimuth 60", 3, Frame::XAlongAStar, 0, 90, 30, { 38, 146, 255 } },
    { "2/m, ND along b", 2, Frame::XAlongA, 0, 90, 0, { 255, 38, 38 } },
    // -1, theta 60, azimuth 270: red 1/3, green 1/6, blue 1/2 -> 2/3, 1/3, 1.
    { "-1, ND 60 degrees from c toward -y", 1, Frame::XAlongA, 0, 60, 180, { 182, 110, 255 } },
    { "m-3m, [101]", 11, Frame::XAlongAStar, 0, 45, 0, { 38, 255, 38 } },
    { "m-3, [111]", 10, Frame::XAlongA, 0, 54.7356f, 45, { 38, 38, 255 } },
  };
  for (const Case& c : cases)
  {
    const Rgb got = ColourOf(c.group, c.frame, c.phi1, c.phi, c.phi2, true);
    EXPECT_TRUE(Near(got, c.colour, 1)) << c.what << ": " << Text(got) << " not " << Text(c.colour);
  }
}

// m-3m, m-3 and every unknown group are the cubic formula itself, byte for
// byte, in both precisions.
TEST(EbsdLaueColoring, CubicKeysAreTheCubicFormula)
{
  std::mt19937 random(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int n = 0; n < 20000; ++n)
  {
    const float a = 6.3f * unit(random);
    const float b = 3.2f * unit(random);
    const float c = 6.3f * unit(random);
    unsigned char expected[3];
    unsigned char hkl[3];
    EbsdColoring::GenerateIPFColor<float, float>(a, b, c, 0.f, 1.f, 0.f, expected, hkl, false);
    unsigned char expectedDouble[3];
    EbsdColoring::GenerateIPFColor<double, double>(a, b, c, 0., 1., 0., expectedDouble, hkl, false);
    for (int group : { 0, 10, 11, 12, -3 })
    {
      for (Frame frame : { Frame::XAlongA, Frame::XAlongAStar })
      {
        unsigned char got[3];
        EbsdLaueColoring::GenerateIPFColor<float, float>(group, frame, a, b, c, 0.f, 1.f, 0.f, got, false);
        ASSERT_EQ(Rgb({ got[0], got[1], got[2] }), Rgb({ expected[0], expected[1], expected[2] }));
        EbsdLaueColoring::GenerateIPFColor<double, double>(group, frame, a, b, c, 0., 1., 0., got, false);
        ASSERT_EQ(Rgb({ got[0], got[1], got[2] }), Rgb({ expectedDouble[0], expectedDouble[1], expectedDouble[2] }));
      }
    }
  }
}

// Angles for the batch: random orientations with special values mixed in
// (not-a-number, infinite, beyond +-64 radians, the "not indexed" 4 pi).
struct Angles
{
  std::vector<float> phi1, phi, phi2;
};

Angles MakeAngles(size_t count, bool degrees, unsigned seed)
{
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float full = degrees ? 360.0f : 6.2831853f;
  const float half = degrees ? 180.0f : 3.1415927f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[][3] = { { 0, 0, 0 }, { 12.56637f, 12.56637f, 12.56637f }, { 0, 1.5707964f, 0 },
    { nan, 0, 0 }, { 0, inf, 0 }, { 1e20f, 0.5f, 0.5f }, { -64.0f, 1, 1 }, { 0, 90, 30 } };
  Angles a;
  for (size_t n = 0; n < count; ++n)
  {
    if (n % 41 == 3)
    {
      const float* s = specials[(n / 41) % (sizeof specials / sizeof specials[0])];
      a.phi1.push_back(s[0]);
      a.phi.push_back(s[1]);
      a.phi2.push_back(s[2]);
      continue;
    }
    a.phi1.push_back(unit(random) * full);
    a.phi.push_back(unit(random) * half);
    a.phi2.push_back(unit(random) * full);
  }
  // Exactly as long as the points: the sanitizer build then sees a read past
  // the last one.
  a.phi1.shrink_to_fit();
  a.phi.shrink_to_fit();
  a.phi2.shrink_to_fit();
  return a;
}

enum class Phases
{
  One,        // request.laueGroup for every point
  IntTable,   // phases + laueOfPhase
  FloatTable, // phaseValues + laueOfPhase
  FloatGrains, // phaseValues + laueOfPhase, one value over runs of 1 to 400 points (grains)
  IntGrains    // phases + laueOfPhase, likewise
};

struct BatchCase
{
  const char* what;
  size_t count;
  int laueGroup;
  Phases phases;
  Frame frame;
  float direction[3];
  bool degrees;
  bool gamma;
  bool mask;
};

const BatchCase BatchCases[] = {
  { "6/mmm, .ang frame", 100003, 9, Phases::One, Frame::XAlongA, { 0, 0, 1 }, false, false, false },
  { "6/mmm, .ctf frame, degrees", 100003, 9, Phases::One, Frame::XAlongAStar, { 1, 0, 0 }, true, false, false },
  { "-1, gamma, mask", 30000, 1, Phases::One, Frame::XAlongA, { 0, 1, 0 }, false, true, true },
  { "2/m", 30000, 2, Phases::One, Frame::XAlongA, { 0, 0, 1 }, false, false, false },
  { "cubic, masked", 30000, 11, Phases::One, Frame::XAlongA, { 0, 0, 1 }, false, false, true },
  { "every group, int phases", 200003, 0, Phases::IntTable, Frame::XAlongA, { 0, 0, 1 }, false, false, false },
  { "every group, float phases, .ctf, degrees, gamma, mask", 200003, 0, Phases::FloatTable,
    Frame::XAlongAStar, { 0.6f, -0.48f, 0.64f }, true, true, true },
  { "one point", 1, 7, Phases::One, Frame::XAlongAStar, { 0, 0, 1 }, false, false, true },
  { "a block and one, mixed", 129, 0, Phases::IntTable, Frame::XAlongA, { 0, 0, 1 }, false, false, true },
  { "no points", 0, 0, Phases::IntTable, Frame::XAlongA, { 0, 0, 1 }, false, false, true },
  // Blocks of one group and blocks of several, in every order.
  { "grains of every group, float phases, mask", 200003, 0, Phases::FloatGrains, Frame::XAlongA, { 0, 0, 1 },
    false, false, true },
  { "grains of every group, .ctf, degrees, gamma", 100003, 0, Phases::FloatGrains, Frame::XAlongAStar,
    { 1, 0, 0 }, true, true, false },
  { "grains of every group, int phases, gamma, mask", 100003, 0, Phases::IntGrains, Frame::XAlongA,
    { 0, 1, 0 }, false, true, true },
};

class KeyBatch : public testing::TestWithParam<BatchCase>
{
};

// Every byte of the batch is the one-point form's: the group from the phase
// table (values outside it: the cubic key), the gamma table on key colours,
// the unindexed colour as given.
TEST_P(KeyBatch, EveryByteEqualsTheOnePointForm)
{
  const BatchCase& c = GetParam();
  const Angles a = MakeAngles(c.count, c.degrees, 17u + static_cast<unsigned>(c.count));
  // Table index -> Laue group; phase values run past the table's end, and
  // the float values include some that are not whole numbers.
  const int laueOfPhase[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 999, 9, 9, 9 };
  const size_t phaseCount = sizeof laueOfPhase / sizeof laueOfPhase[0];
  std::vector<int> phases(c.count);
  std::vector<float> phaseValues(c.count);
  std::vector<unsigned char> indexed(c.count);
  std::mt19937 random(23);
  size_t grainLeft = 0;
  for (size_t n = 0; n < c.count; ++n)
  {
    phases[n] = static_cast<int>(random() % 20) - 2;
    phaseValues[n] = n % 97 == 5 ? 3.5f : (n % 89 == 1 ? std::numeric_limits<float>::quiet_NaN() : float(phases[n]));
    if (c.phases == Phases::FloatGrains || c.phases == Phases::IntGrains)
    {
      if (grainLeft == 0)
      {
        grainLeft = 1 + random() % 400;
      }
      else
      {
        phases[n] = phases[n - 1];
        phaseValues[n] = phaseValues[n - 1];
      }
      --grainLeft;
    }
    indexed[n] = random() % 7 != 0;
  }
  unsigned char gamma[256];
  ASSERT_TRUE(EbsdColoring::BuildGammaTable(0.7f, gamma));

  EbsdIPFColoring request;
  request.phi1 = a.phi1.data();
  request.phi = a.phi.data();
  request.phi2 = a.phi2.data();
  request.count = c.count;
  request.degrees = c.degrees;
  for (int k = 0; k < 3; ++k)
  {
    request.direction[k] = c.direction[k];
  }
  request.laueGroup = c.laueGroup;
  if (c.phases != Phases::One)
  {
    const bool ints = c.phases == Phases::IntTable || c.phases == Phases::IntGrains;
    request.phases = ints ? phases.data() : nullptr;
    request.phaseValues = ints ? nullptr : phaseValues.data();
    request.laueOfPhase = laueOfPhase;
    request.phaseCount = phaseCount;
  }
  request.frame = c.frame;
  request.indexed = c.mask ? indexed.data() : nullptr;
  request.unindexedColor[0] = 1;
  request.unindexedColor[1] = 2;
  request.unindexedColor[2] = 3;
  request.gamma = c.gamma ? gamma : nullptr;

  std::vector<unsigned char> batch(3 * c.count + 1, 0xA5);
  EbsdColoringBatch::GenerateIPFColors(request, batch.data());
  EXPECT_EQ(batch.back(), 0xA5);

  long differing = 0;
  for (size_t n = 0; n < c.count; ++n)
  {
    int group = c.laueGroup;
    if (c.phases != Phases::One)
    {
      const bool ints = c.phases == Phases::IntTable || c.phases == Phases::IntGrains;
      const float value = ints ? float(phases[n]) : phaseValues[n];
      const bool whole = value >= 0 && value < phaseCount && value == std::floor(value);
      group = whole ? laueOfPhase[static_cast<size_t>(value)] : 0;
    }
    unsigned char rgb[3];
    EbsdLaueColoring::GenerateIPFColor<float, float>(group, c.frame, a.phi1[n], a.phi[n], a.phi2[n],
      c.direction[0], c.direction[1], c.direction[2], rgb, c.degrees);
    for (int k = 0; k < 3; ++k)
    {
      unsigned char expected = c.gamma ? gamma[rgb[k]] : rgb[k];
      if (c.mask && !indexed[n])
      {
        expected = static_cast<unsigned char>(k + 1);
      }
      if (batch[3 * n + k] != expected && ++differing <= 5)
      {
        ADD_FAILURE() << c.what << ": point " << n << " group " << group << " (" << a.phi1[n] << ", "
                      << a.phi[n] << ", " << a.phi2[n] << ") channel " << k << ": " << int(batch[3 * n + k])
                      << " not " << int(expected);
      }
    }
  }
  EXPECT_EQ(differing, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyBatch, testing::ValuesIn(BatchCases));

// The cubic points of mixed-phase data are gathered and coloured by the cubic
// batch: on a large sample, every byte is still today's formula.
TEST(KeyBatchCubic, MixedPhaseCubicPointsKeepTheCubicFormula)
{
  const size_t count = 1000003;
  const Angles a = MakeAngles(count, false, 99);
  std::vector<int> phases(count);
  for (size_t n = 0; n < count; ++n)
  {
    phases[n] = (n * 2654435761u >> 7) % 3 == 0 ? 2 : 1;
  }
  const int laueOfPhase[] = { 0, 11, 9 };
  EbsdIPFColoring request;
  request.phi1 = a.phi1.data();
  request.phi = a.phi.data();
  request.phi2 = a.phi2.data();
  request.count = count;
  request.phases = phases.data();
  request.laueOfPhase = laueOfPhase;
  request.phaseCount = 3;
  std::vector<unsigned char> mixed(3 * count);
  EbsdColoringBatch::GenerateIPFColors(request, mixed.data());
  long differing = 0;
  for (size_t n = 0; n < count; ++n)
  {
    if (phases[n] != 1)
    {
      continue;
    }
    unsigned char rgb[3];
    unsigned char hkl[3];
    EbsdColoring::GenerateIPFColor<float, float>(a.phi1[n], a.phi[n], a.phi2[n], 0.f, 0.f, 1.f, rgb, hkl, false);
    if ((rgb[0] != mixed[3 * n] || rgb[1] != mixed[3 * n + 1] || rgb[2] != mixed[3 * n + 2]) && ++differing <= 5)
    {
      ADD_FAILURE() << "point " << n;
    }
  }
  EXPECT_EQ(differing, 0);
}

// The pictures: square, white outside, a black edge, the main axis red and
// the corners of the sector at the places reported.
TEST(EbsdLaueKeyImage, EveryGroupsPicture)
{
  for (int group = 1; group <= 11; ++group)
  {
    const EbsdKeyImage image = EbsdLaueKeyImage::Draw(group, 96);
    ASSERT_EQ(image.width, 96);
    ASSERT_EQ(image.height, 96);
    ASSERT_EQ(image.rgb.size(), size_t(96 * 96 * 3));
    auto at = [&](double x, double y) {
      x = std::min(95.0, std::max(0.0, x));
      y = std::min(95.0, std::max(0.0, y));
      const size_t i = 3 * (static_cast<size_t>(y) * 96 + static_cast<size_t>(x));
      return Rgb({ image.rgb[i], image.rgb[i + 1], image.rgb[i + 2] });
    };
    EXPECT_EQ(at(0, 0), Rgb({ 255, 255, 255 })) << group;
    ASSERT_GE(image.corners.size(), 2u) << group;
    // The first corner is the main axis ([001], [0001], [010] for 2/m): a few
    // pixels from it toward the middle of the sector the colour is still
    // mostly red; near the azimuth-0 corner ([101] for the cubic key), green.
    // The middle of the coloured pixels.
    double middleX = 0;
    double middleY = 0;
    long coloured = 0;
    for (int y = 0; y < 96; ++y)
    {
      for (int x = 0; x < 96; ++x)
      {
        const Rgb c = at(x, y);
        if (c != Rgb({ 255, 255, 255 }) && c != Rgb({ 0, 0, 0 }))
        {
          middleX += x + 0.5;
          middleY += y + 0.5;
          ++coloured;
        }
      }
    }
    ASSERT_GT(coloured, 96 * 96 / 10) << group;
    middleX /= coloured;
    middleY /= coloured;
    auto toward = [&](const EbsdKeyImage::Corner& from, double fraction) {
      // One row up: the triclinic disc is green just above its azimuth-0 line.
      return at(from.x + fraction * (middleX - from.x), from.y + fraction * (middleY - from.y) - 1);
    };
    const Rgb nearAxis = toward(image.corners[0], 0.3);
    EXPECT_EQ(nearAxis[0], 255) << group << " " << Text(nearAxis);
    const Rgb nearReference = toward(image.corners[1], 0.3);
    EXPECT_EQ(nearReference[1], 255) << group << " " << Text(nearReference);
    long black = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
    {
      black += image.rgb[i] == 0 && image.rgb[i + 1] == 0 && image.rgb[i + 2] == 0;
    }
    EXPECT_GT(black, 96) << "an edge around the sector of " << group;
  }
  EXPECT_EQ(EbsdLaueKeyImage::Draw(9, 96).corners[2].label, "10-10");
  EXPECT_EQ(EbsdLaueKeyImage::Draw(11, 96).corners[2].label, "111");
  for (int size : { 0, -5, EbsdLaueKeyImage::MinSize - 1, EbsdLaueKeyImage::MaxSize + 1 })
  {
    const EbsdKeyImage image = EbsdLaueKeyImage::Draw(9, size);
    EXPECT_EQ(image.width, 0) << size;
    EXPECT_TRUE(image.rgb.empty()) << size;
  }
}
} // namespace
