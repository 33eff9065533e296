// libFuzzer target: the fuzzer's bytes become an HDF5 layout with a reader
// path (see fuzz/H5VtkFuzzing.h), which the readers then read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzMain.h"
#include "fuzz/H5VtkFuzzing.h"

#include "vtkObject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  OrvexFuzz::silenceStandardOutput();
  OrvexFuzz::quietHdf5();
  vtkObject::GlobalWarningDisplayOff();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = OrvexFuzz::inputPath("h5");
  OrvexFuzz::fuzzH5DataSetReader(path, data, size);
  OrvexFuzz::abortOnOpenIdentifiers();
  return 0;
}
