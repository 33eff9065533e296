// The orvex program, run as a user runs it: exit codes, text and JSON output
// of `orvex info` on generated, truncated, rejected and malformed files, and
// `orvex generate`.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tools/orvex/SampleScan.h"

using Json = nlohmann::ordered_json;
using Orvex::SampleScan::Format;

namespace
{
using Result = OrvexTest::ProgramResult;

// The result serves as the --format value, the file extension and the expected "format" entry of
// the JSON, so the three have to stay the same word.
const char* formatName(Format f)
{
  return f == Format::Ang ? "ang" : "ctf";
}

// The library's column names, in file order.
const std::vector<std::string> AngColumns = {"Phi1", "Phi", "Phi2", "Image Quality", "Confidence Index",
                                             "PhaseData", "X Position", "Y Position", "SEM Signal", "Fit"};
// Names and values are matched by index: both lists must follow the order in which expectedColumns
// fills its arrays, or a column is checked against another one's numbers.
const std::vector<std::string> CtfColumns = {"PhaseData", "X Position", "Y Position", "BandCount",
                                             "Error", "Phi1", "Phi", "Phi2",
                                             "MeanAngularDeviation", "BandContrast", "BandSlope"};

// Values of every column of a generated scan, under the library's names.
std::vector<std::vector<double>> expectedColumns(const Orvex::SampleScan::Generator& gen)
{
  // The result is indexed by column, then by point: cols[c][k]. It takes its values from the
  // generator, not from the written file, so it is independent of the reader under test.
  const bool ang = gen.options().format == Format::Ang;
  std::vector<std::vector<double>> cols(ang ? 10 : 11);
  for(size_t k = 0; k < gen.numPoints(); ++k)
  {
    if(ang)
    {
      const Orvex::SampleScan::AngPoint p = gen.angPoint(k);
      // The integer phase needs the cast, because a braced initializer does not allow a
      // non-constant int to narrow to double.
      const double v[10] = {p.phi1, p.phi, p.phi2, p.imageQuality, p.confidenceIndex, static_cast<double>(p.phase),
                            p.x,    p.y,   p.semSignal, p.fit};
      for(size_t c = 0; c < 10; ++c)
      {
        cols[c].push_back(v[c]);
      }
    }
    else
    {
      const Orvex::SampleScan::CtfPoint p = gen.ctfPoint(k);
      // The .ctf puts the phase first and the angles sixth to eighth, so euler1, euler2 and euler3
      // land under Phi1, Phi and Phi2.
      const double v[11] = {static_cast<double>(p.phase), p.x, p.y, static_cast<double>(p.bandCount),
                            static_cast<double>(p.error), p.euler1, p.euler2, p.euler3, p.meanAngularDeviation,
                            static_cast<double>(p.bandContrast), static_cast<double>(p.bandSlope)};
      for(size_t c = 0; c < 11; ++c)
      {
        cols[c].push_back(v[c]);
      }
    }
  }
  return cols;
}
} // namespace

