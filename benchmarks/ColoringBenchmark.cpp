// Google Benchmark rows of the colour keys on 2M random orientations, one
// thread: the cubic batch of before, the cubic key through the request form,
// the hexagonal (6/mmm) key in both vendors' frames, the other keys, mixed
// phases through the phase table, with and without the unindexed mask, and
// the one-point form of the hexagonal key. "per_point" (seconds, e.g. 19.5n) is the figure.
//
// The GeneratedScan rows colour the points of the two-phase scan that
// scripts/bench.sh generates (orvex generate --phases 2 --seed 1, 2000 x 1000:
// grains about 40 points across, a third of them hexagonal, so that most
// blocks of points hold both phases), as the filter hands them on: phase
// values as floats, indexed flags, the mask on. "Mixed" is the one call the
// filter makes; "OwnKeysSeparately" is its reference, the cost of the points'
// own keys: the same scan's cubic points gathered beforehand (outside the
// timing) into arrays of their own and coloured with the cubic key in one
// call, its hexagonal points likewise with the 6/mmm key. The difference of
// the two, per point, is what mixing the phases costs.
//   build/bin/orvex_coloring_benchmarks [--benchmark_filter=Hexagonal]
#include "common/EbsdColoringBatch.h"
#include "common/EbsdLaueColoring.h"
#include "common/EbsdLaueGroup.h"
#include "tools/orvex/SampleScan.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr size_t Points = 2000000;

struct Scan
{
  std::vector<float> phi1, phi, phi2;
  std::vector<int> phases;          // 1 cubic, 2 hexagonal, in grains of 64 points
  std::vector<unsigned char> indexed; // one point in 20 not indexed
};

const Scan& TheScan()
{
  static const Scan scan = [] {
    Scan s;
    std::mt19937 random(42);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (size_t n = 0; n < Points; ++n)
    {
      s.phi1.push_back(6.2831853f * unit(random));
      s.phi.push_back(3.1415927f * unit(random));
      s.phi2.push_back(6.2831853f * unit(random));
      s.phases.push_back((n / 64) % 3 == 0 ? 2 : 1);
      s.indexed.push_back(n % 20 != 7);
    }
    return s;
  }();
  return scan;
}

EbsdIPFColoring Request(const Scan& s)
{
  EbsdIPFColoring r;
  r.phi1 = s.phi1.data();
  r.phi = s.phi.data();
  r.phi2 = s.phi2.data();
  r.count = Points;
  return r;
}

