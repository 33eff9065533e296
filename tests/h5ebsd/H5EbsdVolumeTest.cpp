/*
 * Checks reading .h5ebsd volumes: the root values, loading slices into caller-owned arrays,
 * quality filters and phase lists. The tests first have buildVolume import small generated scans
 * into a file in the temporary folder, then open that file with an info object or a volume reader.
 * Loads go through VolumeArrays, whose buffers start with marker values, so a test can tell what
 * the loader wrote from what it left alone. Expected Euler angles come from the same generator
 * functions that describe the scans, indexed by slice number and point number.
 */
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/H5EbsdVolumeInfo.h"

#include "tests/support/TempDir.h"
#include "VolumeFixtures.h"

#include <vector>

namespace
{
// Compared with exact equality, which is sound because the marker is stored and read back without
// any arithmetic.
constexpr float k_Untouched = -99.0f;

// Owns the output buffers of one load. Their length is fixed at construction, while load takes its
// own dimensions, so a test can ask for a different volume than the one allocated.
struct VolumeArrays
{
  VolumeArrays(int x, int y, int z)
  : size(static_cast<size_t>(x) * y * z)
  , e1(size, k_Untouched)
  , e2(size, k_Untouched)
  , e3(size, k_Untouched)
  , phases(size, -7)
  , good(new bool[size])
  {
    // Starting from true makes a false after a load proof that the loader wrote it.
    std::fill(good.get(), good.get() + size, true);
  }
  int load(H5EbsdVolumeReader& reader, int x, int y, int z, Ebsd::RefFrameZDir dir,
           std::vector<QualityMetricFilter::Pointer> filters = {})
  {
    return reader.loadData(e1.data(), e2.data(), e3.data(), phases.data(), good.get(), x, y, z, dir, filters);
  }
  // Only meaningful after a refused load: a successful one overwrites the markers.
  bool untouched() const
  {
    for(size_t i = 0; i < size; ++i)
    {
      if(e1[i] != k_Untouched || phases[i] != -7 || !good[i])
      {
        return false;
      }
    }
    return true;
  }
  // Must stay declared before the arrays: members are initialised in declaration order, and the
  // arrays take their length from it.
  size_t size;
  std::vector<float> e1, e2, e3;
  std::vector<int> phases;
  // Not a std::vector<bool>, which packs its elements and cannot hand out the bool pointer
  // loadData takes.
  std::unique_ptr<bool[]> good;
};

// The field name is a column of the Ang scans, so this filter is used with Ang volumes only.
QualityMetricFilter::Pointer ciFilter(const std::string& op, float value)
{
  QualityMetricFilter::Pointer f = QualityMetricFilter::New();
  f->setFieldName("Confidence Index");
  f->setFieldOperator(op);
  f->setFieldValue(value);
  return f;
}
} // namespace

using H5EbsdVolumeTest = TempDirTest;

TEST_F(H5EbsdVolumeTest, VolumeInfoReadsRootValuesAndPhaseCount)
{
  VolumeLayout layout;
  layout.zStart = 5;
  layout.slices = 2;
  layout.stacking = 1;
  // Larger than the 4 x 3 slices the layout writes by default, so the expected dimensions can only
  // come from the root values.
  layout.xPoints = 6;
  layout.yPoints = 5;
  H5EbsdVolumeInfo::Pointer info = H5EbsdVolumeInfo::New();
  info->setFileName(buildVolume(m_Dir, layout));
  int x = 0, y = 0, z = 0;
  float xr = 0, yr = 0, zr = 0;
  ASSERT_EQ(info->getDimsAndResolution(x, y, z, xr, yr, zr), 0);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(z, 2);
  EXPECT_FLOAT_EQ(xr, 0.5f);
  EXPECT_FLOAT_EQ(yr, 0.75f);
  EXPECT_FLOAT_EQ(zr, 2.0f);
  EXPECT_EQ(info->getZStart(), 5);
  // The end index is inclusive: 5 + 2 slices - 1 = 6.
  EXPECT_EQ(info->getZEnd(), 6);
  EXPECT_EQ(info->getNumSlices(), 2);
  EXPECT_EQ(info->getNumPhases(), 2);
  EXPECT_EQ(info->getStackingOrder(), 1);
  EXPECT_FALSE(info->getRotateSlice());
  EXPECT_FALSE(info->getReorderArray());
  EXPECT_FALSE(info->getAlignEulers());
  EXPECT_EQ(info->getManufacturer(), "TSL");

  info->invalidateCache();
  EXPECT_EQ(info->getStackingOrder(), 1); // read again on demand
  EXPECT_EQ(info->getNumSlices(), 2);
}

