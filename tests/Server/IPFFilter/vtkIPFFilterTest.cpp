// vtkIPFFilter driven directly: block lookup, angle units, directions, gamma,
// extents, the error texts, and threaded colouring against the formula.

#include "Server/IPFFilter/vtkIPFFilter.h"
#include "common/EbsdColoring.h"
#include "tests/Server/OrvexVtkTestUtils.h"

#include "vtkCallbackCommand.h"
#include "vtkDoubleArray.h"
#include "vtkExecutive.h"
#include "vtkFieldData.h"
#include "vtkIntArray.h"
#include "vtkPolyData.h"
#include "vtkSMPTools.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkTrivialProducer.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <random>

namespace
{
using OrvexVtkTest::FloatImage;
using OrvexVtkTest::MessageCatcher;
using OrvexVtkTest::SetBlock;
using Bytes = std::array<int, 3>;

// Runs vtkIPFFilter on small synthetic scans and compares the bytes it writes with fixed reference
// colours or with the colouring formula called directly. Angles collects Euler angles point by
// point, Scan turns them into a multi-block data set, and RunFilter feeds that through a trivial
// producer and returns the result code, output image and caught messages in one FilterRun.
// Expected gives the colour that FilterRun::Colour should read back. Point order is the shared
// convention: angle n belongs to image point n, with i running fastest, so tests on cut-down
// extents must translate output point ids back to scan indices.
struct Angles
{
  // Parallel arrays: index n in each belongs to the same point. Add appends to the three together,
  // which keeps their lengths equal.
  std::vector<float> Phi1, Phi, Phi2;
  void Add(float a, float b, float c)
  {
    Phi1.push_back(a);
    Phi.push_back(b);
    Phi2.push_back(c);
  }
};

// The scan sources' layout: Phi1, Phi, Phi2, then a quality block; field data
// with one unnamed integer, the angle unit (1 radians, 2 degrees).
vtkSmartPointer<vtkMultiBlockDataSet> Scan(const int extent[6], const Angles& angles, int unit = 1,
  const char* const names[3] = nullptr)
{
  static const char* const defaultNames[3] = { "Phi1", "Phi", "Phi2" };
  // Tests of the name lookup pass their own three names; the quality block's name stays fixed.
  if (!names)
  {
    names = defaultNames;
  }
  auto scan = vtkSmartPointer<vtkMultiBlockDataSet>::New();
  SetBlock(scan, 0, FloatImage(extent, angles.Phi1), names[0]);
  SetBlock(scan, 1, FloatImage(extent, angles.Phi), names[1]);
  SetBlock(scan, 2, FloatImage(extent, angles.Phi2), names[2]);
  SetBlock(scan, 3, FloatImage(extent, {}), "Image Quality");
  // A unit of 0 is not a marker value: it leaves the field data without any array, which is how
  // the tests build a scan with no marker.
  if (unit != 0)
  {
    vtkNew<vtkIntArray> marker;
    marker->InsertNextValue(unit);
    scan->GetFieldData()->AddArray(marker);
  }
  return scan;
}

// Holds smart pointers to the filter and its producer as well as the output, so a test can change
// the input or settings after RunFilter returns and update the same pipeline again.
struct FilterRun
{
  int Result = 0;
  vtkSmartPointer<vtkImageData> Output;
  vtkSmartPointer<MessageCatcher> Messages = vtkSmartPointer<MessageCatcher>::New();
  vtkSmartPointer<vtkIPFFilter> Filter = vtkSmartPointer<vtkIPFFilter>::New();
  vtkSmartPointer<vtkTrivialProducer> Producer = vtkSmartPointer<vtkTrivialProducer>::New();

