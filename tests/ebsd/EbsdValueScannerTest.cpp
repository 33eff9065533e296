// Differential test of the data-line scanner against the C library's
// sscanf with the two formats of the readers: the number of values converted
// and every converted value must be identical, bit for bit, on generated
// instrument-like text and on hostile text.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebsd/EbsdValueScanner.h"
#include "fuzz/ScannerFuzzing.h"

namespace
{
using Kind = EbsdValueScanner::Kind;

const Kind AngKinds[10] = {Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                           Kind::Float, Kind::Float, Kind::Int,   Kind::Float, Kind::Float};
const Kind CtfKinds[11] = {Kind::Int,   Kind::Float, Kind::Float, Kind::Int, Kind::Int, Kind::Float,
                           Kind::Float, Kind::Float, Kind::Float, Kind::Int, Kind::Int};

// Every scan of the line (both formats, unrolled and at run time, and the
// comma-reading .ctf scan) against sscanf; true if all are equal.
bool sameAsSscanf(const std::string& line)
{
  const std::string why = OrvexFuzz::scannerMismatch(line);
  EXPECT_EQ(why, "");
  return why.empty();
}

// sameAsSscanf on the line as it is and with its decimal points written
// as commas (which only the comma-reading scan takes as points).
bool sameAsSscanfAllWays(const std::string& line)
{
  std::string commas = line;
  std::replace(commas.begin(), commas.end(), '.', ',');
  const bool same = sameAsSscanf(line);
  return sameAsSscanf(commas) && same;
}

std::string formatFloat(std::mt19937_64& rng)
{
  std::uniform_int_distribution<int> digits(0, 9);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  std::uniform_int_distribution<int> scale(-6, 6);
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", digits(rng), value(rng) * std::pow(10.0, scale(rng)));
  return text;
}

// An exact decimal halfway between two neighbouring floats, or nudged just
// off it: the inputs on which a sloppy conversion rounds the wrong way.
std::string nearTie(std::mt19937_64& rng)
{
  std::uniform_real_distribution<float> value(0.001f, 5000.0f);
  const float f = value(rng);
  const float g = std::nextafter(f, 1e30f);
  const double mid = (static_cast<double>(f) + static_cast<double>(g)) / 2.0; // exact in double
  char text[128];
  std::snprintf(text, sizeof(text), "%.40f", mid);
  std::string s(text);
  s.erase(s.find_last_not_of('0') + 1);
  switch(rng() % 4)
  {
  case 0:
    break;
  case 3:
  {
    // The midpoint rounded to 16 significant digits: a short decimal whose
    // nearest double may be the midpoint itself.
    const int decimals = std::max(0, std::min(22, 15 - static_cast<int>(std::floor(std::log10(mid)))));
    std::snprintf(text, sizeof(text), "%.*f", decimals, mid);
    return text;
  }
  case 1:
    s += "1"; // just above the tie
    break;
  default:
    if(s.back() > '0' && s.back() <= '9' && s.find('.') != std::string::npos)
    {
      s.back() = static_cast<char>(s.back() - 1);
      s += "9999"; // just below the tie
    }
    break;
  }
  return s;
}

std::string separator(std::mt19937_64& rng)
{
  static const char* seps[] = {" ", "  ", "\t", " \t ", "   ", "\r", "\v", "\f"};
  return seps[rng() % (sizeof(seps) / sizeof(seps[0]))];
}
} // namespace

