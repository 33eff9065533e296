// Figures for scripts/bench.sh, one measurement per run, printed as one JSON
// object on standard output (the readers' own messages go to standard error):
//
//   orvex_speed read ang|ctf FILE THREADS REPS [source]  readFile with the
//       ParaView sources' default options (rotate slice, align Euler angles),
//       THREADS parse threads (1 the default, 0 every hardware thread); with
//       "source", read as the scan source's data pass reads (a .ang: its
//       eight columns only, a hexagonal grid as its square image)
//   orvex_speed sscanf ang|ctf FILE REPS        the getline + sscanf baseline
//   orvex_speed peak ang|ctf FILE               peak resident memory of one
//       readFile in this fresh process, beside the bytes of its columns
//   orvex_speed colour ang|ctf FILE REPS        the batch colouring
//       (EbsdColoringBatch, normal direction) of the columns of one readFile,
//       on one thread
//
// Times are the wall-clock and the process CPU seconds of each repetition;
// the caller takes medians.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "HarnessClock.h"
#include "common/MessageSink.h"
#include "GetlineSscanf.h"
#include "common/EbsdColoringBatch.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngReader.h"

namespace
{
using HarnessClock::cpuNow;
using HarnessClock::now;

// The peak resident set of this process image (VmHWM). Unlike getrusage's
// ru_maxrss it starts afresh at exec, so a large parent does not hide it.
long peakRssKiB()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while(std::getline(status, line))
  {
    if(line.rfind("VmHWM:", 0) == 0)
    {
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}

std::unique_ptr<EbsdReader> makeReader(const std::string& format, const std::string& file, int threads,
                                       bool asSource = false)
{
  std::unique_ptr<EbsdReader> reader;
  if(format == "ang")
  {
    auto ang = std::make_unique<AngReader>();
    if(asSource)
    {
      // The settings of vtkAngReader's data pass: SEM Signal and Fit are no
      // blocks, so they are neither kept nor parsed.
      ang->setHexGridAsSquare(true);
      ang->setNumFields(8);
    }
    reader = std::move(ang);
  }
  else
  {
    reader = std::make_unique<CtfReader>();
  }
  reader->setFileName(file);
  reader->setRotateSlice(true);
  reader->setAlignEulers(true);
  reader->setNumThreads(threads);
  return reader;
}

// Bytes of the data columns the reader holds.
size_t columnBytes(const std::string& format, EbsdReader& reader)
{
  std::vector<std::string> names = format == "ang" ? AngFields().getFieldNames() : CtfFields().getFieldNames();
  size_t bytes = 0;
  for(const std::string& name : names)
  {
    if(reader.getPointerByName(name) == nullptr)
    {
      continue;
    }
    const Ebsd::NumType type = reader.getPointerType(name);
    const size_t size = type == Ebsd::Int32 || type == Ebsd::UInt32 || type == Ebsd::Float ? 4 : 8;
    bytes += size * reader.getNumberOfElements();
  }
  return bytes;
}

void printList(const char* key, const std::vector<double>& values)
{
  std::cout << "\"" << key << "\": [";
  for(size_t i = 0; i < values.size(); ++i)
  {
    std::cout << (i ? ", " : "") << values[i];
  }
  std::cout << "]";
}

void printTimes(const std::vector<double>& times, const std::vector<double>& cpu)
{
  printList("seconds", times);
  std::cout << ", ";
  printList("cpu_seconds", cpu);
}

int usage()
{
  std::cerr << "usage: orvex_speed read ang|ctf FILE THREADS REPS [source] | sscanf ang|ctf FILE REPS"
               " | peak ang|ctf FILE"
               " | colour ang|ctf FILE REPS"
            << std::endl;
  return 2;
}
} // namespace

int main(int argc, char** argv)
{
  if(argc < 4)
  {
    return usage();
  }
  const std::string mode = argv[1];
  const std::string format = argv[2];
  const std::string file = argv[3];
  if(format != "ang" && format != "ctf")
  {
    return usage();
  }
  // The readers' line messages must not mix with the JSON.
  Orvex::setProcessMessageSink(Orvex::writeToStandardError);
  std::cout.precision(9);

  std::error_code sizeError;
  const uintmax_t fileBytes = std::filesystem::file_size(file, sizeError);
  if(sizeError)
  {
    std::cerr << "orvex_speed: " << file << ": " << sizeError.message() << std::endl;
    return 1;
  }
  const size_t bytes = static_cast<size_t>(fileBytes);
  if(mode == "read" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "source")))
  {
    const int threads = std::atoi(argv[4]);
    const int reps = std::max(1, std::atoi(argv[5]));
    const bool asSource = argc == 7;
    std::vector<double> times;
    std::vector<double> cpu;
    size_t points = 0;
    for(int r = 0; r < reps; ++r)
    {
      std::unique_ptr<EbsdReader> reader = makeReader(format, file, threads, asSource);
      const double c0 = cpuNow();
      const double t0 = now();
      const int err = reader->readFile();
      times.push_back(now() - t0);
      cpu.push_back(cpuNow() - c0);
      if(err < 0)
      {
        std::cerr << "readFile failed with " << err << std::endl;
        return 1;
      }
      points = reader->getNumberOfElements();
    }
    std::cout << "{\"bytes\": " << bytes << ", \"points\": " << points << ", ";
    printTimes(times, cpu);
    std::cout << "}" << std::endl;
    return 0;
  }
  if(mode == "sscanf" && argc == 5)
  {
    const int reps = std::max(1, std::atoi(argv[4]));
    // The point count from the reader's header, so the columns fit.
    std::unique_ptr<EbsdReader> header = makeReader(format, file, 1);
    header->readHeaderOnly();
    const size_t capacity = static_cast<size_t>(header->getXDimension()) * static_cast<size_t>(header->getYDimension());
    std::vector<double> times;
    std::vector<double> cpu;
    size_t points = 0;
    GetlineSscanf::AngColumns ang(format == "ang" ? capacity : 0);
    GetlineSscanf::CtfColumns ctf(format == "ctf" ? capacity : 0);
    for(int r = 0; r < reps; ++r)
    {
      const double c0 = cpuNow();
      const double t0 = now();
      points = format == "ang" ? GetlineSscanf::readAng(file, ang) : GetlineSscanf::readCtf(file, ctf);
      times.push_back(now() - t0);
      cpu.push_back(cpuNow() - c0);
    }
    std::cout << "{\"bytes\": " << bytes << ", \"points\": " << points << ", ";
    printTimes(times, cpu);
    std::cout << "}" << std::endl;
    return 0;
  }
  if(mode == "peak" && argc == 4)
  {
    const long before = peakRssKiB();
    std::unique_ptr<EbsdReader> reader = makeReader(format, file, 1);
    const int err = reader->readFile();
    const long after = peakRssKiB();
    if(err < 0)
    {
      std::cerr << "readFile failed with " << err << std::endl;
      return 1;
    }
    std::cout << "{\"bytes\": " << bytes << ", \"points\": " << reader->getNumberOfElements()
              << ", \"column_bytes\": " << columnBytes(format, *reader) << ", \"peak_delta_bytes\": "
              << (after - before) * 1024L << "}" << std::endl;
    return 0;
  }
  if(mode == "colour" && argc == 5)
  {
    const int reps = std::max(1, std::atoi(argv[4]));
    std::unique_ptr<EbsdReader> reader = makeReader(format, file, 0);
    if(reader->readFile() < 0)
    {
      std::cerr << "readFile failed" << std::endl;
      return 1;
    }
    const size_t points = reader->getNumberOfElements();
    const float* phi1 = static_cast<const float*>(reader->getPointerByName("Phi1"));
    const float* phi = static_cast<const float*>(reader->getPointerByName("Phi"));
    const float* phi2 = static_cast<const float*>(reader->getPointerByName("Phi2"));
    const float direction[3] = {0.0f, 0.0f, 1.0f};
    std::vector<unsigned char> rgb(3 * points);
    std::vector<double> times;
    std::vector<double> cpu;
    for(int r = 0; r < reps; ++r)
    {
      const double c0 = cpuNow();
      const double t0 = now();
      EbsdColoringBatch::GenerateIPFColors(phi1, phi, phi2, points, direction, format == "ctf", nullptr, rgb.data());
      times.push_back(now() - t0);
      cpu.push_back(cpuNow() - c0);
    }
    std::cout << "{\"points\": " << points << ", ";
    printTimes(times, cpu);
    std::cout << "}" << std::endl;
    return 0;
  }
  return usage();
}
