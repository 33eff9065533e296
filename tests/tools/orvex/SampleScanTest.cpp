// The sample-scan generator: the bytes it writes, their determinism, the
// option variants, and the expected-value API against the written text.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tools/orvex/SampleScan.h"

using Orvex::SampleScan::Format;
using Orvex::SampleScan::Generator;
using Orvex::SampleScan::Options;

namespace
{
// Kept as double because the nearest floats to pi and two pi lie slightly above them. A float
// angle is widened for the comparison, so one rounded up to such a float fails the range check.
constexpr double TwoPi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;

struct Case
{
  const char* name;
  Options options;
};
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

// Sets the options that the cases vary and a fixed seed. Everything else, such as slices and
// grainSize, keeps its default, and tests that need more change the returned copy.
Options make(Format format, int cols, int rows, int phases, bool crlf = false, bool comma = false, int angColumns = 10)
{
  Options o;
  o.format = format;
  o.cols = cols;
  o.rows = rows;
  o.phases = phases;
  o.crlf = crlf;
  o.decimalComma = comma;
  o.angColumns = angColumns;
  o.seed = 7;
  return o;
}

// Includes the small extremes, one point and one row, next to scans large enough for the phase
// count check at the end of the range test.
const Case Cases[] = {
    {"AngOnePhase", make(Format::Ang, 200, 150, 1)},
    {"AngTwoPhasesCrlf", make(Format::Ang, 31, 17, 2, true)},
    {"AngEightColumns", make(Format::Ang, 23, 9, 2, false, false, 8)},
    {"AngNineColumns", make(Format::Ang, 23, 9, 1, true, false, 9)},
    {"AngSinglePoint", make(Format::Ang, 1, 1, 1)},
    {"CtfOnePhase", make(Format::Ctf, 180, 120, 1)},
    {"CtfTwoPhasesCommaCrlf", make(Format::Ctf, 40, 25, 2, true, true)},
    {"CtfSingleRow", make(Format::Ctf, 57, 1, 2)},
};

// Cuts at each eol and drops it. Text ending in eol gives no extra empty line, so "a\nb\n" gives
// two lines; empty lines in between are kept, and so is a last line without eol. eol must not be
// empty, or the loop would never advance.
std::vector<std::string> splitLines(const std::string& text, const std::string& eol)
{
  std::vector<std::string> lines;
  size_t pos = 0;
  while(pos < text.size())
  {
    size_t end = text.find(eol, pos);
    if(end == std::string::npos)
    {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + eol.size();
  }
  return lines;
}

// .ang columns are padded, so runs of white space count as one separator. .ctf columns are split
// at each tab, which keeps empty fields: n tabs give n + 1 fields.
std::vector<std::string> fields(const std::string& line, Format format)
{
  std::vector<std::string> out;
  if(format == Format::Ang)
  {
    std::istringstream in(line);
    std::string f;
    while(in >> f)
    {
      out.push_back(f);
    }
    return out;
  }
  std::string cur;
  for(char c : line)
  {
    if(c == '\t')
    {
      out.push_back(cur);
      cur.clear();
    }
    else
    {
      // The comma becomes a point so that strtof() can read the number; in the default C locale it
      // would stop at the comma and turn 0,5 into 0.
      cur += (c == ',' ? '.' : c);
    }
  }
  out.push_back(cur);
  return out;
}

// Parses straight to the nearest float, which allows exact comparison with the generator's values.
// Text that is not a number gives 0, so callers check the field count first.
float f(const std::string& s)
{
  return std::strtof(s.c_str(), nullptr);
}
int i(const std::string& s)
{
  return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}
} // namespace

class SampleScanFile : public TempDirTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(SampleScanFile, WritesHeaderAndLinesDeterministically)
{
  const Options& o = GetParam().options;
  Generator gen(o);
  std::string error;
  ASSERT_TRUE(gen.write(path("a"), error)) << error;
  // Writing twice from one generator shows that write() leaves nothing behind that alters the next
  // file.
  ASSERT_TRUE(gen.write(path("b"), error)) << error;
  const std::string text = slurp(path("a"));
  EXPECT_EQ(text, slurp(path("b")));