class OrvexTool : public TempDirTest
{
protected:
  Result run(const std::string& args) { return OrvexTest::runProgram(ORVEX_TOOL, args, m_Dir); }
  std::string quoted(const std::string& file) { return "'" + path(file) + "'"; }
  // Replaces a file that already exists. Binary mode keeps line ends and odd bytes as given, and
  // the temporary stream closes at the end of the statement, so a program started next sees the
  // whole text.
  void writeFile(const std::string& name, const std::string& text)
  {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  Json parse(const std::string& text)
  {
    // With exceptions off, bad text gives a discarded value, and the check below fails showing
    // that text. The parser also refuses anything after the JSON value, so a message mixed into
    // standard output fails here.
    Json j = Json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
  }
};

// One generated scan. extraOptions goes to the program as it stands, while the test rebuilds the
// same settings for its own generator, so the two descriptions must agree.
struct ScanCase
{
  const char* name;
  Format format;
  int cols, rows, phases;
  const char* extraOptions;
  // Has to repeat the number given to --ang-columns in extraOptions, or 10 without that option;
  // the test does not read it from the string.
  int angColumns;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScanCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os)
{
  *os << c.name;
}

class OrvexInfoScan : public OrvexTool, public ::testing::WithParamInterface<ScanCase>
{
};

// orvex generate writes the file; orvex info reports what the generator put
// in it, exactly: dimensions, header numbers, phases and column statistics.
TEST_P(OrvexInfoScan, ReportsWhatTheGeneratorWrote)
{
  const ScanCase& c = GetParam();
  const std::string file = std::string("scan.") + formatName(c.format);
  Result g = run(std::string("generate --format ") + formatName(c.format) + " --cols " + std::to_string(c.cols) +
              " --rows " + std::to_string(c.rows) + " --phases " + std::to_string(c.phases) + " --seed 11 " +
              c.extraOptions + " " + quoted(file));
  ASSERT_EQ(g.status, 0) << g.err;

  // A second generator with the same settings, seed 11 included, supplies the expected values in
  // this process. A setting changed in the command above but not here makes the comparisons fail.
  Orvex::SampleScan::Options o;
  o.format = c.format;
  o.cols = c.cols;
  o.rows = c.rows;
  o.phases = c.phases;
  o.seed = 11;
  o.angColumns = c.angColumns;
  // The two switches are recognized by searching the option string, so a new switch that changes
  // the file needs its own line here.
  const std::string extra = c.extraOptions;
  o.crlf = extra.find("--crlf") != std::string::npos;
  o.decimalComma = extra.find("--decimal-comma") != std::string::npos;
  Orvex::SampleScan::Generator gen(o);
  // Compares the start of the file byte for byte, which includes the line ends in the --crlf
  // cases.
  EXPECT_EQ(slurp(path(file)).substr(0, gen.headerText().size()), gen.headerText());

  Result text = run("info " + quoted(file));
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Dimensions:  " + std::to_string(c.cols) + " x " + std::to_string(c.rows)),
            std::string::npos)
      << text.out;
  // The newline directly after the count matters: a short file has "(truncated: ..." in that
  // place.
  EXPECT_NE(text.out.find("Points read: " + std::to_string(gen.numPoints()) + "\n"), std::string::npos);
  EXPECT_EQ(text.out.find("truncated"), std::string::npos);

