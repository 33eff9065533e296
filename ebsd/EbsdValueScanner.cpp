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

// End of a plain decimal field "[-]digits[.digits]" / "[-].digits" starting
// at p, or nullptr when the field has another form or does not end in white
// space or at the end of the text.
inline const char* plainFloatEnd(const char* p, const char* end, bool allowFraction)
{
  const char* q = p;
  if(q < end && *q == '-')
  {
    ++q;
  }
  const char* digits = q;
  while(q < end && isDigit(*q))
  {
    ++q;
  }
  size_t count = static_cast<size_t>(q - digits);
  if(allowFraction && q < end && *q == '.')
  {
    ++q;
    const char* frac = q;
    while(q < end && isDigit(*q))
    {
      ++q;
    }
    count += static_cast<size_t>(q - frac);
  }
  if(count == 0 || (q < end && !isSpace(*q)))
  {
    return nullptr;
  }
  return q;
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
      const char* q = plainFloatEnd(p, end, true);
      if(q != nullptr)
      {
        float f = 0.0f;
        fast_float::from_chars_result r = fast_float::from_chars(p, q, f);
        if(r.ec == std::errc() && r.ptr == q)
        {
          value.f = f;
          p = q;
          continue;
        }
      }
    }
    else
    {
      const char* q = plainFloatEnd(p, end, false);
      if(q != nullptr)
      {
        const bool negative = *p == '-';
        const char* d = negative ? p + 1 : p;
        if(q - d <= 9)
        {
          int32_t v = 0;
          for(; d < q; ++d)
          {
            v = v * 10 + (*d - '0');
          }
          value.i = negative ? -v : v;
          p = q;
          continue;
        }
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
