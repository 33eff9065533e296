// orvex_grain_surfaces_speed: the figures of the grain surfaces (the "Grain
// Surfaces" of Reconstruct Grains, the grain files of orvex grains) for
// scripts/bench.sh --grains, one JSON object on standard output.
//
//   orvex_grain_surfaces_speed N [--grain-size D] [--smoothing S] [--reps R]
//     an N x N x N generated volume of serial sections (SampleScan's 3D grain
//     structure, cubic, mean grain diameter D points), reconstructed once;
//     then vtkGrainSurfaces::Build (every grain's closed surface, S smoothing
//     iterations) timed on every thread and on one, median of R runs each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Server/ReconstructGrains/vtkGrainSurfaces.h"
#include "benchmarks/GeneratedVolume.h"
#include "benchmarks/HarnessClock.h"
#include "common/EbsdGrains.h"
#include "common/ParallelFor.h"
#include "tools/orvex/SampleScan.h"

#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkPolyData.h"

namespace
{
double timeBuild(const vtkGrainSurfaces::Volume& volume, const EbsdGrains::Result& r, int smoothing,
                 unsigned threads, int reps, vtkIdType& triangles)
{
  std::vector<double> runs;
  for(int k = 0; k < reps; ++k)
  {
    vtkNew<vtkMultiBlockDataSet> out;
    const double t0 = HarnessClock::now();
    const std::string problem = vtkGrainSurfaces::Build(volume, r.grains, smoothing, threads, out);
    runs.push_back(HarnessClock::now() - t0);
    if(!problem.empty())
    {
      std::cerr << "orvex_grain_surfaces_speed: " << problem << std::endl;
      std::exit(1);
    }
    triangles = 0;
    for(unsigned b = 0; b < out->GetNumberOfBlocks(); ++b)
    {
      triangles += vtkPolyData::SafeDownCast(out->GetBlock(b))->GetNumberOfPolys();
    }
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
  if(argc < 2)
  {
    std::cerr << "usage: orvex_grain_surfaces_speed N [--grain-size D] [--smoothing S] [--reps R]" << std::endl;
    return 2;
  }
  const int n = std::atoi(argv[1]);
  int grainSize = 16, smoothing = vtkGrainSurfaces::DefaultSmoothingIterations, reps = 3;
  for(int a = 2; a + 1 < argc; a += 2)
  {
    const std::string option = argv[a];
    const int value = std::atoi(argv[a + 1]);
    if(option == "--grain-size")
      grainSize = value;
    else if(option == "--smoothing")
      smoothing = value;
    else if(option == "--reps")
      reps = std::max(1, value);
  }
  if(n < 2 || n > 1024 || grainSize < 1)
  {
    std::cerr << "orvex_grain_surfaces_speed: N must be 2 to 1024, the grain size at least 1" << std::endl;
    return 2;
  }
  GeneratedVolume v;
  GenerateVolume(n, grainSize, v);
  const size_t count = v.count;
  const EbsdGrains::Result r = EbsdGrains::Reconstruct(v.map, EbsdGrains::Options());

  vtkGrainSurfaces::Volume volume;
  volume.dims[0] = volume.dims[1] = volume.dims[2] = n;
  volume.ids = r.ids.data();
  vtkIdType triangles = 0;
  const double all = timeBuild(volume, r, smoothing, 0, reps, triangles);
  const double one = timeBuild(volume, r, smoothing, 1, reps, triangles);
  std::printf("{\"points\": %zu, \"grains\": %zu, \"triangles\": %lld, \"smoothing\": %d, \"all_threads_s\": %.4f, "
              "\"one_thread_s\": %.4f, \"threads\": %u}\n",
              count, r.grains.size(), static_cast<long long>(triangles), smoothing, all, one, Orvex::allowedCpus());
  return 0;
}
