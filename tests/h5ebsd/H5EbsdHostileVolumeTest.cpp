// Volumes whose root values or slices lie: every load refuses them with a
// message before it allocates or writes anything, and a file replaced between
// reading its dimensions and loading it cannot make the load write past the
// arrays made for the old one.
#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/HKL/H5CtfReader.h"
#include "ebsd/TSL/H5AngReader.h"

#include "tests/support/TempDir.h"
#include "VolumeFixtures.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Orvex::H5Lite;
using Orvex::H5ScopedFile;
using Orvex::H5ScopedId;

// Messages of the library, collected.
struct Messages
{
  Messages()
  : scope([this](Orvex::MessageLevel, const std::string& text) { all += text + "\n"; })
  {
  }
  std::string all;
  Orvex::ScopedMessageSink scope;
};

struct LoadResult
{
  int code = 0;
  bool allocated = false;
  std::string messages;
};

// Loads every column of every slice with arrays made by the load.
LoadResult loadAll(const std::string& file, const std::vector<std::string>& filters = {})
{
  LoadResult result;
  Messages messages;
  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(file);
  if(reader == nullptr)
  {
    result.code = -1;
    result.messages = messages.all;
    return result;
  }
  H5EbsdColumnRequest request;
  request.zStart = std::numeric_limits<int>::min();
  request.zEnd = std::numeric_limits<int>::max();
  // The whole range of the file as the load finds it.
  if(reader->readVolumeInfo() >= 0)
  {
    request.zStart = reader->getZStart();
    request.zEnd = reader->getZEnd();
  }
  request.columns = reader->getColumnNames();
  for(const std::string& text : filters)
  {
    std::string reason;
    request.filters.push_back(QualityMetricFilter::FromText(text, reason));
  }
  std::vector<std::vector<int32_t>> arrays;
  std::vector<uint8_t> good;
  request.allocate = [&](int x, int y, int layers) {
    result.allocated = true;
    const size_t n = static_cast<size_t>(x) * static_cast<size_t>(y) * static_cast<size_t>(layers);
    arrays.assign(request.columns.size(), std::vector<int32_t>(n));
    for(std::vector<int32_t>& a : arrays)
    {
      request.arrays.push_back(a.data());
    }
    good.assign(n, 0);
    request.goodVoxels = good.data();
    return true;
  };
  result.code = reader->loadColumns(request);
  result.messages = messages.all;
  return result;
}
} // namespace

using H5EbsdHostileVolumeTest = TempDirTest;

