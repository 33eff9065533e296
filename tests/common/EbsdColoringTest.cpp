// The inverse pole figure colour formula and the gamma table, to the byte.

#include "common/EbsdColoring.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace
{
using Bytes = std::array<int, 3>;

struct ColourCase
{
  // Streamed into each failed expectation, because the rows share one test body and the text tells
  // them apart.
  const char* what;
  float phi1, phi, phi2;
  float direction[3];
  bool degrees;
  Bytes rgb;
  // The crystal direction as 100 times its components, sorted ascending and truncated: at [101]
  // 0.7071 gives 70, at [111] 0.577 gives 57. The sorting is why ND, RD and TD at the identity all
  // read 0, 0, 100.
  Bytes hkl;
};

const ColourCase ColourCases[] = {
  { "identity, ND", 0, 0, 0, { 0, 0, 1 }, false, { 255, 0, 0 }, { 0, 0, 100 } },
  { "identity, RD", 0, 0, 0, { 1, 0, 0 }, false, { 255, 0, 0 }, { 0, 0, 100 } },
  { "identity, TD", 0, 0, 0, { 0, 1, 0 }, false, { 255, 0, 0 }, { 0, 0, 100 } },
  { "[101]", 0, 0.7853981f, 0, { 0, 0, 1 }, false, { 38, 255, 38 }, { 0, 70, 70 } },
  { "[111]", 0, 0.9553166f, 0.7853982f, { 0, 0, 1 }, false, { 38, 38, 255 }, { 57, 57, 57 } },
  { "near [001]", 0.02f, 0.02f, 0, { 0, 0, 1 }, false, { 255, 43, 38 }, { 0, 1, 99 } },
  { "[001]-[101] edge", 0, 0.2f, 0, { 0, 0, 1 }, false, { 255, 112, 38 }, { 0, 19, 98 } },
  { "[101] in degrees", 0, 45, 0, { 0, 0, 1 }, true, { 38, 255, 38 }, { 0, 70, 70 } },
  { "zero direction", 0.3f, 0.4f, 0.5f, { 0, 0, 0 }, false, { 0, 0, 0 }, { 0, 0, 0 } },
};

class IPFColour : public testing::TestWithParam<ColourCase>
{
};

TEST_P(IPFColour, FloatInstanceGivesTheReferenceBytes)
{
  const ColourCase& c = GetParam();
  // Both outputs start at 1, so the zero direction row passes only if its zeros are really
  // written.
  unsigned char rgb[3] = { 1, 1, 1 };
  unsigned char hkl[3] = { 1, 1, 1 };
  EbsdColoring::GenerateIPFColor<float, float>(c.phi1, c.phi, c.phi2, c.direction[0],
    c.direction[1], c.direction[2], rgb, hkl, c.degrees);
  EXPECT_EQ((Bytes{ rgb[0], rgb[1], rgb[2] }), c.rgb) << c.what;
  EXPECT_EQ((Bytes{ hkl[0], hkl[1], hkl[2] }), c.hkl) << c.what;
}

// The double instance rounds differently in places but must land on the same
// bytes for these directions; at [101] its cosine is 1.0000000171, which
// without clamping would make the green channel not a number.
TEST_P(IPFColour, DoubleInstanceAgrees)
{
  const ColourCase& c = GetParam();
  unsigned char rgb[3];
  unsigned char hkl[3];
  EbsdColoring::GenerateIPFColor<double, double>(c.phi1, c.phi, c.phi2, c.direction[0],
    c.direction[1], c.direction[2], rgb, hkl, c.degrees);
  EXPECT_EQ((Bytes{ rgb[0], rgb[1], rgb[2] }), c.rgb) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ReferenceOrientations, IPFColour, testing::ValuesIn(ColourCases));

TEST(IPFColourArrayForm, TakesRadians)
{
  const float eulers[3] = { 0, 0.7853981f, 0 };
  const float direction[3] = { 0, 0, 1 };
  unsigned char rgb[3];
  unsigned char hkl[3];
  // This overload takes no degrees flag. Read as degrees, 0.785 would lie next to [001] and come
  // out red instead of green.
  EbsdColoring::GenerateIPFColor(eulers, direction, rgb, hkl);
  EXPECT_EQ((Bytes{ rgb[0], rgb[1], rgb[2] }), (Bytes{ 38, 255, 38 }));
}

TEST(IPFColourRange, EveryChannelIn38To255WithOneAt255)
{
  const float direction[3] = { 0, 0, 1 };
  for (int a = 0; a < 20; ++a)
  {
    // Starts at 1 because at phi = 0 the normal is [001] whatever the other two angles are.
    for (int b = 1; b < 20; ++b)
    {
      for (int c = 0; c < 20; ++c)
      {
        unsigned char rgb[3];
        unsigned char hkl[3];
        EbsdColoring::GenerateIPFColor<float, float>(0.31f * a, 0.157f * b, 0.31f * c,
          direction[0], direction[1], direction[2], rgb, hkl, false);
        const int largest = std::max({ rgb[0], rgb[1], rgb[2] });
        EXPECT_EQ(largest, 255);
        for (unsigned char channel : rgb)
        {
          // 38 is the floor of a channel: 0.15 * 255 = 38.25, truncated.
          EXPECT_GE(channel, 38);
        }
      }
    }
  }
}

TEST(IPFColourNaN, AnglesThatAreNotNumbersGiveBytesNotUndefinedBehaviour)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  unsigned char rgb[3] = { 1, 1, 1 };
  unsigned char hkl[3] = { 1, 1, 1 };
  // Converting a not-a-number to an integer type is undefined in C++, so it has to be caught
  // before the bytes are made; black is the agreed result.
  EbsdColoring::GenerateIPFColor<float, float>(nan, nan, nan, 0.f, 0.f, 1.f, rgb, hkl, false);
  EXPECT_EQ((Bytes{ rgb[0], rgb[1], rgb[2] }), (Bytes{ 0, 0, 0 }));
  EXPECT_EQ((Bytes{ hkl[0], hkl[1], hkl[2] }), (Bytes{ 0, 0, 0 }));
}

