#pragma once
// The work of the fuzz targets of the instruments' own scan files, shared
// with the regression test that replays their inputs:
//   CprReaderFuzz   the bytes are a 2-byte little-endian length n, n bytes
//                   of .cpr text, then the .crc; the last byte chooses the
//                   orientation options (as fuzz/ScanReaderFuzzing.h)
//   H5OinaReaderFuzz, EdaxH5ReaderFuzz
//                   an options byte, then a layout (fuzz/H5LayoutFuzzing.h)
//                   written as the HDF5 file the reader opens

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ebsd/HKL/CprReader.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/H5OinaReader.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/EdaxH5Reader.h"
#include "fuzz/H5LayoutFuzzing.h"
#include "fuzz/ScanReaderFuzzing.h"

namespace OrvexFuzz
{

// `base` without extension: the input becomes base.cpr and base.crc.
inline void fuzzCpr(const std::string& base, const uint8_t* data, size_t size)
{
  if(size < 2)
  {
    return;
  }
  const size_t textSize = std::min(size - 2, static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
  const std::string cpr = base + ".cpr";
  const std::string crc = base + ".crc";
  if(!writeInput(cpr, data + 2, textSize) || !writeInput(crc, data + 2 + textSize, size - 2 - textSize))
  {
    return;
  }
  readScan<CprReader, CtfFields>(cpr, data[size - 1]);
  std::remove(cpr.c_str());
  std::remove(crc.c_str());
}

enum class InstrumentH5Target
{
  Oina,
  Edax
};

inline void fuzzInstrumentH5(InstrumentH5Target target, const std::string& path, const uint8_t* data, size_t size)
{
  ByteReader in(data, size);
  const unsigned options = in.u8();
  if(!writeLayout(path, in))
  {
    return;
  }
  if(target == InstrumentH5Target::Oina)
  {
    (void)H5OinaReader::isOinaFile(path);
    readScan<H5OinaReader, CtfFields>(path, options);
  }
  else
  {
    volatile size_t sink = EdaxH5Reader::getScanNames(path).size();
    (void)sink;
    readScan<EdaxH5Reader, AngFields>(path, options);
  }
  std::remove(path.c_str());
}

} // namespace OrvexFuzz
