// vtkCrystalInterfaceColoringFilter: reference colours, stored and computed
// normals, and the refused inputs.

#include "Server/CrystalInterfaceColoringFilter/vtkCrystalInterfaceColoringFilter.h"
#include "common/EbsdColoring.h"
#include "tests/Server/OrvexVtkTestUtils.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkDoubleArray.h"
#include "vtkCallbackCommand.h"
#include "vtkExecutive.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkMath.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSMPTools.h"
#include "vtkSmartPointer.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace
{
using Rgb = std::array<int, 3>;

// Euler angles as field data, of the array type ArrayT.
template <typename ArrayT>
void SetEulerAngles(vtkPolyData* mesh, const std::vector<double>& angles)
{
  // The array keeps its default of one component, so a list of three angles becomes three values.
  // The length is not checked, which lets tests store two angles or five.
  vtkNew<ArrayT> euler;
  euler->SetName("Euler_Angles");
  for (double a : angles)
  {
    // The cast narrows each double to the element type, so a vtkFloatArray holds the nearest float
    // to the angle given.
    euler->InsertNextValue(static_cast<typename ArrayT::ValueType>(a));
  }
  mesh->GetFieldData()->AddArray(euler);
}

// One small triangle per given normal, the normals stored as cell normals
// of type ArrayT.
template <typename ArrayT>
vtkSmartPointer<vtkPolyData> FacesWithNormals(const std::vector<std::array<double, 3>>& normals)
{
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  vtkNew<vtkCellArray> polys;
  // The stored normals need not agree with the geometry: every triangle lies in the plane z = 0,
  // whatever normal is given for it. A test can therefore tell stored normals from computed ones.
  vtkNew<ArrayT> stored;
  stored->SetName("StoredNormals");
  stored->SetNumberOfComponents(3);
  for (const auto& n : normals)
  {
    // Each triangle gets three points of its own, so no two faces share a point id. The second
    // face, for example, uses ids 3, 4 and 5.
    const vtkIdType first = points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    polys->InsertNextCell({ first, first + 1, first + 2 });
    stored->InsertNextTuple(n.data());
  }
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  // SetNormals makes the array the active cell normals as well as adding it. Its name,
  // StoredNormals, later shows whether it came through to the output.
  mesh->GetCellData()->SetNormals(stored);
  return mesh;
}

// A closed octahedron around (0.5, 0.5, 0.5), its faces in mixed orientation.
vtkSmartPointer<vtkPolyData> Octahedron()
{
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  const double c[3] = { 0.5, 0.5, 0.5 };
  // The rows fix the point ids used in the faces below: 0 and 1 are +x and -x, 2 and 3 are +y and
  // -y, 4 and 5 are +z and -z, each one unit from the centre.
  const double corners[6][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 },
    { 0, 0, -1 } };
  for (const auto& p : corners)
  {
    points->InsertNextPoint(c[0] + p[0], c[1] + p[1], c[2] + p[2]);
  }
  vtkNew<vtkCellArray> polys;
  // Outward and inward faces mixed: consistency and outward orientation
  // must come from the filter.
  polys->InsertNextCell({ 0, 2, 4 });
  polys->InsertNextCell({ 2, 0, 5 });
  polys->InsertNextCell({ 2, 1, 4 });
  polys->InsertNextCell({ 2, 5, 1 }); // inward
  polys->InsertNextCell({ 1, 3, 4 });
  polys->InsertNextCell({ 3, 1, 5 });
  polys->InsertNextCell({ 0, 4, 3 }); // inward
  polys->InsertNextCell({ 3, 5, 0 });
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

// What one filter pass leaves behind. The smart pointers keep the output and the caught messages
// alive after the filter itself is gone.
struct FilterRun
{
  int Result;
  vtkSmartPointer<vtkPolyData> Output;
  vtkSmartPointer<OrvexVtkTest::MessageCatcher> Log;
};

FilterRun Apply(vtkPolyData* input)
{
  vtkNew<vtkCrystalInterfaceColoringFilter> filter;
  FilterRun run{ 0, nullptr, vtkSmartPointer<OrvexVtkTest::MessageCatcher>::New() };
  // Observing has to start before the update, or errors raised during the pass would not be
  // caught.
  run.Log->Observe(filter);
  filter->SetInputData(input);
  // The executive's Update returns the status, 1 or 0, which the tests compare; the algorithm's
  // own Update returns nothing.
  run.Result = filter->GetExecutive()->Update();
  run.Output = filter->GetOutput();
  return run;
}

std::vector<Rgb> Colors(vtkPolyData* output)
{
  std::vector<Rgb> colors;
  // A missing array, or one of another type, gives null here. That records a test failure and
  // returns an empty list, since gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  auto* array = vtkUnsignedCharArray::SafeDownCast(
    output->GetCellData()->GetArray(vtkCrystalInterfaceColoringFilter::InterfaceColoring()));
  EXPECT_NE(array, nullptr);
  if (array != nullptr)
  {
    EXPECT_EQ(array->GetNumberOfComponents(), 3);
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i)
    {
      // The values lie flat, three to a face, so face 2 is read from indices 6, 7 and 8. Widening
      // to int lets them be compared with the Rgb tables.
      colors.push_back({ array->GetValue(3 * i), array->GetValue(3 * i + 1), array->GetValue(3 * i + 2) });
    }
  }
  return colors;
}

