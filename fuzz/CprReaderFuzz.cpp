// libFuzzer target: CprReader on arbitrary bytes as a .cpr/.crc pair (see
// fuzz/InstrumentScanFuzzing.h).
#include "FuzzMain.h"
#include "fuzz/InstrumentScanFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
  OrvexFuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string base = OrvexFuzz::inputPath("map");
  OrvexFuzz::fuzzCpr(base, data, size);
  return 0;
}
