// Google Benchmark rows of the colour keys on 2M random orientations, one
// thread: the cubic batch of before, the cubic key through the request form,
// the hexagonal (6/mmm) key in both vendors' frames, the other keys, mixed
// phases through the phase table, with and without the unindexed mask, and
// the one-point form of the hexagonal key. "per_point" (seconds, e.g. 19.5n) is the figure.
//   build/bin/orvex_coloring_benchmarks [--benchmark_filter=Hexagonal]
#include "common/EbsdColoringBatch.h"
#include "common/EbsdLaueColoring.h"
#include "common/EbsdLaueGroup.h"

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
} // namespace

BENCHMARK_MAIN();
