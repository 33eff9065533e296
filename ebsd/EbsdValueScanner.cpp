#include "ebsd/EbsdValueScanner.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <fast_float/fast_float.h> // correctly rounded decimal -> float

namespace
{
// White space as the C locale's isspace() defines it.
inline bool isSpace(char c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isDigit(char c)
{
  return static_cast<unsigned char>(c - '0') < 10;
}

// Powers of ten that are exact in a double.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal field "[-]digits[.digits]" or "[-].digits" at p that ends
// in white space or at the end of the text: one pass over its characters
// collects the digits.
struct PlainField
{
  const char* end = nullptr; // null: not a plain field
  uint64_t mantissa = 0;     // all digits as one integer (valid for <= 19 digits)
  size_t digits = 0;         // number of digits
  size_t fractionDigits = 0;
  bool negative = false;
};

// The run of digits at q, accumulated into m; count is its length.
inline const char* scalarDigits(const char* q, const char* end, uint64_t& m, size_t& count)
{
  const char* first = q;
  while(q < end && isDigit(*q))
  {
    m = m * 10 + static_cast<uint64_t>(*q - '0');
    ++q;
  }
  count = static_cast<size_t>(q - first);
  return q;
}

inline PlainField plainField(const char* p, const char* end, bool allowFraction)
{
  PlainField f;
  const char* q = p;
  if(q < end && *q == '-')
  {
    f.negative = true;
    ++q;
  }
  uint64_t m = 0;
  size_t digits = 0;
  q = scalarDigits(q, end, m, digits);
  if(allowFraction && q < end && *q == '.')
  {
    ++q;
    q = scalarDigits(q, end, m, f.fractionDigits);
    digits += f.fractionDigits;
  }
  if(digits == 0 || (q < end && !isSpace(*q)))
  {
    return f;
  }
  f.end = q;
  f.mantissa = m;
  f.digits = digits;
  return f;
}

// The float nearest to mantissa / 10^fractionDigits, when it can be had
// cheaply and exactly. mantissa and the power of ten are exact doubles, so
// their quotient is the correctly rounded double d. Rounding d to float
// gives the correctly rounded float unless a float midpoint lies within one
// double step of d, which shows in the 29 bits that a float drops: those
// cases (and results outside the normal float range) are left to the exact
// parser.
inline bool exactFloat(const PlainField& field, float& result)
{
  if(field.digits > 19 || field.fractionDigits > 22 || field.mantissa > (uint64_t(1) << 53))
  {
    return false;
  }
  const double d = static_cast<double>(field.mantissa) / ExactPowersOfTen[field.fractionDigits];
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof(bits));
  constexpr uint64_t Dropped = (uint64_t(1) << 29) - 1;
  constexpr uint64_t Half = uint64_t(1) << 28;
  const bool nearMidpoint = ((bits - (Half - 1)) & Dropped) <= 2;
  const bool normal = d >= 1.1754943508222875e-38 && d < 3.4028234663852886e38;
  if(d != 0.0 && (nearMidpoint || !normal))
  {
    return false;
  }
  const float f = static_cast<float>(d);
  result = field.negative ? -f : f;
  return true;
}

// The C library's conversion of one field at p; returns the number of
// characters it took, or 0 if the field does not convert.
size_t fallbackScan(const char* p, const char* end, EbsdValueScanner::Kind kind, EbsdValueScanner::Value& value)
{
  // A NUL-terminated copy of the rest of the text: on the stack for every
  // line a line buffer can hold, on the heap only for longer texts.
  char local[1100];
  std::string heap;
  const size_t n = static_cast<size_t>(end - p);
  char* text = local;
  if(n >= sizeof(local))
  {
    heap.assign(p, n);
    text = heap.data();
  }
  else
  {
    std::memcpy(local, p, n);
    local[n] = '\0';
  }
  int consumed = 0;
  int result = 0;
  if(kind == EbsdValueScanner::Kind::Float)
  {
    float f = 0.0f;
    result = std::sscanf(text, "%f%n", &f, &consumed);
    if(result == 1)
    {
      value.f = f;
    }
  }
  else
  {
    int i = 0;
    result = std::sscanf(text, "%d%n", &i, &consumed);
    if(result == 1)
    {
      value.i = i;
    }
  }
  return result == 1 && consumed > 0 ? static_cast<size_t>(consumed) : 0;
}
} // namespace

const char* EbsdValueScanner::textEnd(const char* begin, const char* end)
{
  const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin));
  return nul == nullptr ? end : static_cast<const char*>(nul);
}

namespace
{
using Kind = EbsdValueScanner::Kind;
using Value = EbsdValueScanner::Value;

// The scan itself. Inlined into each entry point, so that a pattern known at
// compile time (scanAs) unrolls into straight code for its fields.
__attribute__((always_inline)) inline int scanFields(const char* begin, const char* end, const Kind* kinds, int count,
                                                     Value* values)
{
  end = EbsdValueScanner::textEnd(begin, end);
  const char* p = begin;
  int converted = 0;
  for(; converted < count; ++converted)
  {
    while(p < end && isSpace(*p))
    {
      ++p;
    }
    if(p == end)
    {
      return converted == 0 ? -1 : converted;
    }
    const Kind kind = kinds[converted];
    Value& value = values[converted];
    if(kind == Kind::Float)
    {
      const PlainField field = plainField(p, end, true);
      if(field.end != nullptr)
      {
        float f = 0.0f;
        if(exactFloat(field, f))
        {
          value.f = f;
          p = field.end;
          continue;
        }
        const fast_float::from_chars_result r = fast_float::from_chars(p, field.end, f);
        if(r.ec == std::errc() && r.ptr == field.end)
        {
          value.f = f;
          p = field.end;
          continue;
        }
      }
    }
    else
    {
      const PlainField field = plainField(p, end, false);
      if(field.end != nullptr && field.digits <= 9)
      {
        const int32_t v = static_cast<int32_t>(field.mantissa);
        value.i = field.negative ? -v : v;
        p = field.end;
        continue;
      }
    }
    const size_t taken = fallbackScan(p, end, kind, value);
    if(taken == 0)
    {
      return converted;
    }
    p += taken;
  }
  return converted;
}
} // namespace

int EbsdValueScanner::scan(const char* begin, const char* end, const Kind* kinds, int count, Value* values)
{
  return scanFields(begin, end, kinds, count, values);
}

template <EbsdValueScanner::Kind... K>
int EbsdValueScanner::scanAs(const char* begin, const char* end, Value* values)
{
  static constexpr Kind kinds[] = {K...};
  return scanFields(begin, end, kinds, static_cast<int>(sizeof...(K)), values);
}

// The patterns of the two formats.
template int EbsdValueScanner::scanAs<Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                                      Kind::Float, Kind::Int, Kind::Float, Kind::Float>(const char*, const char*, Value*);
template int EbsdValueScanner::scanAs<Kind::Int, Kind::Float, Kind::Float, Kind::Int, Kind::Int, Kind::Float, Kind::Float,
                                      Kind::Float, Kind::Float, Kind::Int, Kind::Int>(const char*, const char*, Value*);
