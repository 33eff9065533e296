#pragma once
// The work of the scan-reader fuzz targets, shared with the regression test
// that replays every input that once found a fault: the input bytes become a
// scan file, which a fresh reader reads header-only and another reads whole,
// with orientation options taken from the input; every column the reader
// reports is then walked to its reported length.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ebsd/AbstractEbsdFields.h"
#include "ebsd/EbsdConstants.h"

namespace OrvexFuzz
{

// Writes the bytes to `path`; false when the file cannot be written.
inline bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// Reads every element of a column, so that a column shorter than the
// reader's element count is caught by AddressSanitizer.
inline double walkColumn(const void* column, Ebsd::NumType type, size_t count)
{
  double sum = 0.0;
  if(column == nullptr)
  {
    return sum;
  }
  for(size_t i = 0; i < count; ++i)
  {
    switch(type)
    {
    case Ebsd::Int32:
      sum += static_cast<const int32_t*>(column)[i];
      break;
    case Ebsd::Float:
      sum += static_cast<double>(static_cast<const float*>(column)[i]);
      break;
    default:
      sum += static_cast<const uint8_t*>(column)[i];
      break;
    }
  }
  return sum;
}

// A hexagonal grid as its square image, for the readers that have the
// choice (AngReader).
template <typename Reader>
auto setHexGridAsSquare(Reader& reader, bool value, int) -> decltype(reader.setHexGridAsSquare(value), void())
{
  reader.setHexGridAsSquare(value);
}
template <typename Reader>
void setHexGridAsSquare(Reader&, bool, long)
{
}

// Reads the scan file at `path` with Reader (header only, then whole file);
// `options` chooses rotate-slice, reorder-array and align-Eulers (bits 0-2)
// and a hexagonal grid as its square image (bit 3).
template <typename Reader, typename Fields>
void readScan(const std::string& path, unsigned options)
{
  volatile double sink = 0.0;
  {
    Reader header;
    header.setFileName(path);
    if(header.readHeaderOnly() >= 0)
    {
      sink = sink + header.getXDimension() + header.getYDimension();
      std::ostringstream text;
      for(const auto& entry : header.getHeaderMap())
      {
        if(entry.second)
        {
          entry.second->print(text);
        }
      }
      sink = sink + static_cast<double>(text.str().size() + header.getOriginalHeader().size());
    }
  }
  Reader reader;
  reader.setFileName(path);
  reader.setRotateSlice((options & 1U) != 0);
  reader.setReorderArray((options & 2U) != 0);
  reader.setAlignEulers((options & 4U) != 0);
  setHexGridAsSquare(reader, (options & 8U) != 0, 0);
  if(reader.readFile() >= 0)
  {
    const size_t count = reader.getNumberOfElements();
    Fields fields;
    for(const std::string& name : fields.getFieldNames())
    {
      sink = sink + walkColumn(reader.getPointerByName(name), reader.getPointerType(name), count);
    }
  }
  (void)sink;
}

// One fuzz input: written to `path`, read, and removed again.
template <typename Reader, typename Fields>
void fuzzScanReader(const std::string& path, const uint8_t* data, size_t size)
{
  if(!writeInput(path, data, size))
  {
    return;
  }
  const unsigned options = size > 0 ? data[size - 1] : 0U;
  readScan<Reader, Fields>(path, options);
  std::remove(path.c_str());
}

} // namespace OrvexFuzz
