// libFuzzer target: the fuzzer's bytes become an HDF5 layout (see
// fuzz/InstrumentScanFuzzing.h), which H5OinaReader then reads.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzMain.h"
#include "fuzz/InstrumentScanFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  OrvexFuzz::silenceStandardOutput();
  OrvexFuzz::quietHdf5();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = OrvexFuzz::inputPath("h5oina");
  OrvexFuzz::fuzzInstrumentH5(OrvexFuzz::InstrumentH5Target::Oina, path, data, size);
  OrvexFuzz::abortOnOpenIdentifiers();
  return 0;
}
