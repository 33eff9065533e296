// The range cache the scan sources and the IPF filter fill: for each case,
// the ranges VTK returns from the cache (checked to come from the cache: the
// values are overwritten behind the array's back first) equal, bit for bit,
// the ranges VTK computes itself once Modified() has removed the cache. Then
// the same on the real outputs of the .ang and .ctf sources and of the IPF
// filter, and of the .h5ebsd volume source.

#include "Server/AngReader/vtkAngReader.h"
#include "Server/CtfReader/vtkCtfReader.h"
#include "Server/H5EbsdVolumeReader/vtkH5EbsdVolumeReader.h"
#include "Server/IPFFilter/vtkIPFFilter.h"
#include "Server/ScanSource/EbsdArrayRanges.h"
#include "tests/Server/ScanSourceTestUtils.h"
#include "tests/h5ebsd/VolumeFixtures.h"
#include "tools/orvex/SampleScan.h"

#include "vtkCompositeDataIterator.h"
#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkImageData.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkPointData.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Every range ParaView asks for: the magnitude (component -1) and each
// component, plain and finite.
std::vector<double> Ranges(vtkDataArray* array)
{
  std::vector<double> out;
  for (int c = array->GetNumberOfComponents() > 1 ? -1 : 0; c < array->GetNumberOfComponents(); ++c)
  {
    double range[2], finite[2];
    array->GetRange(range, c);
    array->GetFiniteRange(finite, c);
    out.insert(out.end(), { range[0], range[1], finite[0], finite[1] });
  }
  return out;
}

// Bit for bit, so that NaN equals NaN and -0 differs from 0.
::testing::AssertionResult SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
  if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0)
  {
    return ::testing::AssertionSuccess();
  }
  auto text = [](const std::vector<double>& v) {
    std::string s;
    for (double x : v)
    {
      s += std::to_string(x) + " ";
    }
    return s;
  };
  return ::testing::AssertionFailure() << "cached " << text(a) << "\nVTK's  " << text(b);
}

// Caches the array's ranges, checks that VTK answers from the cache, then
// that the cached ranges are VTK's own.
void ExpectCachedRangesAreVtks(vtkDataArray* array)
{
  EbsdArrayRanges::Cache(array);
  const std::vector<double> cached = Ranges(array);
  const vtkIdType values = array->GetNumberOfValues();
  const int bytes = array->GetDataTypeSize();
  if (values > 0)
  {
    // Values changed without Modified(): the cache still answers.
    std::vector<unsigned char> saved(static_cast<size_t>(values * bytes));
    std::memcpy(saved.data(), array->GetVoidPointer(0), saved.size());
    const int components = array->GetNumberOfComponents();
    for (vtkIdType i = 0; i < values; ++i)
    {
      array->SetComponent(i / components, static_cast<int>(i % components), 42.0);
    }
    EXPECT_TRUE(SameBits(Ranges(array), cached)) << "the ranges did not come from the cache";
    std::memcpy(array->GetVoidPointer(0), saved.data(), saved.size());
  }
  array->Modified();
  EXPECT_TRUE(SameBits(cached, Ranges(array)));
}

struct Case
{
  const char* Name;
  int Components;
  std::vector<double> Values;
};

const std::vector<Case>& FloatCases()
{
  static const std::vector<Case> cases = {
    { "ordinary", 1, { 3.5, -1.25, 7.0, 0.5 } },
    { "ordinary, 3 components", 3, { 1, 2, 3, -4, 5, -6, 0.5, 0.25, 9 } },
    { "NaN", 1, { 2, NaN, -3, NaN } },
    { "NaN, 3 components", 3, { 1, NaN, 2, 3, 4, 5 } },
    { "only NaN", 1, { NaN, NaN } },
    { "only NaN, 3 components", 3, { NaN, NaN, NaN } },
    { "infinities", 1, { 1, Inf, -2, -Inf } },
    { "infinities, 3 components", 3, { 1, Inf, 2, 3, -4, 5, -Inf, 0, 0 } },
    { "only +inf", 1, { Inf } },
    { "only -inf, 3 components", 3, { -Inf, -Inf, -Inf } },
    { "beyond VTK's float limits", 1, { 3e38, -3e38 } },
    { "one tuple", 1, { -0.75 } },
    { "one tuple, 3 components", 3, { 0.5, -2, 8 } },
    { "zeros of both signs", 1, { 0.0, -0.0, 1.0, -0.0, 0.0 } },
    { "empty", 1, {} },
    { "empty, 3 components", 3, {} },
  };
  return cases;
}