  // The point id counts within the output image, not within the scan, and the two differ when a
  // smaller extent was requested. Output must be set and hold the colour array, so tests assert
  // the result first. The components come back as doubles, which hold byte values exactly.
  Bytes Colour(vtkIdType point) const
  {
    vtkDataArray* colours = Output->GetPointData()->GetArray("Orientation Coloring");
    return { static_cast<int>(colours->GetComponent(point, 0)),
      static_cast<int>(colours->GetComponent(point, 1)),
      static_cast<int>(colours->GetComponent(point, 2)) };
  }
};

// Runs the filter on input; with wholeExtent the producer publishes that
// whole extent, with updateExtent that extent is requested.
FilterRun RunFilter(vtkDataObject* input, const std::function<void(vtkIPFFilter*)>& configure = {},
  const int* wholeExtent = nullptr, const int* updateExtent = nullptr)
{
  FilterRun run;
  // Observers go on before anything runs, so errors of the first pass are caught. The executive is
  // a separate object that raises its own errors, hence the second call.
  run.Messages->Observe(run.Filter);
  run.Messages->Observe(run.Filter->GetExecutive());
  run.Producer->SetOutput(input);
  if (wholeExtent)
  {
    // SetWholeExtent takes a non-const pointer, hence the cast.
    run.Producer->SetWholeExtent(const_cast<int*>(wholeExtent));
  }
  run.Filter->SetInputConnection(run.Producer->GetOutputPort());
  // Settings and extra observers are applied before the first update, so the single pass below
  // already sees them.
  if (configure)
  {
    configure(run.Filter);
  }
  if (updateExtent)
  {
    // The information pass comes first, so that the producer's whole extent has reached the filter
    // before a part of it is requested.
    run.Filter->UpdateInformation();
    run.Result = run.Filter->UpdateExtent(updateExtent);
  }
  else
  {
    // Updating through the executive gives a success code; vtkAlgorithm::Update() without
    // arguments returns nothing.
    run.Result = run.Filter->GetExecutive()->Update();
  }
  // Becomes null if the output is not a vtkImageData, which the callers' assertions then have to
  // catch.
  run.Output = vtkImageData::SafeDownCast(run.Filter->GetOutputDataObject(0));
  return run;
}

// Calls the formula for one point, without the filter, its threading or its extent handling, so a
// difference points at those. The hkl result is required by the call but not used. Bytes holds
// ints, so that a failed comparison prints numbers rather than characters.
Bytes Expected(float a, float b, float c, const float direction[3], bool degrees = false)
{
  unsigned char rgb[3];
  unsigned char hkl[3];
  EbsdColoring::GenerateIPFColor<float, float>(
    a, b, c, direction[0], direction[1], direction[2], rgb, hkl, degrees);
  return { rgb[0], rgb[1], rgb[2] };
}

// Sample directions as unit vectors, in the form Expected passes on to the formula: normal along
// z, rolling along x, transverse along y.
const float ND[3] = { 0, 0, 1 };
const float RD[3] = { 1, 0, 0 };
const float TD[3] = { 0, 1, 0 };

// Orientations of the colour key, one per point of a 3 x 2 image.
Angles KeyOrientations()
{
  // The order matters: tests address these by point id. In the 3 x 2 image, ids 0 to 2 form row 0
  // and ids 3 to 5 form row 1.
  Angles a;
  a.Add(0, 0, 0);                   // [001] for ND: (255, 0, 0)
  a.Add(0, 0.7853981f, 0);          // [101]: (38, 255, 38)
  a.Add(0, 0.9553166f, 0.7853982f); // [111]: (38, 38, 255)
  a.Add(0.02f, 0.02f, 0);           // near [001]: (255, 43, 38)
  a.Add(0, 0.2f, 0);                // [001]-[101] edge: (255, 112, 38)
  // A general orientation with no colour written down; it is checked against Expected instead.
  a.Add(1.1f, 0.6f, 2.3f);
  return a;
}

// VTK extents include both ends: 0..2 by 0..1 by 0..0 is 3 x 2 x 1, so 6 points.
const int Extent32[6] = { 0, 2, 0, 1, 0, 0 };

// The first five points are held against literal colours, so a change in the formula itself shows
// up here; comparing with Expected alone would follow such a change unnoticed.
TEST(IPFFilter, ColoursTheReferenceOrientations)
{
  FilterRun run = RunFilter(Scan(Extent32, KeyOrientations()));
  ASSERT_EQ(run.Result, 1);
  ASSERT_TRUE(run.Output);
  const Bytes reference[5] = { { 255, 0, 0 }, { 38, 255, 38 }, { 38, 38, 255 }, { 255, 43, 38 },
    { 255, 112, 38 } };
  for (int i = 0; i < 5; ++i)
  {
    EXPECT_EQ(run.Colour(i), reference[i]) << "point " << i;
  }
  EXPECT_EQ(run.Colour(5), Expected(1.1f, 0.6f, 2.3f, ND));
}

// Only the Phi block gets this spacing and origin, so the output must take its geometry from block
// 1 and not from Phi1 or Phi2.
TEST(IPFFilter, OutputIsOneColourImageWithThePhiBlocksGeometry)
{
  auto scan = Scan(Extent32, KeyOrientations());
  vtkImageData* phi = vtkImageData::SafeDownCast(scan->GetBlock(1));
  phi->SetSpacing(0.5, 0.25, 1.0);
  phi->SetOrigin(1.0, 2.0, 0.0);
  FilterRun run = RunFilter(scan);
  ASSERT_EQ(run.Result, 1);
  vtkPointData* pd = run.Output->GetPointData();
  EXPECT_EQ(pd->GetNumberOfArrays(), 1);
  vtkDataArray* colours = pd->GetScalars();
  ASSERT_TRUE(colours);
  EXPECT_STREQ(colours->GetName(), "Orientation Coloring");
  EXPECT_STREQ(vtkIPFFilter::OrientationColoring(), "Orientation Coloring");
  EXPECT_EQ(colours->GetDataType(), VTK_UNSIGNED_CHAR);
  EXPECT_EQ(colours->GetNumberOfComponents(), 3);
  EXPECT_EQ(colours->GetNumberOfTuples(), 6);
  const double* spacing = run.Output->GetSpacing();
  const double* origin = run.Output->GetOrigin();
  // The outer parentheses keep the commas of the array type and its braces from splitting the
  // macro's arguments.
  EXPECT_EQ((std::array<double, 3>{ spacing[0], spacing[1], spacing[2] }),
    (std::array<double, 3>{ 0.5, 0.25, 1.0 }));
  EXPECT_EQ((std::array<double, 3>{ origin[0], origin[1], origin[2] }),
    (std::array<double, 3>{ 1.0, 2.0, 0.0 }));
}

// One combination of the three direction flags and the direction that must win. The text in what
// appears in the failure message.
struct DirectionCase
{
  const char* what;
  bool nd, rd, td;
  const float* direction;
};

class IPFFilterDirection : public testing::TestWithParam<DirectionCase>
{
};

TEST_P(IPFFilterDirection, ChoosesTheSampleDirection)
{
  const DirectionCase& c = GetParam();
  const Angles angles = KeyOrientations();
  FilterRun run = RunFilter(Scan(Extent32, angles), [&](vtkIPFFilter* f) {
    // Sets the three flags explicitly, so the outcome does not rest on the filter's defaults.
    f->SetNormalDirection(c.nd);
    f->SetRollingDirection(c.rd);
    f->SetTransverseDirection(c.td);
  });
  ASSERT_EQ(run.Result, 1);
  for (int i = 0; i < 6; ++i)
  {
    EXPECT_EQ(run.Colour(i), Expected(angles.Phi1[i], angles.Phi[i], angles.Phi2[i], c.direction))
      << c.what << ", point " << i;
  }
}

// The last three rows fix the precedence: rolling wins over transverse, rolling also wins when the
// three are on, and with none set the normal direction is used.
INSTANTIATE_TEST_SUITE_P(Flags, IPFFilterDirection,
  testing::Values(DirectionCase{ "ND", true, false, false, ND },
    DirectionCase{ "RD", false, true, false, RD }, DirectionCase{ "TD", false, false, true, TD },
    DirectionCase{ "RD and TD: RD", false, true, true, RD },
    DirectionCase{ "all off: ND", false, false, false, ND },
    DirectionCase{ "all on: RD", true, true, true, RD }));

// Uses points 1 and 2 of the colour key written in degrees: 45 is 0.7853981 radians and 54.7356 is
// 0.9553166. With marker 2 the first must give the same (38, 255, 38) as in the radian test.
TEST(IPFFilter, DegreesMarkerConvertsTheAngles)
{
  Angles degrees;
  degrees.Add(0, 45, 0);
  degrees.Add(0, 54.7356f, 45);
  const int extent[6] = { 0, 1, 0, 0, 0, 0 };

  FilterRun ctf = RunFilter(Scan(extent, degrees, 2));
  ASSERT_EQ(ctf.Result, 1);
  EXPECT_EQ(ctf.Colour(0), (Bytes{ 38, 255, 38 }));
  EXPECT_EQ(ctf.Colour(1), Expected(0, 54.7356f, 45, ND, true));

  // Marker 1, no marker, or a marker that is not an integer array: radians.
  for (int unit : { 1, 0 })
  {
    FilterRun radians = RunFilter(Scan(extent, degrees, unit));
    ASSERT_EQ(radians.Result, 1);
    // The number 45 is now taken as 45 radians, so the colour must equal the formula's without
    // conversion.
    EXPECT_EQ(radians.Colour(0), Expected(0, 45, 0, ND, false)) << "unit " << unit;
  }
  // Unit 0 leaves the field data empty, so the double array added below is the only candidate. Its
  // value 2.0 would mean degrees if the type were ignored.
  auto floatMarker = Scan(extent, degrees, 0);
  vtkNew<vtkDoubleArray> marker;
  marker->InsertNextValue(2.0);
  floatMarker->GetFieldData()->AddArray(marker);
  FilterRun notInteger = RunFilter(floatMarker);
  EXPECT_EQ(notInteger.Colour(0), Expected(0, 45, 0, ND, false));
}

// Names for blocks 0, 1 and 2 in that order, and whether the filter should find its three angles
// under them.
struct NameCase
{
  const char* names[3];
  bool found;
};

class IPFFilterBlockNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(IPFFilterBlockNames, MatchIgnoringCaseOnly)
{
  const NameCase& c = GetParam();
  FilterRun run = RunFilter(Scan(Extent32, KeyOrientations(), 1, c.names));
  EXPECT_EQ(run.Result, c.found ? 1 : 0);
  // Checked both ways: the error must appear when a name is missing and must be absent when the
  // run succeeds.
  EXPECT_EQ(run.Messages->HasError("One of the phi data sets was NULL. This can not be."), !c.found);
}

// The blank in "phi 1" shows that names must match whole, apart from case. In the last row Phi1
// occurs twice and Phi not at all: a duplicate does not stand in for the missing angle.
INSTANTIATE_TEST_SUITE_P(Names, IPFFilterBlockNames,
  testing::Values(NameCase{ { "Phi1", "Phi", "Phi2" }, true },
    NameCase{ { "PHI1", "pHi", "phi2" }, true }, NameCase{ { "phi 1", "Phi", "Phi2" }, false },
    NameCase{ { "Phi1", "Phi", "Euler3" }, false }, NameCase{ { "Phi1", "Phi1", "Phi2" }, false }));

TEST(IPFFilter, UnnamedBlockMatchesNoAngleName)
{
  const char* const names[3] = { "Phi1", "Phi", "Phi2" };
  auto scan = Scan(Extent32, KeyOrientations(), 1, names);
  // Phi keeps its image but loses its name.
  scan->GetMetaData(1u)->Remove(vtkCompositeDataSet::NAME());
  // Guards the set-up: if the name were still there, the run below would test nothing new.
  ASSERT_FALSE(scan->GetMetaData(1u)->Has(vtkCompositeDataSet::NAME()));
  FilterRun run = RunFilter(scan);
  EXPECT_EQ(run.Result, 0);
  EXPECT_TRUE(run.Messages->HasError("One of the phi data sets was NULL"));
}

// With the zero angles of block 1, point 1 would be (255, 0, 0). Block 4, named "phi" in lower
// case, holds 0.7853981 there, which gives (38, 255, 38), so the colour tells which block was
// used.
TEST(IPFFilter, LaterBlockOfTheSameNameWins)
{
  Angles zeros;
  for (int i = 0; i < 6; ++i)
  {
    zeros.Add(0, 0, 0);
  }
  auto scan = Scan(Extent32, zeros);
  Angles key = KeyOrientations();
  SetBlock(scan, 4, FloatImage(Extent32, key.Phi), "phi");
  FilterRun run = RunFilter(scan);
  ASSERT_EQ(run.Result, 1);
  EXPECT_EQ(run.Colour(1), Expected(0, key.Phi[1], 0, ND));
}

TEST(IPFFilter, BlocksThatAreNotImagesAreSkipped)
{
  auto scan = Scan(Extent32, KeyOrientations());
  vtkNew<vtkPolyData> notAnImage;
  // Block 0 keeps the right name and changes only its type, so the failure comes from the type and
  // not from the lookup by name.
  SetBlock(scan, 0, notAnImage, "Phi1");
  FilterRun run = RunFilter(scan);
  EXPECT_EQ(run.Result, 0);
  EXPECT_TRUE(run.Messages->HasError("One of the phi data sets was NULL"));
}

TEST(IPFFilter, TwoBlocksAreTooFew)
{
  auto scan = vtkSmartPointer<vtkMultiBlockDataSet>::New();
  SetBlock(scan, 0, FloatImage(Extent32, {}), "phi1");
  SetBlock(scan, 1, FloatImage(Extent32, {}), "phi");
  FilterRun run = RunFilter(scan);
  EXPECT_EQ(run.Result, 0);
  // Phi2 is missing here as well, yet the error expected is the one about the number of blocks.
  EXPECT_TRUE(run.Messages->HasError("3 Datasets MUST be inside the MultiBlock data set to use."));
}

// Each case breaks one property of the Phi block's scalars and leaves the others right, so every
// condition of the check is needed to pass.
TEST(IPFFilter, AngleArraysThatAreNotOneFloatPerPointAreRefused)
{
  struct Case
  {
    const char* what;
    std::function<void(vtkImageData*)> spoil;
  };
  const Case cases[] = {
    { "doubles",
      [](vtkImageData* image) {
        // One value per point as required; only the type is wrong.
        vtkNew<vtkDoubleArray> d;
        d->SetNumberOfTuples(image->GetNumberOfPoints());
        d->Fill(0.0);
        image->GetPointData()->SetScalars(d);
      } },
    { "three components",
      [](vtkImageData* image) {
        // Floats with one tuple per point; only the number of components is wrong.
        vtkNew<vtkFloatArray> f;
        f->SetNumberOfComponents(3);
        f->SetNumberOfTuples(image->GetNumberOfPoints());
        f->Fill(0.0);
        image->GetPointData()->SetScalars(f);
      } },
    { "too few values",
      [](vtkImageData* image) {
        vtkNew<vtkFloatArray> f;
        // One short: 5 values for the 6 points of the image.
        f->SetNumberOfTuples(image->GetNumberOfPoints() - 1);
        f->Fill(0.0);
        image->GetPointData()->SetScalars(f);
      } },
    { "no scalars", [](vtkImageData* image) { image->GetPointData()->Initialize(); } },
  };
  for (const Case& c : cases)
  {
    // A fresh scan for each case, so that the damage of one does not carry over to the next.
    auto scan = Scan(Extent32, KeyOrientations());
    c.spoil(vtkImageData::SafeDownCast(scan->GetBlock(1)));
    FilterRun run = RunFilter(scan);
    EXPECT_EQ(run.Result, 0) << c.what;
    EXPECT_TRUE(run.Messages->HasError(
      "Block 1 (\"Phi\") does not hold one 32-bit float per point as its scalars."))
      << c.what;
  }
}

TEST(IPFFilter, GammaCorrectionGoesThroughTheTable)
{
  Angles a;
  a.Add(0, 0.7853981f, 0); // (38, 255, 38)
  const int extent[6] = { 0, 0, 0, 0, 0, 0 };
  FilterRun run = RunFilter(Scan(extent, a), [](vtkIPFFilter* f) { f->SetUseGammaCorrection(true); });
  ASSERT_EQ(run.Result, 1);
  // With the default factor the table maps 38 to 67 and 255 to 254.
  EXPECT_EQ(run.Colour(0), (Bytes{ 67, 254, 67 }));
  FilterRun linear = RunFilter(Scan(extent, a), [](vtkIPFFilter* f) {
    f->SetUseGammaCorrection(true);
    f->SetGammaCorrectionFactor(1.0f);
  });
  // A factor of 1 is not the identity: the table gives one less here, 37 for 38 and 254 for 255.
  // Skipping the table for factor 1 would change these colours.
  EXPECT_EQ(linear.Colour(0), (Bytes{ 37, 254, 37 }));
}

// NaN needs care in a range check, since it compares false with everything: a test for "too small
// or too large" would let it through. The second run keeps the same factor with correction off and
// must give the plain colour, so the factor may be judged only when it is used.
TEST(IPFFilter, GammaFactorWithoutACurveFailsOnlyWhenUsed)
{
  Angles a;
  a.Add(0, 0.7853981f, 0);
  const int extent[6] = { 0, 0, 0, 0, 0, 0 };
  for (float factor : { 0.0f, -0.7f, std::numeric_limits<float>::quiet_NaN(),
         std::numeric_limits<float>::infinity(), 11.0f })
  {
    FilterRun on = RunFilter(Scan(extent, a), [&](vtkIPFFilter* f) {
      f->SetUseGammaCorrection(true);
      f->SetGammaCorrectionFactor(factor);
    });
    EXPECT_EQ(on.Result, 0) << factor;
    EXPECT_TRUE(on.Messages->HasError(
      "is outside the accepted range: greater than 0 and at most 10."))
      << factor;
    FilterRun off = RunFilter(Scan(extent, a), [&](vtkIPFFilter* f) { f->SetGammaCorrectionFactor(factor); });
    EXPECT_EQ(off.Result, 1) << factor;
    EXPECT_EQ(off.Colour(0), (Bytes{ 38, 255, 38 })) << factor;
  }
}

// Extents: the output is the requested extent cut down to the angle images,
// a point's colour never depends on the extent asked for, and nothing is
// read outside the angle arrays.
std::array<int, 6> ExtentOf(vtkImageData* image)
{
  // GetExtent returns a pointer into the image; the copy can be compared and printed by value.
  const int* e = image->GetExtent();
  return { e[0], e[1], e[2], e[3], e[4], e[5] };
}

// Publishes and requests 4 x 3 points while the angles cover 3 x 2. The output shrinks to the
// angle images, so output and scan ids agree and one index serves both.
TEST(IPFFilter, RequestedExtentLargerThanTheAnglesGivesTheAngleImages)
{
  const Angles angles = KeyOrientations();
  const int whole[6] = { 0, 3, 0, 2, 0, 0 };
  FilterRun run = RunFilter(Scan(Extent32, angles), {}, whole, whole);
  ASSERT_EQ(run.Result, 1);
  EXPECT_EQ(ExtentOf(run.Output), (std::array<int, 6>{ 0, 2, 0, 1, 0, 0 }));
  for (int i = 0; i < 6; ++i)
  {
    EXPECT_EQ(run.Colour(i), Expected(angles.Phi1[i], angles.Phi[i], angles.Phi2[i], ND));
  }
}

TEST(IPFFilter, SmallerRequestedExtentTakesTheMatchingPoints)
{
  const Angles angles = KeyOrientations();
  auto scan = Scan(Extent32, angles);
  // Columns 1 to 2 of row 1. Scan ids are j * 3 + i, so these are points 4 and 5, while the output
  // numbers them 0 and 1.
  const int part[6] = { 1, 2, 1, 1, 0, 0 };
  FilterRun run = RunFilter(scan, {}, Extent32, part);
  ASSERT_EQ(run.Result, 1);
  ASSERT_EQ(run.Output->GetNumberOfPoints(), 2);
  EXPECT_EQ(run.Colour(0), Expected(angles.Phi1[4], angles.Phi[4], angles.Phi2[4], ND));
  EXPECT_EQ(run.Colour(1), Expected(angles.Phi1[5], angles.Phi[5], angles.Phi2[5], ND));
}

TEST(IPFFilter, AngleImagesOfDifferentExtentsGiveTheirCommonPart)
{
  const Angles angles = KeyOrientations();
  auto scan = Scan(Extent32, angles);
  // Phi2 covers row 1 only, so its own ids 0 to 2 lie where the other two images have ids 3 to 5.
  // Using one common index for the three arrays would mix up points.
  const int oneRow[6] = { 0, 2, 1, 1, 0, 0 };
  SetBlock(scan, 2, FloatImage(oneRow, { angles.Phi2[3], angles.Phi2[4], angles.Phi2[5] }), "Phi2");
  FilterRun run = RunFilter(scan);
  ASSERT_EQ(run.Result, 1);
  EXPECT_EQ(ExtentOf(run.Output), (std::array<int, 6>{ 0, 2, 1, 1, 0, 0 }));
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(run.Colour(i),
      Expected(angles.Phi1[3 + i], angles.Phi[3 + i], angles.Phi2[3 + i], ND));
  }

