#include "ebsd/EbsdValueScanner.h"

#include <locale.h> // newlocale, uselocale: the "C" locale of the fallback

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <fast_float/fast_float.h> // correctly rounded decimal -> float

namespace
{
// Character classes by table, one load per test: white space as the C
// locale's isspace() defines it, and the characters that end a field (white
// space and the NUL that ends the text).
enum : uint8_t
{
  SpaceClass = 1,
  FieldEndClass = 2
};

struct CharClasses
{
  uint8_t of[256] = {};
  constexpr CharClasses()
  {
    for(const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
    {
      of[static_cast<unsigned char>(c)] = SpaceClass | FieldEndClass;
    }
    of[0] = FieldEndClass;
  }
};
constexpr CharClasses Classes;

inline bool isSpace(char c)
{
  return (Classes.of[static_cast<unsigned char>(c)] & SpaceClass) != 0;
}

// Powers of ten that are exact in a double.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten that are exact in a float.
constexpr float ExactFloatPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The scan works on a NUL-terminated copy of the text, so that the end of
// the text is one more character that is neither a digit nor white space:
// the loops test each character once, the first NUL of the text ends it as
// the formatted scan's string would, and the C library's fallback reads
// the copy as it stands. Lines of the readers fit on the stack. A second NUL
// after the end lets the digit loop look at two characters at a time.
constexpr size_t LocalTextSize = 1100;

class TextCopy
{
public:
  TextCopy(const char* begin, const char* end, bool commaAsPoint)
  {
    const size_t n = static_cast<size_t>(end - begin);
    char* text = m_Local;
    if(n + 2 > sizeof(m_Local)) // the text and its two NULs
    {
      m_Heap.resize(n + 2);
      text = &m_Heap[0];
    }
    if(commaAsPoint)
    {
      for(size_t i = 0; i < n; ++i)
      {
        text[i] = begin[i] == ',' ? '.' : begin[i];
      }
    }
    else
    {
      std::memcpy(text, begin, n);
    }
    text[n] = '\0';
    text[n + 1] = '\0';
    m_Text = text;
  }
  TextCopy(const TextCopy&) = delete;
  TextCopy& operator=(const TextCopy&) = delete;