TEST(EbsdValueScanner, MatchesSscanfOnInstrumentLikeLines)
{
  std::mt19937_64 rng(20240601);
  int mismatches = 0;
  for(int line = 0; line < 20000 && mismatches < 5; ++line)
  {
    const bool ctf = (line % 2) == 1;
    const Kind* kinds = ctf ? CtfKinds : AngKinds;
    const int count = ctf ? 11 : 10;
    std::string text = (rng() % 2) ? "  " : "";
    for(int i = 0; i < count; ++i)
    {
      if(i > 0)
      {
        text += separator(rng);
      }
      if(kinds[i] == Kind::Int)
      {
        text += std::to_string(static_cast<int>(rng() % 2000000) - 1000000);
      }
      else
      {
        text += (rng() % 10 == 0) ? nearTie(rng) : formatFloat(rng);
      }
    }
    if(rng() % 3 == 0)
    {
      text += "\r\n";
    }
    mismatches += sameAsSscanfAllWays(text) ? 0 : 1;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(EbsdValueScanner, MatchesSscanfOnHostileFields)
{
  const std::vector<std::string> fields = {
    "+5", "1e5", "1E-3", "1e", "1e+", "1ex", "2.5e-50", "3e40", "-3e40", "1e-46", "nan", "-nan", "NaN", "nan(12)",
    "inf", "-inf", "Infinity", "infinit", "0x1p3", "0x", "0x1.8p1z", "0X10", "-", "+", ".", "-.", ".5", "-.5", "5.",
    "-0", "-0.0", "1.5.3", "1,5", "--1", "+-1", "4294967297", "-2147483649", "2147483647", "2147483648",
    "99999999999999999999", "000000000000000000000000000000001.5", std::string(400, '9'),
    "0." + std::string(60, '0') + "1", std::string(1, '1') + std::string(45, '0') + ".0", "12abc", "abc", "1;2",
    "3.4028235e38", "3.4028236e38", "1.17549435e-38", "1.4e-45", "0.7e-45", "7.006492e-46", "123456789",
    "1234567890", "-999999999", "\xc3\xa9", "1\xff", "5\"", "6/7",
    // Float midpoints and their neighbours, short enough for the fast path.
    "16777217", "16777217.0", "-16777219", "33554435", "16777216.5", "1.0000000596046448", "1.0000000596046449",
    "0.50000002980232239", "8388609.5", "0.1", "0.3", "1234567.125", "9007199254740993", "0.00000000000000000001",
    "1.1754942e-38", "1.17549435e-38", "340282346638528859811704183484516925440.0"};
  int mismatches = 0;
  for(const std::string& f : fields)
  {
    for(int position = 0; position < 11 && mismatches < 10; ++position)
    {
      std::string text;
      for(int i = 0; i < 11; ++i)
      {
        text += (i == position ? f : std::string(i == 0 || i == 3 || i == 4 || i == 7 ? "3" : "0.25")) + " ";
      }
      mismatches += sameAsSscanfAllWays(text) ? 0 : 1;
      // The same field glued to its neighbours.
      const std::string glued = "1.5" + f + "2.5 " + f + f;
      mismatches += sameAsSscanfAllWays(glued) ? 0 : 1;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(EbsdValueScanner, MatchesSscanfOnRandomText)
{
  const std::string alphabet = "0123456789012345678901234567890123456789...---++eEeExXpPnaifNIF  \t\t,\r\v;/_";
  std::mt19937_64 rng(77);
  int mismatches = 0;
  for(int line = 0; line < 60000 && mismatches < 5; ++line)
  {
    std::string text;
    const size_t length = rng() % 90;
    for(size_t i = 0; i < length; ++i)
    {
      text += alphabet[rng() % alphabet.size()];
    }
    mismatches += sameAsSscanfAllWays(text) ? 0 : 1;
  }
  EXPECT_EQ(mismatches, 0);
}

// The limits of the direct conversions: digit values around 2^24 (the
// largest exact float mantissa) and 2^53 (double), with 0 to 23 fraction
// digits around 10 (the largest exact float power of ten) and 22 (double),
// the decimal point at every place, signed and unsigned.
TEST(EbsdValueScanner, MatchesSscanfAtTheLimitsOfTheDirectConversions)
{
  std::vector<uint64_t> mantissas = {0,        1,        7,        9999999,  10000000, 16777215,
                                     16777216, 16777217, 16777218, 16777219, 33554431, 33554432,
                                     33554433, 99999999, 100000000, 999999999, 9007199254740991,
                                     9007199254740992, 9007199254740993, 9999999999999999999ull};
  std::mt19937_64 rng(424242);
  for(int i = 0; i < 200; ++i)
  {
    mantissas.push_back(rng() % (uint64_t(1) << 24));
    mantissas.push_back((uint64_t(1) << 24) + rng() % 1000);
    mantissas.push_back(rng() % (uint64_t(1) << 53));
  }
  int mismatches = 0;
  for(const uint64_t m : mantissas)
  {
    for(const size_t fraction : {0, 1, 2, 5, 7, 9, 10, 11, 12, 15, 21, 22, 23})
    {
      std::string digits = std::to_string(m);
      if(digits.size() <= fraction)
      {
        digits.insert(0, fraction + 1 - digits.size(), '0');
      }
      const std::string intPart = digits.substr(0, digits.size() - fraction);
      const std::string fracPart = digits.substr(digits.size() - fraction);
      std::vector<std::string> forms = {intPart + "." + fracPart, "-" + intPart + "." + fracPart};
      if(fraction == 0)
      {
        forms.push_back(intPart);
        forms.push_back("-" + intPart);
      }
      if(intPart.find_first_not_of('0') == std::string::npos)
      {
        forms.push_back("." + fracPart);
        forms.push_back("-." + fracPart);
      }
      for(const std::string& f : forms)
      {
        const std::string ang = "0.5 " + f + " 1 " + f + " 2 3 4 5 " + f;
        const std::string ctf = "1\t" + f + "\t" + f + "\t4\t5\t" + f + "\t7\t8\t9\t10\t11";
        mismatches += sameAsSscanfAllWays(ang) ? 0 : 1;
        mismatches += sameAsSscanfAllWays(ctf) ? 0 : 1;
        if(mismatches > 10)
        {
          FAIL() << "stopped after " << mismatches << " mismatches";
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Lines longer than a line buffer and fields around the end of the text.
TEST(EbsdValueScanner, MatchesSscanfOnLongTextsAndAtTheEnd)
{
  std::string longLine;
  while(longLine.size() < 3000)
  {
    longLine += "   1,5\t";
  }
  for(const std::string& line : {longLine, std::string(2000, ' ') + "1.25 2,5 3", std::string(1500, '7'),
                                 std::string("1,5\t2,25"), std::string("1 2,"), std::string("-"),
                                 std::string("1\t-"), std::string(",5 ,5 ,5")})
  {
    EXPECT_TRUE(sameAsSscanfAllWays(line));
  }
}

TEST(EbsdValueScanner, EndsAtNulAndReportsEndOfInput)
{
  EXPECT_TRUE(sameAsSscanf(std::string("1,5 2", 5) + std::string("\0 3 4", 5)));
  EXPECT_TRUE(sameAsSscanf(std::string("1.5 2", 5) + std::string("\0 3 4", 5)));
  EXPECT_TRUE(sameAsSscanf(""));
  EXPECT_TRUE(sameAsSscanf(" \t\r\n"));
  EXPECT_TRUE(sameAsSscanf("x"));
  EbsdValueScanner::Value v[10];
  EXPECT_EQ(EbsdValueScanner::scan("  ", "  " + 2, AngKinds, 10, v), -1);
  EXPECT_EQ(EbsdValueScanner::scan("1 2", "1 2" + 3, AngKinds, 10, v), 2);
  EXPECT_EQ(v[1].f, 2.0f);
}

namespace
{
// A field of a random shape: digit runs of 0 to 25 digits on both sides of
// an optional point (leading zeros included), an optional sign, now and
// then an exponent or a character glued to it.
std::string structuredField(std::mt19937_64& rng)
{
  const auto digits = [&rng](size_t n) {
    std::string d;
    const bool zeros = rng() % 4 == 0; // a run of leading zeros
    for(size_t i = 0; i < n; ++i)
    {
      d += zeros && i < n / 2 ? '0' : static_cast<char>('0' + rng() % 10);
    }
    return d;
  };
  // Short runs as instruments write them most of the time, any length up to 25 otherwise.
  const auto length = [&rng]() { return static_cast<size_t>(rng() % 2 == 0 ? rng() % 10 : rng() % 26); };
  std::string f;
  switch(rng() % 10)
  {
  case 0:
  case 1:
    f += '-';
    break;
  case 2:
    f += '+';
    break;
  default:
    break;
  }
  f += digits(length());
  if(rng() % 4 != 0)
  {
    f += '.';
    f += digits(length());
  }
  if(rng() % 12 == 0)
  {
    static const char* exponents[] = {"e", "E", "e+", "e-", "E-"};
    f += exponents[rng() % 5];
    f += digits(rng() % 4);
  }
  if(rng() % 15 == 0)
  {
    static const char* glued[] = {"x", ",", ".", "-", "+", "e", "abc", "\xff", ".5", "-1", "nan", "inf"};
    f += glued[rng() % 12];
  }
  return f;
}

std::string structuredSeparator(std::mt19937_64& rng)
{
  static const char* seps[] = {" ", "\t", "  ", "   \t", "\r", "\v", "\f", "\n", " \r\n"};
  if(rng() % 200 == 0)
  {
    return std::string(1, '\0') + " 7"; // the text ends here for sscanf
  }
  return seps[rng() % (sizeof(seps) / sizeof(seps[0]))];
}

// A line of 0 to 12 structured fields, sometimes padded to a length around
// the line buffer (1023 characters, the readers' limit) and the scanner's
// local copy (1100), with the last field at the very end of the text.
std::string structuredLine(std::mt19937_64& rng)
{
  std::string line = rng() % 3 == 0 ? structuredSeparator(rng) : "";
  const size_t fields = rng() % 13;
  for(size_t i = 0; i < fields; ++i)
  {
    line += (i > 0 ? structuredSeparator(rng) : "") + structuredField(rng);
  }
  if(rng() % 4 == 0)
  {
    line += structuredSeparator(rng);
  }
  if(rng() % 50 == 0 && !line.empty())
  {
    static const size_t limits[] = {1022, 1023, 1024, 1099, 1100, 1101, 1102};
    const size_t target = limits[rng() % 7];
    if(line.size() < target)
    {
      line.insert(0, target - line.size(), ' '); // the last field ends the text
    }
  }
  return line;
}

size_t differentialLines(size_t bounded)
{
  // A longer run on request: ORVEX_SCANNER_DIFFERENTIAL_LINES=100000000.
  const char* v = std::getenv("ORVEX_SCANNER_DIFFERENTIAL_LINES");
  return v != nullptr && std::strtoull(v, nullptr, 10) > 0 ? std::strtoull(v, nullptr, 10) : bounded;
}
} // namespace

// Fields of every digit-run length from 0 to 25 on both sides of the point,
// signed and unsigned, with exponents, glued characters, every white-space
// separator and NUL, at the end of the text and in lines at the buffer
// limits.
TEST(EbsdValueScanner, MatchesSscanfOnStructuredFields)
{
  std::mt19937_64 rng(20261222);
  const size_t lines = differentialLines(40000);
  int mismatches = 0;
  for(size_t line = 0; line < lines && mismatches < 5; ++line)
  {
    mismatches += sameAsSscanfAllWays(structuredLine(rng)) ? 0 : 1;
  }
  EXPECT_EQ(mismatches, 0);
}

// Every digit-run length pair up to 25 + 25, once plain and once negative,
// as the first, a middle and the last field of the text.
TEST(EbsdValueScanner, MatchesSscanfOnEveryDigitRunLength)
{
  std::mt19937_64 rng(99);
  int mismatches = 0;
  for(size_t n = 0; n <= 25 && mismatches < 5; ++n)
  {
    for(size_t m = 0; m <= 25; ++m)
    {
      std::string f;
      for(size_t i = 0; i < n; ++i)
      {
        f += static_cast<char>('0' + rng() % 10);
      }
      f += '.';
      for(size_t i = 0; i < m; ++i)
      {
        f += static_cast<char>('0' + rng() % 10);
      }
      for(const std::string& g : {f, "-" + f})
      {
        mismatches += sameAsSscanfAllWays(g + " 1 2 3 4 5 6 7 8 9 10") ? 0 : 1;
        mismatches += sameAsSscanfAllWays("1\t2.5\t" + g + "\t4\t5\t6") ? 0 : 1;
        mismatches += sameAsSscanfAllWays("1 2 3 4 5 6 7 8 9 " + g) ? 0 : 1;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Stepping over plain fields: a scan from where skipPlainFields ends gives
// the values a scan of the whole text gives for the fields after them, on
// random text made of number characters and separators; forms it does not
// take (exponents, signs '+', commas, glued fields) give null.
TEST(EbsdValueScanner, SkippedPlainFieldsLeaveTheSameValuesAfterThem)
{
  using Kind = EbsdValueScanner::Kind;
  const std::string alphabet = "0123456789012345678901234567890123456789....---  \t\t\r+e,x";
  std::mt19937_64 rng(91);
  int mismatches = 0;
  int skipped = 0;
  for(int line = 0; line < 80000 && mismatches < 5; ++line)
  {
    std::string text;
    const size_t length = rng() % 60;
    for(size_t i = 0; i < length; ++i)
    {
      text += alphabet[rng() % alphabet.size()];
    }
    for(Kind kind : {Kind::Float, Kind::Int})
    {
      for(int count = 1; count <= 3; ++count)
      {
        const char* begin = text.data();
        const char* end = begin + text.size();
        const char* after = EbsdValueScanner::skipPlainFields(begin, end, kind, count);
        if(after == nullptr)
        {
          continue;
        }
        ++skipped;
        std::vector<Kind> kinds(static_cast<size_t>(count), kind);
        kinds.push_back(Kind::Float);
        kinds.push_back(Kind::Float);
        EbsdValueScanner::Value whole[5] = {};
        EbsdValueScanner::Value rest[2] = {};
        const int n = EbsdValueScanner::scan(begin, end, kinds.data(), count + 2, whole);
        const int m = EbsdValueScanner::scan(after, end, kinds.data() + count, 2, rest);
        const bool same = n == count + std::max(0, m) || (n == count && m == -1);
        const bool values = (m < 1 || whole[count].i == rest[0].i) && (m < 2 || whole[count + 1].i == rest[1].i);
        if(!(n >= count && same && values))
        {
          ++mismatches;
          ADD_FAILURE() << "'" << text << "' count " << count << ": " << n << " vs " << m;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(skipped, 1000);
  for(const char* form : {"1e5 2 3", "+1 2 3", "1,5 2 3", "1.5.2 3 4", "- 2 3", ". 2 3", "1234567890 2 3"})
  {
    EXPECT_EQ(EbsdValueScanner::skipPlainFields(form, form + std::strlen(form), Kind::Int, 1), nullptr) << form;
  }
}

// Reading fields in place after plain ones: whenever plainFieldsAfter takes
// a text, its values are those a scan of the whole text gives for those
// fields (with commas read as points: the scan of a copy whose commas are
// points), on random text made of number characters and separators; it
// takes the lines instruments write, and leaves other forms to the scan.
TEST(EbsdValueScanner, PlainFieldsAfterGiveTheWholeScansValues)
{
  using Kind = EbsdValueScanner::Kind;
  using Value = EbsdValueScanner::Value;
  const std::string alphabet = "0123456789012345678901234567890123456789....,,---  \t\t\r+e,x";
  std::mt19937_64 rng(92);
  int mismatches = 0;
  int taken = 0;
  const Kind mixed[3] = {Kind::Int, Kind::Float, Kind::Float};
  const Kind floats[3] = {Kind::Float, Kind::Float, Kind::Float};
  for(int line = 0; line < 80000 && mismatches < 5; ++line)
  {
    std::string text;
    const size_t length = rng() % 60;
    for(size_t i = 0; i < length; ++i)
    {
      text += alphabet[rng() % alphabet.size()];
    }
    if(line % 4 == 0)
    {
      text = formatFloat(rng) + " \t" + formatFloat(rng) + "  " + std::to_string(static_cast<int>(rng() % 9)) + "\t" +
             formatFloat(rng) + " " + nearTie(rng) + (rng() % 2 ? "\r" : "");
    }
    for(const bool comma : {false, true})
    {
      std::string scanned = text;
      if(comma)
      {
        std::replace(scanned.begin(), scanned.end(), ',', '.');
      }
      for(Kind skipKind : {Kind::Float, Kind::Int})
      {
        for(int skip = 0; skip <= 3; ++skip)
        {
          for(const Kind* kinds : {mixed, floats})
          {
            for(int count = 1; count <= 2; ++count)
            {
              std::vector<Kind> all(static_cast<size_t>(skip), skipKind);
              all.insert(all.end(), kinds, kinds + count);
              Value whole[6] = {};
              Value direct[2] = {};
              const char* begin = text.data();
              if(!EbsdValueScanner::plainFieldsAfter(begin, begin + text.size(), skipKind, skip, kinds, count, comma,
                                                     direct))
              {
                continue;
              }
              ++taken;
              const int n = EbsdValueScanner::scan(scanned.data(), scanned.data() + scanned.size(), all.data(),
                                                   skip + count, whole);
              bool same = n == skip + count;
              for(int i = 0; same && i < count; ++i)
              {
                same = whole[skip + i].i == direct[i].i;
              }
              if(!same)
              {
                ++mismatches;
                ADD_FAILURE() << "'" << text << "' skip " << skip << " count " << count << " comma " << comma
                              << ": the whole scan gives " << n;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(taken, 20000);
  // The forms left to the scan.
  const Kind two[2] = {Kind::Float, Kind::Float};
  for(const char* form : {"1e5 2 3", "+1 2 3", "1 2e1", "1 2 +3", "1 2,5", "1.5.2 3 4", "- 2 3", "1 . 3", "1 2",
                          "1 2 3x", "1234567890 2 3"})
  {
    Value v[2];
    EXPECT_FALSE(EbsdValueScanner::plainFieldsAfter(form, form + std::strlen(form), Kind::Int, 1, two, 2, false, v))
      << form;
  }
  const std::string nul("1 2\0003", 5);
  Value v[2];
  EXPECT_FALSE(EbsdValueScanner::plainFieldsAfter(nul.data(), nul.data() + nul.size(), Kind::Int, 1, two, 2, false, v));
}