  // No common part at all: an empty image, not a failure.
  const int elsewhere[6] = { 5, 6, 0, 1, 0, 0 };
  // Columns 5 to 6 do not meet columns 0 to 2 of the other images.
  SetBlock(scan, 2, FloatImage(elsewhere, {}), "Phi2");
  FilterRun none = RunFilter(scan);
  ASSERT_EQ(none.Result, 1);
  EXPECT_EQ(none.Output->GetNumberOfPoints(), 0);
}

TEST(IPFFilter, OutputCarriesTheInputsWholeExtentAndDropsItWhenItGoes)
{
  auto scan = Scan(Extent32, KeyOrientations());
  FilterRun run = RunFilter(scan, {}, Extent32);
  vtkInformation* info = run.Filter->GetOutputInformation(0);
  ASSERT_TRUE(info->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()));
  int whole[6];
  info->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), whole);
  EXPECT_EQ((std::array<int, 6>{ whole[0], whole[1], whole[2], whole[3], whole[4], whole[5] }),
    (std::array<int, 6>{ 0, 2, 0, 1, 0, 0 }));
  // A new input without a whole extent: the old one must not linger (the
  // executive then publishes the empty extent).
  vtkNew<vtkTrivialProducer> plain;
  plain->SetOutput(scan);
  run.Filter->SetInputConnection(plain->GetOutputPort());
  run.Filter->UpdateInformation();
  // The same information object as before is read again, now after the change of input.
  info->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), whole);
  // A first index above the last, such as 0 and -1, is how VTK writes an empty extent.
  EXPECT_GT(whole[0], whole[1]);
}