void Report(benchmark::State& state)
{
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Points));
  state.counters["per_point"] = benchmark::Counter(static_cast<double>(Points),
    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Run(benchmark::State& state, const EbsdIPFColoring& request)
{
  std::vector<unsigned char> rgb(3 * Points);
  for (auto _ : state)
  {
    EbsdColoringBatch::GenerateIPFColors(request, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  Report(state);
}

void CubicBatch(benchmark::State& state)
{
  const Scan& s = TheScan();
  const float direction[3] = { 0.f, 0.f, 1.f };
  std::vector<unsigned char> rgb(3 * Points);
  for (auto _ : state)
  {
    EbsdColoringBatch::GenerateIPFColors(s.phi1.data(), s.phi.data(), s.phi2.data(), Points, direction, false, nullptr, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  Report(state);
}
BENCHMARK(CubicBatch)->Unit(benchmark::kMillisecond);

void CubicKey(benchmark::State& state)
{
  Run(state, Request(TheScan()));
}
BENCHMARK(CubicKey)->Unit(benchmark::kMillisecond);

void CubicKeyMasked(benchmark::State& state)
{
  EbsdIPFColoring r = Request(TheScan());
  r.indexed = TheScan().indexed.data();
  Run(state, r);
}
BENCHMARK(CubicKeyMasked)->Unit(benchmark::kMillisecond);

// Every non-cubic group, .ang frame; 9 (6/mmm) also in the .ctf frame.
void LaueKey(benchmark::State& state)
{
  EbsdIPFColoring r = Request(TheScan());
  r.laueGroup = static_cast<int>(state.range(0));
  r.frame = state.range(1) ? EbsdLaueGroup::Frame::XAlongAStar : EbsdLaueGroup::Frame::XAlongA;
  state.SetLabel(std::string(EbsdLaueGroup::Symbol(r.laueGroup)) + (state.range(1) ? " .ctf frame" : " .ang frame"));
  Run(state, r);
}
BENCHMARK(LaueKey)->Unit(benchmark::kMillisecond)->Args({ 9, 0 })->Args({ 9, 1 })->Args({ 1, 0 })->Args({ 2, 0 })
  ->Args({ 3, 0 })->Args({ 5, 0 })->Args({ 7, 0 });

// Cubic and hexagonal grains mixed (a third hexagonal), through the table.
void MixedPhases(benchmark::State& state)
{
  static const int laueOfPhase[3] = { 0, EbsdLaueGroup::CubicHigh, EbsdLaueGroup::HexagonalHigh };
  EbsdIPFColoring r = Request(TheScan());
  r.phases = TheScan().phases.data();
  r.laueOfPhase = laueOfPhase;
  r.phaseCount = 3;
  if (state.range(0))
  {
    r.indexed = TheScan().indexed.data();
  }
  state.SetLabel(state.range(0) ? "masked" : "unmasked");
  Run(state, r);
}
BENCHMARK(MixedPhases)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

// A single-phase scan that carries its phase column: the table lookup alone.
void HexagonalThroughTable(benchmark::State& state)
{
  static const int laueOfPhase[3] = { 0, EbsdLaueGroup::HexagonalHigh, EbsdLaueGroup::HexagonalHigh };
  EbsdIPFColoring r = Request(TheScan());
  r.phases = TheScan().phases.data();
  r.laueOfPhase = laueOfPhase;
  r.phaseCount = 3;
  Run(state, r);
}
BENCHMARK(HexagonalThroughTable)->Unit(benchmark::kMillisecond);

void HexagonalOnePointForm(benchmark::State& state)
{
  const Scan& s = TheScan();
  std::vector<unsigned char> rgb(3 * Points);
  for (auto _ : state)
  {
    for (size_t n = 0; n < Points; ++n)
    {
      EbsdLaueColoring::GenerateIPFColor<float, float>(EbsdLaueGroup::HexagonalHigh, EbsdLaueGroup::Frame::XAlongA,
        s.phi1[n], s.phi[n], s.phi2[n], 0.f, 0.f, 1.f, &rgb[3 * n], false);
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  Report(state);
}
BENCHMARK(HexagonalOnePointForm)->Unit(benchmark::kMillisecond);

// The generated two-phase scan's columns, and the same points split by phase.
struct GeneratedScan
{
  std::vector<float> phi1, phi, phi2, phaseValues;
  std::vector<unsigned char> indexed;
  // Index 0: the cubic points (phase 1), 1: the hexagonal ones (phase 2).
  std::vector<float> ownPhi1[2], ownPhi[2], ownPhi2[2];
  std::vector<unsigned char> ownIndexed[2];
};

const GeneratedScan& TheGeneratedScan()
{
  static const GeneratedScan scan = [] {
    Orvex::SampleScan::Options options;
    options.format = Orvex::SampleScan::Format::Ang;
    options.cols = 2000;
    options.rows = 1000;
    options.phases = 2;
    options.seed = 1;
    const Orvex::SampleScan::Generator generator(options);
    GeneratedScan s;
    for (size_t n = 0; n < generator.numPoints(); ++n)
    {
      const Orvex::SampleScan::AngPoint p = generator.angPoint(n);
      // Indexed as the sources decide it: confidence index >= 0, angles not
      // all at the "not indexed" value.
      const unsigned char indexed = p.confidenceIndex >= 0.0f && !(p.phi1 >= 12.56f && p.phi >= 12.56f);
      s.phi1.push_back(p.phi1);
      s.phi.push_back(p.phi);
      s.phi2.push_back(p.phi2);
      s.phaseValues.push_back(static_cast<float>(p.phase));
      s.indexed.push_back(indexed);
      const int own = p.phase == 2 ? 1 : 0;
      s.ownPhi1[own].push_back(p.phi1);
      s.ownPhi[own].push_back(p.phi);
      s.ownPhi2[own].push_back(p.phi2);
      s.ownIndexed[own].push_back(indexed);
    }
    return s;
  }();
  return scan;
}

void ReportGenerated(benchmark::State& state, size_t points)
{
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points));
  state.counters["per_point"] = benchmark::Counter(static_cast<double>(points),
    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The filter's call on the generated scan: phase values 1 (m-3m) and 2
// (6/mmm), 0 unknown, the mask on.
void GeneratedScanMixed(benchmark::State& state)
{
  static const int laueOfPhase[3] = { 0, EbsdLaueGroup::CubicHigh, EbsdLaueGroup::HexagonalHigh };
  const GeneratedScan& s = TheGeneratedScan();
  const size_t points = s.phi1.size();
  EbsdIPFColoring r;
  r.phi1 = s.phi1.data();
  r.phi = s.phi.data();
  r.phi2 = s.phi2.data();
  r.count = points;
  r.phaseValues = s.phaseValues.data();
  r.laueOfPhase = laueOfPhase;
  r.phaseCount = 3;
  r.indexed = s.indexed.data();
  std::vector<unsigned char> rgb(3 * points);
  for (auto _ : state)
  {
    EbsdColoringBatch::GenerateIPFColors(r, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  ReportGenerated(state, points);
}
BENCHMARK(GeneratedScanMixed)->Unit(benchmark::kMillisecond);

// Its reference: each phase's points by themselves with their own key, the
// mask on, one call per phase.
void GeneratedScanOwnKeysSeparately(benchmark::State& state)
{
  const GeneratedScan& s = TheGeneratedScan();
  const int groups[2] = { EbsdLaueGroup::CubicHigh, EbsdLaueGroup::HexagonalHigh };
  EbsdIPFColoring r[2];
  std::vector<unsigned char> rgb[2];
  for (int own = 0; own < 2; ++own)
  {
    r[own].phi1 = s.ownPhi1[own].data();
    r[own].phi = s.ownPhi[own].data();
    r[own].phi2 = s.ownPhi2[own].data();
    r[own].count = s.ownPhi1[own].size();
    r[own].laueGroup = groups[own];
    r[own].indexed = s.ownIndexed[own].data();
    rgb[own].resize(3 * r[own].count);
  }
  for (auto _ : state)
  {
    for (int own = 0; own < 2; ++own)
    {
      EbsdColoringBatch::GenerateIPFColors(r[own], rgb[own].data());
      benchmark::DoNotOptimize(rgb[own].data());
    }
  }
  state.SetLabel(std::to_string(r[0].count) + " m-3m + " + std::to_string(r[1].count) + " 6/mmm points");
  ReportGenerated(state, s.phi1.size());
}
BENCHMARK(GeneratedScanOwnKeysSeparately)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