// An array of type ArrayT holding the values.
template <typename ArrayT>
vtkSmartPointer<ArrayT> Filled(int components, const std::vector<double>& values)
{
  auto array = vtkSmartPointer<ArrayT>::New();
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(static_cast<vtkIdType>(values.size()) / components);
  for (size_t i = 0; i < values.size(); ++i)
  {
    array->SetValue(static_cast<vtkIdType>(i), static_cast<typename ArrayT::ValueType>(values[i]));
  }
  return array;
}

vtkSmartPointer<vtkFloatArray> Floats(int components, const std::vector<double>& values)
{
  return Filled<vtkFloatArray>(components, values);
}
} // namespace

TEST(EbsdArrayRanges, FloatArraysGetVtksRanges)
{
  for (const Case& c : FloatCases())
  {
    SCOPED_TRACE(c.Name);
    ExpectCachedRangesAreVtks(Floats(c.Components, c.Values));
  }
}

TEST(EbsdArrayRanges, UnsignedCharArraysGetVtksRanges)
{
  const std::vector<Case> cases = {
    { "ordinary", 1, { 3, 250, 0, 17 } },
    { "ordinary, 3 components", 3, { 255, 0, 12, 1, 2, 3, 200, 201, 202 } },
    { "one tuple", 1, { 9 } },
    { "one tuple, 3 components", 3, { 255, 255, 255 } },
    { "empty", 1, {} },
    { "empty, 3 components", 3, {} },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    ExpectCachedRangesAreVtks(Filled<vtkUnsignedCharArray>(c.Components, c.Values));
  }
}

// Double arrays: squares of finite values that overflow are infinite
// magnitudes, which the finite magnitude leaves out.
TEST(EbsdArrayRanges, DoubleArraysGetVtksRanges)
{
  const std::vector<Case> cases = {
    { "ordinary, 3 components", 3, { 1, 2, 3, -4, 5, -6 } },
    { "squares beyond double, 3 components", 3, { 1e200, 0, 0, 1, 2, 3, NaN, 1, 1 } },
    { "NaN and infinities", 1, { NaN, -Inf, 2, 1e300 } },
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    ExpectCachedRangesAreVtks(Filled<vtkDoubleArray>(c.Components, c.Values));
  }
}

// Arrays of several threaded slices: the extremes, NaN, infinities and
// zeros of both signs in different slices and at their borders.
TEST(EbsdArrayRanges, ArraysOfManySlicesGetVtksRanges)
{
  for (int components : { 1, 3 })
  {
    SCOPED_TRACE(components);
    const size_t tuples = 300000;
    std::vector<double> values(tuples * static_cast<size_t>(components));
    for (size_t i = 0; i < values.size(); ++i)
    {
      values[i] = static_cast<double>((i * 7919) % 1000) / 8.0 - 60.0;
    }
    values[0] = NaN;
    values[65535] = -0.0;
    values[65536] = Inf;
    values[131072] = -Inf;
    values[200001] = 1e6;
    values[values.size() - 1] = -1e6;
    values[values.size() - 2] = NaN;
    ExpectCachedRangesAreVtks(Floats(components, values));
    // Every value the same zero, -0 in the first slice, 0 in the later ones.
    std::vector<double> zeros(values.size(), 0.0);
    zeros[0] = -0.0;
    ExpectCachedRangesAreVtks(Floats(components, zeros));
  }
}

