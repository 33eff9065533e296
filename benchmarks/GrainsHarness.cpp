// orvex_grains_speed: the grain reconstruction's figures for scripts/bench.sh,
// one JSON object on standard output.
//
//   orvex_grains_speed scan SCAN [--reps N] [--unindexed-every K]
//     reads SCAN (openScan, every thread), then times EbsdGrains::Reconstruct
//     (grains, KAM, GROD, table, boundaries) on one thread and on every
//     thread (median of N runs each, CPU time of the one-thread runs too),
//     checks that both give the same ids, and measures the heap the
//     reconstruction holds at its peak beyond the scan's columns (every
//     allocation counted by this program's operator new). With
//     --unindexed-every K every K-th point (by a fixed hash) is also marked
//     unindexed.
//   orvex_grains_speed volume N [--reps N]
//     an N x N x N generated volume of serial sections (SampleScan's 3D
//     grain structure, cubic), reconstructed on every thread.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "benchmarks/GeneratedVolume.h"
#include "benchmarks/HarnessClock.h"
#include "common/EbsdGrains.h"
#include "common/ParallelFor.h"
#include "ebsd/ScanFile.h"
#include "tools/orvex/SampleScan.h"

// Every heap allocation of the program, counted: current and peak bytes.
namespace
{
std::atomic<int64_t> g_Current{0};
std::atomic<int64_t> g_Peak{0};

void* counted(size_t size)
{
  void* p = std::malloc(size + 16);
  if(!p)
  {
    throw std::bad_alloc();
  }
  *static_cast<size_t*>(p) = size;
  const int64_t now = g_Current.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = g_Peak.load();
  while(now > peak && !g_Peak.compare_exchange_weak(peak, now))
  {
  }
  return static_cast<char*>(p) + 16;
}

void uncounted(void* p)
{
  if(p)
  {
    char* base = static_cast<char*>(p) - 16;
    g_Current.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(base)));
    std::free(base);
  }
}
} // namespace

void* operator new(size_t size)
{
  return counted(size);
}
void* operator new[](size_t size)
{
  return counted(size);
}
void operator delete(void* p) noexcept
{
  uncounted(p);
}
void operator delete[](void* p) noexcept
{
  uncounted(p);
}
void operator delete(void* p, size_t) noexcept
{
  uncounted(p);
}
void operator delete[](void* p, size_t) noexcept
{
  uncounted(p);
}

