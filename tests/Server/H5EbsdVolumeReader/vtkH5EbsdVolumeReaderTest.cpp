// vtkH5EbsdVolumeReader driven directly on small imported volumes: the
// blocks of the manufacturer's scan source in 3D, every block's values
// against the scan source's reading of each slice file in the orientation
// the stored flags give, the slice range, pieces along z, quality filters,
// abort, and the errors of bad files and bad settings.

#include "Server/AngReader/vtkAngReader.h"
#include "Server/CtfReader/vtkCtfReader.h"
#include "Server/H5EbsdVolumeReader/vtkH5EbsdVolumeReader.h"
#include "ebsd/ScanStackImport.h"
#include "tests/Server/ScanSourceTestUtils.h"
#include "tests/h5ebsd/VolumeFixtures.h"

#include "vtkCallbackCommand.h"
#include "vtkCommand.h"
#include "vtkDataArray.h"
#include "vtkExecutive.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkIntArray.h"
#include "vtkPointData.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using OrvexVtkTest::RunSource;
using OrvexVtkTest::SourceRun;

std::vector<std::string> BlockNames(vtkMultiBlockDataSet* data)
{
  std::vector<std::string> names;
  for (unsigned int b = 0; data && b < data->GetNumberOfBlocks(); ++b)
  {
    names.emplace_back(data->GetMetaData(b)->Get(vtkCompositeDataSet::NAME()));
  }
  return names;
}

std::vector<int> SliceIndices(vtkMultiBlockDataSet* data)
{
  std::vector<int> slices;
  auto* array = vtkIntArray::SafeDownCast(data->GetFieldData()->GetArray("Slice Indices"));
  for (vtkIdType i = 0; array && i < array->GetNumberOfTuples(); ++i)
  {
    slices.push_back(array->GetValue(i));
  }
  return slices;
}

// The scan source's blocks of one slice file read as in the file (no scan
// origin), as rows x cols values per block.
template <typename Source>
std::vector<std::vector<float>> SliceBlocks(const std::string& file)
{
  SourceRun<Source> run = RunSource<Source>(file, [](Source* s) { s->SetUpperRight(0); });
  EXPECT_EQ(run.Data, 1) << file;
  std::vector<std::vector<float>> blocks;
  for (unsigned int b = 0; b < run.Output()->GetNumberOfBlocks(); ++b)
  {
    vtkDataArray* values = run.Block(b)->GetPointData()->GetScalars();
    std::vector<float> v;
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i)
    {
      v.push_back(static_cast<float>(values->GetTuple1(i)));
    }
    blocks.push_back(v);
  }
  return blocks;
}

// Where point (x, y) of a slice read as in the file lands when the slice
// reader applies the flags: a half turn (RotateSlice), a flip of the rows
// (ReorderArray), both: a mirror of the columns. Positions stay in file order.
int Oriented(int x, int y, int cols, int rows, bool rotate, bool reorder)
{
  const bool flipRows = rotate != reorder;
  const int fx = rotate ? cols - 1 - x : x;
  const int fy = flipRows ? rows - 1 - y : y;
  return fy * cols + fx;
}

struct VolumeCase
{
  const char* Name;
  ScanFormat Format;
  unsigned int Stacking;
  bool Rotate;
};
void PrintTo(const VolumeCase& c, std::ostream* out)
{
  *out << c.Name;
}

const VolumeCase Cases[] = {
  { "AngLowToHigh", ScanFormat::Ang, Ebsd::LowToHigh, false },
  { "AngHighToLowRotated", ScanFormat::Ang, Ebsd::HighToLow, true },
  { "CtfLowToHighRotated", ScanFormat::Ctf, Ebsd::LowToHigh, true },
  { "CtfHighToLow", ScanFormat::Ctf, Ebsd::HighToLow, false },
};

class VolumeReader : public ::testing::TestWithParam<VolumeCase>
{
protected:
  std::string Build(int slices = 3, int zStart = 1)
  {
    VolumeLayout layout;
    layout.format = GetParam().Format;
    layout.slices = slices;
    layout.zStart = zStart;
    layout.stacking = GetParam().Stacking;
    layout.rotateSlice = GetParam().Rotate;
    return buildVolume(this->Dir.root().string(), layout);
  }
  std::string SliceFile(int z) const
  {
    return this->Dir.path("slice_" + std::to_string(z) + (GetParam().Format == ScanFormat::Ang ? ".ang" : ".ctf"));
  }
  std::vector<std::vector<float>> Slice(int z) const
  {
    return GetParam().Format == ScanFormat::Ang ? SliceBlocks<vtkAngReader>(this->SliceFile(z))
                                                : SliceBlocks<vtkCtfReader>(this->SliceFile(z));
  }
  EbsdTest::TempDir Dir;
};
} // namespace

