// loadColumns: the named columns of a slice range, compared with what the
// slice readers give for each slice.
#include "H5Support/H5Lite.h"
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/HKL/H5CtfReader.h"
#include "ebsd/TSL/H5AngReader.h"

#include "tests/support/TempDir.h"
#include "VolumeFixtures.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Arrays for a column request, filled with a marker so that untouched
// elements show.
struct ColumnArrays
{
  // The request holds raw pointers into storage, so a copy of this struct would still point at the
  // arrays of the original. The caller must pass voxels as x * y * layers; nothing here checks it.
  // The default 4 x 3 is the slice size of a default VolumeLayout.
  ColumnArrays(const std::vector<std::string>& names, size_t voxels, int x = 4, int y = 3)
  : count(voxels)
  {
    request.xPoints = x;
    request.yPoints = y;
    for(size_t c = 0; c < names.size(); ++c)
    {
      // The marker is not 0, so an element the load never wrote differs from one it zeroed because
      // no slice covers it.
      storage.emplace_back(voxels, 0x5a5a5a5a);
    }
    // A mask entry is written as 0 or 1, so a 7 that is still there shows that the load left the
    // mask alone.
    good.assign(voxels, 7);
    request.columns = names;
    // Pointers are taken only once storage has all its columns, in the order of request.columns,
    // since the load pairs names and arrays by index.
    for(std::vector<int32_t>& s : storage)
    {
      request.arrays.push_back(s.data());
    }
  }
  // Float columns lie in the int32_t storage as raw bits; memcpy reads them back without breaking
  // the aliasing rules.
  float floatAt(size_t c, size_t i) const
  {
    float v;
    std::memcpy(&v, &storage[c][i], sizeof v);
    return v;
  }
  // Looks at the column arrays only, not at the mask.
  bool untouched() const
  {
    for(const std::vector<int32_t>& s : storage)
    {
      for(int32_t v : s)
      {
        if(v != 0x5a5a5a5a)
        {
          return false;
        }
      }
    }
    return true;
  }
  size_t count;
  std::vector<std::vector<int32_t>> storage;
  std::vector<uint8_t> good;
  H5EbsdColumnRequest request;
};

// The columns of one slice as its slice reader gives them with the volume's
// flags, as raw 4-byte values.
std::vector<std::vector<int32_t>> sliceColumns(const std::string& file, ScanFormat format, int slice, bool rotate,
                                               const std::vector<std::string>& names, int& xs, int& ys)
{
  std::shared_ptr<EbsdReader> reader;
  if(format == ScanFormat::Ang)
  {
    H5AngReader::Pointer r = H5AngReader::New();
    // A slice's group in the volume file is named by its number, so slice 3 is read from group
    // "3".
    r->setHDF5Path(std::to_string(slice));
    reader = r;
  }
  else
  {
    H5CtfReader::Pointer r = H5CtfReader::New();
    r->setHDF5Path(std::to_string(slice));
    reader = r;
  }
  reader->setFileName(file);
  // Set before readFile, so that the columns are read with the volume's own flag.
  reader->setRotateSlice(rotate);
  EXPECT_EQ(reader->readFile(), 0);
  xs = reader->getXDimension();
  ys = reader->getYDimension();
  std::vector<std::vector<int32_t>> columns;
  for(const std::string& name : names)
  {
    // Both column types, int32 and float, are 4 bytes wide, so one cast serves all columns and
    // values can be compared bit for bit. The data is copied because the reader goes away when
    // this function returns.
    const int32_t* data = static_cast<const int32_t*>(reader->getPointerByName(name));
    columns.emplace_back(data, data + static_cast<size_t>(xs) * ys);
  }
  return columns;
}

H5EbsdVolumeReader::Pointer readerFor(const std::string& file)
{
  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(file);
  // This does not stop the caller, which is why the tests assert the pointer again before using
  // it.
  EXPECT_NE(reader, nullptr);
  return reader;
}
} // namespace

using H5EbsdColumnLoadTest = TempDirTest;

