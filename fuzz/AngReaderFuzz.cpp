// libFuzzer target: AngReader on arbitrary bytes as a .ang file.
#include "FuzzMain.h"
#include "ScanReaderFuzzing.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngReader.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
  OrvexFuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = OrvexFuzz::inputPath("ang");
  OrvexFuzz::fuzzScanReader<AngReader, AngFields>(path, data, size);
  return 0;
}
