// Figures of the ParaView side for scripts/bench.sh, printed as one JSON
// object on standard output:
//
//   orvex_speed_vtk FILE REPS
//
// opens FILE (.ang or .ctf) with its scan source (default settings), times the
// source's data pass in turn with the library reader's readFile alone, then times vtkIPFFilter on that output on one thread
// (a local one-thread STDThread scope) and with the filter's own threading
// (every core unless the host chose otherwise; each such figure the median
// of five updates in a row), and compares the two colour
// arrays byte for byte. The filter's defaults colour the scan's phases as the
// source publishes them; in turn with them, the same timings for "Cubic"
// without masking (the colouring before phases) and for the defaults on the
// scan with every phase value's Laue group made m-3m (a single cubic phase)
// and made 6/mmm (a single hexagonal phase). With the share of the scan's
// points of each key ("cubic_share": phase values whose group takes the cubic
// key) the two single-phase runs give the cost of the points' own keys, the
// reference of the mixed-phase run. It also records the host's SMP backend and thread
// count before and after, which the filter must leave alone.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HarnessClock.h"
#include "Server/AngReader/vtkAngReader.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"
#include "Server/CtfReader/vtkCtfReader.h"
#include "Server/IPFFilter/vtkIPFFilter.h"
#include "vtkAlgorithm.h"
#include "vtkCompositeDataSet.h"
#include "vtkInformation.h"
#include "vtkStringArray.h"
#include "vtkDataArray.h"
#include "vtkFieldData.h"
#include "vtkIntArray.h"
#include "vtkTrivialProducer.h"
#include "vtkImageData.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkPointData.h"
#include "vtkSMPTools.h"
#include "vtkSmartPointer.h"

namespace
{
using HarnessClock::cpuNow;
using HarnessClock::now;

std::string timesJson(const std::vector<double>& times)
{
  std::ostringstream os;
  os.precision(9);
  os << "[";
  for(size_t i = 0; i < times.size(); ++i)
  {
    os << (i ? ", " : "") << times[i];
  }
  os << "]";
  return os.str();
}

std::vector<unsigned char> colours(vtkIPFFilter* ipf)
{
  vtkImageData* image = vtkImageData::SafeDownCast(ipf->GetOutputDataObject(0));
  vtkDataArray* rgb = image->GetPointData()->GetScalars();
  const auto* bytes = static_cast<const unsigned char*>(rgb->GetVoidPointer(0));
  return std::vector<unsigned char>(bytes, bytes + 3 * rgb->GetNumberOfTuples());
}
} // namespace