// Every column of every layer equals the slice reader's column of the slice
// that the stacking order puts there, centred in the larger volume, for both
// formats, both stacking orders, the rotate flag and sub-ranges.
TEST_F(H5EbsdColumnLoadTest, ColumnsOfSliceRangeEqualTheSlices)
{
  struct Case
  {
    ScanFormat format;
    unsigned int stacking;
    bool rotate;
    int first, last; // range asked for; the file holds slices 2 to 5 of 4 x 3 and 6 of 6 x 5
  };
  const Case cases[] = {
      {ScanFormat::Ang, Ebsd::LowToHigh, false, 2, 5}, {ScanFormat::Ang, Ebsd::HighToLow, false, 3, 4},
      {ScanFormat::Ang, Ebsd::LowToHigh, true, 4, 4},  {ScanFormat::Ctf, Ebsd::LowToHigh, false, 3, 5},
      {ScanFormat::Ctf, Ebsd::HighToLow, true, 2, 5},
  };
  int n = 0;
  for(const Case& c : cases)
  {
    SCOPED_TRACE("case " + std::to_string(n));
    // Four small slices from 2 give slices 2 to 5; largestSliceLast adds slice 6. No case asks for
    // slice 6, yet it sets the 6 x 5 layer size that every requested slice is centred in.
    VolumeLayout layout;
    layout.format = c.format;
    layout.slices = 4;
    layout.zStart = 2;
    layout.xPoints = 6;
    layout.yPoints = 5;
    layout.largestSliceLast = true; // slice 6
    layout.stacking = c.stacking;
    layout.rotateSlice = c.rotate;
    const std::string file = buildVolume(m_Dir, layout, "v" + std::to_string(n++) + ".h5ebsd");
    H5EbsdVolumeReader::Pointer reader = readerFor(file);
    ASSERT_NE(reader, nullptr);
    const std::vector<std::string> names = reader->getColumnNames();
    ASSERT_EQ(names.size(), c.format == ScanFormat::Ang ? 10u : 11u);

    const int layers = c.last - c.first + 1;
    ColumnArrays a(names, static_cast<size_t>(6 * 5 * layers), 6, 5);
    a.request.zStart = c.first;
    a.request.zEnd = c.last;
    ASSERT_EQ(reader->loadColumns(a.request), 0);
    std::vector<int> expectedRead;
    for(int s = c.first; s <= c.last; ++s)
    {
      expectedRead.push_back(s);
    }
    // The slices are listed in ascending order even when HighToLow stacking reverses the layers.
    EXPECT_EQ(a.request.slicesRead, expectedRead);

    for(int s = c.first; s <= c.last; ++s)
    {
      int xs = 0, ys = 0;
      const std::vector<std::vector<int32_t>> slice = sliceColumns(file, c.format, s, c.rotate, names, xs, ys);
      ASSERT_EQ(xs, 4);
      ASSERT_EQ(ys, 3);
      // For the range 3 to 4, HighToLow puts slice 4 in layer 0 and slice 3 in layer 1; LowToHigh
      // does the opposite.
      const int layer = c.stacking == Ebsd::LowToHigh ? s - c.first : c.last - s;
      for(size_t col = 0; col < names.size(); ++col)
      {
        for(int y = 0; y < 5; ++y)
        {
          for(int x = 0; x < 6; ++x)
          {
            // A layer has 6 * 5 = 30 points, x running fastest: x 1, y 1 of layer 1 is 30 + 6 + 1
            // = 37.
            const size_t index = static_cast<size_t>(layer) * 30 + y * 6 + x;
            // Centring leaves a margin of (6 - 4) / 2 = 1 in x and (5 - 3) / 2 = 1 in y. Point 1,1
            // is therefore the slice's point 0, and the margin must be 0, not the marker.
            const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
            const int32_t expected = inside ? slice[col][(y - 1) * 4 + (x - 1)] : 0;
            ASSERT_EQ(a.storage[col][index], expected) << names[col] << " slice " << s << " at " << x << "," << y;
          }
        }
      }
    }
    EXPECT_EQ(a.good, std::vector<uint8_t>(a.count, 7)); // no filter: not written
  }
}

// The .ang phase 0 stays 0 (loadData raises it to 1), the types are the
// slice readers' own.
TEST_F(H5EbsdColumnLoadTest, ValuesAreTheSlicesOwn)
{
  VolumeLayout layout;
  layout.slices = 1;
  layout.phaseOfPoint0 = 0;
  H5EbsdVolumeReader::Pointer reader = readerFor(buildVolume(m_Dir, layout));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->getColumnType("PhaseData"), Ebsd::Int32);
  EXPECT_EQ(reader->getColumnType("Phi1"), Ebsd::Float);
  // A .ctf column: an .ang volume does not know it.
  EXPECT_EQ(reader->getColumnType("MeanAngularDeviation"), Ebsd::UnknownNumType);
  ColumnArrays a({"PhaseData", "Phi1"}, 12);
  a.request.zStart = 0;
  a.request.zEnd = 0;
  ASSERT_EQ(reader->loadColumns(a.request), 0);
  EXPECT_EQ(a.storage[0][0], 0);
  // The neighbour's ordinary phase shows that the 0 before it comes from the file and not from an
  // array filled with zeros.
  EXPECT_EQ(a.storage[0][1], 2);
  EXPECT_EQ(a.floatAt(1, 5), angPhi1(0, 5));
}