namespace
{
struct Timing
{
  double wall = 0.0;
  double cpu = 0.0;
};

Timing median(std::vector<Timing> t)
{
  std::sort(t.begin(), t.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
  return t[t.size() / 2];
}

Timing timeRuns(const EbsdGrains::Map& map, unsigned threads, int reps, std::vector<int32_t>* ids)
{
  EbsdGrains::Options o;
  o.threads = threads;
  std::vector<Timing> runs;
  for(int r = 0; r < reps; ++r)
  {
    const double c0 = HarnessClock::cpuNow();
    const double t0 = HarnessClock::now();
    EbsdGrains::Result result = EbsdGrains::Reconstruct(map, o);
    runs.push_back({HarnessClock::now() - t0, HarnessClock::cpuNow() - c0});
    if(ids && r == 0)
    {
      *ids = std::move(result.ids);
    }
  }
  return median(runs);
}

int scan(const std::string& path, int reps, int unindexedEvery)
{
  Ebsd::ScanOpenOptions options;
  options.threads = 0;
  Ebsd::OpenedScan opened = Ebsd::openScan(path, options);
  if(!opened.ok())
  {
    std::cerr << path << ": " << opened.problem() << opened.messageText() << std::endl;
    return 1;
  }
  std::vector<unsigned char> indexed = opened.indexedPoints();
  size_t unindexed = 0;
  for(size_t p = 0; p < indexed.size(); ++p)
  {
    if(unindexedEvery > 0 && ((p * 2654435761u) >> 7) % static_cast<size_t>(unindexedEvery) == 0)
    {
      indexed[p] = 0;
    }
    unindexed += indexed[p] == 0 ? 1 : 0;
  }
  EbsdGrains::Map map;
  map.nx = opened.width();
  map.ny = opened.height();
  map.xStep = opened.geometry().xStep > 0.0f ? opened.geometry().xStep : 1.0;
  map.yStep = opened.geometry().yStep > 0.0f ? opened.geometry().yStep : 1.0;
  map.phi1 = opened.phi1();
  map.phi = opened.phi();
  map.phi2 = opened.phi2();
  map.phases = opened.phaseValues();
  map.degrees = opened.angleColumns().degrees;
  map.indexed = indexed.data();
  opened.phases().describe(map);
  const size_t points = map.count();

  // Memory: the peak of one all-thread run beyond what was held before it.
  const int64_t before = g_Current.load();
  g_Peak.store(before);
  {
    EbsdGrains::Options o;
    EbsdGrains::Result r = EbsdGrains::Reconstruct(map, o);
  }
  const double peakBytes = static_cast<double>(g_Peak.load() - before);

  std::vector<int32_t> one, all;
  const Timing t1 = timeRuns(map, 1, reps, &one);
  const Timing tn = timeRuns(map, 0, reps, &all);
  EbsdGrains::Options o;
  const EbsdGrains::Result r = EbsdGrains::Reconstruct(map, o);
  std::printf("{\"points\": %zu, \"unindexed\": %zu, \"grains\": %zu, \"boundaries\": %zu, \"mean_grain_points\": %.1f, "
              "\"one_thread_s\": %.6f, \"one_thread_cpu_s\": %.6f, \"all_threads_s\": %.6f, \"threads\": %u, "
              "\"identical_ids\": %s, \"peak_bytes_per_point\": %.2f}\n",
              points, unindexed, r.summary.grains, r.boundaries.size(),
              r.summary.grains ? static_cast<double>(r.summary.inGrains) / static_cast<double>(r.summary.grains) : 0.0,
              t1.wall, t1.cpu, tn.wall, Orvex::allowedCpus(), one == all ? "true" : "false", peakBytes / points);
  return 0;
}

int volume(int n, int reps)
{
  GeneratedVolume v;
  const double g0 = HarnessClock::now();
  GenerateVolume(n, 12, v);
  const double generated = HarnessClock::now() - g0;
  const EbsdGrains::Map& map = v.map;
  const size_t count = v.count;
  const Timing tn = timeRuns(map, 0, reps, nullptr);
  EbsdGrains::Options opts;
  const EbsdGrains::Result r = EbsdGrains::Reconstruct(map, opts);
  std::printf("{\"points\": %zu, \"grains\": %zu, \"boundaries\": %zu, \"generate_s\": %.3f, \"all_threads_s\": %.6f, "
              "\"threads\": %u}\n",
              count, r.summary.grains, r.boundaries.size(), generated, tn.wall, Orvex::allowedCpus());
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  if(argc < 3)
  {
    std::cerr << "usage: orvex_grains_speed scan SCAN [--reps N] [--unindexed-every K] | volume N [--reps N]"
              << std::endl;
    return 2;
  }
  int reps = 3;
  int every = 0;
  for(int i = 3; i + 1 < argc; i += 2)
  {
    if(std::strcmp(argv[i], "--reps") == 0)
    {
      reps = std::max(1, std::atoi(argv[i + 1]));
    }
    else if(std::strcmp(argv[i], "--unindexed-every") == 0)
    {
      every = std::atoi(argv[i + 1]);
    }
  }
  const std::string what = argv[1];
  if(what == "scan")
  {
    return scan(argv[2], reps, every);
  }
  if(what == "volume")
  {
    return volume(std::atoi(argv[2]), reps);
  }
  std::cerr << "orvex_grains_speed: unknown measurement " << what << std::endl;
  return 2;
}