  const char* text() const { return m_Text; }

private:
  char m_Local[LocalTextSize + 1];
  std::string m_Heap;
  const char* m_Text = nullptr;
};

// The digits at q (a NUL-terminated text with one more NUL after its end),
// accumulated into m, two at a time.
inline const char* scanDigits(const char* q, uint64_t& m)
{
  for(;;)
  {
    const unsigned d0 = static_cast<unsigned char>(q[0]) - static_cast<unsigned>('0');
    if(d0 >= 10)
    {
      return q;
    }
    const unsigned d1 = static_cast<unsigned char>(q[1]) - static_cast<unsigned>('0');
    if(d1 >= 10)
    {
      m = m * 10 + d0;
      return q + 1;
    }
    m = m * 100 + (d0 * 10 + d1);
    q += 2;
  }
}

// The field ends here: white space or the end of the text follows.
inline bool fieldEnds(char c)
{
  return (Classes.of[static_cast<unsigned char>(c)] & FieldEndClass) != 0;
}

// The float nearest to mantissa / 10^fractionDigits for a plain decimal of
// digits digits, when it can be had cheaply and exactly:
// - mantissa <= 2^24 and fractionDigits <= 10: both are exact floats, so
//   their float quotient is the correctly rounded result;
// - otherwise, with mantissa <= 2^53 and fractionDigits <= 22, both are
//   exact doubles and their quotient is the correctly rounded double d.
//   Rounding d to float gives the correctly rounded float unless a float
//   midpoint lies within one double step of d, which shows in the 29 bits
//   that a float drops: those cases (and results outside the normal float
//   range) are left to the exact parser.
inline bool exactFloat(uint64_t mantissa, size_t digits, size_t fractionDigits, bool negative, float& result)
{
  if(digits > 19)
  {
    return false; // the mantissa overflowed
  }
  if(mantissa <= (uint64_t(1) << 24) && fractionDigits <= 10)
  {
    const float f = static_cast<float>(static_cast<uint32_t>(mantissa)) / ExactFloatPowersOfTen[fractionDigits];
    result = negative ? -f : f;
    return true;
  }
  if(fractionDigits > 22 || mantissa > (uint64_t(1) << 53))
  {
    return false;
  }
  const double d = static_cast<double>(mantissa) / ExactPowersOfTen[fractionDigits];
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
  result = negative ? -f : f;
  return true;
}

// The correctly rounded conversion of the plain decimal [p, q); kept out
// of line, away from the short path of the common fields.
__attribute__((noinline, cold)) const char* exactPlainFloat(const char* p, const char* q, float& value)
{
  float f = 0.0f;
  const fast_float::from_chars_result r = fast_float::from_chars(p, q, f);
  if(r.ec == std::errc() && r.ptr == q)
  {
    value = f;
    return q;
  }
  return nullptr;
}

// A plain decimal float field "[-]digits[.digits]" or "[-].digits" at p
// that ends in white space or at the end of the text, converted; returns
// its end, or null when the field is not of that form or needs the C
// library.
inline const char* plainFloat(const char* p, float& value)
{
  const char* q = p;
  const bool negative = *q == '-';
  q += negative ? 1 : 0;
  uint64_t m = 0;
  const char* first = q;
  q = scanDigits(q, m);
  size_t digits = static_cast<size_t>(q - first);
  size_t fractionDigits = 0;
  if(*q == '.')
  {
    ++q;
    const char* firstFraction = q;
    q = scanDigits(q, m);
    fractionDigits = static_cast<size_t>(q - firstFraction);
    digits += fractionDigits;
  }
  if(digits == 0 || !fieldEnds(*q))
  {
    return nullptr;
  }
  if(exactFloat(m, digits, fractionDigits, negative, value))
  {
    return q;
  }
  return exactPlainFloat(p, q, value);
}

// A plain int field "[-]digits" of at most nine digits at p that ends in
// white space or at the end of the text, converted; returns its end or null.
inline const char* plainInt(const char* p, int32_t& value)
{
  const char* q = p;
  const bool negative = *q == '-';
  q += negative ? 1 : 0;
  uint64_t m = 0;
  const char* first = q;
  q = scanDigits(q, m);
  const size_t digits = static_cast<size_t>(q - first);
  if(digits == 0 || digits > 9 || !fieldEnds(*q))
  {
    return nullptr;
  }
  const int32_t v = static_cast<int32_t>(m);
  value = negative ? -v : v;
  return q;
}

// Makes the "C" locale the calling thread's locale while it lives: sscanf
// follows LC_NUMERIC, which a host program may have set to a locale with a
// decimal comma, while the direct conversions always read '.'. Only the
// calling thread is affected, so threads parsing at once need nothing more.
class CNumericScope
{
public:
  CNumericScope()
  : m_Previous(cLocale() != locale_t(0) ? uselocale(cLocale()) : locale_t(0))
  {
  }
  ~CNumericScope()
  {
    if(m_Previous != locale_t(0))
    {
      uselocale(m_Previous);
    }
  }
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

private:
  // Made once and kept for the life of the process.
  static locale_t cLocale()
  {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
  }

