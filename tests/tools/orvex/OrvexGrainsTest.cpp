// orvex grains, run as a user runs it, on generated scans of both formats
// (cubic nickel and hexagonal titanium, with unindexed points), a truncated
// scan and a generated volume: the summary, the table and the map against the
// library applied to the values the generator wrote, and the exit codes and
// messages of bad input; the grain files of a volume (--write-grains), or the
// tool's word that this build cannot write them.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/EbsdGrains.h"
#include "common/EbsdLaueColoring.h"
#include "common/EbsdLaueGroup.h"
#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/ScanPhases.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tools/orvex/PngImage.h"
#include "tools/orvex/SampleScan.h"

using Orvex::SampleScan::Format;

namespace
{
using Result = OrvexTest::ProgramResult;
using Json = nlohmann::json;

using OrvexTest::Image;
using OrvexTest::readPng;

// The generator's values as the readers give them, and the library's
// reconstruction of them.
struct Expected
{
  std::vector<float> phi1, phi, phi2, ci;
  std::vector<int> phases;
  std::vector<unsigned char> indexed;
  EbsdGrains::Map map;
  EbsdGrains::Result result;
};

Expected expected(const Orvex::SampleScan::Generator& gen)
{
  const Orvex::SampleScan::Options& o = gen.options();
  Expected e;
  const size_t n = gen.numPoints();
  e.phi1.resize(n);
  e.phi.resize(n);
  e.phi2.resize(n);
  e.ci.resize(n);
  e.phases.resize(n);
  e.indexed.resize(n);
  const bool ang = o.format == Format::Ang;
  for(size_t p = 0; p < n; ++p)
  {
    if(ang)
    {
      const Orvex::SampleScan::AngPoint a = gen.angPoint(p);
      e.phi1[p] = a.phi1;
      e.phi[p] = a.phi;
      e.phi2[p] = a.phi2;
      e.ci[p] = a.confidenceIndex;
      e.phases[p] = a.phase;
    }
    else
    {
      const Orvex::SampleScan::CtfPoint c = gen.ctfPoint(p);
      e.phi1[p] = c.euler1;
      e.phi[p] = c.euler2;
      e.phi2[p] = c.euler3;
      e.phases[p] = c.phase;
    }
  }
  if(ang)
  {
    ScanPhases::MarkIndexedAng(e.ci.data(), e.phi1.data(), e.phi.data(), e.phi2.data(), n, e.indexed.data());
  }
  else
  {
    ScanPhases::MarkIndexedCtf(e.phases.data(), n, e.indexed.data());
  }
  const auto& table = Orvex::SampleScan::phaseTable();
  auto laue = [&](size_t k) {
    return ang ? EbsdLaueGroup::FromAngSymmetry(table[k].angSymmetry) : EbsdLaueGroup::FromCtfLaueGroup(table[k].laueGroup);
  };
  if(ang && o.phases == 1)
  {
    e.map.laueOfValue = {laue(0)};
    e.map.nameOfValue = {table[0].name};
  }
  else
  {
    e.map.laueOfValue = {0};
    e.map.nameOfValue = {""};
    for(int k = 0; k < o.phases; ++k)
    {
      e.map.laueOfValue.push_back(laue(static_cast<size_t>(k)));
      e.map.nameOfValue.push_back(table[static_cast<size_t>(k)].name);
    }
  }
  e.map.frame = ang ? EbsdLaueGroup::Frame::XAlongA : EbsdLaueGroup::Frame::XAlongAStar;
  e.map.nx = o.cols;
  e.map.ny = o.rows;
  e.map.xStep = o.xStep;
  e.map.yStep = o.yStep;
  e.map.phi1 = e.phi1.data();
  e.map.phi = e.phi.data();
  e.map.phi2 = e.phi2.data();
  e.map.phases = e.phases.data();
  e.map.indexed = e.indexed.data();
  e.map.degrees = !ang;
  e.result = EbsdGrains::Reconstruct(e.map, EbsdGrains::Options());
  return e;
}

class OrvexGrainsTest : public TempDirTest
{
protected:
  Result run(const std::string& args) { return OrvexTest::runProgram(ORVEX_TOOL, args, m_Dir); }