// Each change of a sound two-slice 4 x 3 volume is refused with its message,
// before the arrays are made, by the load and by the volume values the front
// ends size their arrays by.
TEST_F(H5EbsdHostileVolumeTest, LyingRootValuesAreRefusedBeforeAnythingIsAllocated)
{
  const int intMax = std::numeric_limits<int>::max();
  const int intMin = std::numeric_limits<int>::min();
  const float nan = std::nanf("");
  struct Case
  {
    const char* what;
    std::function<void(hid_t)> edit;
    const char* message;
    bool ctf;
  };
  const Case cases[] = {
      {"ZEndIndex 2^31-1", [&](hid_t f) { rewriteValue(f, "ZEndIndex", intMax); }, "2147483648 slices, but holds 2 groups"},
      {"ZStartIndex INT_MIN, ZEndIndex INT_MAX",
       [&](hid_t f) {
         rewriteValue(f, "ZStartIndex", intMin);
         rewriteValue(f, "ZEndIndex", intMax);
       },
       "4294967296 slices, but holds 2 groups"},
      {"ZEndIndex before ZStartIndex", [&](hid_t f) { rewriteValue(f, "ZEndIndex", -1); }, "which name no slice"},
      {"a slice group missing", [&](hid_t f) { ASSERT_GE(H5Lmove(f, "1", f, "7", H5P_DEFAULT, H5P_DEFAULT), 0); },
       "has no group for slice 1"},
      {"root 5000 x 5000",
       [&](hid_t f) {
         rewriteValue(f, "Max X Points", 5000);
         rewriteValue(f, "Max Y Points", 5000);
       },
       "gives its slices 5000 x 5000 points (Max X Points, Max Y Points), but its largest slices hold 4 x 3"},
      {"root 20000 x 20000 .ctf",
       [&](hid_t f) {
         rewriteValue(f, "Max X Points", 20000);
         rewriteValue(f, "Max Y Points", 20000);
       },
       "but its largest slices hold 4 x 3", true},
      {"root smaller than the slices", [&](hid_t f) { rewriteValue(f, "Max X Points", 3); }, "largest slices hold 4 x 3"},
      {"root width 0", [&](hid_t f) { rewriteValue(f, "Max X Points", 0); }, "has slices of 0 x 3 points"},
      {"root height negative", [&](hid_t f) { rewriteValue(f, "Max Y Points", -3); }, "has slices of 4 x -3 points"},
      {"X resolution NaN", [&](hid_t f) { rewriteValue(f, "X Resolution", nan); }, "the X resolution nan"},
      {"Y resolution negative", [&](hid_t f) { rewriteValue(f, "Y Resolution", -0.5f); }, "the Y resolution -0.5"},
      {"Z resolution 0", [&](hid_t f) { rewriteValue(f, "Z Resolution", 0.0f); }, "the Z resolution 0;"},
      {"ZEndIndex a string",
       [&](hid_t f) {
         ASSERT_GE(H5Ldelete(f, "ZEndIndex", H5P_DEFAULT), 0);
         ASSERT_GE(H5Lite::writeStringDataset(f, "ZEndIndex", std::string("1")), 0);
       },
       "Could not load header value for ZEndIndex"},
      {"Max X Points two values",
       [&](hid_t f) {
         ASSERT_GE(H5Ldelete(f, "Max X Points", H5P_DEFAULT), 0);
         const int two[2] = {4, 4};
         const hsize_t dims[1] = {2};
         ASSERT_GE(H5Lite::writePointerDataset(f, "Max X Points", 1, dims, two), 0);
       },
       "Could not load header value for Max X Points"},
      {"a slice header claims 10^8 points",
       [&](hid_t f) {
         H5ScopedId header(H5Gopen2(f, "1/Header", H5P_DEFAULT), H5Gclose);
         rewriteValue(header.get(), "NCOLS_ODD", 10000);
         rewriteValue(header.get(), "NCOLS_EVEN", 10000);
         rewriteValue(header.get(), "NROWS", 10000);
       },
       "Slice 1 of"},
  };
  int n = 0;
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    VolumeLayout layout;
    layout.slices = 2;
    layout.format = c.ctf ? ScanFormat::Ctf : ScanFormat::Ang;
    const std::string file = buildVolume(m_Dir, layout, "hostile" + std::to_string(n++) + ".h5ebsd");
    editVolume(file, c.edit);

    const LoadResult loaded = loadAll(file);
    EXPECT_EQ(loaded.code, -1);
    EXPECT_FALSE(loaded.allocated);
    EXPECT_NE(loaded.messages.find(c.message), std::string::npos) << loaded.messages;
    EXPECT_NE(loaded.messages.find(file), std::string::npos) << loaded.messages;

    // The dimensions every front end sizes by are refused as well.
    Messages messages;
    H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(file);
    int x = 0, y = 0, z = 0;
    EXPECT_TRUE(reader == nullptr || reader->getDims(x, y, z) < 0);

    // loadData into arrays of the sound size writes nothing.
    if(reader != nullptr)
    {
      std::vector<float> e(12 * 2, -9.0f);
      std::vector<int> phases(12 * 2, -9);
      std::unique_ptr<bool[]> good(new bool[24]());
      EXPECT_EQ(reader->loadData(e.data(), e.data(), e.data(), phases.data(), good.get(), 4, 3, 2, Ebsd::LowToHigh, {}),
                -1);
      EXPECT_EQ(e, std::vector<float>(24, -9.0f));
    }
  }
}

