// The scan sources' phases through vtkIPFFilter: generated two-phase scans
// (cubic + hexagonal, with unindexed points) read by vtkAngReader and
// vtkCtfReader, coloured with every combination of Crystal Symmetry and
// masking; every point's colour is the library's key colour of its own phase,
// the unindexed colour, or today's cubic colour. Also the phases of the
// information pass, and pieces of the scan.

#include "Server/AngReader/vtkAngReader.h"
#include "Server/CtfReader/vtkCtfReader.h"
#include "Server/IPFFilter/vtkIPFFilter.h"
#include "common/EbsdColoringBatch.h"
#include "common/EbsdLaueColoring.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/Server/OrvexVtkTestUtils.h"
#include "tests/Server/ScanSourceTestUtils.h"
#include "tools/orvex/SampleScan.h"

#include "vtkCompositeDataSet.h"
#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkPoints.h"
#include "vtkUnstructuredGrid.h"
#include "vtkExecutive.h"
#include "vtkIntArray.h"
#include "vtkStringArray.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

namespace
{
using Rgb = std::array<int, 3>;
const float ND[3] = { 0, 0, 1 };

// A two-phase scan (phase 1 m-3m, phase 2 6/mmm). In the .ang, some points
// are made unindexed both ways the OIM files mark them: a negative
// confidence index, and all three angles at 4 pi. (The generator's .ctf has
// unindexed points of its own: phase 0.)
std::string WriteTwoPhaseScan(const EbsdTest::TempDir& dir, Orvex::SampleScan::Format format)
{
  Orvex::SampleScan::Options o;
  o.format = format;
  o.cols = 31;
  o.rows = 23;
  o.phases = 2;
  o.seed = 7;
  o.grainSize = 5;
  const bool ang = format == Orvex::SampleScan::Format::Ang;
  const std::string path = dir.path(ang ? "two.ang" : "two.ctf");
  std::string error;
  EXPECT_TRUE(Orvex::SampleScan::writeSampleScan(o, path, error)) << error;
  if (!ang)
  {
    return path;
  }
  std::ifstream in(path);
  std::ostringstream text;
  std::string line;
  size_t dataLine = 0;
  while (std::getline(in, line))
  {
    if (!line.empty() && line[0] != '#')
    {
      std::istringstream fields(line);
      std::vector<std::string> f;
      std::string field;
      while (fields >> field)
      {
        f.push_back(field);
      }
      if (dataLine % 9 == 4)
      {
        f[6] = "-1.000"; // confidence index
      }
      else if (dataLine % 13 == 6)
      {
        f[0] = f[1] = f[2] = "12.56637";
      }
      line.clear();
      for (const std::string& value : f)
      {
        line += (line.empty() ? "" : " ") + value;
      }
      ++dataLine;
    }
    text << line << "\n";
  }
  in.close();
  std::ofstream(path) << text.str();
  return path;
}

// The colours a run of the filter gave, and the per-point inputs the source
// handed it.
struct Coloured
{
  std::vector<Rgb> Colours;
  std::vector<float> Phi1, Phi, Phi2, Phase;
  std::vector<unsigned char> Indexed;
  int Result = 0;
};

std::vector<float> Floats(vtkMultiBlockDataSet* scan, const char* name)
{
  for (unsigned int b = 0; b < scan->GetNumberOfBlocks(); ++b)
  {
    if (std::string(scan->GetMetaData(b)->Get(vtkCompositeDataSet::NAME())) == name)
    {
      vtkDataArray* data = vtkImageData::SafeDownCast(scan->GetBlock(b))->GetPointData()->GetScalars();
      std::vector<float> values(static_cast<size_t>(data->GetNumberOfTuples()));
      for (size_t i = 0; i < values.size(); ++i)
      {
        values[i] = static_cast<float>(data->GetTuple1(static_cast<vtkIdType>(i)));
      }
      return values;
    }
  }
  ADD_FAILURE() << "no block " << name;
  return {};
}

template <typename Source>
Coloured Colour(const std::string& path, const char* phaseBlock, int symmetry, bool mask,
  const double unindexed[3])
{
  Coloured c;
  vtkNew<Source> source;
  source->SetFileName(path.c_str());
  vtkNew<vtkIPFFilter> filter;
  filter->SetInputConnection(source->GetOutputPort());
  filter->SetCrystalSymmetry(symmetry);
  filter->SetMaskUnindexedPoints(mask);
  filter->SetUnindexedColor(const_cast<double*>(unindexed));
  EbsdTest::captureStdout([&] { c.Result = filter->GetExecutive()->Update(); });
  auto* scan = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
  vtkDataArray* rgb = vtkImageData::SafeDownCast(filter->GetOutputDataObject(0))->GetPointData()->GetScalars();
  for (vtkIdType i = 0; i < rgb->GetNumberOfTuples(); ++i)
  {
    c.Colours.push_back({ static_cast<int>(rgb->GetComponent(i, 0)), static_cast<int>(rgb->GetComponent(i, 1)),
      static_cast<int>(rgb->GetComponent(i, 2)) });
  }
  c.Phi1 = Floats(scan, "Phi1");
  c.Phi = Floats(scan, "Phi");
  c.Phi2 = Floats(scan, "Phi2");
  c.Phase = Floats(scan, phaseBlock);
  for (float flag : Floats(scan, "Indexed"))
  {
    c.Indexed.push_back(static_cast<unsigned char>(flag));
  }
  return c;
}

struct Case
{
  const char* what;
  int symmetry;
  bool mask;
};

const Case Cases[] = {
  { "From Phase, masked (the defaults)", vtkIPFFilter::FromPhase, true },
  { "From Phase, unmasked", vtkIPFFilter::FromPhase, false },
  { "Cubic, masked", vtkIPFFilter::Cubic, true },
  { "Cubic, unmasked (as before phases)", vtkIPFFilter::Cubic, false },
};

// Checks every point of one format against the library: the phases from a
// library reader of the same file, the key colours from EbsdLaueColoring,
// the indexed flags from ScanPhases' rules on the source's own columns.
template <typename Source, typename Reader>
void CheckFormat(const std::string& path, const char* phaseBlock, bool degrees)
{
  Reader reader;
  reader.setFileName(path);
  int read = -1;
  EbsdTest::captureStdout([&] { read = reader.readHeaderOnly(); });
  ASSERT_GE(read, 0);
  const ScanPhases phases = ScanPhases::Of(reader);
  ASSERT_EQ(phases.getPhases().size(), 2u);
  EXPECT_EQ(phases.getPhases()[0].laueGroup, EbsdLaueGroup::CubicHigh);
  EXPECT_EQ(phases.getPhases()[1].laueGroup, EbsdLaueGroup::HexagonalHigh);
  const double unindexed[3] = { 0.2, 0.4, 1.0 };
  const Rgb unindexedBytes = { 51, 102, 255 };

  for (const Case& c : Cases)
  {
    SCOPED_TRACE(c.what);
    const Coloured run = Colour<Source>(path, phaseBlock, c.symmetry, c.mask, unindexed);
    ASSERT_EQ(run.Result, 1);
    ASSERT_EQ(run.Colours.size(), run.Phi1.size());
    // Today's colours: the cubic formula over the arrays.
    std::vector<unsigned char> cubic(3 * run.Phi1.size());
    EbsdColoringBatch::GenerateIPFColors(run.Phi1.data(), run.Phi.data(), run.Phi2.data(), run.Phi1.size(), ND,
      degrees, nullptr, cubic.data());
    size_t hexagonal = 0;
    size_t masked = 0;
    for (size_t n = 0; n < run.Colours.size(); ++n)
    {
      Rgb want;
      if (c.mask && !run.Indexed[n])
      {
        want = unindexedBytes;
        ++masked;
      }
      else if (c.symmetry == vtkIPFFilter::Cubic)
      {
        want = { cubic[3 * n], cubic[3 * n + 1], cubic[3 * n + 2] };
      }
      else
      {
        const int group = phases.laueGroupOf(static_cast<int>(run.Phase[n]));
        hexagonal += group == EbsdLaueGroup::HexagonalHigh;
        unsigned char rgb[3];
        EbsdLaueColoring::GenerateIPFColor<float, float>(
          group, phases.getFrame(), run.Phi1[n], run.Phi[n], run.Phi2[n], ND[0], ND[1], ND[2], rgb, degrees);
        want = { rgb[0], rgb[1], rgb[2] };
      }
      ASSERT_EQ(run.Colours[n], want) << "point " << n << " phase " << run.Phase[n];
    }
    // The scan holds what the cases are about.
    if (c.symmetry == vtkIPFFilter::FromPhase)
    {
      EXPECT_GT(hexagonal, 20u);
    }
    if (c.mask)
    {
      EXPECT_GT(masked, 10u);
    }
  }
}

TEST(IPFFilterPhases, AngPointsGetTheirPhasesKeysAndTheMask)
{
  EbsdTest::TempDir dir;
  const std::string path = WriteTwoPhaseScan(dir, Orvex::SampleScan::Format::Ang);
  CheckFormat<vtkAngReader, AngReader>(path, "Phase", false);
}

TEST(IPFFilterPhases, CtfPointsGetTheirPhasesKeysAndTheMask)
{
  EbsdTest::TempDir dir;
  const std::string path = WriteTwoPhaseScan(dir, Orvex::SampleScan::Format::Ctf);
  CheckFormat<vtkCtfReader, CtfReader>(path, "PhaseData", true);
}

// "Cubic" without masking gives the bytes of a filter that knows no phases:
// the same scan's blocks handed over without the phases' field data.
TEST(IPFFilterPhases, CubicUnmaskedEqualsInputWithoutPhases)
{
  EbsdTest::TempDir dir;
  const std::string path = WriteTwoPhaseScan(dir, Orvex::SampleScan::Format::Ctf);
  const double black[3] = { 0, 0, 0 };
  const Coloured cubic = Colour<vtkCtfReader>(path, "PhaseData", vtkIPFFilter::Cubic, false, black);

  vtkNew<vtkCtfReader> source;
  source->SetFileName(path.c_str());
  EbsdTest::captureStdout([&] { source->Update(); });
  vtkNew<vtkMultiBlockDataSet> bare;
  bare->ShallowCopy(source->GetOutputDataObject(0));
  vtkNew<vtkFieldData> unitOnly;
  unitOnly->AddArray(bare->GetFieldData()->GetAbstractArray(0));
  bare->SetFieldData(unitOnly);
  vtkNew<vtkIPFFilter> filter; // the defaults: From Phase, masked
  filter->SetInputData(bare);
  filter->Update();
  vtkDataArray* rgb = vtkImageData::SafeDownCast(filter->GetOutputDataObject(0))->GetPointData()->GetScalars();
  ASSERT_EQ(static_cast<size_t>(rgb->GetNumberOfTuples()), cubic.Colours.size());
  for (vtkIdType i = 0; i < rgb->GetNumberOfTuples(); ++i)
  {
    ASSERT_EQ((Rgb{ static_cast<int>(rgb->GetComponent(i, 0)), static_cast<int>(rgb->GetComponent(i, 1)),
                static_cast<int>(rgb->GetComponent(i, 2)) }),
      cubic.Colours[static_cast<size_t>(i)])
      << i;
  }
}

// The information pass carries each phase's Laue group and name to the
// filter (the panel's legend reads them there).
TEST(IPFFilterPhases, InformationPassGivesThePhasesGroupsAndNames)
{
  EbsdTest::TempDir dir;
  for (auto format : { Orvex::SampleScan::Format::Ang, Orvex::SampleScan::Format::Ctf })
  {
    const std::string path = WriteTwoPhaseScan(dir, format);
    vtkSmartPointer<vtkAlgorithm> source;
    if (format == Orvex::SampleScan::Format::Ang)
    {
      auto ang = vtkSmartPointer<vtkAngReader>::New();
      ang->SetFileName(path.c_str());
      source = ang;
    }
    else
    {
      auto ctf = vtkSmartPointer<vtkCtfReader>::New();
      ctf->SetFileName(path.c_str());
      source = ctf;
    }
    vtkNew<vtkIPFFilter> filter;
    filter->SetInputConnection(source->GetOutputPort());
    EbsdTest::captureStdout([&] { filter->UpdateInformation(); });
    ASSERT_EQ(filter->GetLaueGroupsInfo()->GetNumberOfValues(), 2);
    EXPECT_EQ(filter->GetLaueGroupsInfo()->GetValue(0), EbsdLaueGroup::CubicHigh);
    EXPECT_EQ(filter->GetLaueGroupsInfo()->GetValue(1), EbsdLaueGroup::HexagonalHigh);
    ASSERT_EQ(filter->GetPhaseNamesInfo()->GetNumberOfValues(), 2);
    const auto& table = Orvex::SampleScan::phaseTable();
    EXPECT_EQ(filter->GetPhaseNamesInfo()->GetValue(0), table[0].name);
    EXPECT_EQ(filter->GetPhaseNamesInfo()->GetValue(1), table[1].name);
  }
}

// A piece of the scan (under MPI each rank colours its own rows) gets the
// colours of those rows of the whole scan.
TEST(IPFFilterPhases, PiecesGetTheRowsColoursOfTheWholeScan)
{
  EbsdTest::TempDir dir;
  const std::string path = WriteTwoPhaseScan(dir, Orvex::SampleScan::Format::Ang);
  const double black[3] = { 0, 0, 0 };
  const Coloured whole = Colour<vtkAngReader>(path, "Phase", vtkIPFFilter::FromPhase, true, black);
  for (int piece = 0; piece < 3; ++piece)
  {
    vtkNew<vtkAngReader> source;
    source->SetFileName(path.c_str());
    vtkNew<vtkIPFFilter> filter;
    filter->SetInputConnection(source->GetOutputPort());
    EbsdTest::captureStdout([&] { ASSERT_EQ(filter->UpdatePiece(piece, 3, 0), 1); });
    auto* image = vtkImageData::SafeDownCast(filter->GetOutputDataObject(0));
    const int* e = image->GetExtent();
    ASSERT_LE(e[2], e[3]);
    vtkDataArray* rgb = image->GetPointData()->GetScalars();
    for (int j = e[2]; j <= e[3]; ++j)
    {
      for (int i = e[0]; i <= e[1]; ++i)
      {
        const vtkIdType local = (j - e[2]) * (e[1] - e[0] + 1) + (i - e[0]);
        const Rgb got = { static_cast<int>(rgb->GetComponent(local, 0)),
          static_cast<int>(rgb->GetComponent(local, 1)), static_cast<int>(rgb->GetComponent(local, 2)) };
        ASSERT_EQ(got, whole.Colours[static_cast<size_t>(j * 31 + i)]) << piece << " " << i << " " << j;
      }
    }
  }
}
// The image layout: the filter's output is the input image with every array
// it had plus "Orientation Coloring" (not the active scalars), whose bytes
// are those the blocks layout gives, for every setting; a piece of the image
// gets its rows' colours.
template <typename Source>
void CheckImageLayout(const std::string& path, const char* phaseArray)
{
  const double unindexed[3] = { 0.2, 0.4, 1.0 };
  for (const Case& c : Cases)
  {
    SCOPED_TRACE(c.what);
    const Coloured blocks = Colour<Source>(path, phaseArray, c.symmetry, c.mask, unindexed);
    vtkNew<Source> source;
    source->SetFileName(path.c_str());
    source->SetOutputLayout(0);
    vtkNew<vtkIPFFilter> filter;
    filter->SetInputConnection(source->GetOutputPort());
    filter->SetCrystalSymmetry(c.symmetry);
    filter->SetMaskUnindexedPoints(c.mask);
    filter->SetUnindexedColor(const_cast<double*>(unindexed));
    int result = 0;
    EbsdTest::captureStdout([&] { result = filter->GetExecutive()->Update(); });
    ASSERT_EQ(result, 1);
    auto* input = vtkImageData::SafeDownCast(source->GetOutputDataObject(0));
    auto* output = vtkImageData::SafeDownCast(filter->GetOutputDataObject(0));
    ASSERT_TRUE(input && output);
    EXPECT_EQ(output->GetPointData()->GetScalars(), nullptr);
    ASSERT_EQ(output->GetPointData()->GetNumberOfArrays(), input->GetPointData()->GetNumberOfArrays() + 1);
    for (int a = 0; a < input->GetPointData()->GetNumberOfArrays(); ++a)
    {
      EXPECT_EQ(output->GetPointData()->GetArray(input->GetPointData()->GetArrayName(a)),
        input->GetPointData()->GetArray(a));
    }
    EXPECT_EQ(input->GetPointData()->GetArray(phaseArray)->GetDataType(), VTK_INT);
    vtkDataArray* rgb = output->GetPointData()->GetArray(vtkIPFFilter::OrientationColoring());
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(static_cast<size_t>(rgb->GetNumberOfTuples()), blocks.Colours.size());
    for (vtkIdType i = 0; i < rgb->GetNumberOfTuples(); ++i)
    {
      ASSERT_EQ((Rgb{ static_cast<int>(rgb->GetComponent(i, 0)), static_cast<int>(rgb->GetComponent(i, 1)),
                  static_cast<int>(rgb->GetComponent(i, 2)) }),
        blocks.Colours[static_cast<size_t>(i)])
        << i;
    }
  }
  const double black[3] = { 0, 0, 0 };
  const Coloured whole = Colour<Source>(path, phaseArray, vtkIPFFilter::FromPhase, true, black);
  vtkNew<Source> source;
  source->SetFileName(path.c_str());
  source->SetOutputLayout(0);
  vtkNew<vtkIPFFilter> filter;
  filter->SetInputConnection(source->GetOutputPort());
  EbsdTest::captureStdout([&] { ASSERT_EQ(filter->UpdatePiece(1, 3, 0), 1); });
  auto* image = vtkImageData::SafeDownCast(filter->GetOutputDataObject(0));
  ASSERT_NE(image, nullptr);
  const int* e = image->GetExtent();
  ASSERT_GT(e[2], 0);
  ASSERT_LT(e[3], 22);
  vtkDataArray* rgb = image->GetPointData()->GetArray(vtkIPFFilter::OrientationColoring());
  for (vtkIdType local = 0; local < image->GetNumberOfPoints(); ++local)
  {
    const vtkIdType n = (e[2] + local / 31) * 31 + local % 31;
    ASSERT_EQ((Rgb{ static_cast<int>(rgb->GetComponent(local, 0)), static_cast<int>(rgb->GetComponent(local, 1)),
                static_cast<int>(rgb->GetComponent(local, 2)) }),
      whole.Colours[static_cast<size_t>(n)])
      << local;
  }
}

TEST(IPFFilterPhases, AngImageLayoutKeepsItsArraysAndGetsTheBlocksColours)
{
  EbsdTest::TempDir dir;
  CheckImageLayout<vtkAngReader>(WriteTwoPhaseScan(dir, Orvex::SampleScan::Format::Ang), "Phase");
}

TEST(IPFFilterPhases, CtfImageLayoutKeepsItsArraysAndGetsTheBlocksColours)
{
  EbsdTest::TempDir dir;
  CheckImageLayout<vtkCtfReader>(WriteTwoPhaseScan(dir, Orvex::SampleScan::Format::Ctf), "PhaseData");
}

// Any data set with the angle arrays: the output is of its type, with the
// colours of the same angles; without them, or with angles that are not
// floats, the pass fails and says why.
TEST(IPFFilterPhases, DataSetsWithAngleArrays)
{
  const float angles[3][3] = { { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.7853981f, 0.0f }, { 0.0f, 0.9553166f, 0.7853982f } };
  const Rgb want[3] = { { 255, 0, 0 }, { 38, 255, 38 }, { 38, 38, 255 } };
  struct Input
  {
    const char* what;
    const char* names[3];
    int type;
    const char* error; // null: coloured
  };
  const Input inputs[] = {
    { "names in any letter case", { "PHI1", "phi", "Phi2" }, VTK_FLOAT, nullptr },
    { "no Phi2", { "Phi1", "Phi", "Phi 2" }, VTK_FLOAT, "no point arrays Phi1, Phi and Phi2" },
    { "double angles", { "Phi1", "Phi", "Phi2" }, VTK_DOUBLE, "does not hold one 32-bit float per point" },
  };
  for (const Input& in : inputs)
  {
    SCOPED_TRACE(in.what);
    vtkNew<vtkUnstructuredGrid> grid;
    vtkNew<vtkPoints> points;
    for (int p = 0; p < 3; ++p)
    {
      points->InsertNextPoint(p, 0, 0);
    }
    grid->SetPoints(points);
    for (int which = 0; which < 3; ++which)
    {
      vtkSmartPointer<vtkDataArray> array;
      if (in.type == VTK_FLOAT)
      {
        array = vtkSmartPointer<vtkFloatArray>::New();
      }
      else
      {
        array = vtkSmartPointer<vtkDoubleArray>::New();
      }
      array->SetName(in.names[which]);
      for (int p = 0; p < 3; ++p)
      {
        array->InsertNextTuple1(angles[p][which]);
      }
      grid->GetPointData()->AddArray(array);
    }
    vtkNew<vtkIPFFilter> filter;
    filter->SetInputData(grid);
    vtkNew<OrvexVtkTest::MessageCatcher> messages;
    messages->Observe(filter);
    messages->Observe(filter->GetExecutive());
    const int result = filter->GetExecutive()->Update();
    if (in.error)
    {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(messages->HasError(in.error)) << (messages->Errors.empty() ? "" : messages->Errors[0]);
      continue;
    }
    ASSERT_EQ(result, 1);
    auto* output = vtkUnstructuredGrid::SafeDownCast(filter->GetOutputDataObject(0));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetPointData()->GetNumberOfArrays(), 4);
    vtkDataArray* rgb = output->GetPointData()->GetArray(vtkIPFFilter::OrientationColoring());
    ASSERT_NE(rgb, nullptr);
    for (int p = 0; p < 3; ++p)
    {
      EXPECT_EQ((Rgb{ static_cast<int>(rgb->GetComponent(p, 0)), static_cast<int>(rgb->GetComponent(p, 1)),
                  static_cast<int>(rgb->GetComponent(p, 2)) }),
        want[p])
        << p;
    }
  }
}
} // namespace