// Paired by index with kReferenceColors, so both tables must change together. The three axis
// directions, one of them negative, share one colour; the diagonal of two axes and that of all
// three have their own.
const std::vector<std::array<double, 3>> kReferenceNormals = { { 0, 0, 1 }, { 1, 0, 0 },
  { 0, -1, 0 }, { 0.7071, 0.7071, 0 }, { 0.5774, 0.5774, 0.5774 } };
const std::vector<Rgb> kReferenceColors = { { 255, 0, 0 }, { 255, 0, 0 }, { 255, 0, 0 },
  { 38, 255, 38 }, { 38, 38, 255 } };

// Runs the same table with float and with double arrays. Angles and normals use the same type in
// each run, because the filter refuses a mixture.
TEST(CrystalInterfaceColoringFilter, ReferenceColoursOfTheIdentityOrientation)
{
  auto floats = FacesWithNormals<vtkFloatArray>(kReferenceNormals);
  SetEulerAngles<vtkFloatArray>(floats, { 0, 0, 0 });
  FilterRun run = Apply(floats);
  ASSERT_EQ(run.Result, 1);
  EXPECT_EQ(Colors(run.Output), kReferenceColors);
  // The colours must also be the active cell scalars, not just one more array.
  EXPECT_STREQ(run.Output->GetCellData()->GetScalars()->GetName(), "Interface_Coloring");

  auto doubles = FacesWithNormals<vtkDoubleArray>(kReferenceNormals);
  SetEulerAngles<vtkDoubleArray>(doubles, { 0, 0, 0 });
  run = Apply(doubles);
  ASSERT_EQ(run.Result, 1);
  EXPECT_EQ(Colors(run.Output), kReferenceColors);
}