int main(int argc, char** argv)
{
  if(argc != 3)
  {
    std::cerr << "usage: orvex_speed_vtk FILE REPS" << std::endl;
    return 2;
  }
  const std::string file = argv[1];
  const int reps = std::max(1, std::atoi(argv[2]));
  std::streambuf* jsonOut = std::cout.rdbuf();
  std::cout.rdbuf(std::cerr.rdbuf());

  const std::string backendBefore = vtkSMPTools::GetBackend();
  const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();

  const bool ctf = file.size() >= 4 && file.compare(file.size() - 4, 4, ".ctf") == 0;
  vtkSmartPointer<vtkAlgorithm> source;
  std::vector<double> sourceTimes;
  std::vector<double> readerTimes;
  for(int r = 0; r < reps; ++r)
  {
    // The library reader alone with the sources' default options, in turn
    // with the source, so that the difference is the source's own work.
    std::unique_ptr<EbsdReader> library;
    if(ctf)
    {
      library = std::make_unique<CtfReader>();
    }
    else
    {
      library = std::make_unique<AngReader>();
    }
    library->setFileName(file);
    library->setRotateSlice(true);
    library->setAlignEulers(true);
    const double r0 = now();
    library->readFile();
    readerTimes.push_back(now() - r0);
    library.reset();

    if(ctf)
    {
      auto reader = vtkSmartPointer<vtkCtfReader>::New();
      reader->SetFileName(file.c_str());
      source = reader;
    }
    else
    {
      auto reader = vtkSmartPointer<vtkAngReader>::New();
      reader->SetFileName(file.c_str());
      source = reader;
    }
    source->UpdateInformation();
    const double t0 = now();
    source->Update();
    sourceTimes.push_back(now() - t0);
  }
  vtkMultiBlockDataSet* scan = vtkMultiBlockDataSet::SafeDownCast(source->GetOutputDataObject(0));
  if(!scan || scan->GetNumberOfBlocks() < 3)
  {
    std::cerr << "the source produced no scan" << std::endl;
    return 1;
  }
  const long long points = vtkImageData::SafeDownCast(scan->GetBlock(0))->GetNumberOfPoints();

  auto ipf = vtkSmartPointer<vtkIPFFilter>::New();
  ipf->SetInputConnection(source->GetOutputPort());
  ipf->Update(); // first run outside the timing (output allocation)
  auto cubic = vtkSmartPointer<vtkIPFFilter>::New();
  cubic->SetInputConnection(source->GetOutputPort());
  cubic->SetCrystalSymmetry(vtkIPFFilter::Cubic);
  cubic->SetMaskUnindexedPoints(false);
  cubic->Update();
  // The scan as a single phase: every phase value's group m-3m (cubic), or
  // 6/mmm (hexagonal).
  std::vector<vtkSmartPointer<vtkTrivialProducer>> producers;
  auto asOnePhase = [&](int group) {
    auto onePhase = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    onePhase->ShallowCopy(scan);
    vtkNew<vtkFieldData> onePhaseFields;
    onePhaseFields->DeepCopy(scan->GetFieldData());
    if(auto* table = vtkIntArray::SafeDownCast(onePhaseFields->GetAbstractArray("Laue Group Of Phase Value")))
    {
      table->Fill(group);
    }
    onePhase->SetFieldData(onePhaseFields);
    auto producer = vtkSmartPointer<vtkTrivialProducer>::New();
    producer->SetOutput(onePhase);
    producers.push_back(producer);
    auto filter = vtkSmartPointer<vtkIPFFilter>::New();
    filter->SetInputConnection(producer->GetOutputPort());
    filter->Update();
    return filter;
  };
  auto single = asOnePhase(11);
  auto hexagonal = asOnePhase(9);

  // The share of points whose phase value's group takes the cubic key (m-3m,
  // m-3, unknown; a value outside the table: unknown).
  double cubicShare = 1.0;
  {
    auto* table = vtkIntArray::SafeDownCast(scan->GetFieldData()->GetAbstractArray("Laue Group Of Phase Value"));
    auto* blockName = vtkStringArray::SafeDownCast(scan->GetFieldData()->GetAbstractArray("Phase Block"));
    vtkDataArray* values = nullptr;
    for(unsigned int b = 0; blockName && blockName->GetNumberOfValues() > 0 && b < scan->GetNumberOfBlocks(); ++b)
    {
      auto* image = vtkImageData::SafeDownCast(scan->GetBlock(b));
      if(image && scan->HasMetaData(b) && scan->GetMetaData(b)->Has(vtkCompositeDataSet::NAME()) &&
        blockName->GetValue(0) == scan->GetMetaData(b)->Get(vtkCompositeDataSet::NAME()))
      {
        values = image->GetPointData()->GetScalars();
      }
    }
    if(table && values)
    {
      long long cubicPoints = 0;
      for(vtkIdType n = 0; n < values->GetNumberOfTuples(); ++n)
      {
        const double value = values->GetTuple1(n);
        const bool inTable = value >= 0 && value < table->GetNumberOfValues() && value == std::floor(value);
        const int group = inTable ? table->GetValue(static_cast<vtkIdType>(value)) : 0;
        cubicPoints += !(group >= 1 && group <= 9);
      }
      cubicShare = static_cast<double>(cubicPoints) / static_cast<double>(values->GetNumberOfTuples());
    }
  }

  std::vector<double> serial;
  std::vector<double> serialCpu;
  std::vector<double> parallel;
  std::vector<double> cubicSerial, cubicParallel, singleSerial, singleParallel, cubicCpu, singleCpu;
  std::vector<double> hexSerial, hexParallel, hexCpu;
  std::vector<unsigned char> serialColours;
  std::vector<unsigned char> parallelColours;
  auto serialRun = [](vtkIPFFilter* filter) {
    filter->Modified();
    const double t0 = now();
    vtkSMPTools::LocalScope(vtkSMPTools::Config{ 1, "STDThread", false }, [&]() { filter->Update(); });
    return now() - t0;
  };
  // On every core an update takes a few milliseconds, which one busy moment
  // of the machine can double: each figure is the median of five updates.
  auto parallelRun = [](vtkIPFFilter* filter) {
    double times[5];
    for(double& t : times)
    {
      filter->Modified();
      const double t0 = now();
      filter->Update();
      t = now() - t0;
    }
    std::sort(times, times + 5);
    return times[2];
  };
  for(int r = 0; r < reps; ++r)
  {
    const double c0 = cpuNow();
    serial.push_back(serialRun(ipf));
    serialCpu.push_back(cpuNow() - c0);
    if(r == 0)
    {
      serialColours = colours(ipf);
    }
    parallel.push_back(parallelRun(ipf));
    if(r == 0)
    {
      parallelColours = colours(ipf);
    }
    double c1 = cpuNow();
    cubicSerial.push_back(serialRun(cubic));
    cubicCpu.push_back(cpuNow() - c1);
    cubicParallel.push_back(parallelRun(cubic));
    c1 = cpuNow();
    singleSerial.push_back(serialRun(single));
    singleCpu.push_back(cpuNow() - c1);
    singleParallel.push_back(parallelRun(single));
    c1 = cpuNow();
    hexSerial.push_back(serialRun(hexagonal));
    hexCpu.push_back(cpuNow() - c1);
    hexParallel.push_back(parallelRun(hexagonal));
  }
  const bool identical = !serialColours.empty() && serialColours == parallelColours;
  const std::string backendAfter = vtkSMPTools::GetBackend();
  const int threadsAfter = vtkSMPTools::GetEstimatedNumberOfThreads();

  std::cout.rdbuf(jsonOut);
  std::cout << "{\"points\": " << points << ", \"source_seconds\": " << timesJson(sourceTimes)
            << ", \"reader_seconds\": " << timesJson(readerTimes)
            << ", \"ipf_serial_seconds\": " << timesJson(serial)
            << ", \"ipf_serial_cpu_seconds\": " << timesJson(serialCpu) << ", \"ipf_parallel_seconds\": "
            << timesJson(parallel) << ", \"ipf_cubic_serial_seconds\": " << timesJson(cubicSerial)
            << ", \"ipf_cubic_parallel_seconds\": " << timesJson(cubicParallel)
            << ", \"ipf_single_serial_seconds\": " << timesJson(singleSerial)
            << ", \"ipf_single_parallel_seconds\": " << timesJson(singleParallel)
            << ", \"ipf_cubic_serial_cpu_seconds\": " << timesJson(cubicCpu)
            << ", \"ipf_single_serial_cpu_seconds\": " << timesJson(singleCpu)
            << ", \"ipf_hex_serial_seconds\": " << timesJson(hexSerial)
            << ", \"ipf_hex_parallel_seconds\": " << timesJson(hexParallel)
            << ", \"ipf_hex_serial_cpu_seconds\": " << timesJson(hexCpu) << ", \"cubic_share\": " << cubicShare
            << ", \"identical\": " << (identical ? "true" : "false")
            << ", \"backend_before\": \"" << backendBefore << "\", \"backend_after\": \"" << backendAfter
            << "\", \"threads_before\": " << threadsBefore << ", \"threads_after\": " << threadsAfter << "}"
            << std::endl;
  return identical ? 0 : 1;
}