// A column a slice does not store, or stores as a group, is refused; the
// optional .ang columns (absent in older files) load as zeros.
TEST_F(H5EbsdHostileVolumeTest, MissingColumnsAreRefused)
{
  struct Case
  {
    const char* what;
    const char* column;
    bool asGroup;
    std::vector<std::string> filters;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"Phi1 missing", "Phi1", false, {}, -1, "Slice 1 of '"},
      {"Phi1 a group", "Phi1", true, {}, -1, "stores no data set 'Phi1' (a column asked for)"},
      {"filter column missing", "Confidence Index", false, {"Confidence Index>0.1"}, -1,
       "stores no data set 'Confidence Index'"},
      {"SEM Signal missing", "SEM Signal", false, {}, 0, ""},
      {"Fit a group", "Fit", true, {}, 0, ""},
  };
  int n = 0;
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    VolumeLayout layout;
    layout.slices = 2;
    const std::string file = buildVolume(m_Dir, layout, "columns" + std::to_string(n++) + ".h5ebsd");
    editVolume(file, [&](hid_t f) {
      H5ScopedId data(H5Gopen2(f, "1/Data", H5P_DEFAULT), H5Gclose);
      ASSERT_GE(H5Ldelete(data.get(), c.column, H5P_DEFAULT), 0);
      if(c.asGroup)
      {
        H5ScopedId group(H5Gcreate2(data.get(), c.column, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
        ASSERT_TRUE(group.valid());
      }
    });
    const LoadResult loaded = loadAll(file, c.filters);
    EXPECT_EQ(loaded.code, c.code) << loaded.messages;
    EXPECT_NE(loaded.messages.find(c.message), std::string::npos) << loaded.messages;
  }
}

// A 20 x 15 and a 10 x 8 slice: the good voxels of loadData (orvex volume's
// load) and loadColumns (Python's and ParaView's) are the same, counted
// slice by slice from the slice readers here; the points no slice covers are
// not good.
TEST_F(H5EbsdHostileVolumeTest, GoodVoxelsAreTheSameForBothLoads)
{
  VolumeLayout layout;
  layout.slices = 1;
  layout.columns = 10;
  layout.rows = 8;
  layout.xPoints = 20;
  layout.yPoints = 15;
  layout.largestSliceLast = true;
  const std::string file = buildVolume(m_Dir, layout);

  std::string reason;
  const std::vector<QualityMetricFilter::Pointer> filters = {QualityMetricFilter::FromText("Confidence Index>0.1", reason)};
  size_t expected = 0;
  for(int slice = 0; slice < 2; ++slice)
  {
    H5AngReader::Pointer r = H5AngReader::New();
    r->setFileName(file);
    r->setHDF5Path(std::to_string(slice));
    ASSERT_EQ(r->readFile(), 0);
    const float* ci = r->getConfidenceIndexPointer();
    for(size_t i = 0; i < r->getNumberOfElements(); ++i)
    {
      expected += ci[i] > 0.1f ? 1 : 0;
    }
  }
  ASSERT_GT(expected, 0u);

  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(file);
  ASSERT_NE(reader, nullptr);
  const size_t voxels = 20 * 15 * 2;
  std::vector<float> e1(voxels), e2(voxels), e3(voxels);
  std::vector<int> phases(voxels);
  std::unique_ptr<bool[]> good(new bool[voxels]);
  std::fill(good.get(), good.get() + voxels, true);
  ASSERT_EQ(reader->loadData(e1.data(), e2.data(), e3.data(), phases.data(), good.get(), 20, 15, 2, Ebsd::LowToHigh,
                             filters),
            0);
  EXPECT_EQ(static_cast<size_t>(std::count(good.get(), good.get() + voxels, true)), expected);

  const LoadResult columns = loadAll(file, {"Confidence Index>0.1"});
  ASSERT_EQ(columns.code, 0) << columns.messages;

  H5EbsdColumnRequest request;
  request.zStart = 0;
  request.zEnd = 1;
  request.columns = {"Phi1"};
  std::vector<float> phi1(voxels);
  std::vector<uint8_t> mask(voxels, 9);
  request.arrays = {phi1.data()};
  request.goodVoxels = mask.data();
  request.filters = filters;
  request.xPoints = 20;
  request.yPoints = 15;
  ASSERT_EQ(reader->loadColumns(request), 0);
  EXPECT_EQ(static_cast<size_t>(std::count(mask.begin(), mask.end(), 1)), expected);
  EXPECT_EQ(static_cast<size_t>(std::count(mask.begin(), mask.end(), 0)), voxels - expected);
  for(size_t i = 0; i < voxels; ++i)
  {
    EXPECT_EQ(mask[i] == 1, good[i]) << i;
  }
}