TEST(CrystalInterfaceColoringFilter, StoredNormalsAreKeptAsTheyAre)
{
  // Not unit length, and a Phi of 45 degrees that turns [001] into [011].
  auto mesh = FacesWithNormals<vtkFloatArray>({ { 0, 0, 3 }, { 2, 0, 0 } });
  // With only the second angle set, the turn is about the x axis: (0, 0, 3) takes the colour of
  // the two-axis diagonal, while (2, 0, 0) stays on its axis and keeps the axis colour.
  SetEulerAngles<vtkFloatArray>(mesh, { 0, vtkMath::Pi() / 4, 0, 5, 6 }); // extra values unused
  const vtkIdType arraysBefore = mesh->GetCellData()->GetNumberOfArrays();
  FilterRun run = Apply(mesh);
  ASSERT_EQ(run.Result, 1);
  EXPECT_EQ(Colors(run.Output), (std::vector<Rgb>{ { 38, 255, 38 }, { 255, 0, 0 } }));
  vtkDataArray* normals = run.Output->GetCellData()->GetNormals();
  ASSERT_NE(normals, nullptr);
  EXPECT_STREQ(normals->GetName(), "StoredNormals");
  // The stored length of 3 must survive, so the filter may not normalise the array in place.
  EXPECT_EQ(normals->GetComponent(0, 2), 3.0);
  EXPECT_EQ(mesh->GetCellData()->GetNumberOfArrays(), arraysBefore); // input unchanged
  EXPECT_EQ(mesh->GetCellData()->GetScalars(), nullptr);
}

TEST(CrystalInterfaceColoringFilter, ComputedNormalsAreConsistentAndOutward)
{
  auto mesh = Octahedron();
  SetEulerAngles<vtkFloatArray>(mesh, { 0.3, 0.4, 0.5 });
  FilterRun run = Apply(mesh);
  ASSERT_EQ(run.Result, 1);
  vtkPolyData* out = run.Output;
  vtkDataArray* normals = out->GetCellData()->GetNormals();
  ASSERT_NE(normals, nullptr);
  EXPECT_STREQ(normals->GetName(), "Normals");
  EXPECT_EQ(normals->GetDataType(), VTK_FLOAT);
  ASSERT_EQ(normals->GetNumberOfTuples(), 8);
  // Only cell normals may be added; point normals must not appear as a by-product.
  EXPECT_EQ(out->GetPointData()->GetNormals(), nullptr);
  EXPECT_EQ(Colors(out).size(), 8u);
  for (vtkIdType i = 0; i < 8; ++i)
  {
    // Outward: the normal points away from the centre, through the face.
    double centroid[3] = { 0, 0, 0 };
    vtkNew<vtkIdList> ids;
    out->GetCellPoints(i, ids);
    for (vtkIdType k = 0; k < 3; ++k)
    {
      double p[3];
      out->GetPoint(ids->GetId(k), p);
      for (int d = 0; d < 3; ++d)
      {
        // Sums the corner offsets from the centre at 0.5, a third each. For the face on +x, +y and
        // +z this gives (1/3, 1/3, 1/3), and an outward normal has a positive dot product with it.
        centroid[d] += (p[d] - 0.5) / 3;
      }
    }
    double n[3];
    normals->GetTuple(i, n);
    EXPECT_GT(vtkMath::Dot(n, centroid), 0) << "face " << i;
  }
}

TEST(CrystalInterfaceColoringFilter, StoredNormalsOfTheWrongCountAreComputedAgain)
{
  // Two faces but one stored normal: every face still gets a colour.
  auto mesh = FacesWithNormals<vtkFloatArray>({ { 0, 0, 1 }, { 1, 0, 0 } });
  vtkNew<vtkFloatArray> shortNormals;
  shortNormals->SetNumberOfComponents(3);
  shortNormals->InsertNextTuple3(1, 0, 0);
  // The one-tuple array takes over as the active normals, so its count no longer matches the two
  // faces.
  mesh->GetCellData()->SetNormals(shortNormals);
  SetEulerAngles<vtkFloatArray>(mesh, { 0, 0, 0 });
  FilterRun run = Apply(mesh);
  ASSERT_EQ(run.Result, 1);
  // The name is what proves the recomputation: the stored normals here would give the same colour
  // as the computed ones, which lie along z.
  EXPECT_STREQ(run.Output->GetCellData()->GetNormals()->GetName(), "Normals");
  EXPECT_EQ(Colors(run.Output), (std::vector<Rgb>{ { 255, 0, 0 }, { 255, 0, 0 } }));
}

