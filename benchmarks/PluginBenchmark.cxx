// The plugin's pipeline classes on a scan of a million points: the colour
// formula alone (one point at a time and over whole arrays), the Inverse Pole Figure filter on one thread and on the
// threads of a local STDThread scope, and the two scan sources (reading a
// generated file and building the blocks). IPFFilterScan colours a generated
// .ang source's output three ways, side by side: without the phases (the
// cubic key, nothing masked: the colouring before phases), one cubic phase
// and two phases (m-3m and 6/mmm), both with the defaults (each point's key,
// unindexed points masked).
//
//   build/bin/orvex_plugin_benchmarks [--benchmark_filter=IPF]
//
// Items per second are points per second.

#include "Server/AngReader/vtkAngReader.h"
#include "Server/CtfReader/vtkCtfReader.h"
#include "Server/IPFFilter/vtkIPFFilter.h"
#include "common/EbsdColoring.h"
#include "common/EbsdColoringBatch.h"
#include "tools/orvex/SampleScan.h"

#include "vtkCompositeDataSet.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkSMPTools.h"
#include "vtkTrivialProducer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int Side = 1000; // 1000 x 1000 points

struct RandomAngles
{
  std::vector<float> Phi1, Phi, Phi2;
  RandomAngles()
  {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    for (int i = 0; i < Side * Side; ++i)
    {
      Phi1.push_back(angle(random));
      Phi.push_back(angle(random) / 2);
      Phi2.push_back(angle(random));
    }
  }
};

const RandomAngles& Angles()
{
  static const RandomAngles angles;
  return angles;
}

vtkSmartPointer<vtkMultiBlockDataSet> AngleBlocks()
{
  const int extent[6] = { 0, Side - 1, 0, Side - 1, 0, 0 };
  const char* names[3] = { "Phi1", "Phi", "Phi2" };
  const std::vector<float>* values[3] = { &Angles().Phi1, &Angles().Phi, &Angles().Phi2 };
  auto scan = vtkSmartPointer<vtkMultiBlockDataSet>::New();
  for (unsigned int b = 0; b < 3; ++b)
  {
    vtkNew<vtkImageData> image;
    image->SetExtent(const_cast<int*>(extent));
    image->AllocateScalars(VTK_FLOAT, 1);
    std::copy(values[b]->begin(), values[b]->end(), static_cast<float*>(image->GetScalarPointer()));
    scan->SetBlock(b, image);
    scan->GetMetaData(b)->Set(vtkCompositeDataSet::NAME(), names[b]);
  }
  vtkNew<vtkIntArray> unit;
  unit->InsertNextValue(1);
  scan->GetFieldData()->AddArray(unit);
  return scan;
}

void IPFFormula(benchmark::State& state)
{
  const RandomAngles& a = Angles();
  unsigned char rgb[3];
  unsigned char hkl[3];
  for (auto _ : state)
  {
    for (size_t i = 0; i < a.Phi.size(); ++i)
    {
      EbsdColoring::GenerateIPFColor<float, float>(a.Phi1[i], a.Phi[i], a.Phi2[i], 0.f, 0.f, 1.f, rgb, hkl, false);
      benchmark::DoNotOptimize(rgb);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.Phi.size()));
}
BENCHMARK(IPFFormula)->Unit(benchmark::kMillisecond);

void IPFFormulaBatch(benchmark::State& state)
{
  const RandomAngles& a = Angles();
  const float direction[3] = { 0.f, 0.f, 1.f };
  std::vector<unsigned char> rgb(3 * a.Phi.size());
  for (auto _ : state)
  {
    EbsdColoringBatch::GenerateIPFColors(a.Phi1.data(), a.Phi.data(), a.Phi2.data(), a.Phi.size(),
      direction, false, nullptr, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.Phi.size()));
}
BENCHMARK(IPFFormulaBatch)->Unit(benchmark::kMillisecond);