// The good voxels of a range equal loadData's mask of the same layers;
// points no slice covers are 0.
TEST_F(H5EbsdColumnLoadTest, FiltersMarkTheSameVoxelsAsLoadData)
{
  // The slices are 4 points wide in a volume 5 wide. The spare (5 - 4) / 2 rounds down to 0, so
  // they start at x 0 and leave x 4 uncovered.
  VolumeLayout layout;
  layout.slices = 3;
  layout.xPoints = 5;
  layout.largestSliceLast = true; // slice 3
  H5EbsdVolumeReader::Pointer reader = readerFor(buildVolume(m_Dir, layout));
  ASSERT_NE(reader, nullptr);
  std::vector<QualityMetricFilter::Pointer> filters;
  for(const char* text : {"Confidence Index > 0.03", "Image Quality<109"})
  {
    std::string reason;
    filters.push_back(QualityMetricFilter::FromText(text, reason));
    ASSERT_NE(filters.back(), nullptr) << reason;
  }
  const size_t voxels = 5 * 3 * 3;
  std::vector<float> e1(voxels), e2(voxels), e3(voxels);
  std::vector<int> phases(voxels);
  // loadData takes a bool pointer, which a std::vector<bool> cannot supply because it packs its
  // values.
  std::unique_ptr<bool[]> whole(new bool[voxels]);
  std::fill(whole.get(), whole.get() + voxels, false);
  ASSERT_EQ(reader->loadData(e1.data(), e2.data(), e3.data(), phases.data(), whole.get(), 5, 3, 3, Ebsd::LowToHigh,
                             filters),
            0);

  ColumnArrays a({"Phi1"}, 5 * 3 * 2, 5, 3);
  a.request.zStart = 1;
  a.request.zEnd = 2;
  a.request.filters = filters;
  // Filters need a mask to write to; without one the request is refused.
  a.request.goodVoxels = a.good.data();
  ASSERT_EQ(reader->loadColumns(a.request), 0);
  size_t goodCount = 0;
  for(size_t i = 0; i < a.count; ++i)
  {
    // The range starts at slice 1, so its voxel 0 is voxel 5 * 3 = 15 of the whole load, which
    // starts at slice 0.
    EXPECT_EQ(a.good[i], whole[i + 15] ? 1 : 0) << i;
    goodCount += a.good[i];
    if(i % 5 == 4) // the column no slice covers
    {
      EXPECT_EQ(a.good[i], 0);
    }
  }
  // CI 0.01 k > 0.03 and IQ 100 + k < 109: points 4 to 8 of each slice.
  EXPECT_EQ(goodCount, 2u * 5u);
}

TEST_F(H5EbsdColumnLoadTest, RefusedRequestsWriteNothing)
{
  VolumeLayout layout;
  layout.zStart = 1; // slices 1 to 3
  H5EbsdVolumeReader::Pointer reader = readerFor(buildVolume(m_Dir, layout));
  ASSERT_NE(reader, nullptr);
  std::string reason;
  const QualityMetricFilter::Pointer ci = QualityMetricFilter::FromText("Confidence Index>0.1", reason);
  struct Case
  {
    const char* what;
    int first, last;
    std::vector<std::string> names;
    bool dropArray;
    bool filterWithoutMask;
    bool nullFilter;
  };
  // The volume holds slices 1 to 3, so 0 and 4 lie just outside it. Band Contrast comes after a
  // valid name, so every name must be checked before the first column is written.
  const Case cases[] = {
      {"before the first slice", 0, 2, {"Phi1"}, false, false, false},
      {"after the last slice", 2, 4, {"Phi1"}, false, false, false},
      {"reversed range", 3, 2, {"Phi1"}, false, false, false},
      {"unknown column", 1, 3, {"Phi1", "Band Contrast"}, false, false, false},
      {"fewer arrays than columns", 1, 3, {"Phi1", "Phi"}, true, false, false},
      {"filter without mask", 1, 3, {"Phi1"}, false, true, false},
      {"empty filter", 1, 3, {"Phi1"}, false, false, true},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ColumnArrays a(c.names, 12 * 3);
    a.request.zStart = c.first;
    a.request.zEnd = c.last;
    if(c.dropArray)
    {
      // Only the pointer is dropped; storage keeps both arrays, so untouched() still checks them.
      a.request.arrays.pop_back();
    }
    if(c.filterWithoutMask)
    {
      a.request.filters = {ci};
    }
    if(c.nullFilter)
    {
      // The null filter follows a valid one and a mask is given, which leaves the null as the only
      // reason to refuse.
      a.request.filters = {ci, nullptr};
      a.request.goodVoxels = a.good.data();
    }
    // A refusal gives -1; a load stopped by its progress function gives -2.
    EXPECT_EQ(reader->loadColumns(a.request), -1);
    EXPECT_TRUE(a.untouched());
    EXPECT_TRUE(a.request.slicesRead.empty());
  }
}