  locale_t m_Previous;
};

// The C library's conversion of one field at p (NUL-terminated), in the "C"
// locale; returns the number of characters it took, or 0 if the field does
// not convert.
__attribute__((noinline, cold)) size_t fallbackScan(const char* p, EbsdValueScanner::Kind kind,
                                                    EbsdValueScanner::Value& value)
{
  const CNumericScope cLocale;
  int consumed = 0;
  int result = 0;
  if(kind == EbsdValueScanner::Kind::Float)
  {
    float f = 0.0f;
    result = std::sscanf(p, "%f%n", &f, &consumed);
    if(result == 1)
    {
      value.f = f;
    }
  }
  else
  {
    int i = 0;
    result = std::sscanf(p, "%d%n", &i, &consumed);
    if(result == 1)
    {
      value.i = i;
    }
  }
  return result == 1 && consumed > 0 ? static_cast<size_t>(consumed) : 0;
}
} // namespace

const char* EbsdValueScanner::skipPlainFields(const char* begin, const char* end, Kind kind, int count)
{
  const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  const char* p = begin;
  for(int field = 0; field < count; ++field)
  {
    while(p < end && isSpace(*p))
    {
      ++p;
    }
    if(p < end && *p == '-')
    {
      ++p;
    }
    int digits = 0;
    int points = 0;
    for(; p < end && !isSpace(*p); ++p)
    {
      if(*p >= '0' && *p <= '9')
      {
        ++digits;
      }
      else if(*p == '.' && kind == Kind::Float && points == 0)
      {
        ++points;
      }
      else
      {
        return nullptr;
      }
    }
    if(digits == 0 || p == end || (kind == Kind::Int && digits > 9))
    {
      return nullptr;
    }
  }
  return p;
}

namespace
{
// One plain decimal field at p of [p, end) after its leading white space
// (plainFloat and plainInt, bounded by end instead of a NUL): its mantissa,
// digit counts and sign, and its end, which must be white space or end
// (or, with needsSpace, white space). Null when it is of another form:
// a field that is not "[-]digits[.digits]" or "[-].digits" (for Int no
// point, at most nine digits), with ',' read as the point of a Float with
// commaAsPoint.
struct PlainField
{
  const char* begin = nullptr;
  uint64_t mantissa = 0;
  size_t digits = 0;
  size_t fractionDigits = 0;
  bool negative = false;
  bool comma = false;
};

inline const char* boundedPlainField(const char* p, const char* end, EbsdValueScanner::Kind kind, bool commaAsPoint,
                                     bool needsSpace, PlainField& field)
{
  while(p < end && isSpace(*p))
  {
    ++p;
  }
  field = PlainField();
  field.begin = p;
  if(p < end && *p == '-')
  {
    field.negative = true;
    ++p;
  }
  uint64_t m = 0;
  const char* first = p;
  for(; p < end && static_cast<unsigned>(static_cast<unsigned char>(*p) - '0') < 10u; ++p)
  {
    m = m * 10 + static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
  }
  size_t digits = static_cast<size_t>(p - first);
  const bool isFloat = kind == EbsdValueScanner::Kind::Float;
  if(isFloat && p < end && (*p == '.' || (commaAsPoint && *p == ',')))
  {
    field.comma = *p == ',';
    ++p;
    const char* firstFraction = p;
    for(; p < end && static_cast<unsigned>(static_cast<unsigned char>(*p) - '0') < 10u; ++p)
    {
      m = m * 10 + static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    }
    field.fractionDigits = static_cast<size_t>(p - firstFraction);
    digits += field.fractionDigits;
  }
  if(digits == 0 || (!isFloat && digits > 9))
  {
    return nullptr;
  }
  if(p < end ? !isSpace(*p) : needsSpace)
  {
    return nullptr; // glued to something, a NUL, or the text ends where a field must follow
  }
  field.mantissa = m;
  field.digits = digits;
  return p;
}
} // namespace

bool EbsdValueScanner::plainFieldsAfter(const char* begin, const char* end, Kind skipKind, int skip,
                                        const Kind* kinds, int count, bool commaAsPoint, Value* values)
{
  const char* p = begin;
  PlainField field;
  for(int i = 0; i < skip; ++i)
  {
    p = boundedPlainField(p, end, skipKind, commaAsPoint, true, field);
    if(p == nullptr)
    {
      return false;
    }
  }
  for(int i = 0; i < count; ++i)
  {
    const char* fieldEnd = boundedPlainField(p, end, kinds[i], commaAsPoint, i + 1 < count, field);
    if(fieldEnd == nullptr)
    {
      return false;
    }
    if(kinds[i] == Kind::Int)
    {
      const int32_t v = static_cast<int32_t>(field.mantissa);
      values[i].i = field.negative ? -v : v;
    }
    else if(!exactFloat(field.mantissa, field.digits, field.fractionDigits, field.negative, values[i].f))
    {
      // The correctly rounded parser reads the point only.
      if(field.comma || exactPlainFloat(field.begin, fieldEnd, values[i].f) == nullptr)
      {
        return false;
      }
    }
    p = fieldEnd;
  }
  return true;
}

const char* EbsdValueScanner::textEnd(const char* begin, const char* end)
{
  const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin));
  return nul == nullptr ? end : static_cast<const char*>(nul);
}