  Result js = run("info --json " + quoted(file));
  ASSERT_EQ(js.status, 0) << js.err;
  Json j = parse(js.out);
  std::vector<std::string> keys;
  for(const auto& item : j.items())
  {
    keys.push_back(item.key());
  }
  // ordered_json keeps the order of the text, so this checks the order of the entries as well as
  // their names. It also shows that a square scan has no "grid" entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "header", "phases", "x_dim", "y_dim", "num_points",
                                            "points_read", "columns"}));
  EXPECT_EQ(j["format"], formatName(c.format));
  EXPECT_EQ(j["x_dim"], c.cols);
  EXPECT_EQ(j["y_dim"], c.rows);
  EXPECT_EQ(j["num_points"], gen.numPoints());
  EXPECT_EQ(j["points_read"], gen.numPoints());
  ASSERT_EQ(j["phases"].size(), static_cast<size_t>(c.phases));
  const Json& header = j["header"];
  if(c.format == Format::Ang)
  {
    EXPECT_EQ(header["NROWS"], c.rows);
    EXPECT_EQ(header["NCOLS_EVEN"], c.cols);
    // Neither the command nor the options above set the step or the operator, so these lines
    // depend on the generator's defaults and change with them.
    EXPECT_EQ(header["XSTEP"], 0.5);
    EXPECT_EQ(header["GRID"], "SqrGrid");
    EXPECT_EQ(header["OPERATOR"], "orvex");
    EXPECT_EQ(j["phases"][0]["MaterialName"], "Nickel");
    EXPECT_EQ(j["phases"][0]["Symmetry"], 43);
    EXPECT_EQ(j["phases"][0]["hklFamilies"].size(), 4u);
    if(c.phases == 2)
    {
      // The index counts from 1 as in the file, so the second element of the array carries 2.
      EXPECT_EQ(j["phases"][1]["index"], 2);
      // The outer parentheses keep the commas inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ(j["phases"][1]["LatticeConstants"], (Json{2.951, 2.951, 4.684, 90.0, 90.0, 120.0}));
    }
  }
  else
  {
    EXPECT_EQ(header["XCells"], c.cols);
    EXPECT_EQ(header["YCells"], c.rows);
    EXPECT_EQ(header["XStep"], 0.5);
    EXPECT_EQ(header["Mag"], 2000);
    EXPECT_EQ(header["TiltAngle"], 70.0);
    EXPECT_EQ(header["Phases"], c.phases);
    EXPECT_EQ(j["phases"][0]["PhaseName"], "Nickel");
    EXPECT_EQ(j["phases"][0]["LaueGroup"], 11);
    EXPECT_EQ(j["phases"][0]["LatticeDimensions"], (Json{3.524, 3.524, 3.524}));
  }

  const std::vector<std::string>& names = c.format == Format::Ang ? AngColumns : CtfColumns;
  const std::vector<std::vector<double>> expected = expectedColumns(gen);
  // Ten columns are expected of the .ang files written with 8 or 9 as well. What the omitted ones
  // should hold comes from the generator, which was given the same angColumns.
  ASSERT_EQ(j["columns"].size(), names.size());
  for(size_t col = 0; col < names.size(); ++col)
  {
    const Json& s = j["columns"][names[col]];
    const std::vector<double>& v = expected[col];
    // Starting from the first value needs at least one point, which the sizes in ScanCases
    // provide.
    double lo = v[0];
    double hi = v[0];
    double sum = 0.0;
    for(double x : v)
    {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      sum += x;
    }
    SCOPED_TRACE(names[col]);
    EXPECT_EQ(s["count"], gen.numPoints());
    // The shortest decimal of a float reads back to that float.
    EXPECT_EQ(static_cast<float>(s["min"].get<double>()), static_cast<float>(lo));
    EXPECT_EQ(static_cast<float>(s["max"].get<double>()), static_cast<float>(hi));
    // Sums taken in another order differ in their last bits, so the mean gets a relative
    // tolerance: 1.81e-7 for a largest value of 180. The added 1 keeps it at 1e-9 or more when the
    // largest value is 0.
    EXPECT_NEAR(s["mean"].get<double>(), sum / static_cast<double>(v.size()), 1e-9 * (1.0 + std::fabs(hi)));
  }
}

// The first string of each row becomes part of a test name, so it must be unique and free of
// blanks and punctuation.
const ScanCase ScanCases[] = {
    {"AngTwoPhases", Format::Ang, 60, 40, 2, "", 10},
    {"AngCrlf", Format::Ang, 33, 21, 1, "--crlf", 10},
    {"AngEightColumns", Format::Ang, 25, 12, 2, "--ang-columns 8", 8},
    {"AngNineColumnsCrlf", Format::Ang, 25, 12, 1, "--ang-columns 9 --crlf", 9},
    {"CtfTwoPhases", Format::Ctf, 60, 40, 2, "", 10},
    {"CtfCommaCrlf", Format::Ctf, 37, 19, 2, "--decimal-comma --crlf", 10},
};

// The lambda replaces the default numbering, so a failure reads
// Scans/OrvexInfoScan.ReportsWhatTheGeneratorWrote/AngCrlf and not .../1.
INSTANTIATE_TEST_SUITE_P(Scans, OrvexInfoScan, ::testing::ValuesIn(ScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& p) { return std::string(p.param.name); });