TEST(TripletSort, SortsAscendingAlsoInPlace)
{
  float values[3] = { 3.f, 1.f, 2.f };
  // The output overlaps the inputs: all three must be read before the first write, or storing 1 in
  // values[0] would lose the 3.
  EbsdColoring::TripletSort(values[0], values[1], values[2], values);
  EXPECT_EQ(values[0], 1.f);
  EXPECT_EQ(values[1], 2.f);
  EXPECT_EQ(values[2], 3.f);
  int sorted[3];
  EbsdColoring::TripletSort(2, 2, -1, sorted);
  EXPECT_EQ(sorted[0], -1);
  EXPECT_EQ(sorted[1], 2);
  EXPECT_EQ(sorted[2], 2);
}

TEST(EulerAnglesName, IsTheFieldDataArrayName)
{
  EXPECT_STREQ(EbsdColoring::EulerAngles(), "Euler_Angles");
}

struct GammaCase
{
  float gamma;
  int input;
  int output;
};

class GammaTable : public testing::TestWithParam<GammaCase>
{
};

TEST_P(GammaTable, Entry)
{
  unsigned char table[256];
  // ASSERT rather than EXPECT: after a refusal the table would be uninitialised and must not be
  // read.
  ASSERT_TRUE(EbsdColoring::BuildGammaTable(GetParam().gamma, table));
  EXPECT_EQ(table[GetParam().input], GetParam().output);
}

// The factor is the exponent itself: 255 * (38 / 255)^0.7 = 67.3 gives 67. A factor of 1 is not
// the identity, as 38 becomes 37 and 255 becomes 254.
INSTANTIATE_TEST_SUITE_P(Values, GammaTable,
  testing::Values(GammaCase{ 0.7f, 0, 0 }, GammaCase{ 0.7f, 38, 67 }, GammaCase{ 0.7f, 100, 132 },
    GammaCase{ 0.7f, 128, 157 }, GammaCase{ 0.7f, 255, 254 }, GammaCase{ 1.0f, 38, 37 },
    GammaCase{ 1.0f, 255, 254 }, GammaCase{ 2.5f, 255, 254 }, GammaCase{ 10.0f, 255, 254 },
    GammaCase{ 1e-30f, 1, 254 }));

TEST(GammaTableRefused, FactorsWithoutACurveLeaveTheTableAlone)
{
  // The limits are tight against the accepted values above: 10 passes and 10.01 does not, 1e-30
  // passes and 0 does not.
  const float refused[] = { 0.f, -0.7f, std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 10.01f,
    1e30f };
  for (float gamma : refused)
  {
    unsigned char table[256];
    // A marker in one entry shows whether a refused call wrote there; the other entries stay unset
    // and are not read.
    table[38] = 7;
    EXPECT_FALSE(EbsdColoring::BuildGammaTable(gamma, table)) << gamma;
    EXPECT_EQ(table[38], 7) << gamma;
  }
}
} // namespace