// One row of the refusal table. Make is a function pointer, so the mesh is built when the test
// runs and not when the table is set up. Label becomes part of the test name, so it must be unique
// and alphanumeric.
struct Refusal
{
  const char* Label;
  vtkSmartPointer<vtkPolyData> (*Make)();
  const char* Message;
};

// The octahedron has no stored normals, and those the filter computes are float, so double angles
// cause the mismatch.
vtkSmartPointer<vtkPolyData> DoubleAnglesOnComputedNormals()
{
  auto mesh = Octahedron();
  SetEulerAngles<vtkDoubleArray>(mesh, { 0, 0, 0 });
  return mesh;
}

vtkSmartPointer<vtkPolyData> FloatAnglesOnDoubleNormals()
{
  auto mesh = FacesWithNormals<vtkDoubleArray>({ { 0, 0, 1 } });
  SetEulerAngles<vtkFloatArray>(mesh, { 0, 0, 0 });
  return mesh;
}

vtkSmartPointer<vtkPolyData> NoEulerAngles()
{
  return Octahedron();
}

vtkSmartPointer<vtkPolyData> TwoEulerAngles()
{
  auto mesh = Octahedron();
  SetEulerAngles<vtkFloatArray>(mesh, { 0, 0 });
  return mesh;
}

// Has points, a cell and three valid angles, so the absence of polygons is the only reason left to
// refuse it.
vtkSmartPointer<vtkPolyData> LinesOnly()
{
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(1, 0, 0);
  vtkNew<vtkCellArray> lines;
  lines->InsertNextCell({ 0, 1 });
  mesh->SetPoints(points);
  mesh->SetLines(lines);
  SetEulerAngles<vtkFloatArray>(mesh, { 0, 0, 0 });
  return mesh;
}

class Refusals : public testing::TestWithParam<Refusal>
{
};

