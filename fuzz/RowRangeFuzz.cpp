// libFuzzer target: row ranges of a scan against its whole read. The input
// bytes become a .ang or .ctf file (bit 4 of the last byte), read whole and
// as the pieces of 2 to 5 ranks (bits 5-6), alone and sharing their work;
// bits 0-3 choose the orientation options and a hexagonal grid as its
// square image. A piece whose values differ from the whole read's stops the
// run.
#include <cstdio>
#include <cstdlib>

#include "FuzzMain.h"
#include "RowRangeFuzzing.h"
#include "ScanReaderFuzzing.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngReader.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
  OrvexFuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const unsigned last = size > 0 ? data[size - 1] : 0U;
  const bool ctf = (last & 16U) != 0;
  static const std::string angPath = OrvexFuzz::inputPath("ang");
  static const std::string ctfPath = OrvexFuzz::inputPath("ctf");
  const std::string& path = ctf ? ctfPath : angPath;
  if(!OrvexFuzz::writeInput(path, data, size))
  {
    return 0;
  }
  const size_t pieces = 2 + ((last >> 5) & 3U);
  std::string why;
  if(ctf)
  {
    why = OrvexFuzz::checkPieces<CtfReader>([&](CtfReader& r) { r.setFileName(path); }, CtfFields().getFieldNames(),
                                            last, pieces);
  }
  else
  {
    const bool square = (last & 8U) != 0;
    why = OrvexFuzz::checkPieces<AngReader>(
      [&](AngReader& r) {
        r.setFileName(path);
        r.setHexGridAsSquare(square);
      },
      AngFields().getFieldNames(), last, pieces);
  }
  std::remove(path.c_str());
  if(!why.empty())
  {
    std::fprintf(stderr, "RowRangeFuzz: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