TEST_F(H5EbsdVolumeTest, VolumeInfoOfUnreadableFiles)
{
  H5EbsdVolumeInfo::Pointer info = H5EbsdVolumeInfo::New();
  info->setFileName(path("missing.h5ebsd"));
  // Errors are printed to stdout. Each capture has to be ended by GetCapturedStdout before the
  // next one starts, as googletest allows one at a time.
  testing::internal::CaptureStdout();
  // 2 is neither of the two stacking orders, 0 and 1, so a caller can tell a failed read from a
  // real value.
  EXPECT_EQ(info->getStackingOrder(), 2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error Opening file '" + path("missing.h5ebsd") + "'"),
            std::string::npos);
  // Distinct non-zero values show that a failed getDims leaves its output arguments alone instead
  // of zeroing them.
  int x = 11, y = 12, z = 13;
  EXPECT_EQ(info->getDims(x, y, z), -1);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(info->getNumSlices(), 0);
  // The flag reads true when the file cannot be opened, so its value alone does not show that the
  // volume asks for rotation.
  EXPECT_TRUE(info->getRotateSlice());
  EXPECT_EQ(info->getManufacturer(), "");

  // A file without the root values.
  hid_t fileId = Orvex::H5Utilities::createFile(path("empty.h5ebsd"));
  Orvex::H5Utilities::closeFile(fileId);
  info->setFileName(path("empty.h5ebsd"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(info->readVolumeInfo(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "H5EbsdVolumeInfo Error: Could not load header value for ZStartIndex"),
            std::string::npos);
}

TEST_F(H5EbsdVolumeTest, SlicesAreCentredInLargerVolume)
{
  struct Case
  {
    ScanFormat format;
    Ebsd::RefFrameZDir dir;
  };
  const Case cases[] = {{ScanFormat::Ang, Ebsd::LowToHigh},
                        {ScanFormat::Ang, Ebsd::HighToLow},
                        {ScanFormat::Ctf, Ebsd::LowToHigh},
                        {ScanFormat::Ctf, Ebsd::HighToLow}};
  int n = 0;
  for(const Case& c : cases)
  {
    VolumeLayout layout;
    layout.format = c.format;
    // A non-zero start separates the slice number in the file from the layer in memory: slice 2 is
    // the first one loaded.
    layout.zStart = 2;
    const std::string file = buildVolume(m_Dir, layout, "v" + std::to_string(n++) + ".h5ebsd");
    H5EbsdVolumeReader::Pointer reader;
    if(c.format == ScanFormat::Ang)
    {
      reader = H5AngVolumeReader::New();
    }
    else
    {
      reader = H5CtfVolumeReader::New();
    }
    reader->setFileName(file);
    VolumeArrays v(6, 5, 3);
    ASSERT_EQ(v.load(*reader, 6, 5, 3, c.dir), 0);
    for(int i = 0; i < 3; ++i)
    {
      // HighToLow mirrors the stack: of three slices, the first lands in layer 2 and the last in
      // layer 0.
      const int z = c.dir == Ebsd::LowToHigh ? i : 2 - i;
      for(int y = 0; y < 5; ++y)
      {
        for(int x = 0; x < 6; ++x)
        {
          const size_t index = static_cast<size_t>(z) * 30 + y * 6 + x;
          // The 4 x 3 slice is centred in the 6 x 5 layer with a margin of (6 - 4) / 2 = 1 column
          // and (5 - 3) / 2 = 1 row on each side.
          const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
          if(!inside)
          {
            // No slice covers it: 0, phase 0, and not good.
            EXPECT_EQ(v.e1[index], 0.0f) << x << "," << y << "," << z;
            EXPECT_EQ(v.phases[index], 0) << x << "," << y << "," << z;
            EXPECT_FALSE(v.good[index]) << x << "," << y << "," << z;
            continue;
          }
          // Takes the margin off again to get the point number within the slice: x = 2, y = 3
          // gives 2 * 4 + 1 = 9.
          const int k = (y - 1) * 4 + (x - 1);
          const float expected = c.format == ScanFormat::Ang ? angPhi1(2 + i, k) : ctfPhi1(2 + i, k);
          EXPECT_EQ(v.e1[index], expected) << x << "," << y << "," << z;
          EXPECT_TRUE(v.good[index]); // no filters: every covered point is good
        }
      }
    }
  }
}

TEST_F(H5EbsdVolumeTest, PhaseZeroIsRaisedForAngOnly)
{
  for(ScanFormat format : {ScanFormat::Ang, ScanFormat::Ctf})
  {
    VolumeLayout layout;
    layout.format = format;
    layout.slices = 1;
    layout.phaseOfPoint0 = 0;
    const std::string file = buildVolume(m_Dir, layout, format == ScanFormat::Ang ? "a.h5ebsd" : "c.h5ebsd");
    H5EbsdVolumeReader::Pointer reader;
    if(format == ScanFormat::Ang)
    {
      reader = H5AngVolumeReader::New();
    }
    else
    {
      reader = H5CtfVolumeReader::New();
    }
    reader->setFileName(file);
    VolumeArrays v(4, 3, 1);
    ASSERT_EQ(v.load(*reader, 4, 3, 1, Ebsd::LowToHigh), 0);
    // The Ang reader turns phase 0 into 1, while the Ctf reader keeps 0. Point 1 below already has
    // a valid phase and must come through unchanged in both.
    EXPECT_EQ(v.phases[0], format == ScanFormat::Ang ? 1 : 0);
    EXPECT_EQ(v.phases[1], 2);
  }
}

TEST_F(H5EbsdVolumeTest, FilterMarksGoodVoxels)
{
  VolumeLayout layout;
  layout.slices = 2;
  H5AngVolumeReader::Pointer reader = H5AngVolumeReader::New();
  reader->setFileName(buildVolume(m_Dir, layout));

  VolumeArrays v(4, 3, 2);
  ASSERT_EQ(v.load(*reader, 4, 3, 2, Ebsd::LowToHigh, {ciFilter(">", 0.1f)}), 0);
  for(size_t i = 0; i < v.size; ++i)
  {
    // Each slice has 4 * 3 = 12 points, so the index modulo 12 is the point number in either
    // slice.
    const int k = static_cast<int>(i % 12);
    // Point 9 fails and point 11 passes. Point 10 sits at the limit, so the expectation repeats
    // the comparison in float instead of testing k against 10.
    EXPECT_EQ(v.good[i], 0.01f * k > 0.1f) << i; // confidence index of point k is 0.01 k
  }

  VolumeArrays none(4, 3, 2);
  // The operator ">=" does not make the load fail: it returns 0, but no voxel passes.
  ASSERT_EQ(none.load(*reader, 4, 3, 2, Ebsd::LowToHigh, {ciFilter(">=", 0.1f)}), 0);
  for(size_t i = 0; i < none.size; ++i)
  {
    EXPECT_FALSE(none.good[i]);
  }
}

TEST_F(H5EbsdVolumeTest, RotateSliceFlagReachesSliceReader)
{
  VolumeLayout layout;
  layout.slices = 1;
  layout.rotateSlice = true;
  H5AngVolumeReader::Pointer reader = H5AngVolumeReader::New();
  reader->setFileName(buildVolume(m_Dir, layout));
  VolumeArrays v(4, 3, 1);
  ASSERT_EQ(v.load(*reader, 4, 3, 1, Ebsd::LowToHigh), 0);
  // With 12 points, the half turn moves point k to index 11 - k.
  EXPECT_EQ(v.e1[11], angPhi1(0, 0)); // a half turn: the first point is last
  EXPECT_EQ(v.e1[0], angPhi1(0, 11));
}

TEST_F(H5EbsdVolumeTest, LoadDataRefusesBeforeWritingAnything)
{
  VolumeLayout layout;
  H5AngVolumeReader::Pointer reader = H5AngVolumeReader::New();
  reader->setFileName(buildVolume(m_Dir, layout));
  struct Case
  {
    const char* what;
    int x, y, z;
    // Kept as an int so that the table can hold 2 and -1, which are not valid directions; it is
    // cast at the call.
    int dir;
  };
  // The volume is 4 x 3 x 3, and each case spoils one argument of an otherwise valid request.
  const Case cases[] = {
      {"z direction 2", 4, 3, 3, 2},    {"z direction -1", 4, 3, 3, -1}, {"slice wider than volume", 3, 3, 3, 0},
      {"slice taller than volume", 4, 2, 3, 0}, {"negative x", -4, 3, 3, 0},  {"more slices than the file", 4, 3, 4, 0},
  };
  for(const Case& c : cases)
  {
    // Four layers, one more than the file has, so the buffers are long enough even for the case
    // that asks for too many slices.
    VolumeArrays v(4, 3, 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(v.load(*reader, c.x, c.y, c.z, static_cast<Ebsd::RefFrameZDir>(c.dir)), -1) << c.what;
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(v.untouched()) << c.what;
  }

  VolumeArrays v(4, 3, 3);
  EXPECT_EQ(reader->loadData(nullptr, v.e2.data(), v.e3.data(), v.phases.data(), nullptr, 4, 3, 3, Ebsd::LowToHigh, {}),
            -1);
  // Here the data arrays are all present, but the filter has no good array to write its result to.
  EXPECT_EQ(reader->loadData(v.e1.data(), v.e2.data(), v.e3.data(), v.phases.data(), nullptr, 4, 3, 3,
                             Ebsd::LowToHigh, {ciFilter(">", 0.1f)}),
            -1);
  EXPECT_TRUE(v.untouched());
  // Zero slices is a valid request, unlike the negative size above, and the same reader still
  // works after the refusals.
  EXPECT_EQ(v.load(*reader, 4, 3, 0, Ebsd::LowToHigh), 0); // nothing to load
}

TEST_F(H5EbsdVolumeTest, GetPhasesOfFirstSlice)
{
  VolumeLayout angLayout;
  // The file has no slice 0, so the phases have to be looked up under the volume's own first
  // index.
  angLayout.zStart = 4;
  H5AngVolumeReader::Pointer ang = H5AngVolumeReader::New();
  ang->setFileName(buildVolume(m_Dir, angLayout, "a.h5ebsd"));
  std::vector<AngPhase::Pointer> angPhases = ang->getPhases();
  ASSERT_EQ(angPhases.size(), 2u);
  EXPECT_EQ(angPhases[0]->getMaterialName(), "Nickel");
  // Phase indices count from 1, so the phase at position 1 has index 2.
  EXPECT_EQ(angPhases[1]->getPhaseIndex(), 2);

  VolumeLayout ctfLayout;
  ctfLayout.format = ScanFormat::Ctf;
  H5CtfVolumeReader::Pointer ctf = H5CtfVolumeReader::New();
  ctf->setFileName(buildVolume(m_Dir, ctfLayout, "c.h5ebsd"));
  std::vector<CtfPhase::Pointer> ctfPhases = ctf->getPhases();
  ASSERT_EQ(ctfPhases.size(), 2u);
  EXPECT_EQ(ctfPhases[1]->getPhaseName(), "Titanium");
  EXPECT_STREQ(ctf->getNameOfClass(), "H5CtfVolumeReader");
  EXPECT_EQ(ctf->IsA("H5EbsdVolumeInfo"), 1);

  H5AngVolumeReader::Pointer missing = H5AngVolumeReader::New();
  missing->setFileName(path("missing.h5ebsd"));
  testing::internal::CaptureStdout();
  // A file that cannot be opened gives an empty list and a message on stdout, so the caller has to
  // check for emptiness.
  EXPECT_TRUE(missing->getPhases().empty());
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Could not open .h5ebsd file for reading."),
            std::string::npos);
}
