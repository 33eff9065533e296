// libFuzzer target: the data-line scanner on arbitrary bytes as one text,
// every pattern against sscanf with the readers' formats
// (fuzz/ScannerFuzzing.h); a difference ends the run as a crash.
#include <cstdio>
#include <cstdlib>

#include "ScannerFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string why = OrvexFuzz::scannerMismatch(reinterpret_cast<const char*>(data), size);
  if(!why.empty())
  {
    std::fprintf(stderr, "EbsdValueScanner differs from sscanf: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
