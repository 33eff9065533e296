// Speed of the .h5ebsd path on generated scans: importing one slice
// (H5AngImporter / H5CtfImporter::importFile, text scan to slice group) and
// loading a whole volume with a quality filter (loadData), in points per
// second; reading the volume values with and without the slice headers, in
// slices per second.
//
// The scans and volumes are made once in a fresh temporary folder, removed
// at exit. ORVEX_BENCH_COLS, ORVEX_BENCH_ROWS (500 x 500) and
// ORVEX_BENCH_SLICES (10) change the size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/H5EbsdRootValues.h"
#include "ebsd/HKL/H5CtfImporter.h"
#include "ebsd/TSL/H5AngImporter.h"
#include "tools/orvex/SampleScan.h"

namespace
{
// Unset, non-numeric, zero and negative values give the fallback, because atoi returns 0 for text
// without leading digits. "250abc" still gives 250. The result is therefore positive whenever the
// fallback is.
int envInt(const char* name, int fallback)
{
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Imports scans[i] as slice i of a new file; false on any failure.
bool buildVolume(const std::string& file, const std::vector<std::string>& scans, bool ang, int cols, int rows)
{
  // importSlice passes the same path in every iteration, so this relies on create replacing a file
  // that already exists.
  Orvex::H5ScopedFile volume = Orvex::H5ScopedFile::create(file);
  const hid_t fileId = volume.get();
  if(!volume.valid())
  {
    return false;
  }
  H5EbsdRootValues root;
  // The end index is inclusive and matches the slice numbers given to importFile below: 10 scans
  // give 9, a single scan gives 0.
  root.zEndIndex = static_cast<int>(scans.size()) - 1;
  root.xPoints = cols;
  root.yPoints = rows;
  root.xResolution = root.yResolution = root.zResolution = 0.5f;
  root.manufacturer = ang ? Ebsd::Ang::Manufacturer : Ebsd::Ctf::Manufacturer;
  bool ok = root.write(fileId) >= 0;
  // Testing ok in the condition stops at the first failed import and skips them all when the root
  // values could not be written.
  for(size_t i = 0; ok && i < scans.size(); ++i)
  {
    EbsdImporter::Pointer importer;
    if(ang)
    {
      importer = H5AngImporter::New();
    }
    else
    {
      importer = H5CtfImporter::New();
    }
    ok = importer->importFile(fileId, static_cast<int>(i), scans[i]) >= 0;
  }
  // close stands first so that it runs even after a failure; with ok in front, the short circuit
  // would skip it.
  return volume.close() >= 0 && ok;
}

struct Fixture
{
  std::string dir;
  int cols = 0;
  int rows = 0;
  int slices = 0;
  std::vector<std::string> angScans;
  std::vector<std::string> ctfScans;
  std::string angVolume;
  std::string ctfVolume;

  Fixture()
  {
    // mkdtemp needs the six trailing X characters and replaces them in place, so the pattern must
    // be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-volume-bench-XXXXXX").string();
    if(::mkdtemp(pattern.data()) == nullptr)
    {
      std::cerr << "cannot create a temporary folder" << std::endl;
      std::exit(1);
    }
    dir = pattern;
    cols = envInt("ORVEX_BENCH_COLS", 500);
    rows = envInt("ORVEX_BENCH_ROWS", 500);
    slices = envInt("ORVEX_BENCH_SLICES", 10);
    for(int i = 0; i < slices; ++i)
    {
      Orvex::SampleScan::Options o;
      o.cols = cols;
      o.rows = rows;
      o.phases = 2;
      // Both formats of a slice share one seed, while different slices get different ones.
      o.seed = static_cast<uint64_t>(i + 1);
      std::string error;
      o.format = Orvex::SampleScan::Format::Ang;
      angScans.push_back(dir + "/slice_" + std::to_string(i) + ".ang");
      bool ok = Orvex::SampleScan::writeSampleScan(o, angScans.back(), error);
      o.format = Orvex::SampleScan::Format::Ctf;
      ctfScans.push_back(dir + "/slice_" + std::to_string(i) + ".ctf");
      // The short circuit keeps the message of a failed .ang write from being overwritten by the
      // second call.
      ok = ok && Orvex::SampleScan::writeSampleScan(o, ctfScans.back(), error);
      if(!ok)
      {
        std::cerr << "cannot write the scans: " << error << std::endl;
        std::exit(1);
      }
    }
    angVolume = dir + "/ang.h5ebsd";
    ctfVolume = dir + "/ctf.h5ebsd";
    if(!buildVolume(angVolume, angScans, true, cols, rows) || !buildVolume(ctfVolume, ctfScans, false, cols, rows))
    {
      std::cerr << "cannot build the volumes" << std::endl;
      std::exit(1);
    }
  }
  ~Fixture()
  {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::filesystem::remove_all(dir, ec);
  }
  // Both factors are widened before the multiplication, so a large grid does not overflow int.
  size_t slicePoints() const { return static_cast<size_t>(cols) * static_cast<size_t>(rows); }
};

Fixture& fixture()
{
  // Built on the first call and destroyed at normal exit. The benchmarks call fixture() ahead of
  // their timed loops, so generating the scans is not measured.
  static Fixture f;
  return f;
}

// Each iteration times the whole buildVolume call: creating the file, writing the root values,
// importing one scan and closing.
void importSlice(benchmark::State& state, bool ang)
{
  Fixture& f = fixture();
  const std::string file = f.dir + "/import.h5ebsd";
  // front() is valid because envInt never yields a slice count below 1.
  const std::string& scan = ang ? f.angScans.front() : f.ctfScans.front();
  for(auto _ : state)
  {
    if(!buildVolume(file, {scan}, ang, f.cols, f.rows))
    {
      state.SkipWithError("import failed");
      // SkipWithError does not leave the loop by itself, hence the break.
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.slicePoints()));
}

void loadVolume(benchmark::State& state, bool ang)
{
  Fixture& f = fixture();
  H5EbsdVolumeReader::Pointer reader;
  if(ang)
  {
    reader = H5AngVolumeReader::New();
  }
  else
  {
    reader = H5CtfVolumeReader::New();
  }
  reader->setFileName(ang ? f.angVolume : f.ctfVolume);
  QualityMetricFilter::Pointer filter = QualityMetricFilter::New();
  // The two formats rate quality in opposite directions: a high confidence index is good, a low
  // angular deviation is good.
  filter->setFieldName(ang ? "Confidence Index" : "MeanAngularDeviation");
  filter->setFieldOperator(ang ? ">" : "<");
  filter->setFieldValue(ang ? 0.1f : 1.0f);
  // The default size gives 500 * 500 * 10 = 2,500,000 points; every output array needs that many
  // elements.
  const size_t n = f.slicePoints() * static_cast<size_t>(f.slices);
  std::vector<float> e1(n), e2(n), e3(n);
  std::vector<int> phases(n);
  // A vector<bool> packs its elements and offers no bool pointer to pass to loadData.
  std::unique_ptr<bool[]> good(new bool[n]);
  for(auto _ : state)
  {
    if(reader->loadData(e1.data(), e2.data(), e3.data(), phases.data(), good.get(), f.cols, f.rows, f.slices,
                        Ebsd::LowToHigh, {filter}) < 0)
    {
      state.SkipWithError("loadData failed");
      break;
    }
    benchmark::DoNotOptimize(good.get());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// The volume values as a load reads them: the root values, and for a volume
// reader also every slice header (the check of the root dimensions against
// the slices); per slice.
void volumeInfo(benchmark::State& state, bool checkSlices)
{
  Fixture& f = fixture();
  // The explicit conversion gives both branches of the conditional the same pointer type.
  H5EbsdVolumeInfo::Pointer info = checkSlices ? H5EbsdVolumeInfo::Pointer(H5AngVolumeReader::New()) : H5EbsdVolumeInfo::New();
  info->setFileName(f.angVolume);
  for(auto _ : state)
  {
    if(info->readVolumeInfo() < 0)
    {
      state.SkipWithError("readVolumeInfo failed");
      break;
    }
  }
  // Items are slices here, in both variants, so their rates compare directly: 100 iterations over
  // 10 slices count as 1000.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * f.slices);
}

// BENCHMARK registers functions that take only the state, so these wrappers fix the format or the
// header check.
void BM_ImportAngSlice(benchmark::State& state) { importSlice(state, true); }
void BM_VolumeInfoRootValues(benchmark::State& state) { volumeInfo(state, false); }
void BM_VolumeInfoWithSliceHeaders(benchmark::State& state) { volumeInfo(state, true); }
void BM_ImportCtfSlice(benchmark::State& state) { importSlice(state, false); }
void BM_LoadAngVolumeWithFilter(benchmark::State& state) { loadVolume(state, true); }
void BM_LoadCtfVolumeWithFilter(benchmark::State& state) { loadVolume(state, false); }
} // namespace

// The unit changes only how times are displayed, not the items per second.
BENCHMARK(BM_ImportAngSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCtfSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAngVolumeWithFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCtfVolumeWithFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeInfoRootValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeInfoWithSliceHeaders)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
