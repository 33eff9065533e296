// Figures of the instruments' own scan files for scripts/bench.sh, one JSON
// object on standard output (the readers' messages go to standard error):
//
//   orvex_speed_instruments pair cpr|h5oina|h5 FILE REPS
//       REPS times in turn: the reader's readFile (no orientation options,
//       one thread) and the baseline of the same bytes: for a .cpr the
//       .crc read into one buffer (a read of the file, nothing taken
//       apart); for .h5oina and EDAX .h5 HDF5's own read (H5Dread) of each
//       dataset the reader reads into new buffers of the reader's column
//       types (HDF5 converting: the same values in memory but for the Euler
//       angles, left points x 3, and the angles' units), and ("stored_")
//       into buffers of the stored types that live across the repetitions.
//
// "bytes" is the .crc's size, or the stored bytes of those datasets.
#include <hdf5.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "HarnessClock.h"
#include "common/MessageSink.h"
#include "ebsd/HKL/CprReader.h"
#include "ebsd/HKL/H5OinaReader.h"
#include "ebsd/TSL/EdaxH5Reader.h"

namespace
{
using HarnessClock::cpuNow;
using HarnessClock::now;

const std::vector<std::string>& datasetsOf(const std::string& format)
{
  static const std::vector<std::string> oina = {
      "1/EBSD/Data/Phase", "1/EBSD/Data/Euler",      "1/EBSD/Data/X",     "1/EBSD/Data/Y",
      "1/EBSD/Data/Band Contrast", "1/EBSD/Data/Band Slope", "1/EBSD/Data/Bands", "1/EBSD/Data/Error",
      "1/EBSD/Data/Mean Angular Deviation"};
  static const std::vector<std::string> edax = {
      "Scan 1/EBSD/Data/Phi1", "Scan 1/EBSD/Data/Phi",        "Scan 1/EBSD/Data/Phi2",
      "Scan 1/EBSD/Data/Phase", "Scan 1/EBSD/Data/CI",        "Scan 1/EBSD/Data/IQ",
      "Scan 1/EBSD/Data/Fit",  "Scan 1/EBSD/Data/SEM Signal", "Scan 1/EBSD/Data/X Position",
      "Scan 1/EBSD/Data/Y Position"};
  return format == "h5oina" ? oina : edax;
}

// HDF5's own read of the datasets into new buffers of the reader's column
// types (4-byte int or float, allocated as the reader allocates its
// columns, HDF5 converting the stored types); returns the bytes read into,
// 0 on failure.
size_t hdf5ReadAsColumns(const std::string& file, const std::string& format)
{
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if(f < 0)
  {
    return 0;
  }
  size_t bytes = 0;
  // Held until every dataset is read, as a reader holds its columns.
  std::vector<std::unique_ptr<void, void (*)(void*)>> columns;
  for(const std::string& name : datasetsOf(format))
  {
    const hid_t d = H5Dopen2(f, name.c_str(), H5P_DEFAULT);
    const hid_t type = H5Dget_type(d);
    const hid_t memory = H5Tget_class(type) == H5T_INTEGER ? H5T_NATIVE_INT : H5T_NATIVE_FLOAT;
    const hid_t space = H5Dget_space(d);
    const size_t size = static_cast<size_t>(H5Sget_simple_extent_npoints(space)) * 4;
    void* buffer = EbsdReader::allocateArray<int>(size / 4);
    if(buffer == nullptr || H5Dread(d, memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer) < 0)
    {
      bytes = 0;
    }
    bytes += size;
    columns.emplace_back(buffer, &EbsdReader::freeReleasedArray);
    H5Sclose(space);
    H5Tclose(type);
    H5Dclose(d);
  }
  H5Fclose(f);
  return bytes;
}

// HDF5's own read of the datasets in their stored types into buffers that
// live across the calls; returns their stored bytes, 0 on failure.
size_t hdf5Read(const std::string& file, const std::string& format, std::vector<std::vector<char>>& buffers)
{
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if(f < 0)
  {
    return 0;
  }
  size_t bytes = 0;
  const std::vector<std::string>& names = datasetsOf(format);
  buffers.resize(names.size());
  for(size_t i = 0; i < names.size(); ++i)
  {
    const hid_t d = H5Dopen2(f, names[i].c_str(), H5P_DEFAULT);
    const hid_t type = H5Dget_type(d);
    const hid_t native = H5Tget_native_type(type, H5T_DIR_ASCEND);
    const hid_t space = H5Dget_space(d);
    const size_t size = static_cast<size_t>(H5Sget_simple_extent_npoints(space)) * H5Tget_size(native);
    buffers[i].resize(size); // allocated and touched by the first repetition only
    if(H5Dread(d, native, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffers[i].data()) < 0)
    {
      bytes = 0;
    }
    bytes += size;
    H5Sclose(space);
    H5Tclose(native);
    H5Tclose(type);
    H5Dclose(d);
  }
  H5Fclose(f);
  return bytes;
}

std::unique_ptr<EbsdReader> makeReader(const std::string& format)
{
  if(format == "cpr")
  {
    return std::make_unique<CprReader>();
  }
  if(format == "h5oina")
  {
    return std::make_unique<H5OinaReader>();
  }
  return std::make_unique<EdaxH5Reader>();
}

void printList(const char* key, const std::vector<double>& values)
{
  std::cout << ", \"" << key << "\": [";
  for(size_t i = 0; i < values.size(); ++i)
  {
    std::cout << (i ? ", " : "") << values[i];
  }
  std::cout << "]";
}
} // namespace