  Orvex::SampleScan::Generator generate(Format format, int phases, const std::string& file, int cols = 83, int rows = 61)
  {
    Orvex::SampleScan::Options o;
    o.format = format;
    o.cols = cols;
    o.rows = rows;
    o.phases = phases;
    o.grainSize = 9;
    o.unindexed = true;
    o.seed = 5;
    std::string error;
    EXPECT_TRUE(Orvex::SampleScan::writeSampleScan(o, path(file), error)) << error;
    return Orvex::SampleScan::Generator(o);
  }
};

TEST_F(OrvexGrainsTest, SummaryTableAndMapsAreTheLibrarysOfTheFile)
{
  for(const auto& [format, file] : {std::make_pair(Format::Ang, std::string("scan.ang")),
                                    std::make_pair(Format::Ctf, std::string("scan.ctf"))})
  {
    SCOPED_TRACE(file);
    const Expected e = expected(generate(format, 2, file));
    const Result json = run("grains " + path(file) + " --json --csv " + path("table.csv") + " --png " + path("grains.png"));
    ASSERT_EQ(json.status, 0) << json.err;
    const Json out = Json::parse(json.out);
    const EbsdGrains::Summary& s = e.result.summary;
    EXPECT_EQ(out["summary"]["grains"], s.grains);
    EXPECT_GT(s.grains, 20u);
    EXPECT_EQ(out["summary"]["excluded_points"], s.excludedPoints);
    EXPECT_GT(s.excludedPoints, 0u);
    EXPECT_DOUBLE_EQ(out["summary"]["boundary_length_um"]["high-angle"].get<double>(),
                     s.boundaryLength[EbsdGrains::HighAngle]);
    EXPECT_GT(s.boundaryLength[EbsdGrains::Phase], 0.0);
    EXPECT_EQ(out["grains"]["points"].size(), s.grains);
    for(size_t g = 0; g < e.result.grains.size(); ++g)
    {
      EXPECT_EQ(out["grains"]["points"][g], e.result.grains[g].points);
      EXPECT_EQ(out["grains"]["phase_name"][g], e.map.nameOfValue[static_cast<size_t>(e.result.grains[g].phase)]);
      EXPECT_NEAR(out["grains"]["phi1_deg"][g].get<double>(), e.result.grains[g].meanEuler[0], 1e-9);
    }

    // The CSV: a header of the table's columns, one row per grain.
    std::ifstream csv(path("table.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    std::string header;
    for(const std::string& n : EbsdGrains::TableColumns(false))
    {
      header += (header.empty() ? "" : ",") + n;
    }
    EXPECT_EQ(line, header);
    size_t rows = 0;
    while(std::getline(csv, line))
    {
      EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(++rows));
    }
    EXPECT_EQ(rows, s.grains);

    // The grain map: inside a grain its mean orientation's colour, no grain white.
    Image image;
    ASSERT_TRUE(readPng(path("grains.png"), image));
    ASSERT_EQ(image.width, 83);
    ASSERT_EQ(image.height, 61);
    size_t checked = 0;
    for(int y = 1; y + 1 < 61; ++y)
    {
      for(int x = 1; x + 1 < 83; ++x)
      {
        const size_t p = static_cast<size_t>(y) * 83 + static_cast<size_t>(x);
        const int32_t id = e.result.ids[p];
        const unsigned char* rgb = image.at(x, y);
        if(id == 0)
        {
          EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
          continue;
        }
        const bool inside = e.result.ids[p - 1] == id && e.result.ids[p + 1] == id && e.result.ids[p - 83] == id &&
                            e.result.ids[p + 83] == id;
        if(!inside)
        {
          continue;
        }
        const EbsdGrains::Grain& g = e.result.grains[static_cast<size_t>(id - 1)];
        unsigned char want[3];
        EbsdLaueColoring::GenerateIPFColor<float, float>(
            g.laueGroup, e.map.frame, static_cast<float>(g.meanEuler[0]), static_cast<float>(g.meanEuler[1]),
            static_cast<float>(g.meanEuler[2]), 0.0f, 0.0f, 1.0f, want, true);
        EXPECT_EQ(std::memcmp(rgb, want, 3), 0) << x << "," << y;
        ++checked;
      }
    }
    EXPECT_GT(checked, 1000u);

    // KAM with its bar to the right; the text summary.
    const Result kam = run("grains " + path(file) + " --png " + path("kam.png") + " --map kam --range 0 2 --threads 3");
    ASSERT_EQ(kam.status, 0) << kam.err;
    ASSERT_TRUE(readPng(path("kam.png"), image));
    EXPECT_GT(image.width, 83 + 20);
    EXPECT_NE(kam.out.find("Grains:            " + std::to_string(s.grains)), std::string::npos) << kam.out;
    EXPECT_NE(kam.out.find("twin"), std::string::npos);
  }
}

// --twins: annealing twins of the cubic grains. In both formats (radians,
// crystal x along a; degrees, along a*) and in a two-phase scan, much of the
// high-angle length becomes twin Sigma 3 in the library's reconstruction of
// the values written, as orvex grains reports; without the option random
// orientations make almost none.
TEST_F(OrvexGrainsTest, GeneratedTwinsAreSigma3Boundaries)
{
  struct Case
  {
    const char* format;
    int phases;
    double twins;
    double minShare, maxShare;
  };
  const Case cases[] = {
      {"ang", 1, 0.5, 0.06, 1.0}, {"ctf", 1, 0.5, 0.06, 1.0}, {"ang", 2, 0.5, 0.03, 1.0},
      {"ang", 1, 0.0, 0.0, 0.03}, {"ctf", 1, 0.0, 0.0, 0.03},
  };
  for(const Case& c : cases)
  {
    const std::string file = std::string("twins.") + c.format;
    SCOPED_TRACE(file + " phases " + std::to_string(c.phases) + " twins " + std::to_string(c.twins));
    const Result made = run(std::string("generate --format ") + c.format + " --cols 120 --rows 90 --grain-size 12 --phases " +
                            std::to_string(c.phases) + " --twins " + std::to_string(c.twins) + " " + path(file));
    ASSERT_EQ(made.status, 0) << made.err;
    Orvex::SampleScan::Options o;
    o.format = c.format[0] == 'a' ? Format::Ang : Format::Ctf;
    o.cols = 120;
    o.rows = 90;
    o.grainSize = 12;
    o.phases = c.phases;
    o.twins = c.twins;
    const Expected e = expected(Orvex::SampleScan::Generator(o));
    const double share = e.result.summary.sigma3Share;
    EXPECT_GE(share, c.minShare);
    EXPECT_LE(share, c.maxShare);
    const Result json = run("grains " + path(file) + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_DOUBLE_EQ(Json::parse(json.out)["summary"]["sigma3_share"].get<double>(), share);
  }
  const Result bad = run("generate --format ang --cols 10 --rows 10 --twins 1.5 " + path("bad.ang"));
  EXPECT_NE(bad.status, 0);
}

// --orientation-spread: the lattice turns inside each grain, so KAM and
// GROD of most points are no longer 0, while the grains stay those of the
// grain map (about as many, twins still twins); without it most points have
// no orientation gradient at all (only grains of the map that happen to lie
// within the threshold of each other join into one).
TEST_F(OrvexGrainsTest, OrientationSpreadGivesGradientsInsideTheGrains)
{
  const auto finite = [](const std::vector<float>& values) {
    std::vector<float> kept;
    for(float v : values)
    {
      if(std::isfinite(v))
      {
        kept.push_back(v);
      }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
  };
  for(const Format format : {Format::Ang, Format::Ctf})
  {
    SCOPED_TRACE(format == Format::Ang ? "ang" : "ctf");
    Orvex::SampleScan::Options o;
    o.format = format;
    o.cols = 120;
    o.rows = 90;
    o.grainSize = 12;
    o.twins = 0.5;
    const Expected plain = expected(Orvex::SampleScan::Generator(o));
    o.orientationSpread = 3.0;
    const Expected spread = expected(Orvex::SampleScan::Generator(o));
    const std::vector<float> kam0 = finite(plain.result.kam), kam = finite(spread.result.kam);
    const std::vector<float> grod0 = finite(plain.result.grod), grod = finite(spread.result.grod);
    ASSERT_FALSE(kam0.empty() || kam.empty() || grod0.empty() || grod.empty());
    EXPECT_EQ(kam0[kam0.size() / 2], 0.0f);
    EXPECT_EQ(grod0[grod0.size() / 2], 0.0f);
    EXPECT_GT(kam[kam.size() / 2], 0.05f);
    EXPECT_LT(kam[kam.size() / 2], 1.0f);
    EXPECT_GT(grod[grod.size() * 9 / 10], 0.3f);
    EXPECT_LT(grod[grod.size() * 9 / 10], 3.0f);
    const double grains0 = static_cast<double>(plain.result.summary.grains);
    EXPECT_NEAR(static_cast<double>(spread.result.summary.grains), grains0, 0.1 * grains0);
    EXPECT_GT(spread.result.summary.sigma3Share, 0.5 * plain.result.summary.sigma3Share);
  }
}

TEST_F(OrvexGrainsTest, TruncatedScanVolumeAndBadInput)
{
  // The points a truncated file does not supply are in no grain.
  generate(Format::Ctf, 1, "whole.ctf", 50, 40);
  const std::string text = slurp(path("whole.ctf"));
  std::ofstream(path("cut.ctf"), std::ios::binary) << text.substr(0, text.size() * 3 / 4);
  const Result cut = run("grains " + path("cut.ctf") + " --json");
  ASSERT_EQ(cut.status, 0) << cut.err;
  const Json c = Json::parse(cut.out);
  EXPECT_GE(c["summary"]["excluded_points"].get<size_t>(), 2000u / 4);

  // A volume of four slices: face neighbours across slices join.
  Orvex::SampleScan::Options o;
  o.cols = 30;
  o.rows = 20;
  o.grainSize = 8;
  o.slices = 4;
  std::string error;
  for(int k = 0; k < 4; ++k)
  {
    o.slice = k;
    ASSERT_TRUE(Orvex::SampleScan::writeSampleScan(o, path("s" + std::to_string(k) + ".ang"), error)) << error;
  }
  const Result import = run("import --output " + path("v.h5ebsd") + " " + path("s0.ang") + " " + path("s1.ang") + " " +
                            path("s2.ang") + " " + path("s3.ang"));
  ASSERT_EQ(import.status, 0) << import.err;
  const Result vol = run("grains " + path("v.h5ebsd") + " --json --png " + path("slice.png") + " --z 3");
  ASSERT_EQ(vol.status, 0) << vol.err;
  const Json v = Json::parse(vol.out);
  EXPECT_EQ(v["dims"][2], 4);
  EXPECT_TRUE(v["grains"].contains("centroid_z_um"));
  // Grains continue through the slices: fewer grains than four separate maps.
  size_t perSlice = 0;
  for(int k = 0; k < 4; ++k)
  {
    const Json one = Json::parse(run("grains " + path("s" + std::to_string(k) + ".ang") + " --json").out);
    perSlice += one["summary"]["grains"].get<size_t>();
  }
  EXPECT_LT(v["summary"]["grains"].get<size_t>(), perSlice);
  Image image;
  ASSERT_TRUE(readPng(path("slice.png"), image));
  EXPECT_EQ(image.width, 30);

  const struct
  {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {" --threshold 0", 2, "threshold must be above 0"},
      {" --threshold 200", 2, "threshold"},
      {" --min-size 0", 2, "minimum grain size"},
      {" --kam-order 0", 2, "kernel order"},
      {" --kam-threshold 0", 2, "KAM threshold must be above 0"},
      {" --kam-threshold -3", 2, "KAM threshold must be above 0"},
      {" --kam-threshold 181", 2, "KAM threshold"},
      {" --subgrain-threshold 0", 2, "sub-grain threshold must be above 0"},
      {" --subgrain-threshold 200", 2, "sub-grain threshold"},
      {" --range 3 1 --png x.png", 2, "--range"},
      {" --map bad", 2, "map"},
  };
  for(const auto& bad : cases)
  {
    const Result r = run("grains " + path("whole.ctf") + bad.args);
    EXPECT_EQ(r.status, bad.status) << bad.args << ": " << r.err;
    EXPECT_NE(r.err.find(bad.message), std::string::npos) << bad.args << ": " << r.err;
  }
  const Result z = run("grains " + path("v.h5ebsd") + " --png " + path("z.png") + " --z 9");
  EXPECT_EQ(z.status, 2);
  EXPECT_NE(z.err.find("--z 9"), std::string::npos) << z.err;
  const Result missing = run("grains " + path("none.ang"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
  const Result unknown = run("grains " + path("scan.txt"));
  EXPECT_EQ(unknown.status, 2);
  // A .ang without data lines.
  std::ofstream(path("empty.ang")) << "# HEADER: Start\n# HEADER: End\n";
  const Result empty = run("grains " + path("empty.ang"));
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("empty.ang"), std::string::npos) << empty.err;
}

// A --csv or --png output that is the scan itself (by name or hard link), a
// FIFO or a folder is refused before the scan is read, with exit 1, and left
// as it was; nothing is written beside it.
TEST_F(OrvexGrainsTest, OutputThatIsTheInputOrNotARegularFileIsLeftAlone)
{
  generate(Format::Ang, 1, "scan.ang", 20, 15);
  const std::string scanText = slurp(path("scan.ang"));
  ASSERT_EQ(::link(path("scan.ang").c_str(), path("hard.csv").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo.csv").c_str(), 0600), 0);
  std::filesystem::create_directories(path("folder.csv"));
  const struct
  {
    const char* option;
    const char* out;
    const char* message;
  } cases[] = {
      {"--csv", "scan.ang", "is the input file"},
      {"--csv", "hard.csv", "is the input file"},
      {"--csv", "fifo.csv", "is a FIFO, which a table does not replace"},
      {"--csv", "folder.csv", "is a folder"},
      {"--png", "scan.ang", "is the input file"},
      {"--png", "fifo.csv", "is a FIFO, which a picture does not replace"},
  };
  for(const auto& c : cases)
  {
    const Result r = run("grains " + path("scan.ang") + " " + c.option + " " + path(c.out));
    EXPECT_EQ(r.status, 1) << c.option << " " << c.out << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot write " + path(c.out) + ": it "), std::string::npos) << c.out << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.out << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_EQ(slurp(path("scan.ang")), scanText);
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo.csv")));
  EXPECT_TRUE(std::filesystem::is_directory(path("folder.csv")));
  EXPECT_FALSE(std::filesystem::exists(path("scan.ang.part")));
  EXPECT_FALSE(std::filesystem::exists(path("fifo.csv.part")));
  // A regular file that is not the scan is replaced, as before.
  std::ofstream(path("old.csv")) << "an older table";
  EXPECT_EQ(run("grains " + path("scan.ang") + " --csv " + path("old.csv")).status, 0);
  EXPECT_EQ(slurp(path("old.csv")).rfind("id,", 0), 0u) << slurp(path("old.csv")).substr(0, 40);
}

// --write-grains: a volume's grain file, one data object per grain with its
// neighbours and the object index, whole or not at all; a scan, a missing
// folder and bad smoothing are refused. A build without ParaView's VTK
// refuses the option, saying so, and writes nothing.
TEST_F(OrvexGrainsTest, GrainFilesOfAVolume)
{
  Orvex::SampleScan::Options o;
  o.cols = 16;
  o.rows = 12;
  o.grainSize = 6;
  o.slices = 5;
  std::string error;
  std::string slices;
  for(int k = 0; k < o.slices; ++k)
  {
    o.slice = k;
    const std::string slice = path("s" + std::to_string(k) + ".ang");
    ASSERT_TRUE(Orvex::SampleScan::writeSampleScan(o, slice, error)) << error;
    slices += " " + slice;
  }
  ASSERT_EQ(run("import --output " + path("v.h5ebsd") + slices).status, 0);
  const std::string file = path("grains.h5ti");
  const Result written = run("grains " + path("v.h5ebsd") + " --json --write-grains " + file);
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));
  if(!ORVEX_TOOL_WRITES_GRAIN_FILES)
  {
    EXPECT_EQ(written.status, 2);
    EXPECT_NE(written.err.find("cannot write grain files"), std::string::npos) << written.err;
    EXPECT_FALSE(std::filesystem::exists(file));
    return;
  }
  ASSERT_EQ(written.status, 0) << written.err;
  const Json table = Json::parse(written.out)["grains"];
  const size_t grains = table["id"].size();
  ASSERT_GT(grains, 3u);
  Orvex::H5ScopedFile h5 = Orvex::H5ScopedFile::open(file, true);
  ASSERT_TRUE(h5.valid());
  for(size_t g = 0; g < grains; ++g)
  {
    const std::string number = std::to_string(g + 1);
    std::string indexed;
    EXPECT_GE(Orvex::H5Lite::readStringDataset(h5.get(), "/VTK_OBJECT_INDEX/" + std::to_string(g), indexed), 0);
    EXPECT_EQ(indexed, "/" + number);
    std::vector<int32_t> neighbours;
    EXPECT_GE(Orvex::H5Lite::readVectorDataset(h5.get(), "/" + number + "/FIELD_DATA/Neighbor_Grain_ID_List",
                                               neighbours),
              0);
    EXPECT_EQ(neighbours, table["neighbours"][g].get<std::vector<int32_t>>()) << "grain " << number;
    std::vector<float> euler;
    EXPECT_GE(Orvex::H5Lite::readVectorDataset(h5.get(), "/" + number + "/FIELD_DATA/Euler_Angles", euler), 0);
    ASSERT_EQ(euler.size(), 3u);
    EXPECT_NEAR(euler[1], table["Phi_deg"][g].get<double>() * M_PI / 180.0, 1e-6) << "grain " << number;
  }
  std::string beyond;
  EXPECT_LT(Orvex::H5Lite::readStringDataset(h5.get(), "/VTK_OBJECT_INDEX/" + std::to_string(grains), beyond), 0);
  h5.close();

  const struct
  {
    std::string args;
    int status;
    const char* message;
  } refused[] = {
      {path("s0.ang") + " --write-grains " + path("scan.h5ti"), 2, "needs a volume"},
      {path("v.h5ebsd") + " --write-grains " + path("none/grains.h5ti"), 1, "none/grains.h5ti"},
      {path("v.h5ebsd") + " --write-grains " + path("v.h5ebsd"), 1, "is the input file"},
      {path("v.h5ebsd") + " --write-grains " + path("bad.h5ti") + " --surface-smoothing -1", 2, "surface-smoothing"},
  };
  for(const auto& r : refused)
  {
    const Result result = run("grains " + r.args);
    EXPECT_EQ(result.status, r.status) << r.args << "\n" << result.err;
    EXPECT_NE(result.err.find(r.message), std::string::npos) << r.args << "\n" << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(path("scan.h5ti")));
  EXPECT_FALSE(std::filesystem::exists(path("none")));
  EXPECT_FALSE(std::filesystem::exists(path("bad.h5ti")));
}
} // namespace