// A refused pass must still leave a readable output object, since the last check looks for the
// colour array in it.
TEST_P(Refusals, ReportAnErrorAndFail)
{
  const Refusal& c = GetParam();
  FilterRun run = Apply(c.Make());
  EXPECT_EQ(run.Result, 0);
  EXPECT_TRUE(run.Log->HasError(c.Message)) << (run.Log->Errors.empty() ? "" : run.Log->Errors[0]);
  EXPECT_EQ(run.Output->GetCellData()->GetArray("Interface_Coloring"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(CrystalInterfaceColoringFilter, Refusals,
  testing::Values(
    Refusal{ "DoubleAnglesFloatNormals", DoubleAnglesOnComputedNormals,
      "Mismatch between the Euler Angles and the Normals. One is of type float and the other is of "
      "type double. BOTH need to be the same type or calculation errors may exist." },
    Refusal{ "FloatAnglesDoubleNormals", FloatAnglesOnDoubleNormals, "Mismatch between the Euler Angles" },
    Refusal{ "NoEulerAngles", NoEulerAngles,
      "Euler Angles Field Data Missing from Data set. This filter requires the euler angles to work" },
    Refusal{ "TwoEulerAngles", TwoEulerAngles, "holds 2 values; the three angles" },
    Refusal{ "NoPolygons", LinesOnly, "No cell normals could be obtained" }),
  [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.Label); });

// Having no cells is not an error, even though the angles are missing too, which is refused for a
// mesh with faces. The colour array must still exist with three components, as Colors checks both.
TEST(CrystalInterfaceColoringFilter, EmptyInputGivesAnEmptyColourArray)
{
  vtkNew<vtkPolyData> empty;
  FilterRun run = Apply(empty);
  EXPECT_EQ(run.Result, 1);
  EXPECT_TRUE(run.Log->Errors.empty());
  EXPECT_TRUE(Colors(run.Output).empty());
}
} // namespace

// A surface of many faces is coloured on several threads: every face gets
// exactly the colour of the formula for its own normal, progress reaches 1,
// and the host's global SMP backend is left as it was.
TEST(CrystalInterfaceColoringFilter, ThreadedColoursEqualTheFormula)
{
  const std::string backend = vtkSMPTools::GetBackend();
  // The fixed seed makes the normals the same on every run. Their lengths vary, so the comparison
  // also covers normals that are not of unit length.
  std::mt19937 random(7);
  std::normal_distribution<double> component(0.0, 1.0);
  std::vector<std::array<double, 3>> normals(200000);
  for (auto& n : normals)
  {
    n = { component(random), component(random), component(random) };
  }
  auto mesh = FacesWithNormals<vtkDoubleArray>(normals);
  const double angles[3] = { 0.4, 1.1, 2.3 };
  SetEulerAngles<vtkDoubleArray>(mesh, { angles[0], angles[1], angles[2] });

  // The filter is set up by hand here because Apply offers no point at which to add a progress
  // observer.
  vtkNew<vtkCrystalInterfaceColoringFilter> filter;
  double lastProgress = 0.0;
  vtkNew<vtkCallbackCommand> progress;
  progress->SetClientData(&lastProgress);
  progress->SetCallback([](vtkObject*, unsigned long, void* clientData, void* callData) {
    *static_cast<double*>(clientData) = *static_cast<double*>(callData);
  });
  filter->AddObserver(vtkCommand::ProgressEvent, progress);
  filter->SetInputData(mesh);
  ASSERT_EQ(filter->GetExecutive()->Update(), 1);
  const std::vector<Rgb> colors = Colors(filter->GetOutput());
  // Stops the test on a size difference, since the loop below indexes colors by the position in
  // normals.
  ASSERT_EQ(colors.size(), normals.size());
  size_t mismatches = 0;
  for (size_t i = 0; i < normals.size(); ++i)
  {
    unsigned char rgb[3] = { 0, 0, 0 };
    unsigned char direction[3];
    EbsdColoring::GenerateIPFColor<double, double>(angles, normals[i].data(), rgb, direction);
    // Adds 1 for each differing face, so a fault shows up as one count and not as up to 200000
    // separate failures.
    mismatches += colors[i] != Rgb{ rgb[0], rgb[1], rgb[2] };
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(lastProgress, 1.0);
  EXPECT_EQ(backend, vtkSMPTools::GetBackend());
}

// An abort during the colouring fails the pass with an error and no colours.
TEST(CrystalInterfaceColoringFilter, AbortFailsWithAnEmptyOutput)
{
  auto mesh = FacesWithNormals<vtkDoubleArray>(kReferenceNormals);
  SetEulerAngles<vtkDoubleArray>(mesh, { 0.0, 0.0, 0.0 });
  vtkNew<vtkCrystalInterfaceColoringFilter> filter;
  vtkNew<OrvexVtkTest::MessageCatcher> log;
  log->Observe(filter);
  vtkNew<vtkCallbackCommand> abortOnProgress;
  abortOnProgress->SetCallback([](vtkObject* caller, unsigned long, void*, void* call) {
    // An event at 0.0 does not set the flag, so the abort is requested only once some progress has
    // been reported. The cast of caller holds because the observer is attached to the filter
    // alone.
    if (*static_cast<double*>(call) > 0.0)
    {
      static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
    }
  });
  filter->AddObserver(vtkCommand::ProgressEvent, abortOnProgress);
  filter->SetInputData(mesh);
  EXPECT_EQ(filter->GetExecutive()->Update(), 0);
  EXPECT_TRUE(log->HasError("aborted"));
  // The five input triangles must not reach the output either, so an aborted pass cannot be
  // mistaken for an uncoloured result.
  EXPECT_EQ(filter->GetOutput()->GetNumberOfCells(), 0);
  EXPECT_EQ(filter->GetOutput()->GetCellData()->GetArray(vtkCrystalInterfaceColoringFilter::InterfaceColoring()),
    nullptr);
}
