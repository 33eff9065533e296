#pragma once
// The differential check of the data-line scanner against the C library's
// sscanf, shared by the scanner's fuzz target and its unit test: a text is
// scanned with the readers' two patterns (".ang" and ".ctf", unrolled and
// given at run time) and with the ".ctf" pattern that reads decimal commas
// as points, and each result must be that of sscanf with the reader's
// format, bit for bit: the same return value, the same values, and the
// values the scan did not reach left as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "ebsd/EbsdValueScanner.h"

namespace OrvexFuzz
{

enum class ScanFormat
{
  Ang,            // "%f %f %f %f %f %f %f %d %f %f"
  Ctf,            // "%d\t%f\t%f\t%d\t%d\t%f\t%f\t%f\t%f\t%d\t%d"
  CtfDecimalComma // the .ctf format on the text with every ',' read as '.'
};

constexpr int MaxScanValues = 11;

inline int scanValueCount(ScanFormat format)
{
  return format == ScanFormat::Ang ? 10 : 11;
}

// sscanf with the reader's format on the text up to its first NUL (as
// sscanf sees a C string), for CtfDecimalComma on a copy with every ','
// replaced by '.'.
inline int referenceScan(const std::string& line, ScanFormat format, EbsdValueScanner::Value* out)
{
  std::string text(line.c_str());
  if(format == ScanFormat::CtfDecimalComma)
  {
    std::replace(text.begin(), text.end(), ',', '.');
  }
  if(format == ScanFormat::Ang)
  {
    return std::sscanf(text.c_str(), "%f %f %f %f %f %f %f %d %f %f", &out[0].f, &out[1].f, &out[2].f, &out[3].f,
                       &out[4].f, &out[5].f, &out[6].f, &out[7].i, &out[8].f, &out[9].f);
  }
  return std::sscanf(text.c_str(), "%d\t%f\t%f\t%d\t%d\t%f\t%f\t%f\t%f\t%d\t%d", &out[0].i, &out[1].f, &out[2].f,
                     &out[3].i, &out[4].i, &out[5].f, &out[6].f, &out[7].f, &out[8].f, &out[9].i, &out[10].i);
}

// The scanner on [begin, end): the reader's unrolled pattern, or the same
// pattern given at run time (not for CtfDecimalComma, which has none).
inline int scannerScan(const char* begin, const char* end, ScanFormat format, bool runTimePattern,
                       EbsdValueScanner::Value* out)
{
  using K = EbsdValueScanner::Kind;
  static const K angKinds[10] = {K::Float, K::Float, K::Float, K::Float, K::Float,
                                 K::Float, K::Float, K::Int,   K::Float, K::Float};
  static const K ctfKinds[11] = {K::Int,   K::Float, K::Float, K::Int, K::Int, K::Float,
                                 K::Float, K::Float, K::Float, K::Int, K::Int};
  switch(format)
  {
  case ScanFormat::Ang:
    return runTimePattern ? EbsdValueScanner::scan(begin, end, angKinds, 10, out)
                          : EbsdValueScanner::scanAs<K::Float, K::Float, K::Float, K::Float, K::Float, K::Float,
                                                     K::Float, K::Int, K::Float, K::Float>(begin, end, out);
  case ScanFormat::Ctf:
    return runTimePattern ? EbsdValueScanner::scan(begin, end, ctfKinds, 11, out)
                          : EbsdValueScanner::scanAs<K::Int, K::Float, K::Float, K::Int, K::Int, K::Float, K::Float,
                                                     K::Float, K::Float, K::Int, K::Int>(begin, end, out);
  case ScanFormat::CtfDecimalComma:
    break;
  }
  return EbsdValueScanner::scanCommaAsPointAs<K::Int, K::Float, K::Float, K::Int, K::Int, K::Float, K::Float,
                                              K::Float, K::Float, K::Int, K::Int>(begin, end, out);
}

inline std::string describeText(const std::string& line)
{
  std::ostringstream s;
  s << "text of " << line.size() << " characters [";
  for(const char c : line)
  {
    const unsigned char u = static_cast<unsigned char>(c);
    if(u >= 0x20 && u < 0x7f && c != '\\')
    {
      s << c;
    }
    else
    {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", u);
      s << escaped;
    }
  }
  s << "]";
  return s.str();
}

// Empty when every scan of the text [data, data + size) gives the result
// of sscanf; otherwise what differs, first difference only. The scans read
// the caller's bytes in place, so that a read outside them shows under
// AddressSanitizer.
inline std::string scannerMismatch(const char* data, size_t size)
{
  const std::string line(data, size);
  for(const ScanFormat format : {ScanFormat::Ang, ScanFormat::Ctf, ScanFormat::CtfDecimalComma})
  {
    EbsdValueScanner::Value expected[MaxScanValues];
    for(EbsdValueScanner::Value& v : expected)
    {
      v.i = 0x7badbeef; // left so where the scan does not reach
    }
    const int r = referenceScan(line, format, expected);
    // The fields that rows read for their positions alone take in place
    // (.ang X and Y after three plain fields, .ctf Phase, X and Y): when
    // they are taken, their values are sscanf's.
    {
      using Kind = EbsdValueScanner::Kind;
      const bool ang = format == ScanFormat::Ang;
      const Kind kinds[3] = {ang ? Kind::Float : Kind::Int, Kind::Float, Kind::Float};
      const int skip = ang ? 3 : 0;
      const int count = ang ? 2 : 3;
      EbsdValueScanner::Value direct[3];
      if(EbsdValueScanner::plainFieldsAfter(data, data + size, Kind::Float, skip, ang ? kinds + 1 : kinds, count,
                                            format == ScanFormat::CtfDecimalComma, direct))
      {
        std::ostringstream why;
        if(r < skip + count)
        {
          why << "in-place fields taken where sscanf converts " << r << ", ";
          return why.str() + describeText(line);
        }
        for(int i = 0; i < count; ++i)
        {
          if(std::memcmp(&direct[i], &expected[skip + i], sizeof(direct[i])) != 0)
          {
            why << "in-place field " << skip + i << " differs from sscanf's, ";
            return why.str() + describeText(line);
          }
        }
      }
    }
    for(const bool runTime : {false, true})
    {
      if(runTime && format == ScanFormat::CtfDecimalComma)
      {
        continue;
      }
      EbsdValueScanner::Value actual[MaxScanValues];
      for(EbsdValueScanner::Value& v : actual)
      {
        v.i = 0x7badbeef;
      }
      const int n = scannerScan(data, data + size, format, runTime, actual);
      const char* name = format == ScanFormat::Ang ? ".ang" : (format == ScanFormat::Ctf ? ".ctf" : ".ctf commas");
      std::ostringstream why;
      if(n != r)
      {
        why << name << (runTime ? " run-time" : "") << " pattern returned " << n << ", sscanf " << r << ", ";
        return why.str() + describeText(line);
      }
      for(int i = 0; i < scanValueCount(format); ++i)
      {
        uint32_t a = 0;
        uint32_t e = 0;
        std::memcpy(&a, &actual[i], sizeof(a));
        std::memcpy(&e, &expected[i], sizeof(e));
        if(a != e)
        {
          why << name << (runTime ? " run-time" : "") << " pattern value " << i << " has bits 0x" << std::hex << a
              << ", sscanf 0x" << e << ", ";
          return why.str() + describeText(line);
        }
      }
    }
  }
  return std::string();
}

inline std::string scannerMismatch(const std::string& line)
{
  return scannerMismatch(line.data(), line.size());
}

} // namespace OrvexFuzz
