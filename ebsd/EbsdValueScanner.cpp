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

// Powers of ten that are exact in a float.
constexpr float ExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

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

int EbsdValueScanner::scan(const char* begin, const char* end, const Kind* kinds, int count, Value* values)
{
  end = textEnd(begin, end);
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
        if(field.digits <= 19 && field.mantissa <= (uint64_t(1) << 24) && field.fractionDigits <= 10)
        {
          // Both operands are exact floats, so the one division rounds
          // correctly: the value strtof gives.
          const float f = static_cast<float>(field.mantissa) / ExactPowersOfTen[field.fractionDigits];
          value.f = field.negative ? -f : f;
          p = field.end;
          continue;
        }
        float f = 0.0f;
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