// The scan source's blocks, in 3D: names and order, spacing, the unit
// marker; every value of every block equals the slice file's, oriented as the
// stored flags say, in the layer the stacking order gives.
TEST_P(VolumeReader, BlocksHoldEverySlicesValues)
{
  const VolumeCase& c = GetParam();
  const std::string file = this->Build();
  SourceRun<vtkH5EbsdVolumeReader> run = RunSource<vtkH5EbsdVolumeReader>(file);
  ASSERT_EQ(run.Data, 1) << (run.Messages->Errors.empty() ? "" : run.Messages->Errors[0]);

  const bool ang = c.Format == ScanFormat::Ang;
  SourceRun<vtkAngReader> angScan = RunSource<vtkAngReader>(this->SliceFile(1));
  SourceRun<vtkCtfReader> ctfScan = RunSource<vtkCtfReader>(this->SliceFile(1));
  EXPECT_EQ(BlockNames(run.Output()), BlockNames(ang ? angScan.Output() : ctfScan.Output()));
  auto* unit = vtkIntArray::SafeDownCast(run.Output()->GetFieldData()->GetArray(0));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetValue(0), ang ? 1 : 2);
  EXPECT_EQ(SliceIndices(run.Output()), (c.Stacking == Ebsd::LowToHigh ? std::vector<int>{ 1, 2, 3 }
                                                                        : std::vector<int>{ 3, 2, 1 }));

  // X Position, Y Position stay in file order.
  auto isPosition = [&](unsigned int b) {
    const std::string name = BlockNames(run.Output())[b];
    return name == "X Position" || name == "Y Position";
  };
  for (int z = 1; z <= 3; ++z)
  {
    const std::vector<std::vector<float>> slice = this->Slice(z);
    ASSERT_EQ(slice.size(), run.Output()->GetNumberOfBlocks());
    const int layer = c.Stacking == Ebsd::LowToHigh ? z - 1 : 3 - z;
    for (unsigned int b = 0; b < slice.size(); ++b)
    {
      vtkImageData* block = run.Block(b);
      EXPECT_EQ(OrvexVtkTest::ExtentOf(block), (std::array<int, 6>{ 0, 3, 0, 2, 0, 2 }));
      EXPECT_DOUBLE_EQ(block->GetSpacing()[0], 0.5);
      EXPECT_DOUBLE_EQ(block->GetSpacing()[1], 0.75);
      EXPECT_DOUBLE_EQ(block->GetSpacing()[2], 2.0);
      EXPECT_STREQ(block->GetPointData()->GetScalars()->GetName(), "Data");
      for (int y = 0; y < 3; ++y)
      {
        for (int x = 0; x < 4; ++x)
        {
          const int k = isPosition(b) ? y * 4 + x : Oriented(x, y, 4, 3, c.Rotate, false);
          ASSERT_EQ(run.Value(b, layer * 12 + y * 4 + x), slice[b][static_cast<size_t>(k)])
            << "block " << b << " slice " << z << " at " << x << "," << y;
        }
      }
    }
  }
  // No filter: no Good Voxels.
  const unsigned int phaseBlock = ang ? 5 : 4;
  EXPECT_EQ(run.Block(phaseBlock)->GetPointData()->GetArray("Good Voxels"), nullptr);
}

