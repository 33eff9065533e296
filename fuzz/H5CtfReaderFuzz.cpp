// libFuzzer target: the fuzzer's bytes become an .h5ebsd layout (see
// fuzz/H5EbsdFuzzing.h), which the readers then read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzMain.h"
#include "fuzz/H5EbsdFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  OrvexFuzz::silenceStandardOutput();
  OrvexFuzz::quietHdf5();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = OrvexFuzz::inputPath("h5");
  OrvexFuzz::fuzzH5Ebsd(OrvexFuzz::H5EbsdTarget::CtfSlice, path, data, size);
  OrvexFuzz::abortOnOpenIdentifiers();
  return 0;
}