// Scans large enough to run on several threads give exactly the colours of
// the formula, and the host's global SMP backend is left as it was. The
// colouring is cut into slices of at least 2^21 points (or of whole rows of
// that many points when a smaller extent is requested): the larger scans
// cross a slice boundary and end in a partial slice.
struct ThreadedCase
{
  const char* Name;
  int Cols;
  int Rows;
  // Given as inclusive bounds in scan indices; a minimum above the maximum in i marks the empty
  // one.
  int Requested[6]; // empty: the whole scan
};

class IPFFilterThreaded : public testing::TestWithParam<ThreadedCase>
{
};

TEST_P(IPFFilterThreaded, ColoursEqualTheFormula)
{
  const ThreadedCase& c = GetParam();
  // Taken before the run and kept as a string, so the final check compares the names by content.
  const std::string backend = vtkSMPTools::GetBackend();
  const int extent[6] = { 0, c.Cols - 1, 0, c.Rows - 1, 0, 0 };
  // The fixed seed gives the same angles on each run.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> angle(0.0f, 6.283f);
  Angles angles;
  for (int i = 0; i < c.Cols * c.Rows; ++i)
  {
    // C++ leaves the order in which the three arguments are drawn open. That does no harm, because
    // the expected colours are computed from the stored angles.
    angles.Add(angle(random), angle(random) / 2, angle(random));
  }
  // For { 0, -1, ... } this is 0 > -1, so true: no extents are then passed and the whole scan is
  // coloured.
  const bool whole = c.Requested[0] > c.Requested[1];
  FilterRun run = RunFilter(Scan(extent, angles), [](vtkIPFFilter* f) { f->SetTransverseDirection(true); },
    whole ? nullptr : extent, whole ? nullptr : c.Requested);
  ASSERT_EQ(run.Result, 1);
  const int* out = whole ? extent : c.Requested;
  ASSERT_EQ(ExtentOf(run.Output), (std::array<int, 6>{ out[0], out[1], out[2], out[3], out[4], out[5] }));
  // Mismatches are counted and checked once, since a failure message for each of two million
  // points would be unusable.
  int mismatches = 0;
  vtkIdType point = 0;
  for (int j = out[2]; j <= out[3]; ++j)
  {
    for (int i = out[0]; i <= out[1]; ++i, ++point)
    {
      // Index in the full scan, whose rows are Cols long, while point runs through the output.
      // With columns 50 to 1549 requested, the second row starts at output point 1500 but at scan
      // index 1650.
      const size_t n = static_cast<size_t>(j) * static_cast<size_t>(c.Cols) + static_cast<size_t>(i);
      mismatches += run.Colour(point) != Expected(angles.Phi1[n], angles.Phi[n], angles.Phi2[n], TD);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(backend, vtkSMPTools::GetBackend());
}

// The slice size of 2^21 is 2097152 points. 400 x 300 is 120000 and stays within one slice; 1600 x
// 1400 is 2240000 and leaves 142848 for the second. The last case requests 1500 x 1400, or 2100000
// points, still above the limit but with rows narrower than the scan's.
INSTANTIATE_TEST_SUITE_P(Sizes, IPFFilterThreaded,
  testing::Values(ThreadedCase{ "OneSlice", 400, 300, { 0, -1, 0, -1, 0, -1 } },
    ThreadedCase{ "TwoSlices", 1600, 1400, { 0, -1, 0, -1, 0, -1 } },
    ThreadedCase{ "TwoSlicesOfRows", 1600, 1400, { 50, 1549, 0, 1399, 0, 0 } }),
  [](const testing::TestParamInfo<ThreadedCase>& param) { return std::string(param.param.Name); });

// An abort between the slices of the colouring fails the pass with an error
// and an empty output, never a partly coloured image; the next pass colours
// every point.
TEST(IPFFilter, AbortBetweenSlicesFailsWithAnEmptyOutput)
{
  // 2250000 points: one slice of 2097152 and a rest of 152848.
  const int cols = 1500, rows = 1500; // two slices of the threaded loop
  const int extent[6] = { 0, cols - 1, 0, rows - 1, 0, 0 };
  Angles angles;
  for (int i = 0; i < cols * rows; ++i)
  {
    angles.Add(0.001f * static_cast<float>(i % 1000), 0.5f, 0.25f);
  }
  std::vector<double> progress;
  vtkNew<vtkCallbackCommand> abortAfterFirstSlice;
  abortAfterFirstSlice->SetClientData(&progress);
  // VTK takes a plain function pointer here, so the lambda cannot capture anything; the progress
  // list reaches it as client data. For a progress event the call data points to a double.
  abortAfterFirstSlice->SetCallback([](vtkObject* caller, unsigned long, void* data, void* call) {
    const double p = *static_cast<double*>(call);
    static_cast<std::vector<double>*>(data)->push_back(p);
    // Reports of exactly 0 and 1 are only recorded, so the abort falls between slices and not at
    // the start or end of the pass.
    if (p > 0.0 && p < 1.0)
    {
      static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
    }
  });
  FilterRun run = RunFilter(Scan(extent, angles),
    [&](vtkIPFFilter* f) { f->AddObserver(vtkCommand::ProgressEvent, abortAfterFirstSlice); });
  EXPECT_EQ(run.Result, 0);
  EXPECT_TRUE(run.Messages->HasError("aborted")) << ::testing::PrintToString(run.Messages->Errors);
  EXPECT_EQ(run.Output->GetNumberOfPoints(), 0);
  EXPECT_EQ(run.Output->GetPointData()->GetArray("Orientation Coloring"), nullptr);
  // 2 << 20 is 2097152, so this is 2097152 / 2250000, about 0.932. The cast makes it a
  // floating-point division. The search below compares exactly, so the filter must report this
  // same double.
  const double inner = static_cast<double>(2 << 20) / (cols * rows); // the first slice's share
  EXPECT_NE(std::find(progress.begin(), progress.end(), inner), progress.end());

  // Without this the callback would abort the second pass too. It removes the filter's other
  // observers as well, so the checks below rely on the result and the colours, not on caught
  // messages.
  run.Filter->RemoveAllObservers();
  // The abort flag was set by the callback and is cleared before the next pass; Modified then
  // marks the filter as changed so that it executes again.
  run.Filter->SetAbortExecute(0);
  run.Filter->Modified();
  EXPECT_EQ(run.Filter->GetExecutive()->Update(), 1);
  vtkImageData* output = vtkImageData::SafeDownCast(run.Filter->GetOutputDataObject(0));
  ASSERT_EQ(output->GetNumberOfPoints(), vtkIdType(cols) * rows);
  // Colour reads from run.Output, so that has to point to the image of the second pass.
  run.Output = output;
  // The last point lies in the second slice, the part that the aborted pass did not get to.
  const vtkIdType last = vtkIdType(cols) * rows - 1;
  EXPECT_EQ(run.Colour(last), Expected(angles.Phi1[last], angles.Phi[last], angles.Phi2[last], ND));
}

TEST(IPFFilter, InputThatIsNotAMultiBlockFailsQuietly)
{
  vtkNew<vtkIPFFilter> filter;
  vtkNew<vtkTrivialProducer> producer;
  producer->SetOutput(FloatImage(Extent32, {}));
  filter->SetInputConnection(producer->GetOutputPort());
  vtkNew<MessageCatcher> messages;
  messages->Observe(filter);
  messages->Observe(filter->GetExecutive());
  EXPECT_EQ(filter->GetExecutive()->Update(), 0);
  // Rules out only errors that mention phi: the wrong input type must stop the pass before any
  // lookup of angle blocks reports them missing.
  EXPECT_FALSE(messages->HasError("phi"));
}
} // namespace