// A slice range: its slices only, placed at their height in the stack.
TEST_P(VolumeReader, SliceRangeReadsItsSlicesOnly)
{
  const VolumeCase& c = GetParam();
  const std::string file = this->Build(5, 0);
  SourceRun<vtkH5EbsdVolumeReader> run = RunSource<vtkH5EbsdVolumeReader>(file, [](vtkH5EbsdVolumeReader* r) {
    r->SetZStart(1);
    r->SetZEnd(2);
  });
  ASSERT_EQ(run.Data, 1);
  EXPECT_EQ(OrvexVtkTest::WholeExtent(run.Reader), (std::array<int, 6>{ 0, 3, 0, 2, 0, 1 }));
  const bool lowToHigh = c.Stacking == Ebsd::LowToHigh;
  EXPECT_EQ(SliceIndices(run.Output()), (lowToHigh ? std::vector<int>{ 1, 2 } : std::vector<int>{ 2, 1 }));
  // Layer 0 sits where it sits in the whole stack: slice 1 one layer up
  // (low to high), slice 2 two layers below the top of five (high to low).
  EXPECT_DOUBLE_EQ(run.Block(0)->GetOrigin()[2], lowToHigh ? 2.0 : 4.0);
  const std::vector<std::vector<float>> slice2 = this->Slice(2);
  EXPECT_EQ(run.Value(0, (lowToHigh ? 1 : 0) * 12 + Oriented(0, 0, 4, 3, c.Rotate, false)), slice2[0][0]);
}