int main(int argc, char** argv)
{
  if(argc != 5 || std::string(argv[1]) != "pair")
  {
    std::cerr << "usage: orvex_speed_instruments pair cpr|h5oina|h5 FILE REPS" << std::endl;
    return 2;
  }
  const std::string format = argv[2];
  const std::string file = argv[3];
  const int reps = std::max(1, std::atoi(argv[4]));
  Orvex::setProcessMessageSink(Orvex::writeToStandardError);
  std::cout.precision(9);
  std::vector<double> readSeconds, readCpu, baseSeconds, baseCpu, storedSeconds;
  size_t bytes = 0;
  size_t points = 0;
  // The baseline's buffers live across the repetitions: after the first,
  // HDF5 reads into memory already mapped.
  std::vector<std::vector<char>> buffers;
  for(int r = 0; r < reps; ++r)
  {
    {
      std::unique_ptr<EbsdReader> reader = makeReader(format);
      reader->setFileName(file);
      const double c0 = cpuNow();
      const double t0 = now();
      if(reader->readFile() < 0)
      {
        std::cerr << "readFile of " << file << " failed" << std::endl;
        return 1;
      }
      readSeconds.push_back(now() - t0);
      readCpu.push_back(cpuNow() - c0);
      points = reader->getNumberOfElements();
    }
    const double c0 = cpuNow();
    const double t0 = now();
    if(format == "cpr")
    {
      const std::string crc = file.substr(0, file.size() - 3) + "crc";
      bytes = static_cast<size_t>(std::filesystem::file_size(crc));
      std::unique_ptr<char[]> buffer(new char[bytes]);
      std::FILE* in = std::fopen(crc.c_str(), "rb");
      const bool ok = in != nullptr && std::fread(buffer.get(), 1, bytes, in) == bytes;
      if(in != nullptr)
      {
        std::fclose(in);
      }
      if(!ok)
      {
        return 1;
      }
    }
    else
    {
      if(hdf5ReadAsColumns(file, format) == 0)
      {
        std::cerr << "H5Dread of " << file << " failed" << std::endl;
        return 1;
      }
    }
    baseSeconds.push_back(now() - t0);
    baseCpu.push_back(cpuNow() - c0);
    if(format != "cpr")
    {
      const double s0 = now();
      bytes = hdf5Read(file, format, buffers);
      storedSeconds.push_back(now() - s0);
      if(bytes == 0)
      {
        return 1;
      }
    }
  }
  std::cout << "{\"bytes\": " << bytes << ", \"points\": " << points;
  printList("seconds", readSeconds);
  printList("cpu_seconds", readCpu);
  printList("baseline_seconds", baseSeconds);
  printList("baseline_cpu_seconds", baseCpu);
  printList("stored_seconds", storedSeconds);
  std::cout << "}" << std::endl;
  return 0;
}