// threads 1: the host's own (Sequential) backend; 0: the filter's local
// STDThread scope with the machine's threads.
void IPFFilter(benchmark::State& state)
{
  auto scan = AngleBlocks();
  vtkNew<vtkTrivialProducer> producer;
  producer->SetOutput(scan);
  vtkNew<vtkIPFFilter> filter;
  filter->SetInputConnection(producer->GetOutputPort());
  const bool oneThread = state.range(0) == 1;
  if (oneThread)
  {
    setenv("VTK_SMP_BACKEND_IN_USE", "Sequential", 1);
  }
  for (auto _ : state)
  {
    filter->Modified();
    filter->Update();
  }
  if (oneThread)
  {
    unsetenv("VTK_SMP_BACKEND_IN_USE");
  }
  state.SetItemsProcessed(state.iterations() * Side * Side);
}
BENCHMARK(IPFFilter)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The output of the .ang source for a generated scan of one or two phases,
// read once; with phases 0 the same one-phase output without the phases'
// field data (array 0, the angle unit, kept).
vtkSmartPointer<vtkMultiBlockDataSet> GeneratedScan(int phases)
{
  static vtkSmartPointer<vtkMultiBlockDataSet> scans[3];
  if (scans[phases])
  {
    return scans[phases];
  }
  Orvex::SampleScan::Options options;
  options.cols = Side;
  options.rows = Side;
  options.phases = phases == 2 ? 2 : 1;
  const std::string path = (std::filesystem::temp_directory_path() / "orvex_plugin_benchmark_phases.ang").string();
  std::string error;
  if (!Orvex::SampleScan::writeSampleScan(options, path, error))
  {
    return nullptr;
  }
  vtkNew<vtkAngReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  std::filesystem::remove(path);
  auto scan = vtkSmartPointer<vtkMultiBlockDataSet>::New();
  scan->ShallowCopy(reader->GetOutputDataObject(0));
  if (phases == 0)
  {
    vtkNew<vtkFieldData> unitOnly;
    unitOnly->AddArray(scan->GetFieldData()->GetAbstractArray(0));
    scan->SetFieldData(unitOnly);
  }
  scans[phases] = scan;
  return scan;
}

// range(0): 0 no phases, 1 one cubic phase, 2 cubic + hexagonal;
// range(1): threads as in IPFFilter (1 one thread, 0 the machine's).
void IPFFilterScan(benchmark::State& state)
{
  auto scan = GeneratedScan(static_cast<int>(state.range(0)));
  if (!scan)
  {
    state.SkipWithError("cannot write the scan");
    return;
  }
  vtkNew<vtkTrivialProducer> producer;
  producer->SetOutput(scan);
  vtkNew<vtkIPFFilter> filter;
  filter->SetInputConnection(producer->GetOutputPort());
  const bool oneThread = state.range(1) == 1;
  if (oneThread)
  {
    setenv("VTK_SMP_BACKEND_IN_USE", "Sequential", 1);
  }
  for (auto _ : state)
  {
    filter->Modified();
    filter->Update();
  }
  if (oneThread)
  {
    unsetenv("VTK_SMP_BACKEND_IN_USE");
  }
  state.SetItemsProcessed(state.iterations() * Side * Side);
}
BENCHMARK(IPFFilterScan)
  ->ArgNames({ "phases", "threads" })
  ->ArgsProduct({ { 0, 1, 2 }, { 1, 0 } })
  ->UseRealTime()
  ->Unit(benchmark::kMillisecond);

template <typename Reader>
void ScanSource(benchmark::State& state, Orvex::SampleScan::Format format, const char* name)
{
  Orvex::SampleScan::Options options;
  options.format = format;
  options.cols = Side;
  options.rows = Side;
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::string error;
  if (!Orvex::SampleScan::writeSampleScan(options, path, error))
  {
    state.SkipWithError(error.c_str());
    return;
  }
  vtkNew<Reader> reader;
  reader->SetFileName(path.c_str());
  for (auto _ : state)
  {
    reader->Modified();
    reader->Update();
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * Side * Side);
}

void AngSource(benchmark::State& state)
{
  ScanSource<vtkAngReader>(state, Orvex::SampleScan::Format::Ang, "orvex_plugin_benchmark.ang");
}
void CtfSource(benchmark::State& state)
{
  ScanSource<vtkCtfReader>(state, Orvex::SampleScan::Format::Ctf, "orvex_plugin_benchmark.ctf");
}
BENCHMARK(AngSource)->Unit(benchmark::kMillisecond);
BENCHMARK(CtfSource)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