// Pieces split the layers, neighbours sharing one; each piece reads only its
// own slices and holds the same values as the whole volume there.
TEST_P(VolumeReader, PiecesReadTheirOwnSlices)
{
  const VolumeCase& c = GetParam();
  const std::string file = this->Build(5, 10);
  SourceRun<vtkH5EbsdVolumeReader> whole = RunSource<vtkH5EbsdVolumeReader>(file);
  ASSERT_EQ(whole.Data, 1);
  const std::array<int, 2> layers[3] = { { 0, 1 }, { 1, 2 }, { 2, 4 } };
  for (int piece = 0; piece < 3; ++piece)
  {
    vtkNew<vtkH5EbsdVolumeReader> reader;
    reader->SetFileName(file.c_str());
    reader->UpdatePiece(piece, 3, 0);
    auto* out = vtkMultiBlockDataSet::SafeDownCast(reader->GetOutputDataObject(0));
    ASSERT_EQ(out->GetNumberOfBlocks(), whole.Output()->GetNumberOfBlocks());
    auto* block = vtkImageData::SafeDownCast(out->GetBlock(0));
    const std::array<int, 2> l = layers[piece];
    EXPECT_EQ(OrvexVtkTest::ExtentOf(block), (std::array<int, 6>{ 0, 3, 0, 2, l[0], l[1] })) << piece;
    std::vector<int> expected;
    for (int layer = l[0]; layer <= l[1]; ++layer)
    {
      expected.push_back(c.Stacking == Ebsd::LowToHigh ? 10 + layer : 14 - layer);
    }
    EXPECT_EQ(SliceIndices(out), expected) << "piece " << piece;
    for (unsigned int b = 0; b < out->GetNumberOfBlocks(); ++b)
    {
      vtkDataArray* values = vtkImageData::SafeDownCast(out->GetBlock(b))->GetPointData()->GetScalars();
      for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i)
      {
        ASSERT_EQ(values->GetTuple1(i), whole.Value(b, l[0] * 12 + i)) << "piece " << piece << " block " << b;
      }
    }
  }
  // More pieces than layers of cells: the extra piece has the blocks, empty,
  // and reads nothing.
  vtkNew<vtkH5EbsdVolumeReader> reader;
  reader->SetFileName(file.c_str());
  reader->UpdatePiece(3, 6, 0);
  auto* out = vtkMultiBlockDataSet::SafeDownCast(reader->GetOutputDataObject(0));
  ASSERT_EQ(out->GetNumberOfBlocks(), whole.Output()->GetNumberOfBlocks());
  EXPECT_EQ(vtkImageData::SafeDownCast(out->GetBlock(0))->GetNumberOfPoints(), 0);
  EXPECT_TRUE(SliceIndices(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeReader, ::testing::ValuesIn(Cases),
  [](const ::testing::TestParamInfo<VolumeCase>& param) { return std::string(param.param.Name); });

// Quality filters: "Good Voxels" on the phase block, 1 where every filter
// passes (the fixture's confidence index of point k is 0.01 k, its image
// quality 100 + k).
TEST(VolumeReaderFilters, GoodVoxelsOnThePhaseBlock)
{
  EbsdTest::TempDir dir;
  VolumeLayout layout;
  const std::string file = buildVolume(dir.root().string(), layout);
  SourceRun<vtkH5EbsdVolumeReader> run = RunSource<vtkH5EbsdVolumeReader>(file, [](vtkH5EbsdVolumeReader* r) {
    r->AddQualityFilter("Confidence Index>0.025");
    r->AddQualityFilter("Image Quality < 109");
  });
  ASSERT_EQ(run.Data, 1);
  auto* good = vtkUnsignedCharArray::SafeDownCast(run.Block(5)->GetPointData()->GetArray("Good Voxels"));
  ASSERT_NE(good, nullptr);
  ASSERT_EQ(good->GetNumberOfTuples(), 36);
  EXPECT_STREQ(run.Block(5)->GetPointData()->GetScalars()->GetName(), "Data");
  for (vtkIdType i = 0; i < 36; ++i)
  {
    const int k = static_cast<int>(i % 12);
    EXPECT_EQ(good->GetValue(i), (k >= 3 && k <= 8) ? 1 : 0) << i;
  }
  for (unsigned int b = 0; b < run.Output()->GetNumberOfBlocks(); ++b)
  {
    if (b != 5)
    {
      EXPECT_EQ(run.Block(b)->GetPointData()->GetArray("Good Voxels"), nullptr) << b;
    }
  }
}

// Bad files and bad settings: an error naming the problem, an empty output,
// no crash.
TEST(VolumeReaderErrors, BadFilesAndSettingsGiveAnErrorAndAnEmptyOutput)
{
  EbsdTest::TempDir dir;
  VolumeLayout layout; // slices 0 to 2
  const std::string good = buildVolume(dir.root().string(), layout);
  const std::string text = dir.write("text.h5ebsd", "not an HDF5 file\n");
  // A copy of the good volume with one root value changed.
  auto hostile = [&](const std::string& name, const std::string& key, auto value) {
    const std::string file = buildVolume(dir.root().string(), layout, name);
    editVolume(file, [&](hid_t f) { rewriteValue(f, key, value); });
    return file;
  };
  struct Case
  {
    const char* Name;
    std::string File;
    std::function<void(vtkH5EbsdVolumeReader*)> Configure;
    const char* Error;
  };
  const Case cases[] = {
    { "no file name", "", {}, "FileName must be specified" },
    { "missing file", dir.path("missing.h5ebsd"), {}, "Error reading the .h5ebsd volume" },
    { "not HDF5", text, {}, "Error reading the .h5ebsd volume" },
    { "ZStart below the first slice", good, [](vtkH5EbsdVolumeReader* r) { r->SetZStart(-1); },
      "not a range of the slices 0 to 2" },
    { "ZEnd after the last slice", good, [](vtkH5EbsdVolumeReader* r) { r->SetZEnd(3); },
      "not a range of the slices 0 to 2" },
    { "ZEnd before ZStart", good,
      [](vtkH5EbsdVolumeReader* r) {
        r->SetZStart(2);
        r->SetZEnd(1);
      },
      "ZStart 2 and ZEnd 1" },
    { "filter without operator", good,
      [](vtkH5EbsdVolumeReader* r) { r->AddQualityFilter("Confidence Index 0.1"); }, "no operator" },
    { "filter on an unknown column", good,
      [](vtkH5EbsdVolumeReader* r) { r->AddQualityFilter("Band Contrast>10"); },
      "the slices have no column 'Band Contrast'" },
    { "NaN filter threshold", good,
      [](vtkH5EbsdVolumeReader* r) { r->AddQualityFilter("Confidence Index>nan"); },
      "the value nan is not a finite number" },
    { "ZEndIndex 2^31-1", hostile("zend.h5ebsd", "ZEndIndex", 2147483647), {},
      "2147483648 slices, but holds 3 groups" },
    { "root dimensions that lie", hostile("dims.h5ebsd", "Max X Points", 5000), {},
      "gives its slices 5000 x 3 points" },
    { "NaN resolution", hostile("res.h5ebsd", "Z Resolution", std::nanf("")), {},
      "the Z resolution nan" },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    SourceRun<vtkH5EbsdVolumeReader> run = RunSource<vtkH5EbsdVolumeReader>(c.File, c.Configure);
    EXPECT_EQ(run.Data, 0);
    EXPECT_TRUE(run.Messages->HasError(c.Error)) << (run.Messages->Errors.empty() ? "" : run.Messages->Errors[0]);
    EXPECT_EQ(run.Output()->GetNumberOfBlocks(), 0u);
  }

  // A good read after a bad one replaces nothing of the file it read.
  SourceRun<vtkH5EbsdVolumeReader> run = RunSource<vtkH5EbsdVolumeReader>(good);
  ASSERT_EQ(run.Data, 1);
  run.Reader->SetFileName(text.c_str());
  EbsdTest::captureStdout([&] { run.Reader->Update(); });
  EXPECT_EQ(run.Output()->GetNumberOfBlocks(), 0u);
  int dims[3];
  run.Reader->GetDimensions(dims);
  EXPECT_EQ(dims[0], 0);
}

// Progress moves once per slice; an abort between slices fails the pass with
// an error and an empty output.
TEST(VolumeReaderProgress, ProgressPerSliceAndAbortBetweenSlices)
{
  EbsdTest::TempDir dir;
  VolumeLayout layout;
  layout.slices = 4;
  const std::string file = buildVolume(dir.root().string(), layout);
  vtkNew<vtkH5EbsdVolumeReader> reader;
  reader->SetFileName(file.c_str());
  std::vector<double> progress;
  vtkNew<vtkCallbackCommand> onProgress;
  onProgress->SetClientData(&progress);
  onProgress->SetCallback([](vtkObject* caller, unsigned long, void* data, void* call) {
    auto* values = static_cast<std::vector<double>*>(data);
    values->push_back(*static_cast<double*>(call));
    if (*static_cast<double*>(call) == 0.95 * 2 / 4) // after the second slice
    {
      static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
    }
  });
  reader->AddObserver(vtkCommand::ProgressEvent, onProgress);
  vtkNew<OrvexVtkTest::MessageCatcher> messages;
  messages->Observe(reader);
  messages->Observe(reader->GetExecutive());
  EXPECT_EQ(reader->GetExecutive()->Update(), 0);
  EXPECT_TRUE(messages->HasError("was aborted before its slices 0 to 3 were all read; the output is empty."))
    << (messages->Errors.empty() ? std::string() : messages->Errors[0]);
  // The executive reports 0 and 1 as well; the pass's own steps are those
  // between.
  auto steps = [&progress]() {
    std::vector<double> inner;
    for (double p : progress)
    {
      if (p > 0.0 && p < 1.0)
      {
        inner.push_back(p);
      }
    }
    return inner;
  };
  EXPECT_EQ(steps(), (std::vector<double>{ 0.95 / 4, 0.95 * 2 / 4 }));
  auto* out = vtkMultiBlockDataSet::SafeDownCast(reader->GetOutputDataObject(0));
  EXPECT_EQ(out->GetNumberOfBlocks(), 0u);

  // Without the abort: one step per slice, then done.
  progress.clear();
  reader->RemoveAllObservers();
  onProgress->SetCallback([](vtkObject*, unsigned long, void* data, void* call) {
    static_cast<std::vector<double>*>(data)->push_back(*static_cast<double*>(call));
  });
  reader->AddObserver(vtkCommand::ProgressEvent, onProgress);
  reader->SetAbortExecute(0);
  reader->Modified();
  EXPECT_EQ(reader->GetExecutive()->Update(), 1);
  EXPECT_EQ(steps(), (std::vector<double>{ 0.95 / 4, 0.95 * 2 / 4, 0.95 * 3 / 4, 0.95 }));
  EXPECT_EQ(out->GetNumberOfBlocks(), 9u);
}

// A file replaced under the same name (as an import renames its result over
// the old one) and a reload: the second pass has the new file's dimensions
// and values, never the old ones' (which once let the load write 40 x 30
// layers into 6 x 5 arrays).
TEST(VolumeReaderReload, ReplacedFileIsReadWithItsOwnDimensions)
{
  EbsdTest::TempDir dir;
  VolumeLayout small;
  small.columns = small.xPoints = 6;
  small.rows = small.yPoints = 5;
  const std::string file = buildVolume(dir.root().string(), small, "volume.h5ebsd");
  SourceRun<vtkH5EbsdVolumeReader> run = RunSource<vtkH5EbsdVolumeReader>(file);
  ASSERT_EQ(run.Data, 1);
  ASSERT_EQ(run.Block(0)->GetNumberOfPoints(), 90);

  VolumeLayout large;
  large.columns = large.xPoints = 40;
  large.rows = large.yPoints = 30;
  const std::string replacement = buildVolume(dir.root().string(), large, "replacement.h5ebsd");
  ASSERT_EQ(std::rename(replacement.c_str(), file.c_str()), 0);
  run.Reader->Modified();
  EbsdTest::captureStdout([&] { EXPECT_EQ(run.Reader->GetExecutive()->Update(), 1); });
  int dims[3];
  run.Reader->GetDimensions(dims);
  EXPECT_EQ(dims[0], 40);
  EXPECT_EQ(dims[1], 30);
  ASSERT_EQ(run.Output()->GetNumberOfBlocks(), 9u);
  EXPECT_EQ(run.Block(0)->GetNumberOfPoints(), 3600);
  EXPECT_EQ(run.Value(0, 3599), angPhi1(2, 1199));
}

// Columns the .ang slices store past the tenth are blocks of their own after
// the eight (before the indexed points, as in the scan source) and arrays of the
// image layout, under their names; a slice without them gives zeros.
TEST(VolumeReaderExtraColumns, ColumnsPastTheTenthAreBlocksAndArrays)
{
  EbsdTest::TempDir dir;
  std::vector<std::string> slices;
  for (int z = 0; z < 2; ++z)
  {
    std::string text = "# TEM_PIXperUM 1.0\n# COLUMN_HEADERS: phi1, PHI, phi2, x, y, IQ, CI, Phase ID, SEM, Fit, "
                       "Strip\n# Phase 1\n# MaterialName Nickel\n# Symmetry 43\n# GRID: SqrGrid\n# XSTEP: 1\n"
                       "# YSTEP: 1\n# NCOLS_ODD: 3\n# NCOLS_EVEN: 3\n# NROWS: 2\n#\n";
    for (int n = 0; n < 6; ++n)
    {
      text += "0.5 0.25 0.125 " + std::to_string(n % 3) + " " + std::to_string(n / 3) + " " + std::to_string(n) +
        " 0.9 1 0 0" + (z == 0 ? " " + std::to_string(100 + n) + " " + std::to_string(200 + n) : "") + "\n";
    }
    slices.push_back(dir.write("s" + std::to_string(z) + ".ang", text));
  }
  Ebsd::StackImportOptions options;
  options.messages = [](Orvex::MessageLevel, const std::string&) {};
  const std::string file = dir.path("extra.h5ebsd");
  const Ebsd::StackImportResult done = Ebsd::importScanStack(slices, file, options);
  ASSERT_TRUE(done.ok) << (done.errors.empty() ? "" : done.errors.front());

  SourceRun<vtkH5EbsdVolumeReader> run = RunSource<vtkH5EbsdVolumeReader>(file, {});
  ASSERT_EQ(run.Data, 1);
  const std::vector<std::string> names = BlockNames(run.Output());
  // The blocks of a volume without them with the two after the eight (by
  // name, as the file lists them).
  VolumeLayout plainLayout;
  SourceRun<vtkH5EbsdVolumeReader> plain =
    RunSource<vtkH5EbsdVolumeReader>(buildVolume(dir.root().string(), plainLayout), {});
  ASSERT_EQ(plain.Data, 1);
  std::vector<std::string> expected = BlockNames(plain.Output());
  ASSERT_GE(expected.size(), 8u);
  expected.insert(expected.begin() + 8, { "Column 12", "Strip" });
  ASSERT_EQ(names, expected);
  const auto iq = std::find(names.begin(), names.end(), "Image Quality") - names.begin();
  for (vtkIdType i = 0; i < 12; ++i)
  {
    const float n = run.Value(static_cast<unsigned int>(iq), i);
    EXPECT_EQ(run.Value(8, i), i < 6 ? 200.0f + n : 0.0f) << i;
    EXPECT_EQ(run.Value(9, i), i < 6 ? 100.0f + n : 0.0f) << i;
  }

  SourceRun<vtkH5EbsdVolumeReader> image =
    RunSource<vtkH5EbsdVolumeReader>(file, [](vtkH5EbsdVolumeReader* r) { r->SetOutputLayout(0); });
  ASSERT_EQ(image.Data, 1);
  vtkImageData* single = vtkImageData::SafeDownCast(image.Reader->GetOutputDataObject(0));
  ASSERT_TRUE(single);
  vtkDataArray* strip = single->GetPointData()->GetArray("Strip");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->GetDataType(), VTK_FLOAT);
  vtkDataArray* quality = single->GetPointData()->GetArray("Image Quality");
  ASSERT_TRUE(quality);
  EXPECT_EQ(strip->GetTuple1(5), 100.0 + quality->GetTuple1(5));
  EXPECT_EQ(strip->GetTuple1(11), 0.0);
  ASSERT_TRUE(single->GetPointData()->GetArray("Column 12"));
}