// A reader that read the dimensions of a 6 x 5 x 3 volume, whose file is
// then replaced (by rename, as an import does) by a 40 x 30 x 3 one: arrays
// made for the old dimensions are refused untouched; arrays made by the load
// get the new file whole.
TEST_F(H5EbsdHostileVolumeTest, ReplacedFileCannotOverrunTheArrays)
{
  VolumeLayout small;
  small.columns = small.xPoints = 6;
  small.rows = small.yPoints = 5;
  const std::string file = buildVolume(m_Dir, small, "volume.h5ebsd");
  VolumeLayout large;
  large.columns = large.xPoints = 40;
  large.rows = large.yPoints = 30;
  const std::string replacement = buildVolume(m_Dir, large, "replacement.h5ebsd");

  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(file);
  ASSERT_NE(reader, nullptr);
  int x = 0, y = 0, z = 0;
  ASSERT_EQ(reader->getDims(x, y, z), 0);
  ASSERT_EQ(x * y * z, 90);
  ASSERT_EQ(std::rename(replacement.c_str(), file.c_str()), 0);

  std::vector<std::vector<float>> arrays(4, std::vector<float>(90, -9.0f));
  std::vector<float> e1(90, -9.0f), e2(90, -9.0f), e3(90, -9.0f);
  std::vector<int> phases(90, -9);
  std::unique_ptr<bool[]> good(new bool[90]());
  Messages messages;
  EXPECT_EQ(reader->loadData(e1.data(), e2.data(), e3.data(), phases.data(), good.get(), x, y, z, Ebsd::LowToHigh, {}),
            -1);
  EXPECT_EQ(e1, std::vector<float>(90, -9.0f));
  EXPECT_NE(messages.all.find("the slices of '" + file + "' have up to 40 x 30"), std::string::npos) << messages.all;

  // The column load with arrays made for the old layers: refused, untouched.
  H5EbsdColumnRequest request;
  request.zStart = 0;
  request.zEnd = 2;
  request.columns = {"Phi1"};
  request.arrays = {arrays[0].data()};
  request.xPoints = x;
  request.yPoints = y;
  EXPECT_EQ(reader->loadColumns(request), -1);
  EXPECT_EQ(arrays[0], std::vector<float>(90, -9.0f));

  const LoadResult loaded = loadAll(file);
  EXPECT_EQ(loaded.code, 0) << loaded.messages;
  EXPECT_TRUE(loaded.allocated);
}

// A root value stored as an HDF5 scalar (rank 0), as other programs write
// single values, is read as the value it holds.
TEST_F(H5EbsdHostileVolumeTest, RankZeroRootValuesAreRead)
{
  VolumeLayout layout; // slices 0 to 2
  const std::string file = buildVolume(m_Dir, layout);
  editVolume(file, [](hid_t f) {
    ASSERT_GE(H5Ldelete(f, "ZEndIndex", H5P_DEFAULT), 0);
    H5ScopedId space(H5Screate(H5S_SCALAR), H5Sclose);
    H5ScopedId set(H5Dcreate2(f, "ZEndIndex", H5T_NATIVE_INT, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                   H5Dclose);
    const int last = 1;
    ASSERT_GE(H5Dwrite(set.get(), H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, &last), 0);
  });
  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(file);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->getZEnd(), 1);
  EXPECT_EQ(reader->getNumSlices(), 2);
}
