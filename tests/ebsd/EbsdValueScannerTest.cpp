// Differential test of the data-line scanner against the C library's
// sscanf with the two formats of the readers: the number of values converted
// and every converted value must be identical, bit for bit, on generated
// instrument-like text and on hostile text.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ebsd/EbsdValueScanner.h"

namespace
{
using Kind = EbsdValueScanner::Kind;

const Kind AngKinds[10] = {Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                           Kind::Float, Kind::Float, Kind::Int,   Kind::Float, Kind::Float};
const Kind CtfKinds[11] = {Kind::Int,   Kind::Float, Kind::Float, Kind::Int, Kind::Int, Kind::Float,
                           Kind::Float, Kind::Float, Kind::Float, Kind::Int, Kind::Int};

uint32_t bits(const EbsdValueScanner::Value& v)
{
  uint32_t b = 0;
  std::memcpy(&b, &v, sizeof(b));
  return b;
}

// The reference: sscanf with the reader's format on a NUL-terminated copy.
int referenceScan(const std::string& line, bool ctf, EbsdValueScanner::Value* out)
{
  const std::string text(line.c_str()); // up to the first NUL, as sscanf sees it
  if(ctf)
  {
    return std::sscanf(text.c_str(), "%d\t%f\t%f\t%d\t%d\t%f\t%f\t%f\t%f\t%d\t%d", &out[0].i, &out[1].f, &out[2].f,
                       &out[3].i, &out[4].i, &out[5].f, &out[6].f, &out[7].f, &out[8].f, &out[9].i, &out[10].i);
  }
  return std::sscanf(text.c_str(), "%f %f %f %f %f %f %f %d %f %f", &out[0].f, &out[1].f, &out[2].f, &out[3].f,
                     &out[4].f, &out[5].f, &out[6].f, &out[7].i, &out[8].f, &out[9].f);
}

// Compares the scanner with the reference on one line; returns true if equal.
bool sameAsSscanf(const std::string& line, bool ctf)
{
  const int count = ctf ? 11 : 10;
  EbsdValueScanner::Value expected[11];
  EbsdValueScanner::Value actual[11];
  for(int i = 0; i < 11; ++i)
  {
    expected[i].i = actual[i].i = 0x7badbeef;
  }
  const int r = referenceScan(line, ctf, expected);
  const int n = EbsdValueScanner::scan(line.data(), line.data() + line.size(), ctf ? CtfKinds : AngKinds, count, actual);
  EXPECT_EQ(n, r) << "line [" << line << "]";
  if(n != r)
  {
    return false;
  }
  // The readers' unrolled patterns give the same.
  EbsdValueScanner::Value unrolled[11];
  for(EbsdValueScanner::Value& v : unrolled)
  {
    v.i = 0x7badbeef;
  }
  using K = Kind;
  const int u = ctf ? EbsdValueScanner::scanAs<K::Int, K::Float, K::Float, K::Int, K::Int, K::Float, K::Float, K::Float,
                                               K::Float, K::Int, K::Int>(line.data(), line.data() + line.size(), unrolled)
                    : EbsdValueScanner::scanAs<K::Float, K::Float, K::Float, K::Float, K::Float, K::Float, K::Float,
                                               K::Int, K::Float, K::Float>(line.data(), line.data() + line.size(), unrolled);
  EXPECT_EQ(u, r) << "line [" << line << "]";
  EXPECT_EQ(std::memcmp(unrolled, actual, sizeof(unrolled)), 0) << "line [" << line << "]";
  if(u != r || std::memcmp(unrolled, actual, sizeof(unrolled)) != 0)
  {
    return false;
  }
  for(int i = 0; i < count; ++i)
  {
    // Values the scan did not reach must stay untouched, as with sscanf.
    EXPECT_EQ(bits(actual[i]), bits(expected[i])) << "field " << i << " of line [" << line << "]";
    if(bits(actual[i]) != bits(expected[i]))
    {
      return false;
    }
  }
  return true;
}

// The .ctf scan that reads decimal commas as points, against sscanf on a
// copy of the line with every ',' replaced by '.'.
bool sameAsSscanfWithCommas(const std::string& line)
{
  std::string replaced = line;
  std::replace(replaced.begin(), replaced.end(), ',', '.');
  EbsdValueScanner::Value expected[11];
  EbsdValueScanner::Value actual[11];
  for(int i = 0; i < 11; ++i)
  {
    expected[i].i = actual[i].i = 0x7badbeef;
  }
  const int r = referenceScan(replaced, true, expected);
  using K = Kind;
  const int n = EbsdValueScanner::scanCommaAsPointAs<K::Int, K::Float, K::Float, K::Int, K::Int, K::Float, K::Float,
                                                     K::Float, K::Float, K::Int, K::Int>(
    line.data(), line.data() + line.size(), actual);
  EXPECT_EQ(n, r) << "line [" << line << "]";
  EXPECT_EQ(std::memcmp(expected, actual, sizeof(actual)), 0) << "line [" << line << "]";
  return n == r && std::memcmp(expected, actual, sizeof(actual)) == 0;
}

// sameAsSscanf, and for .ctf also the comma-reading scan on the line as it
// is and with its decimal points written as commas.
bool sameAsSscanfAllWays(const std::string& line, bool ctf)
{
  bool same = sameAsSscanf(line, ctf);
  if(ctf)
  {
    std::string commas = line;
    std::replace(commas.begin(), commas.end(), '.', ',');
    same = sameAsSscanfWithCommas(line) && same;
    same = sameAsSscanfWithCommas(commas) && same;
  }
  return same;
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
    mismatches += sameAsSscanfAllWays(text, ctf) ? 0 : 1;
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
      mismatches += sameAsSscanf(text, false) ? 0 : 1;
      mismatches += sameAsSscanfAllWays(text, true) ? 0 : 1;
      // The same field glued to its neighbours.
      const std::string glued = "1.5" + f + "2.5 " + f + f;
      mismatches += sameAsSscanf(glued, false) ? 0 : 1;
      mismatches += sameAsSscanfAllWays(glued, true) ? 0 : 1;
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
    mismatches += sameAsSscanfAllWays(text, (line % 2) == 1) ? 0 : 1;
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
        mismatches += sameAsSscanfAllWays(ang, false) ? 0 : 1;
        mismatches += sameAsSscanfAllWays(ctf, true) ? 0 : 1;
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
    EXPECT_TRUE(sameAsSscanfAllWays(line, false));
    EXPECT_TRUE(sameAsSscanfAllWays(line, true));
  }
}

TEST(EbsdValueScanner, EndsAtNulAndReportsEndOfInput)
{
  EXPECT_TRUE(sameAsSscanfWithCommas(std::string("1,5 2", 5) + std::string("\0 3 4", 5)));
  EXPECT_TRUE(sameAsSscanf(std::string("1.5 2", 5) + std::string("\0 3 4", 5), false));
  EXPECT_TRUE(sameAsSscanf("", false));
  EXPECT_TRUE(sameAsSscanf(" \t\r\n", true));
  EXPECT_TRUE(sameAsSscanf("x", true));
  EbsdValueScanner::Value v[10];
  EXPECT_EQ(EbsdValueScanner::scan("  ", "  " + 2, AngKinds, 10, v), -1);
  EXPECT_EQ(EbsdValueScanner::scan("1 2", "1 2" + 3, AngKinds, 10, v), 2);
  EXPECT_EQ(v[1].f, 2.0f);
}
