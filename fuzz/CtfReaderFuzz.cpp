// libFuzzer target: CtfReader on arbitrary bytes as a .ctf file.
#include "FuzzMain.h"
#include "ScanReaderFuzzing.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
  OrvexFuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = OrvexFuzz::inputPath("ctf");
  OrvexFuzz::fuzzScanReader<CtfReader, CtfFields>(path, data, size);
  return 0;
}
