// Reading speed of AngReader::readFile and CtfReader::readFile on generated
// 1000 x 1000 point scans, in bytes per second and points per second, beside
// a plain getline + sscanf loop over the same files as the baseline.
//
// The scans are generated once into a fresh temporary folder, which is
// removed at exit. ORVEX_BENCH_COLS and ORVEX_BENCH_ROWS change the size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "GetlineSscanf.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"
#include "tools/orvex/SampleScan.h"

namespace
{
int envInt(const char* name, int fallback)
{
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct Scans
{
  std::string dir;
  std::string ang;
  std::string ctf;
  std::string hexAng; // the .ang scan on a hexagonal grid of the same counts
  size_t points = 0;
  size_t hexPoints = 0;
  size_t angBytes = 0;
  size_t ctfBytes = 0;
  size_t hexBytes = 0;

  Scans()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX").string();
    if(::mkdtemp(pattern.data()) == nullptr)
    {
      std::cerr << "cannot create a temporary folder" << std::endl;
      std::exit(1);
    }
    dir = pattern;
    Orvex::SampleScan::Options o;
    o.cols = envInt("ORVEX_BENCH_COLS", 1000);
    o.rows = envInt("ORVEX_BENCH_ROWS", 1000);
    o.phases = 2;
    points = static_cast<size_t>(o.cols) * static_cast<size_t>(o.rows);
    ang = dir + "/scan.ang";
    ctf = dir + "/scan.ctf";
    std::string error;
    o.format = Orvex::SampleScan::Format::Ang;
    bool ok = Orvex::SampleScan::writeSampleScan(o, ang, error);
    o.format = Orvex::SampleScan::Format::Ctf;
    ok = ok && Orvex::SampleScan::writeSampleScan(o, ctf, error);
    o.format = Orvex::SampleScan::Format::Ang;
    o.hexGrid = true;
    hexAng = dir + "/hex.ang";
    ok = ok && Orvex::SampleScan::writeSampleScan(o, hexAng, error);
    hexPoints = Orvex::SampleScan::Generator(o).numPoints();
    if(!ok)
    {
      std::cerr << error << std::endl;
      std::exit(1);
    }
    angBytes = static_cast<size_t>(std::filesystem::file_size(ang));
    ctfBytes = static_cast<size_t>(std::filesystem::file_size(ctf));
    hexBytes = static_cast<size_t>(std::filesystem::file_size(hexAng));
  }
  ~Scans()
  {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Scans& scans()
{
  static Scans s;
  return s;
}

void setCounters(benchmark::State& state, size_t bytes, size_t points)
{
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points));
}

void BM_AngReader_readFile(benchmark::State& state)
{
  const Scans& s = scans();
  for(auto _ : state)
  {
    AngReader reader;
    reader.setFileName(s.ang);
    if(reader.readFile() < 0 || reader.getNumberOfElements() != s.points)
    {
      state.SkipWithError("AngReader::readFile failed");
      break;
    }
    benchmark::DoNotOptimize(reader.getPhi1Pointer());
  }
  setCounters(state, s.angBytes, s.points);
}

void BM_CtfReader_readFile(benchmark::State& state)
{
  const Scans& s = scans();
  for(auto _ : state)
  {
    CtfReader reader;
    reader.setFileName(s.ctf);
    if(reader.readFile() < 0 || reader.getNumberOfElements() != s.points)
    {
      state.SkipWithError("CtfReader::readFile failed");
      break;
    }
    benchmark::DoNotOptimize(reader.getEuler1Pointer());
  }
  setCounters(state, s.ctfBytes, s.points);
}

// readFile with the ParaView sources' default options (rotate slice, align
// Euler angles), as scripts/bench.sh measures it: the in-place reorientation
// of the columns and the alignment pass over Phi1 on top of the read.
void BM_AngReader_readFile_sourceOptions(benchmark::State& state)
{
  const Scans& s = scans();
  for(auto _ : state)
  {
    AngReader reader;
    reader.setFileName(s.ang);
    reader.setRotateSlice(true);
    reader.setAlignEulers(true);
    if(reader.readFile() < 0 || reader.getNumberOfElements() != s.points)
    {
      state.SkipWithError("AngReader::readFile failed");
      break;
    }
    benchmark::DoNotOptimize(reader.getPhi1Pointer());
  }
  setCounters(state, s.angBytes, s.points);
}

// The readers' optional threaded data loop: state.range(0) threads, 0 for
// every hardware thread.
void BM_AngReader_readFile_threads(benchmark::State& state)
{
  const Scans& s = scans();
  for(auto _ : state)
  {
    AngReader reader;
    reader.setFileName(s.ang);
    reader.setNumThreads(static_cast<int>(state.range(0)));
    if(reader.readFile() < 0 || reader.getNumberOfElements() != s.points)
    {
      state.SkipWithError("AngReader::readFile failed");
      break;
    }
    benchmark::DoNotOptimize(reader.getPhi1Pointer());
  }
  setCounters(state, s.angBytes, s.points);
}

void BM_CtfReader_readFile_threads(benchmark::State& state)
{
  const Scans& s = scans();
  for(auto _ : state)
  {
    CtfReader reader;
    reader.setFileName(s.ctf);
    reader.setNumThreads(static_cast<int>(state.range(0)));
    if(reader.readFile() < 0 || reader.getNumberOfElements() != s.points)
    {
      state.SkipWithError("CtfReader::readFile failed");
      break;
    }
    benchmark::DoNotOptimize(reader.getEuler1Pointer());
  }
  setCounters(state, s.ctfBytes, s.points);
}

// Baseline: the textbook getline + sscanf loop (GetlineSscanf.h).
void BM_AngBaseline_getlineSscanf(benchmark::State& state)
{
  const Scans& s = scans();
  GetlineSscanf::AngColumns columns(s.points);
  for(auto _ : state)
  {
    benchmark::DoNotOptimize(GetlineSscanf::readAng(s.ang, columns));
  }
  setCounters(state, s.angBytes, s.points);
}

void BM_CtfBaseline_getlineSscanf(benchmark::State& state)
{
  const Scans& s = scans();
  GetlineSscanf::CtfColumns columns(s.points);
  for(auto _ : state)
  {
    benchmark::DoNotOptimize(GetlineSscanf::readCtf(s.ctf, columns));
  }
  setCounters(state, s.ctfBytes, s.points);
}
} // namespace

// A hexagonal grid read as the file holds it (0) and as its square image
// (1, about twice the points), with the sources' default options: the cost
// of the conversion on top of the read.
void BM_AngReader_readFile_hexGrid(benchmark::State& state)
{
  const Scans& s = scans();
  const bool square = state.range(0) != 0;
  for(auto _ : state)
  {
    AngReader reader;
    reader.setFileName(s.hexAng);
    reader.setHexGridAsSquare(square);
    reader.setRotateSlice(true);
    reader.setAlignEulers(true);
    if(reader.readFile() < 0 || (!square && reader.getNumberOfElements() != s.hexPoints))
    {
      state.SkipWithError("AngReader::readFile failed");
      break;
    }
    benchmark::DoNotOptimize(reader.getPhi1Pointer());
  }
  setCounters(state, s.hexBytes, s.hexPoints);
}

BENCHMARK(BM_AngReader_readFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AngReader_readFile_hexGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AngReader_readFile_sourceOptions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AngBaseline_getlineSscanf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CtfReader_readFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CtfBaseline_getlineSscanf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AngReader_readFile_threads)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CtfReader_readFile_threads)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