namespace
{
// Every point-data array of the data object (each block of a composite).
std::vector<vtkDataArray*> PointArrays(vtkDataObject* data)
{
  std::vector<vtkDataArray*> arrays;
  auto add = [&](vtkDataObject* object) {
    if (auto* set = vtkDataSet::SafeDownCast(object))
    {
      for (int a = 0; a < set->GetPointData()->GetNumberOfArrays(); ++a)
      {
        arrays.push_back(set->GetPointData()->GetArray(a));
      }
    }
  };
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(composite->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
    {
      add(it->GetCurrentDataObject());
    }
  }
  else
  {
    add(data);
  }
  return arrays;
}

// The ranges each array of the output gives after the update (from the
// cache the algorithm filled) equal the ones VTK computes once Modified()
// has removed the cache.
void ExpectOutputRangesAreVtks(vtkDataObject* output, size_t expectedArrays)
{
  const std::vector<vtkDataArray*> arrays = PointArrays(output);
  ASSERT_EQ(arrays.size(), expectedArrays);
  for (vtkDataArray* array : arrays)
  {
    SCOPED_TRACE(array->GetName() ? array->GetName() : "(unnamed)");
    ASSERT_GT(array->GetNumberOfTuples(), 0);
    ASSERT_TRUE(array->GetInformation()->Has(vtkAbstractArray::PER_COMPONENT()));
    const std::vector<double> cached = Ranges(array);
    array->Modified();
    EXPECT_TRUE(SameBits(cached, Ranges(array)));
  }
}

std::string WriteScan(const EbsdTest::TempDir& dir, Orvex::SampleScan::Format format)
{
  Orvex::SampleScan::Options o;
  o.format = format;
  o.cols = 300; // two threaded slices
  o.rows = 250;
  o.phases = 2;
  o.unindexed = format == Orvex::SampleScan::Format::Ang;
  const std::string path = dir.path(format == Orvex::SampleScan::Format::Ang ? "scan.ang" : "scan.ctf");
  std::string error;
  EXPECT_TRUE(Orvex::SampleScan::writeSampleScan(o, path, error)) << error;
  return path;
}
} // namespace

TEST(EbsdArrayRanges, ScanSourcesAndIpfOutputsGiveVtksRanges)
{
  EbsdTest::TempDir dir;
  {
    SCOPED_TRACE(".ang");
    auto run = OrvexVtkTest::RunSource<vtkAngReader>(WriteScan(dir, Orvex::SampleScan::Format::Ang));
    ASSERT_EQ(run.Data, 1);
    vtkNew<vtkIPFFilter> ipf;
    ipf->SetInputConnection(run.Reader->GetOutputPort());
    ipf->Update();
    // Eight columns and "Indexed"; the colours.
    ExpectOutputRangesAreVtks(run.Output(), 9);
    ExpectOutputRangesAreVtks(ipf->GetOutputDataObject(0), 1);
  }
  {
    SCOPED_TRACE(".ctf");
    auto run = OrvexVtkTest::RunSource<vtkCtfReader>(WriteScan(dir, Orvex::SampleScan::Format::Ctf));
    ASSERT_EQ(run.Data, 1);
    ExpectOutputRangesAreVtks(run.Output(), 9);
  }
}

TEST(EbsdArrayRanges, VolumeSourceOutputGivesVtksRanges)
{
  EbsdTest::TempDir dir;
  for (ScanFormat format : { ScanFormat::Ang, ScanFormat::Ctf })
  {
    SCOPED_TRACE(format == ScanFormat::Ang ? ".ang slices" : ".ctf slices");
    VolumeLayout layout;
    layout.format = format;
    const std::string file =
      buildVolume(dir.root().string(), layout, format == ScanFormat::Ang ? "ang.h5ebsd" : "ctf.h5ebsd");
    const bool ang = format == ScanFormat::Ang;
    auto run = OrvexVtkTest::RunSource<vtkH5EbsdVolumeReader>(file, [ang](vtkH5EbsdVolumeReader* r) {
      if (ang)
      {
        r->AddQualityFilter("Confidence Index>0.025");
      }
    });
    ASSERT_EQ(run.Data, 1);
    // Eight columns and "Indexed"; of .ang slices also "Good Voxels" beside the phases.
    ExpectOutputRangesAreVtks(run.Output(), ang ? 10 : 9);
  }
}