TEST_F(H5EbsdColumnLoadTest, ProgressPerSliceCanStopTheLoad)
{
  VolumeLayout layout;
  layout.slices = 3;
  H5EbsdVolumeReader::Pointer reader = readerFor(buildVolume(m_Dir, layout));
  ASSERT_NE(reader, nullptr);
  ColumnArrays a({"Phi1"}, 36);
  a.request.zStart = 0;
  a.request.zEnd = 2;
  std::vector<std::pair<int, int>> calls;
  // Returning false stops the load. The call after slice 1 gives 2 < 2, false, so slice 2 is never
  // read, but the two slices already loaded stay in slicesRead.
  a.request.progress = [&](int loaded, int total) {
    calls.emplace_back(loaded, total);
    return loaded < 2;
  };
  EXPECT_EQ(reader->loadColumns(a.request), -2);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
  EXPECT_EQ(a.request.slicesRead, (std::vector<int>{0, 1}));
}

TEST_F(H5EbsdColumnLoadTest, ReaderForFileFollowsTheManufacturer)
{
  VolumeLayout ang;
  VolumeLayout ctf;
  ctf.format = ScanFormat::Ctf;
  EXPECT_STREQ(readerFor(buildVolume(m_Dir, ang, "a.h5ebsd"))->getNameOfClass(), "H5EbsdVolumeReader");
  // The class name of the .ang reader is that of its base, so only the cast proves which type was
  // made.
  EXPECT_NE(std::dynamic_pointer_cast<H5AngVolumeReader>(readerFor(path("a.h5ebsd"))), nullptr);
  EXPECT_STREQ(readerFor(buildVolume(m_Dir, ctf, "c.h5ebsd"))->getNameOfClass(), "H5CtfVolumeReader");

  EXPECT_EQ(H5EbsdVolumeReader::NewForFile(path("missing.h5ebsd")), nullptr);
  const std::string other = buildVolume(m_Dir, ang, "other.h5ebsd");
  {
    hid_t fileId = Orvex::H5Utilities::openFile(other, false);
    ASSERT_GE(fileId, 0);
    // Unlinked first, so that the new value is written as a fresh data set under the same name.
    ASSERT_GE(H5Ldelete(fileId, Ebsd::H5::Manufacturer.c_str(), H5P_DEFAULT), 0);
    ASSERT_GE(Orvex::H5Lite::writeStringDataset(fileId, Ebsd::H5::Manufacturer, std::string("Other")), 0);
    // Closed before the reader opens the file, so that the change is on disk and no writing handle
    // is left open.
    Orvex::H5Utilities::closeFile(fileId);
  }
  EXPECT_EQ(H5EbsdVolumeReader::NewForFile(other), nullptr);
}

TEST(QualityMetricFilterText, ParsesColumnOperatorValue)
{
  struct Case
  {
    const char* text;
    const char* column; // null: refused
    const char* op;
    float value;
  };
  // Blanks around the column and the value are dropped, but the whole rest after the operator must
  // be one finite number. "0,5" leaves ",5" over, ">=0.1" leaves "=0.1" as the value, and 1e99 is
  // beyond the largest float, about 3.4e38.
  const Case cases[] = {
      {"Confidence Index>0.1", "Confidence Index", ">", 0.1f},
      {"  Image Quality <  500 ", "Image Quality", "<", 500.0f},
      {"PhaseData=1", "PhaseData", "=", 1.0f},
      {"Fit>-2.5e-1", "Fit", ">", -0.25f},
      {"Fit<+3", "Fit", "<", 3.0f},
      {"Confidence Index>=0.1", nullptr, nullptr, 0},
      {"Confidence Index 0.1", nullptr, nullptr, 0},
      {">0.1", nullptr, nullptr, 0},
      {"Fit<", nullptr, nullptr, 0},
      {"Fit<0,5", nullptr, nullptr, 0},
      {"Fit<abc", nullptr, nullptr, 0},
      {"Fit<nan", nullptr, nullptr, 0},
      {"Fit<1e99", nullptr, nullptr, 0},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    std::string reason;
    QualityMetricFilter::Pointer f = QualityMetricFilter::FromText(c.text, reason);
    // A refused text must give both a null filter and a reason; the continue keeps the checks
    // below from using the null pointer.
    if(c.column == nullptr)
    {
      EXPECT_EQ(f, nullptr);
      EXPECT_FALSE(reason.empty());
      continue;
    }
    ASSERT_NE(f, nullptr) << reason;
    EXPECT_EQ(f->getFieldName(), c.column);
    EXPECT_EQ(f->getFieldOperator(), c.op);
    // Exact comparison holds because the parsed value must be the same nearest float as the
    // literal, also for 0.1.
    EXPECT_EQ(f->getFieldValue(), c.value);
  }
}