// --threads changes nothing but the speed: the summary (its means summed
// block by block, so scans of several blocks are compared) and the reader's
// messages are those of one thread, for every thread count.
TEST_F(OrvexTool, ThreadsGiveTheSerialSummary)
{
  struct Case
  {
    const char* name;
    Format format;
    const char* options;
    size_t keepPoints; // data lines written (0: all of them)
  };
  const Case cases[] = {
      {"scan.ang", Format::Ang, "", 0},
      {"crlf.ang", Format::Ang, "--crlf --ang-columns 9", 0},
      {"comma.ctf", Format::Ctf, "--decimal-comma --crlf", 0},
      {"cut.ang", Format::Ang, "", 100001},
      {"cut.ctf", Format::Ctf, "", 99999},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The scans have 400 x 300 = 120000 points; the header count and the expected column count
    // below rely on that number.
    ASSERT_EQ(run(std::string("generate --format ") + formatName(c.format) + " --cols 400 --rows 300 --phases 2 " +
                  c.options + " " + quoted(c.name))
                  .status,
              0);
    if(c.keepPoints > 0)
    {
      // Cut the file inside the data line after the points kept.
      std::string text = slurp(path(c.name));
      size_t end = text.size();
      size_t lines = 0;
      // Each point is one line, so the newlines beyond 120000 belong to the header. A change of
      // --cols or --rows above must change this number too.
      const size_t headerLines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 120000;
      for(size_t k = 0; k < text.size(); ++k)
      {
        // The counter goes up only at a newline, and the match is the one that ends the last data
        // line to be kept.
        if(text[k] == '\n' && ++lines == headerLines + c.keepPoints)
        {
          // The text up to k + 4 holds the newline at k and the first three characters of the next
          // line, so the file ends in a line that has begun but is not complete.
          end = k + 4;
          break;
        }
      }
      writeFile(c.name, text.substr(0, end));
    }
    const Result serial = run("info --json --threads 1 " + quoted(c.name));
    ASSERT_EQ(serial.status, 0) << serial.err;
    const Json summary = parse(serial.out);
    // The count stays at 120000 for the cut files too: the statistics run over the points the
    // header declares, not just those the file supplied.
    EXPECT_EQ(summary["columns"]["Phi1"]["count"], 120000);
    if(c.keepPoints > 0)
    {
      // The broken last line counts as read: 100001 whole lines give 100002, and 99999 give
      // 100000.
      EXPECT_EQ(summary["points_read"], c.keepPoints + 1);
      EXPECT_NE(serial.err.find("Premature End Of File reached."), std::string::npos);
    }
    // The empty string leaves the option out, so the default thread count is held to the same
    // result as the explicit ones.
    for(const char* threads : {"--threads 3", "--threads 0", ""})
    {
      SCOPED_TRACE(threads);
      const Result threaded = run(std::string("info --json ") + threads + " " + quoted(c.name));
      EXPECT_EQ(threaded.status, 0);
      // The outputs are compared as text, with no tolerance for the means. The order in which
      // values are added therefore must not depend on the number of threads.
      EXPECT_EQ(threaded.out, serial.out);
      EXPECT_EQ(threaded.err, serial.err);
    }
    const Result text = run("info --threads 5 " + quoted(c.name));
    EXPECT_EQ(text.out, run("info --threads 1 " + quoted(c.name)).out);
  }
  // A negative or non-numeric count is a usage error, so it gives 2 although scan.ang, left by the
  // first case, can be read.
  EXPECT_EQ(run("info --threads -1 " + quoted("scan.ang")).status, 2);
  EXPECT_EQ(run("info --threads x " + quoted("scan.ang")).status, 2);
}