namespace
{
using Kind = EbsdValueScanner::Kind;
using Value = EbsdValueScanner::Value;

// One field of the scan at p: skips the white space before it and converts
// it into value, moving p past it.
enum class FieldResult
{
  Converted,
  Failed, // the field does not convert: the scan stops
  Ended   // the text ended before the field
};

__attribute__((always_inline)) inline FieldResult scanField(const char*& p, Kind kind, Value& value)
{
  while(isSpace(*p))
  {
    ++p;
  }
  if(*p == '\0')
  {
    return FieldResult::Ended;
  }
  const char* fieldEnd = kind == Kind::Float ? plainFloat(p, value.f) : plainInt(p, value.i);
  if(fieldEnd != nullptr)
  {
    p = fieldEnd;
    return FieldResult::Converted;
  }
  const size_t taken = fallbackScan(p, kind, value);
  if(taken == 0)
  {
    return FieldResult::Failed;
  }
  p += taken;
  return FieldResult::Converted;
}

// The result of a scan that converted `converted` values and then ended
// with last.
inline int scanResult(int converted, FieldResult last)
{
  return last == FieldResult::Ended && converted == 0 ? -1 : converted;
}

int scanFields(const char* begin, const char* end, const Kind* kinds, int count, Value* values)
{
  const TextCopy copy(begin, end, false);
  const char* p = copy.text();
  int converted = 0;
  FieldResult last = FieldResult::Converted;
  while(converted < count && (last = scanField(p, kinds[converted], values[converted])) == FieldResult::Converted)
  {
    ++converted;
  }
  return scanResult(converted, last);
}

// The scan of a pattern known at compile time: the fields are expanded into
// straight code, each with branches of its own, which the processor then
// predicts per column (a column's fields tend to have the same shape).
template <Kind... K, size_t... I>
__attribute__((always_inline)) inline int scanPattern(const char* begin, const char* end, bool commaAsPoint,
                                                      Value* values, std::index_sequence<I...>)
{
  const TextCopy copy(begin, end, commaAsPoint);
  const char* p = copy.text();
  int converted = 0;
  FieldResult last = FieldResult::Converted;
  // Left to right, each field only while the ones before it converted.
  (void)((((last = scanField(p, K, values[I])) == FieldResult::Converted) && ++converted) && ...);
  return scanResult(converted, last);
}
} // namespace

int EbsdValueScanner::scan(const char* begin, const char* end, const Kind* kinds, int count, Value* values)
{
  return scanFields(begin, end, kinds, count, values);
}

template <EbsdValueScanner::Kind... K>
int EbsdValueScanner::scanAs(const char* begin, const char* end, Value* values)
{
  return scanPattern<K...>(begin, end, false, values, std::index_sequence_for<decltype(K)...>());
}

template <EbsdValueScanner::Kind... K>
int EbsdValueScanner::scanCommaAsPointAs(const char* begin, const char* end, Value* values)
{
  return scanPattern<K...>(begin, end, true, values, std::index_sequence_for<decltype(K)...>());
}

// The patterns of the two formats (and the .ang one without its optional
// columns).
template int EbsdValueScanner::scanAs<Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                                      Kind::Float, Kind::Int, Kind::Float, Kind::Float>(const char*, const char*, Value*);
template int EbsdValueScanner::scanAs<Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                                      Kind::Float, Kind::Int>(const char*, const char*, Value*);
template int EbsdValueScanner::scanAs<Kind::Int, Kind::Float, Kind::Float, Kind::Int, Kind::Int, Kind::Float, Kind::Float,
                                      Kind::Float, Kind::Float, Kind::Int, Kind::Int>(const char*, const char*, Value*);
template int EbsdValueScanner::scanCommaAsPointAs<Kind::Int, Kind::Float, Kind::Float, Kind::Int, Kind::Int, Kind::Float,
                                                  Kind::Float, Kind::Float, Kind::Float, Kind::Int, Kind::Int>(
  const char*, const char*, Value*);