  std::string expected = gen.headerText();
  // The file must be the header followed by the data lines and nothing else. The tests below rely
  // on this when they check headerText() and dataLine() without opening a file.
  for(size_t k = 0; k < gen.numPoints(); ++k)
  {
    expected += gen.dataLine(k);
  }
  EXPECT_EQ(text, expected);

  Options other = o;
  // A generator that ignored its seed would pass all the checks above, so another seed must give
  // another file.
  other.seed = o.seed + 1;
  ASSERT_TRUE(Generator(other).write(path("c"), error)) << error;
  EXPECT_NE(text, slurp(path("c")));

  // Line ends: CR LF on every line, or LF and no CR anywhere.
  const size_t lf = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  const size_t cr = static_cast<size_t>(std::count(text.begin(), text.end(), '\r'));
  EXPECT_EQ(cr, o.crlf ? lf : 0u);
  // back() on an empty string is undefined, so the test has to stop here if nothing was written.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
}

TEST_P(SampleScanFile, HeaderStatesGridAndPhases)
{
  const Options& o = GetParam().options;
  const std::string header = Generator(o).headerText();
  // Must match the file's line ends: splitting CR LF text at LF would leave a CR on every line,
  // and no whole-line comparison below would succeed.
  const std::string eol = o.crlf ? "\r\n" : "\n";
  const std::vector<std::string> lines = splitLines(header, eol);
  // Compares whole lines, so a row count of 15 is not found in a line that says 150.
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  if(o.format == Format::Ang)
  {
    for(const std::string& line : lines)
    {
      EXPECT_EQ(line[0], '#') << line;
    }
    EXPECT_TRUE(has("# GRID: SqrGrid"));
    EXPECT_TRUE(has("# NCOLS_ODD: " + std::to_string(o.cols)));
    EXPECT_TRUE(has("# NCOLS_EVEN: " + std::to_string(o.cols)));
    EXPECT_TRUE(has("# NROWS: " + std::to_string(o.rows)));
    EXPECT_TRUE(has("# XSTEP: 0.500000"));
    // Checks both directions: the second phase must be there when asked for and missing otherwise.
    EXPECT_EQ(has("# Phase 2"), o.phases == 2);
    EXPECT_TRUE(has("# Phase 1"));
  }
  else
  {
    EXPECT_EQ(lines.front(), "Channel Text File");
    // The column titles have to come last, because the data lines follow the header directly.
    EXPECT_EQ(lines.back(), "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS");
    EXPECT_TRUE(has("XCells\t" + std::to_string(o.cols)));
    EXPECT_TRUE(has("YCells\t" + std::to_string(o.rows)));
    EXPECT_TRUE(has(o.decimalComma ? "XStep\t0,5" : "XStep\t0.5"));
    EXPECT_TRUE(has("Phases\t" + std::to_string(o.phases)));
    const std::string nickel = o.decimalComma ? "3,524;3,524;3,524\t90,000;90,000;90,000\tNickel\t11\t225"
                                              : "3.524;3.524;3.524\t90.000;90.000;90.000\tNickel\t11\t225";
    // The phase line goes on after the space group, so has() can't match it. The eol in front and
    // the tab behind still keep 225 from matching the start of a longer number.
    EXPECT_NE(header.find(eol + nickel + "\t"), std::string::npos);
  }
}

TEST_P(SampleScanFile, ExpectedValuesMatchTheTextAndLieInRange)
{
  const Options& o = GetParam().options;
  Generator gen(o);
  std::set<int> phases;
  for(size_t k = 0; k < gen.numPoints(); ++k)
  {
    std::string line = gen.dataLine(k);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    if(o.crlf)
    {
      ASSERT_EQ(line.back(), '\r');
      line.pop_back();
    }
    if(o.decimalComma)
    {
      // Checked on the raw line, before fields() turns commas into points and hides the
      // difference.
      ASSERT_EQ(line.find('.'), std::string::npos) << line;
    }
    const std::vector<std::string> v = fields(line, o.format);
    // Points run along a row first: with 31 columns, point 64 is column 2 of row 2, so both x and
    // y are 1.0.
    const size_t col = k % static_cast<size_t>(o.cols);
    const size_t row = k / static_cast<size_t>(o.cols);
    if(o.format == Format::Ang)
    {
      // Must stop on a wrong count, since the fields are indexed without a check below.
      ASSERT_EQ(v.size(), static_cast<size_t>(o.angColumns)) << line;
      const Orvex::SampleScan::AngPoint p = gen.angPoint(k);
      EXPECT_EQ(p.phi1, f(v[0]));
      EXPECT_EQ(p.phi, f(v[1]));
      EXPECT_EQ(p.phi2, f(v[2]));
      EXPECT_EQ(p.x, f(v[3]));
      EXPECT_EQ(p.y, f(v[4]));
      EXPECT_EQ(p.imageQuality, f(v[5]));
      EXPECT_EQ(p.confidenceIndex, f(v[6]));
      EXPECT_EQ(p.phase, i(v[7]));
      // With 8 columns there is no v[8], and with 9 no v[9]. The condition avoids reading past the
      // end and requires the generator to report 0 for a column that is not written.
      EXPECT_EQ(p.semSignal, o.angColumns >= 9 ? f(v[8]) : 0.0f);
      EXPECT_EQ(p.fit, o.angColumns >= 10 ? f(v[9]) : 0.0f);
      // Computed from the grid alone, so a mistake shared by the text and angPoint() would still
      // show. Multiples of 0.5 are exact in a float at these sizes.
      EXPECT_EQ(p.x, static_cast<float>(0.5 * static_cast<double>(col)));
      EXPECT_EQ(p.y, static_cast<float>(0.5 * static_cast<double>(row)));
      EXPECT_TRUE(p.phi1 >= 0.0f && p.phi1 < TwoPi && p.phi >= 0.0f && p.phi <= Pi && p.phi2 >= 0.0f &&
                  p.phi2 < TwoPi)
          << line;
      EXPECT_TRUE(p.confidenceIndex >= 0.0f && p.confidenceIndex <= 1.0f) << line;
      EXPECT_GT(p.imageQuality, 0.0f);
      phases.insert(p.phase);
    }
    else
    {
      ASSERT_EQ(v.size(), 11u) << line;
      const Orvex::SampleScan::CtfPoint p = gen.ctfPoint(k);
      EXPECT_EQ(p.phase, i(v[0]));
      EXPECT_EQ(p.x, f(v[1]));
      EXPECT_EQ(p.y, f(v[2]));
      EXPECT_EQ(p.bandCount, i(v[3]));
      EXPECT_EQ(p.error, i(v[4]));
      EXPECT_EQ(p.euler1, f(v[5]));
      EXPECT_EQ(p.euler2, f(v[6]));
      EXPECT_EQ(p.euler3, f(v[7]));
      EXPECT_EQ(p.meanAngularDeviation, f(v[8]));
      EXPECT_EQ(p.bandContrast, i(v[9]));
      EXPECT_EQ(p.bandSlope, i(v[10]));
      EXPECT_TRUE(p.euler1 >= 0.0f && p.euler1 < 360.0f && p.euler2 >= 0.0f && p.euler2 <= 180.0f &&
                  p.euler3 >= 0.0f && p.euler3 < 360.0f)
          << line;
      EXPECT_TRUE(p.bandContrast >= 0 && p.bandContrast <= 255 && p.bandSlope >= 0 && p.bandSlope <= 255);
      // The two go together: an indexed point has error 0 and a phase from 1 up, while a point
      // that was not indexed has phase 0 and a non-zero error.
      EXPECT_EQ(p.error == 0, p.phase != 0) << line;
      phases.insert(p.phase);
    }
  }
  // Phase numbers: .ang writes 0 for a single phase and 1.. for several;
  // .ctf writes 1.. and 0 for points that were not indexed.
  for(int p : phases)
  {
    if(o.format == Format::Ang)
    {
      EXPECT_TRUE(o.phases == 1 ? p == 0 : (p == 1 || p == 2)) << p;
    }
    else
    {
      EXPECT_TRUE(p >= 0 && p <= o.phases) << p;
    }
  }
  // Small scans may miss a phase by chance, so the count is checked only above 1000 points; 40 by
  // 25 is exactly 1000 and is left out. For .ctf one more value is expected, the 0 of points not
  // indexed.
  if(gen.numPoints() > 1000)
  {
    EXPECT_EQ(phases.size(), static_cast<size_t>(o.format == Format::Ang ? o.phases : o.phases + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, SampleScanFile, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Grains: one orientation per grain, and quality values that are worse on
// grain boundaries than inside the grains.
TEST(SampleScanGrains, OneOrientationPerGrainAndWorseQualityAtBoundaries)
{
  for(Format format : {Format::Ang, Format::Ctf})
  {
    Options o = make(format, 200, 150, 2);
    Generator gen(o);
    std::set<uint64_t> grains;
    double boundary = 0.0;
    double interior = 0.0;
    size_t nBoundary = 0;
    size_t nInterior = 0;
    for(size_t k = 0; k < gen.numPoints(); ++k)
    {
      // The 200 here and below repeats the column count given to make() and has to change with it.
      const size_t col = k % 200;
      grains.insert(gen.grainOf(k));
      // Compares left and right neighbours within the row. The column checks keep the end of one
      // row from being compared with the start of the next, and k - 1 and k + 1 from leaving the
      // scan.
      const bool onBoundary = (col + 1 < 200 && gen.grainOf(k + 1) != gen.grainOf(k)) ||
                              (col > 0 && gen.grainOf(k - 1) != gen.grainOf(k));
      double quality = 0.0;
      if(format == Format::Ang)
      {
        // The two formats use different quality scales. That does no harm, as the sums start
        // afresh for each format and only the ratio of the means is tested.
        quality = gen.angPoint(k).confidenceIndex;
        if(col + 1 < 200 && gen.grainOf(k + 1) == gen.grainOf(k))
        {
          EXPECT_EQ(gen.angPoint(k).phi1, gen.angPoint(k + 1).phi1);
          EXPECT_EQ(gen.angPoint(k).phase, gen.angPoint(k + 1).phase);
        }
      }
      else
      {
        quality = gen.ctfPoint(k).bandContrast;
      }
      (onBoundary ? boundary : interior) += quality;
      ++(onBoundary ? nBoundary : nInterior);
    }
    EXPECT_GT(grains.size(), 50u);
    ASSERT_GT(nBoundary, 0u);
    ASSERT_GT(nInterior, 0u);
    // The boundary mean must be at least a fifth lower: if the interior averages 100, it has to be
    // below 80. The two ASSERTs above rule out a division by zero.
    EXPECT_LT(boundary / static_cast<double>(nBoundary), 0.8 * interior / static_cast<double>(nInterior));
  }
}

// A stack of sections through one 3D structure: every grain keeps its
// orientation and phase in every slice it reaches, neighbouring slices share
// most of their grains, and the structure still changes through the stack.
TEST(SampleScanStack, GrainsContinueFromSliceToSlice)
{
  for(Format format : {Format::Ang, Format::Ctf})
  {
    Options o = make(format, 60, 40, 2);
    o.slices = 12;
    o.grainSize = 8;
    struct Grain
    {
      float phi1, phi, phi2;
      int phase;
    };
    // One list of grain ids per slice. The 12 has to equal o.slices, as z indexes it.
    std::vector<std::vector<uint64_t>> grainOf(12);
    std::map<uint64_t, Grain> grains;
    std::set<uint64_t> inFirst;
    for(int z = 0; z < o.slices; ++z)
    {
      // A new generator for each slice, with the same seed and options otherwise. Grains can
      // therefore match only if they follow from the options and not from earlier calls.
      o.slice = z;
      Generator gen(o);
      ASSERT_EQ(gen.numPoints(), 2400u);
      for(size_t k = 0; k < gen.numPoints(); ++k)
      {
        const uint64_t id = gen.grainOf(k);
        // Stored before the .ctf branch can skip the point, so that each slice holds all 2400 ids
        // and the same k means the same position when slices are compared.
        grainOf[static_cast<size_t>(z)].push_back(id);
        Grain g{};
        if(format == Format::Ang)
        {
          const Orvex::SampleScan::AngPoint p = gen.angPoint(k);
          g = {p.phi1, p.phi, p.phi2, p.phase};
        }
        else
        {
          const Orvex::SampleScan::CtfPoint p = gen.ctfPoint(k);
          if(p.phase == 0)
          {
            continue; // not indexed: no orientation
          }
          g = {p.euler1, p.euler2, p.euler3, p.phase};
        }
        // The map lives across all slices: the first indexed point of a grain sets its values, and
        // each later one, in whatever slice, must repeat them.
        auto seen = grains.emplace(id, g);
        EXPECT_EQ(seen.first->second.phi1, g.phi1) << "grain " << id << " slice " << z;
        EXPECT_EQ(seen.first->second.phi, g.phi);
        EXPECT_EQ(seen.first->second.phi2, g.phi2);
        EXPECT_EQ(seen.first->second.phase, g.phase);
      }
    }
    std::set<int> phases;
    for(const auto& g : grains)
    {
      phases.insert(g.second.phase);
    }
    EXPECT_EQ(phases, (std::set<int>{1, 2}));
    for(size_t z = 1; z < grainOf.size(); ++z)
    {
      size_t same = 0;
      for(size_t k = 0; k < grainOf[z].size(); ++k)
      {
        same += grainOf[z][k] == grainOf[z - 1][k] ? 1 : 0;
      }
      // For 2400 points the limit is 2400 * 6 / 10 = 1440, so at least 1441 positions must keep
      // their grain from one slice to the next.
      EXPECT_GT(same, grainOf[z].size() * 6 / 10) << "slices " << z - 1 << " and " << z;
    }
    size_t sameEnds = 0;
    for(size_t k = 0; k < grainOf[0].size(); ++k)
    {
      sameEnds += grainOf[0][k] == grainOf[11][k] ? 1 : 0;
    }
    // The other side of the same rule: fewer than 800 of the 2400 positions may agree between the
    // first and last slice, or the stack would be nearly the same picture repeated.
    EXPECT_LT(sameEnds, grainOf[0].size() / 3);
    // A single scan (slices 0) is what it always was: the 3D options are ignored.
    Options flat = make(format, 60, 40, 2);
    flat.grainSize = 8;
    Options flatWithSlice = flat;
    flatWithSlice.slice = 5;
    EXPECT_EQ(Generator(flat).dataLine(1234), Generator(flatWithSlice).dataLine(1234));
  }
}

class SampleScanErrors : public TempDirTest
{
};

TEST_F(SampleScanErrors, InvalidOptionsAndUnwritablePathsAreReported)
{
  // message is a part of the expected error text, so a case refused for a different reason than
  // the one meant still fails.
  struct Bad
  {
    Options options;
    const char* message;
  };
  const Bad bad[] = {
      {make(Format::Ang, 0, 10, 1), "columns and rows"},
      {make(Format::Ctf, 10, -3, 1), "columns and rows"},
      {make(Format::Ang, Orvex::SampleScan::MaxDimension + 1, 1, 1), "columns and rows"},
      {make(Format::Ang, 10, 10, 3), "phases"},
      {make(Format::Ang, 10, 10, 1, false, false, 7), "8, 9 or 10"},
      {[] {
         Options o = make(Format::Ang, 10, 10, 1);
         o.slices = 3;
         // Slices count from 0, so 3 is the first number outside a stack of 3.
         o.slice = 3;
         return o;
       }(),
       "not one of the 3 slices"},
      {[] {
         Options o = make(Format::Ctf, 10, 10, 1);
         o.slices = -1;
         return o;
       }(),
       "number of slices"},
  };
  for(const Bad& b : bad)
  {
    std::string error;
    EXPECT_FALSE(Orvex::SampleScan::writeSampleScan(b.options, path("bad"), error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    // A refused request must not leave an empty file behind, so the options have to be checked
    // before the file is opened.
    EXPECT_FALSE(std::filesystem::exists(path("bad")));
    // Constructing a generator from bad options must not throw. It has no points, which makes
    // loops over it end at once, but still gives a header text.
    Generator gen(b.options);
    EXPECT_EQ(gen.numPoints(), 0u);
    EXPECT_FALSE(gen.headerText().empty());
  }
  std::string error;
  // The options are valid here, so the failure comes from the missing folder, and the message has
  // to name the full path.
  const std::string missing = path("no/such/folder/scan.ang");
  EXPECT_FALSE(Orvex::SampleScan::writeSampleScan(make(Format::Ang, 3, 3, 1), missing, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
}