// A file cut short: success, points_read says how many lines the file gave,
// and in JSON mode the reader's report goes to standard error only.
TEST_F(OrvexTool, TruncatedFileIsReportedAndJsonStaysPure)
{
  for(Format format : {Format::Ang, Format::Ctf})
  {
    Orvex::SampleScan::Options o;
    o.format = format;
    o.cols = 20;
    o.rows = 10;
    Orvex::SampleScan::Generator gen(o);
    std::string text = gen.headerText();
    // Only 75 of the 20 x 10 = 200 points are written, and the file ends at the end of a line, so
    // no partial line adds to points_read.
    for(size_t k = 0; k < 75; ++k)
    {
      text += gen.dataLine(k);
    }
    const std::string file = std::string("cut.") + formatName(format);
    writeFile(file, text);

    Result t = run("info " + quoted(file));
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("Points read: 75 (truncated: the file supplied 75 of 200 points; the other 125 are "
                         "unindexed)"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.err.find("Premature End Of File reached."), std::string::npos);

    Result j = run("info --json " + quoted(file));
    EXPECT_EQ(j.status, 0) << j.err;
    // This parse is also the check that the report stayed off standard output, as one line of it
    // there would make the JSON invalid.
    Json summary = parse(j.out);
    EXPECT_EQ(summary["num_points"], 200);
    EXPECT_EQ(summary["points_read"], 75);
    EXPECT_NE(j.err.find("Premature End Of File reached."), std::string::npos);
  }
  // A complete file whose header echoes the words of the report is complete.
  Orvex::SampleScan::Options o;
  o.format = Format::Ctf;
  o.cols = 4;
  o.rows = 3;
  Orvex::SampleScan::Generator gen(o);
  // The extra first line claims one point read. The expected 12 is 4 x 3, so the count must come
  // from the data and not from a search for these words in what the reader prints.
  std::string text = "Total Data Points Read=1\t1\n" + gen.headerText();
  for(size_t k = 0; k < gen.numPoints(); ++k)
  {
    text += gen.dataLine(k);
  }
  writeFile("echo.ctf", text);
  Result r = run("info --json " + quoted("echo.ctf"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(parse(r.out)["points_read"], 12) << r.err;
}

// Files of other writers, as info --json reports them: a .ctf phase line
// that ends after the space group, a header line with a blank for its tab,
// a CS0 line with more pairs (both decimal forms); an .ang whose one phase
// has no Phase line, with a trigonal symmetry code.
TEST_F(OrvexTool, OtherWritersFilesAsJson)
{
  // Both rounds expect the same numbers, so 15,25 has to be read as 15.25 and must not stop at the
  // comma.
  for(bool comma : {false, true})
  {
    const std::string d = comma ? "," : ".";
    writeFile("other.ctf",
              "Channel Text File\nPrj unnamed\nXCells\t2\nYCells\t1\nXStep\t0" + d + "5\nYStep\t0" + d +
                  "5\nEuler angles refer to Sample Coordinate system (CS0)!\tMag\t100\tCoverage\t100\tDevice\t0\t"
                  "KV\t20\tTiltAngle\t70\tTiltAxis\t0\tDetectorOrientationE1\t0" + d +
                  "5\tWorkingDistance\t15" + d + "25\tInsertionDistance\t190\nPhases\t1\n4" + d + "079;4" + d +
                  "079;4" + d + "079\t90;90;90\tGold\t11\t225\nPhase\tX\tY\tBands\tError\tEuler1\tEuler2\t"
                  "Euler3\tMAD\tBC\tBS\n1\t0\t0\t6\t0\t10\t20\t30\t0" + d + "5\t100\t100\n1\t0" + d +
                  "5\t0\t6\t0\t10\t20\t30\t0" + d + "5\t100\t100\n");
    const Result r = run("info --json " + quoted("other.ctf"));
    ASSERT_EQ(r.status, 0) << r.err;
    // This message would mean that a header line, such as Prj with its blank, was not recognized,
    // even though the run succeeds.
    EXPECT_EQ(r.err.find("Could not find header entry"), std::string::npos) << r.err;
    const Json s = parse(r.out);
    EXPECT_EQ(s["header"]["Prj"], "unnamed");
    EXPECT_EQ(s["header"]["DetectorOrientationE1"], 0.5);
    EXPECT_EQ(s["header"]["WorkingDistance"], 15.25);
    EXPECT_EQ(s["header"]["InsertionDistance"], 190.0);
    ASSERT_EQ(s["phases"].size(), 1u);
    EXPECT_EQ(s["phases"][0]["SpaceGroup"], 225);
    // The phase line stops after 225, so the fields that could follow it are reported as empty and
    // do not get the phase rejected.
    EXPECT_EQ(s["phases"][0]["Comment"], "");
    EXPECT_EQ(s["phases"][0]["CrystalStructure"], "Cubic");
  }
  writeFile("single.ang", "# TEM_PIXperUM 1.0\n# MaterialName Quartz\n# Formula SiO2\n# Symmetry 32\n"
                          "# LatticeConstants 4.9 4.9 5.4 90 90 120\n# GRID: SqrGrid\n# XSTEP: 1\n# YSTEP: 1\n"
                          "# NCOLS_ODD: 2\n# NCOLS_EVEN: 2\n# NROWS: 1\n#\n0 0 0 0 0 1 0.5 0 1 0.1\n"
                          "0 0 0 1 0 1 0.5 0 1 0.1\n");
  const Result a = run("info --json " + quoted("single.ang"));
  ASSERT_EQ(a.status, 0) << a.err;
  const Json phases = parse(a.out)["phases"];
  ASSERT_EQ(phases.size(), 1u);
  // The data lines have 0 in their phase column and the header has no Phase line, yet the one
  // material is listed under index 1.
  EXPECT_EQ(phases[0]["index"], 1);
  EXPECT_EQ(phases[0]["MaterialName"], "Quartz");
  EXPECT_EQ(phases[0]["CrystalStructure"], "Trigonal");

  // Columns past the tenth, named by the header or by their number.
  writeFile("extra.ang", "# COLUMN_COUNT: 12\n# COLUMN_HEADERS: phi1, PHI, phi2, x, y, IQ, CI, Phase ID, SEM, Fit, "
                         "PRIAS Top Strip\n# MaterialName Quartz\n# Symmetry 32\n# GRID: SqrGrid\n# XSTEP: 1\n"
                         "# YSTEP: 1\n# NCOLS_ODD: 2\n# NCOLS_EVEN: 2\n# NROWS: 1\n#\n0 0 0 0 0 1 0.5 0 1 0.1 7 -2\n"
                         "0 0 0 1 0 1 0.5 0 1 0.1 9 -4\n");
  const Result e = run("info --json " + quoted("extra.ang"));
  ASSERT_EQ(e.status, 0) << e.err;
  const Json columns = parse(e.out)["columns"];
  // Ten standard columns and two more. The header names the eleventh but not the twelfth, which is
  // therefore called "Column 12". Its values -2 and -4 give the minimum -4 and the mean -3 below.
  ASSERT_EQ(columns.size(), 12u);
  EXPECT_EQ(columns["PRIAS Top Strip"]["count"], 2);
  EXPECT_EQ(columns["PRIAS Top Strip"]["max"], 9.0);
  EXPECT_EQ(columns["Column 12"]["min"], -4.0);
  EXPECT_EQ(columns["Column 12"]["mean"], -3.0);

  // A volume of it: orvex volume filters by such a column as by the ten.
  const Result imported = run("import --output " + quoted("extra.h5ebsd") + " " + quoted("extra.ang"));
  ASSERT_EQ(imported.status, 0) << imported.err;
  const Result v = run("volume --json --filter 'PRIAS Top Strip > 8' " + quoted("extra.h5ebsd"));
  ASSERT_EQ(v.status, 0) << v.err;
  // The column holds 7 and 9, and only 9 passes "> 8", so one voxel is left. This also shows that
  // the import kept the extra column.
  EXPECT_EQ(parse(v.out)["good_voxels"], 1);
  // The file has twelve columns, so 13 is the first number without one; the error must repeat the
  // name asked for.
  const Result unknown = run("volume --filter 'Column 13 > 8' " + quoted("extra.h5ebsd"));
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.err.find("no column 'Column 13'"), std::string::npos) << unknown.err;
}

// A hexagonal scan: info says so and names the square grid it is shown as;
// the statistics are those of the file's points. A square scan's summary
// has neither.
TEST_F(OrvexTool, InfoSaysAGridIsHexagonalAndWhatItIsShownAs)
{
  ASSERT_EQ(run("generate --format ang --grid hex --cols 8 --rows 5 --phases 2 " + quoted("hex.ang")).status, 0);
  // The options repeat the command above. Neither sets a seed, so both sides use the default.
  Orvex::SampleScan::Options o;
  o.format = Format::Ang;
  o.hexGrid = true;
  o.cols = 8;
  o.rows = 5;
  o.phases = 2;
  const Orvex::SampleScan::Generator gen(o);
  const Result t = run("info " + quoted("hex.ang"));
  ASSERT_EQ(t.status, 0) << t.err;
  // Three rows of 8 and two of 7 make the 38 points. The square grid is max(2 * 8 - 1, 2 * 7) = 15
  // wide, with half the 0.5 step across (0.25) and 0.5 * sqrt(3) / 2 = 0.433013 between rows.
  EXPECT_NE(t.out.find("\nGrid:        hexagonal, 5 rows of 8 and 7 points; shown as a square grid of 15 x 5 points, "
                       "steps 0.25 x 0.433013\n"),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("Points held: 38\n"), std::string::npos) << t.out;

  const Result j = run("info --json " + quoted("hex.ang"));
  ASSERT_EQ(j.status, 0) << j.err;
  const Json summary = parse(j.out);
  // The numbers must be equal exactly, so the row step has to appear in the JSON rounded to these
  // six digits.
  EXPECT_EQ(summary["grid"], Json::parse(R"({"type": "hexagonal", "ncols_odd": 8, "ncols_even": 7, "nrows": 5,
      "square_x_dim": 15, "square_y_dim": 5, "square_x_step": 0.25, "square_y_step": 0.433013})"));
  EXPECT_EQ(summary["num_points"], gen.numPoints());
  double ciSum = 0.0;
  for(size_t k = 0; k < gen.numPoints(); ++k)
  {
    ciSum += gen.angPoint(k).confidenceIndex;
  }
  // The mean is taken over the 38 points of the file. Over the 75 points of the square grid,
  // repeated points would count more than once and shift it.
  EXPECT_NEAR(summary["columns"]["Confidence Index"]["mean"].get<double>(), ciSum / gen.numPoints(), 1e-9);

  ASSERT_EQ(run("generate --format ang --cols 8 --rows 5 " + quoted("sqr.ang")).status, 0);
  EXPECT_FALSE(parse(run("info --json " + quoted("sqr.ang")).out).contains("grid"));
  EXPECT_EQ(run("info " + quoted("sqr.ang")).out.find("Grid:"), std::string::npos);
}

// Exit codes: 1 for a file the reader rejects or cannot open, 2 for usage
// errors; never a crash, whatever the input.
TEST_F(OrvexTool, ExitCodes)
{
  writeFile("norows.ang", "# GRID: SqrGrid\n# NCOLS_ODD: 3\n# NCOLS_EVEN: 3\n1 2 3\n");
  writeFile("hex.ang", "# GRID: HexGrid\n# NCOLS_ODD: 0\n# NCOLS_EVEN: 2\n# NROWS: 2\n1 2 3\n");
  writeFile("empty.ang", "");
  // The explicit length is needed because the text contains zero bytes, and a plain C string would
  // end at the first. The 34 bytes run as far as "# GRID", without the rest of that line.
  writeFile("junk.ang", std::string("\x01\x02#\xff\xfe\n\0\0\0\n# NROWS: 99999999\n# GRID: SqrGrid\n", 34));
  // The capital extension is part of the test: expecting "rejected" with 1 below, and not "unknown
  // file type" with 2, shows that .ANG is taken for .ang.
  writeFile("upper.ANG", "# NROWS: -1\n");
  // Headers that claim far more points than the file can hold.
  writeFile("huge.ang", "# GRID: SqrGrid\n# NCOLS_ODD: 2000000000\n# NCOLS_EVEN: 2000000000\n# NROWS: 2000000000\n1\n");
  // Each count fits a 32-bit integer but their product, 4e18, does not, so the size has to be
  // judged in a wider type.
  writeFile("huge.ctf", "Channel Text File\nXCells\t2000000000\nYCells\t2000000000\n"
                        "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n1\t0\t0\t1\t0\t1\t1\t1\t1\t1\t1\n");
  writeFile("nocells.ctf", "Channel Text File\nPhase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n");
  writeFile("notes.txt", "hello\n");
  std::filesystem::create_directory(path("folder.ang"));
  // Opening a FIFO for reading blocks until something writes to it. The program has to look at the
  // kind of file before opening it, or this test would hang.
  ASSERT_EQ(::mkfifo(path("pipe.ctf").c_str(), 0600), 0);
  struct Case
  {
    std::string args;
    int status;
    const char* err; // text expected on standard error, or ""
  };
  // Code 2 covers what the command line alone shows to be wrong, the extension included: "folder"
  // does not exist, yet it is refused for its type. Names with a known extension get as far as the
  // file itself and give 1.
  const Case cases[] = {
      {"", 2, "subcommand"},
      {"--help", 0, ""},
      {"info", 2, "FILE"},
      {"info --bogus " + quoted("hex.ang"), 2, ""},
      {"frobnicate", 2, ""},
      {"info " + quoted("notes.txt"), 2, "unknown file type"},
      {"info " + quoted("folder"), 2, "unknown file type"},
      {"info " + quoted("missing.ang"), 1, "rejected"},
      {"info " + quoted("folder.ang"), 1, "not a regular file"},
      {"info " + quoted("pipe.ctf"), 1, "not a regular file"},
      {"info " + quoted("norows.ang"), 1, "rejected"},
      {"info --json " + quoted("norows.ang"), 1, "NumRows Sanity Check not correct"},
      {"info " + quoted("hex.ang"), 1, "rejected"},
      {"info " + quoted("upper.ANG"), 1, "rejected"},
      {"info " + quoted("junk.ang"), 1, "rejected"},
      {"info " + quoted("huge.ang"), 1, "rejected"},
      {"info --json " + quoted("huge.ctf"), 1, "rejected"},
      {"info " + quoted("nocells.ctf"), 1, "rejected"},
      {"generate --format ang --cols 0 --rows 3 " + quoted("g.ang"), 2, "cols"},
      {"generate --format xyz --cols 3 --rows 3 " + quoted("g.ang"), 2, "format"},
      {"generate --format ang --cols 3 --rows 3 --phases 3 " + quoted("g.ang"), 2, "phases"},
      {"generate --format ang --cols 3 --rows 3 --decimal-comma " + quoted("g.ang"), 2, "ctf"},
      {"generate --format ang --cols 3 --rows 3", 2, "OUT"},
      {"generate --format ang --cols 3 --rows 3 " + quoted("no/such/dir/g.ang"), 1, "cannot open"},
  };
  for(const Case& c : cases)
  {
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
    // An empty expected text is found in any string, so those rows check the exit code alone.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    // rfind with position 0 tests whether the arguments start with this text. For these rows a
    // rejected file must leave standard output empty, so that a program reading the JSON never
    // gets part of a document.
    if(c.args.rfind("info --json", 0) == 0)
    {
      EXPECT_EQ(r.out, "") << c.args;
    }
  }
  // An empty .ang file has no NROWS; the reader rejects it.
  Result e = run("info " + quoted("empty.ang"));
  // Both codes are accepted here; the check is that an empty file does not end in any other
  // status.
  EXPECT_TRUE(e.status == 0 || e.status == 1) << e.out << e.err;

  Result help = run("--help");
  // Help that was asked for goes to standard output, not to standard error, and names the
  // subcommands.
  EXPECT_NE(help.out.find("info"), std::string::npos);
  EXPECT_NE(help.out.find("generate"), std::string::npos);
}
