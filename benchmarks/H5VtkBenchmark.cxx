// Speed of the HDF5 data-set path and of Crystal Interface Coloring on a
// sphere surface of about a million triangles: vtkH5PolyDataWriter::Write,
// vtkH5PolyDataReader::Update, and the colouring with stored and with
// computed normals, in triangles per second.
//
// The file lives in a fresh temporary folder, removed at exit.
// ORVEX_BENCH_SPHERE_RES (1000) sets the sphere's theta resolution (phi is
// half of it; triangles = theta x (phi - 2) x 2 roughly).
#include <benchmark/benchmark.h>

#include "Server/CrystalInterfaceColoringFilter/vtkCrystalInterfaceColoringFilter.h"
#include "Server/H5Vtk/vtkH5PolyDataReader.h"
#include "Server/H5Vtk/vtkH5PolyDataWriter.h"

#include "vtkCellData.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPolyData.h"
#include "vtkPolyDataNormals.h"
#include "vtkSmartPointer.h"
#include "vtkSphereSource.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Holds the input of all rows: one sphere in two forms, Mesh without normals and WithNormals with
// cell normals, plus the file path that the write and read rows share. Each row fetches it before
// its timing loop, so building it is not measured.
struct Fixture
{
  Fixture()
  {
    const char* env = std::getenv("ORVEX_BENCH_SPHERE_RES");
    // Text that is not a number, or a value of 8 or less, falls back to 1000. With 1000, phi is
    // 500 and the sphere has 2 x 1000 x 498 = 996000 triangles.
    const int res = env != nullptr && std::atoi(env) > 8 ? std::atoi(env) : 1000;
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(res);
    sphere->SetPhiResolution(res / 2);
    sphere->Update();
    Mesh->ShallowCopy(sphere->GetOutput());
    // vtkSphereSource supplies point normals; without them Mesh is the input that carries no
    // normals at all.
    Mesh->GetPointData()->SetNormals(nullptr);
    vtkNew<vtkIntArray> ids;
    ids->SetName("GrainId");
    ids->SetNumberOfValues(Mesh->GetNumberOfCells());
    for (vtkIdType i = 0; i < Mesh->GetNumberOfCells(); ++i)
    {
      // Ids run from 0 to 96 and repeat, so cell 97 gets 0 again.
      ids->SetValue(i, static_cast<int>(i % 97));
    }
    Mesh->GetCellData()->SetScalars(ids);
    vtkNew<vtkFloatArray> euler;
    euler->SetName("Euler_Angles");
    for (float a : { 0.3f, 0.7f, 1.1f })
    {
      euler->InsertNextValue(a);
    }
    Mesh->GetFieldData()->AddArray(euler);

    // Runs after the ids and angles are attached, so that they pass through to WithNormals and the
    // two colouring inputs differ in their normals.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(Mesh);
    normals->ComputePointNormalsOff();
    normals->ComputeCellNormalsOn();
    // Splitting would duplicate points along sharp edges.
    normals->SplittingOff();
    normals->Update();
    WithNormals->ShallowCopy(normals->GetOutput());

    Dir = std::filesystem::temp_directory_path() /
      ("orvex-h5vtk-bench-" + std::to_string(static_cast<long>(std::rand())));
    std::filesystem::create_directories(Dir);
    File = (Dir / "sphere.h5").string();
  }
  ~Fixture()
  {
    // With an error code a failed removal is ignored; an exception leaving the destructor would
    // end the program.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }

  vtkNew<vtkPolyData> Mesh;
  vtkNew<vtkPolyData> WithNormals;
  std::filesystem::path Dir;
  std::string File;
};

Fixture& TheFixture()
{
  // Built on the first call and destroyed at normal exit, which is when the folder goes.
  static Fixture fixture;
  return fixture;
}

void Write(vtkPolyData* mesh, const std::string& file)
{
  vtkNew<vtkH5PolyDataWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileName(file.c_str());
  writer->SetHDFPath("/1");
  writer->SetAppendData(0);
  writer->Write();
}

void BM_WritePolyData(benchmark::State& state)
{
  Fixture& f = TheFixture();
  for (auto _ : state)
  {
    Write(f.Mesh, f.File);
  }
  state.SetItemsProcessed(state.iterations() * f.Mesh->GetNumberOfCells());
}
BENCHMARK(BM_WritePolyData)->Unit(benchmark::kMillisecond);

void BM_ReadPolyData(benchmark::State& state)
{
  Fixture& f = TheFixture();
  // Writes its own file, so the row also works when a benchmark filter leaves out the write row.
  Write(f.Mesh, f.File);
  for (auto _ : state)
  {
    // A new reader each time, since Update on an unchanged one would not read again.
    vtkNew<vtkH5PolyDataReader> reader;
    reader->SetFileName(f.File.c_str());
    reader->SetHDFPath("/1");
    reader->Update();
    // Compares the cell count only.
    if (reader->GetOutput()->GetNumberOfCells() != f.Mesh->GetNumberOfCells())
    {
      state.SkipWithError("read back a different mesh");
    }
  }
  state.SetItemsProcessed(state.iterations() * f.Mesh->GetNumberOfCells());
}
BENCHMARK(BM_ReadPolyData)->Unit(benchmark::kMillisecond);

void Colour(benchmark::State& state, vtkPolyData* input)
{
  for (auto _ : state)
  {
    // New for the same reason as the reader: an up-to-date filter would skip its work.
    vtkNew<vtkCrystalInterfaceColoringFilter> filter;
    filter->SetInputData(input);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetCellData()->GetScalars());
  }
  state.SetItemsProcessed(state.iterations() * input->GetNumberOfCells());
}

void BM_InterfaceColoringStoredNormals(benchmark::State& state)
{
  Colour(state, TheFixture().WithNormals);
}
// Rates use wall time, since the main thread's CPU time leaves out work done on other threads.
BENCHMARK(BM_InterfaceColoringStoredNormals)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InterfaceColoringComputedNormals(benchmark::State& state)
{
  Colour(state, TheFixture().Mesh);
}
BENCHMARK(BM_InterfaceColoringComputedNormals)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
