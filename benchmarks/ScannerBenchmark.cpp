// Speed of the data-line scanner alone, on the data lines of generated scans
// held in memory (no file, no columns): bytes of line text per second and
// lines per second, for the two formats' patterns and for .ctf lines with
// decimal commas. ORVEX_BENCH_COLS and ORVEX_BENCH_ROWS change the size of
// the scans (default 500 x 400 points, about 35 MB of .ang text).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ebsd/EbsdValueScanner.h"
#include "tools/orvex/SampleScan.h"

namespace
{
int envInt(const char* name, int fallback)
{
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// The data lines of a generated scan, without their line ends.
struct Lines
{
  std::vector<std::string> text;
  size_t bytes = 0;
};

Lines generateLines(Orvex::SampleScan::Format format, bool decimalComma)
{
  std::string pattern = (std::filesystem::temp_directory_path() / "orvex-scanner-bench-XXXXXX").string();
  if(::mkdtemp(pattern.data()) == nullptr)
  {
    std::cerr << "cannot create a temporary folder" << std::endl;
    std::exit(1);
  }
  const std::string path = pattern + "/scan";
  Orvex::SampleScan::Options o;
  o.format = format;
  o.cols = envInt("ORVEX_BENCH_COLS", 500);
  o.rows = envInt("ORVEX_BENCH_ROWS", 400);
  o.phases = 2;
  o.decimalComma = decimalComma;
  std::string error;
  if(!Orvex::SampleScan::writeSampleScan(o, path, error))
  {
    std::cerr << error << std::endl;
    std::exit(1);
  }
  Lines lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool inData = format == Orvex::SampleScan::Format::Ang;
  while(std::getline(in, line))
  {
    if(format == Orvex::SampleScan::Format::Ang ? line.rfind('#', 0) == 0 : !inData)
    {
      inData = inData || line.rfind("Phase\tX\tY", 0) == 0;
      continue;
    }
    lines.bytes += line.size() + 1;
    lines.text.push_back(line);
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return lines;
}

using Kind = EbsdValueScanner::Kind;

template <typename Scan>
void scanLines(benchmark::State& state, const Lines& lines, Scan scan)
{
  EbsdValueScanner::Value v[11];
  for(auto _ : state)
  {
    for(const std::string& line : lines.text)
    {
      benchmark::DoNotOptimize(scan(line.data(), line.data() + line.size(), v));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lines.text.size()));
}

// The readers' unrolled patterns.
constexpr auto angScan = EbsdValueScanner::scanAs<Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                                                  Kind::Float, Kind::Float, Kind::Int, Kind::Float, Kind::Float>;
constexpr auto ctfScan =
  EbsdValueScanner::scanCommaAsPointAs<Kind::Int, Kind::Float, Kind::Float, Kind::Int, Kind::Int, Kind::Float,
                                       Kind::Float, Kind::Float, Kind::Float, Kind::Int, Kind::Int>;

void BM_Scanner_ang(benchmark::State& state)
{
  static const Lines lines = generateLines(Orvex::SampleScan::Format::Ang, false);
  scanLines(state, lines, angScan);
}

void BM_Scanner_ctf(benchmark::State& state)
{
  static const Lines lines = generateLines(Orvex::SampleScan::Format::Ctf, false);
  scanLines(state, lines, ctfScan);
}

void BM_Scanner_ctfDecimalComma(benchmark::State& state)
{
  static const Lines lines = generateLines(Orvex::SampleScan::Format::Ctf, true);
  scanLines(state, lines, ctfScan);
}

// The pattern given at run time (EbsdValueScanner::scan), on .ang lines.
void BM_Scanner_angRuntimePattern(benchmark::State& state)
{
  static const Lines lines = generateLines(Orvex::SampleScan::Format::Ang, false);
  static const Kind kinds[10] = {Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                                 Kind::Float, Kind::Float, Kind::Int,   Kind::Float, Kind::Float};
  scanLines(state, lines, [](const char* b, const char* e, EbsdValueScanner::Value* v) {
    return EbsdValueScanner::scan(b, e, kinds, 10, v);
  });
}
} // namespace

BENCHMARK(BM_Scanner_ang)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scanner_ctf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scanner_ctfDecimalComma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scanner_angRuntimePattern)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
