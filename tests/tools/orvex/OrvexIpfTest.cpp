// orvex ipf, run as a user runs it, on generated two-phase scans (cubic
// nickel and hexagonal titanium, with unindexed points): every pixel against
// the colouring library applied to the values the generator wrote, the keys
// beside the map, and the exit codes and messages of bad input.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/EbsdColoring.h"
#include "common/EbsdLaueColoring.h"
#include "common/EbsdLaueGroup.h"
#include "common/EbsdLaueKeyImage.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tools/orvex/PngImage.h"
#include "tools/orvex/SampleScan.h"

using Orvex::SampleScan::Format;

namespace
{
using Result = OrvexTest::ProgramResult;

using OrvexTest::Image;
using OrvexTest::readPng;

struct Colouring
{
  const char* name;
  const char* options;
  float direction[3];
  bool cubic;
  bool mask;
  unsigned char unindexed[3];
};

const Colouring Colourings[] = {
    {"defaults", "", {0, 0, 1}, false, true, {0, 0, 0}},
    {"rd, own unindexed colour", "--direction rd --unindexed-color 10,200,30", {1, 0, 0}, false, true, {10, 200, 30}},
    {"td, cubic", "--direction td --cubic", {0, 1, 0}, true, true, {0, 0, 0}},
    {"nd, no mask", "--no-mask --threads 3", {0, 0, 1}, false, false, {0, 0, 0}},
};

struct Scan
{
  const char* name;
  Format format;
  int phases;
};

const Scan Scans[] = {
    {"ang two phases", Format::Ang, 2},
    {"ctf two phases", Format::Ctf, 2},
    {"ang one phase", Format::Ang, 1},
};
} // namespace

class OrvexIpf : public TempDirTest
{
protected:
  Result run(const std::string& args) { return OrvexTest::runProgram(ORVEX_TOOL, args, m_Dir); }
  std::string quoted(const std::string& file) { return "'" + path(file) + "'"; }

  // Writes a generated scan, 61 x 47 points, and returns its generator.
  Orvex::SampleScan::Generator generate(const Scan& scan, const std::string& file)
  {
    Orvex::SampleScan::Options o;
    o.format = scan.format;
    o.cols = 61;
    o.rows = 47;
    o.phases = scan.phases;
    o.seed = 5;
    o.grainSize = 8;
    o.unindexed = true;
    std::string error;
    EXPECT_TRUE(Orvex::SampleScan::writeSampleScan(o, path(file), error)) << error;
    return Orvex::SampleScan::Generator(o);
  }
};

// Every pixel (i, j) is point j * width + i coloured by the library: the key
// of the point's phase (phase 1 nickel m-3m, phase 2 titanium 6/mmm; 0 in a
// single-phase .ang is its phase) in the vendor's frame, unindexed points
// (.ctf phase 0, .ang confidence index -1) in the unindexed colour.
TEST_F(OrvexIpf, EveryPixelIsTheLibrarysColour)
{
  for(const Scan& scan : Scans)
  {
    const bool ang = scan.format == Format::Ang;
    const std::string file = std::string("scan.") + (ang ? "ang" : "ctf");
    const Orvex::SampleScan::Generator gen = generate(scan, file);
    long unindexedPoints = 0;
    long titaniumPoints = 0;
    for(const Colouring& c : Colourings)
    {
      const Result r = run(std::string("ipf ") + quoted(file) + " " + quoted("map.png") + " " + c.options);
      ASSERT_EQ(r.status, 0) << scan.name << ", " << c.name << ": " << r.err;
      Image image;
      ASSERT_TRUE(readPng(path("map.png"), image)) << scan.name << ", " << c.name;
      ASSERT_EQ(image.width, 61);
      ASSERT_EQ(image.height, 47);
      long differing = 0;
      unindexedPoints = 0;
      titaniumPoints = 0;
      for(size_t k = 0; k < gen.numPoints(); ++k)
      {
        float e[3];
        int phase;
        bool indexed;
        if(ang)
        {
          const Orvex::SampleScan::AngPoint p = gen.angPoint(k);
          e[0] = p.phi1;
          e[1] = p.phi;
          e[2] = p.phi2;
          phase = p.phase;
          indexed = p.confidenceIndex >= 0.0f;
        }
        else
        {
          const Orvex::SampleScan::CtfPoint p = gen.ctfPoint(k);
          e[0] = p.euler1;
          e[1] = p.euler2;
          e[2] = p.euler3;
          phase = p.phase;
          indexed = p.phase != 0;
        }
        const int group = (phase == 2) ? EbsdLaueGroup::HexagonalHigh : EbsdLaueGroup::CubicHigh;
        titaniumPoints += phase == 2;
        unindexedPoints += !indexed;
        unsigned char expected[3];
        if(c.mask && !indexed)
        {
          std::memcpy(expected, c.unindexed, 3);
        }
        else if(c.cubic)
        {
          unsigned char hkl[3];
          EbsdColoring::GenerateIPFColor<float, float>(e[0], e[1], e[2], c.direction[0], c.direction[1],
                                                       c.direction[2], expected, hkl, !ang);
        }
        else
        {
          EbsdLaueColoring::GenerateIPFColor<float, float>(
              group, ang ? EbsdLaueGroup::Frame::XAlongA : EbsdLaueGroup::Frame::XAlongAStar, e[0], e[1], e[2],
              c.direction[0], c.direction[1], c.direction[2], expected, !ang);
        }
        const int i = static_cast<int>(k % 61);
        const int j = static_cast<int>(k / 61);
        if(std::memcmp(image.at(i, j), expected, 3) != 0 && ++differing <= 3)
        {
          ADD_FAILURE() << scan.name << ", " << c.name << ": pixel (" << i << ", " << j << ")";
        }
      }
      EXPECT_EQ(differing, 0) << scan.name << ", " << c.name;
    }
    // The fixture shows what it is meant to: unindexed points, and
    // hexagonal ones in the two-phase scans.
    EXPECT_GT(unindexedPoints, 10) << scan.name;
    if(scan.phases == 2)
    {
      EXPECT_GT(titaniumPoints, 100) << scan.name;
    }
  }
}

// A scan whose file ends early: the points it did not supply are masked like
// unindexed ones (not coloured as the zero angles they are read as); the
// points before are as in the map of the whole scan.
TEST_F(OrvexIpf, PointsTheFileDidNotSupplyAreMasked)
{
  for(const Scan& scan : {Scans[0], Scans[1]})
  {
    const std::string ext = scan.format == Format::Ang ? "ang" : "ctf";
    generate(scan, "whole." + ext);
    // The header and the first 1000 of the 2867 data lines.
    std::ifstream in(path("whole." + ext));
    std::ofstream out(path("cut." + ext));
    std::string line;
    bool header = true;
    long kept = 0;
    while(std::getline(in, line) && kept < 1000)
    {
      const bool data = scan.format == Format::Ang ? line.compare(0, 1, "#") != 0 : !header;
      if(scan.format == Format::Ctf && line.compare(0, 6, "Phase\t") == 0)
      {
        header = false;
      }
      kept += data ? 1 : 0;
      out << line << "\n";
    }
    out.close();
    const std::string colour = " --unindexed-color 10,200,30";
    ASSERT_EQ(run("ipf " + quoted("whole." + ext) + " " + quoted("whole.png") + colour).status, 0);
    const Result r = run("ipf " + quoted("cut." + ext) + " " + quoted("cut.png") + colour);
    ASSERT_EQ(r.status, 0) << r.err;
    Image whole;
    Image cut;
    ASSERT_TRUE(readPng(path("whole.png"), whole) && readPng(path("cut.png"), cut));
    ASSERT_EQ(cut.rgb.size(), whole.rgb.size());
    const unsigned char unindexed[3] = {10, 200, 30};
    long differing = 0;
    for(long k = 0; k < 61 * 47; ++k)
    {
      const unsigned char* expected = k < kept ? &whole.rgb[3 * k] : unindexed;
      differing += std::memcmp(&cut.rgb[3 * k], expected, 3) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << scan.name;
  }
}

// --key: the map as without it at the top left, and to its right each group's
// key picture (m-3m for nickel, 6/mmm for titanium; the cubic one alone with
// --cubic), found row for row in the output.
TEST_F(OrvexIpf, KeysBesideTheMap)
{
  generate(Scans[1], "scan.ctf");
  struct Case
  {
    const char* options;
    std::vector<int> present;
    std::vector<int> absent;
  };
  const Case cases[] = {{"", {11, 9}, {}}, {"--cubic", {11}, {9}}};
  for(const Case& c : cases)
  {
    ASSERT_EQ(run("ipf " + quoted("scan.ctf") + " " + quoted("map.png") + " " + c.options).status, 0);
    Image map;
    ASSERT_TRUE(readPng(path("map.png"), map));
    const Result r = run("ipf " + quoted("scan.ctf") + " " + quoted("keyed.png") + " --key " + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    Image keyed;
    ASSERT_TRUE(readPng(path("keyed.png"), keyed));
    ASSERT_GT(keyed.width, map.width + 128);
    ASSERT_GE(keyed.height, map.height);
    for(int y = 0; y < map.height; ++y)
    {
      ASSERT_EQ(std::memcmp(keyed.at(0, y), map.at(0, y), 3 * static_cast<size_t>(map.width)), 0) << "map row " << y;
    }
    // A coloured run from the middle row of each key's sector (the keys are
    // 128 pixels for a map this small).
    auto found = [&](int group) {
      const EbsdKeyImage key = EbsdLaueKeyImage::Draw(group, 128);
      auto rowAt = [&](int row) { return &key.rgb[3 * static_cast<size_t>(row) * 128]; };
      auto firstColoured = [&](int row) {
        int first = 0;
        while(first < 128 && (rowAt(row)[3 * first] == 255 || rowAt(row)[3 * first] == 0))
        {
          ++first;
        }
        return first;
      };
      int top = 0;
      while(top < 128 && firstColoured(top) == 128)
      {
        ++top;
      }
      int bottom = top;
      while(bottom < 128 && firstColoured(bottom) < 128)
      {
        ++bottom;
      }
      const int row = (top + bottom) / 2;
      const int first = firstColoured(row);
      EXPECT_LT(first, 100) << group;
      const std::string run(reinterpret_cast<const char*>(rowAt(row) + 3 * first), 3 * 20);
      const std::string all(keyed.rgb.begin(), keyed.rgb.end());
      return all.find(run) != std::string::npos;
    };
    for(int g : c.present)
    {
      EXPECT_TRUE(found(g)) << c.options << ": the key of " << EbsdLaueGroup::Symbol(g);
    }
    for(int g : c.absent)
    {
      EXPECT_FALSE(found(g)) << c.options << ": the key of " << EbsdLaueGroup::Symbol(g);
    }
  }
}

TEST_F(OrvexIpf, ExitCodesAndMessages)
{
  generate(Scans[0], "scan.ang");
  std::ofstream(path("notes.txt")) << "not a scan";
  std::ofstream(path("broken.ang")) << "# nothing but a comment\n";
  std::filesystem::create_directories(path("folder.ang"));
  struct Case
  {
    std::string args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"ipf " + quoted("missing.ang") + " " + quoted("m.png"), 1, path("missing.ang")},
      {"ipf " + quoted("notes.txt") + " " + quoted("m.png"), 2, "unknown file type"},
      {"ipf " + quoted("folder.ang") + " " + quoted("m.png"), 1, "not a regular file"},
      {"ipf " + quoted("broken.ang") + " " + quoted("m.png"), 1, path("broken.ang")},
      {"ipf " + quoted("scan.ang") + " " + quoted("no/such/dir/m.png"), 1, "cannot write " + path("no/such/dir/m.png")},
      {"ipf " + quoted("scan.ang") + " " + quoted("m.png") + " --unindexed-color 1,2", 2, "--unindexed-color"},
      {"ipf " + quoted("scan.ang") + " " + quoted("m.png") + " --unindexed-color 1,2,256", 2, "--unindexed-color"},
      {"ipf " + quoted("scan.ang") + " " + quoted("m.png") + " --direction up", 2, "--direction"},
      {"ipf " + quoted("scan.ang"), 2, "OUT"},
  };
  for(const Case& c : cases)
  {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(path("m.png")));
  ASSERT_EQ(run("ipf --help").status, 0);
}

// An output that is the scan itself (by name, hard link or symbolic link) or
// that exists and is not a regular file is refused before the scan is read,
// with exit 1, and left as it was.
TEST_F(OrvexIpf, OutputThatIsTheInputOrNotARegularFileIsLeftAlone)
{
  generate(Scans[0], "scan.ang");
  const std::string scanText = OrvexTest::slurp(path("scan.ang"));
  ASSERT_EQ(::link(path("scan.ang").c_str(), path("hard.png").c_str()), 0);
  std::filesystem::create_symlink(path("scan.ang"), path("soft.png"));
  ASSERT_EQ(::mkfifo(path("fifo.png").c_str(), 0600), 0);
  std::filesystem::create_directories(path("folder.png"));
  // A character device like /dev/null, made here so that nothing outside
  // the test's folder is at stake (needs the right to make devices).
  const bool device = ::mknod(path("null.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case
  {
    std::string out;
    std::string message;
  };
  std::vector<Case> cases = {
      {"scan.ang", "is the input file"},
      {"hard.png", "is the input file"},
      {"soft.png", "is the input file"},
      {"fifo.png", "is a FIFO"},
      {"folder.png", "is a folder"},
  };
  if(device)
  {
    cases.push_back({"null.png", "is a character device"});
  }
  for(const Case& c : cases)
  {
    const Result r = run("ipf " + quoted("scan.ang") + " " + quoted(c.out));
    EXPECT_EQ(r.status, 1) << c.out << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot write " + path(c.out) + ": it "), std::string::npos) << c.out << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.out << "\n" << r.err;
  }
  EXPECT_EQ(OrvexTest::slurp(path("scan.ang")), scanText);
  EXPECT_TRUE(std::filesystem::is_symlink(path("soft.png")));
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo.png")));
  EXPECT_TRUE(!device || std::filesystem::is_character_file(path("null.png")));
  for(const auto& entry : std::filesystem::directory_iterator(m_Dir))
  {
    EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
  }
  // A regular file that is not the scan is replaced, as before.
  std::ofstream(path("old.png")) << "an older picture";
  EXPECT_EQ(run("ipf " + quoted("scan.ang") + " " + quoted("old.png")).status, 0);
  EXPECT_NE(OrvexTest::slurp(path("old.png")), "an older picture");
}

// A hexagonal .ang scan: the map of its square image, pixel for pixel the map
// of that image written out as a square scan (each square point the nearest
// point of its own row, found here by distance; the tie to the left).
TEST_F(OrvexIpf, HexagonalScanGivesTheMapOfItsSquareImage)
{
  Orvex::SampleScan::Options o;
  o.format = Format::Ang;
  o.hexGrid = true;
  o.cols = 21;
  o.rows = 9;
  o.phases = 2;
  o.seed = 5;
  o.unindexed = true;
  std::string error;
  ASSERT_TRUE(Orvex::SampleScan::writeSampleScan(o, path("hex.ang"), error)) << error;
  const Orvex::SampleScan::Generator gen(o);
  const int even = gen.options().evenCols;
  const int width = std::max(2 * o.cols - 1, 2 * even);

  std::string header = gen.headerText();
  auto replaceLine = [&](const std::string& from, const std::string& to) {
    const size_t at = header.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    header.replace(at, header.find('\n', at) - at, to);
  };
  replaceLine("# GRID:", "# GRID: SqrGrid");
  replaceLine("# NCOLS_ODD:", "# NCOLS_ODD: " + std::to_string(width));
  replaceLine("# NCOLS_EVEN:", "# NCOLS_EVEN: " + std::to_string(width));
  std::string square = header;
  size_t rowStart = 0;
  for(int row = 0; row < o.rows; ++row)
  {
    const bool shifted = row % 2 != 0;
    const int length = shifted ? even : o.cols;
    for(int i = 0; i < width; ++i)
    {
      int best = 0;
      for(int j = 1; j < length; ++j)
      {
        if(std::abs(2 * j + (shifted ? 1 : 0) - i) < std::abs(2 * best + (shifted ? 1 : 0) - i))
        {
          best = j;
        }
      }
      square += gen.dataLine(rowStart + static_cast<size_t>(best));
    }
    rowStart += static_cast<size_t>(length);
  }
  std::ofstream(path("square.ang"), std::ios::binary) << square;

  for(const Colouring& c : Colourings)
  {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run("ipf " + quoted("hex.ang") + " " + quoted("hex.png") + " " + c.options).status, 0);
    ASSERT_EQ(run("ipf " + quoted("square.ang") + " " + quoted("square.png") + " " + c.options).status, 0);
    Image hexMap, squareMap;
    ASSERT_TRUE(readPng(path("hex.png"), hexMap));
    ASSERT_TRUE(readPng(path("square.png"), squareMap));
    EXPECT_EQ(hexMap.width, width);
    EXPECT_EQ(hexMap.height, o.rows);
    EXPECT_EQ(hexMap.rgb, squareMap.rgb);
  }
}

// A hexagonal .ang grid is drawn as its square image: as many rows as the
// scan, max(2 * 20 - 1, 2 * 19) points across.
TEST_F(OrvexIpf, HexagonalGridAsItsSquareImage)
{
  ASSERT_EQ(system(("'" + std::string(ORVEX_TOOL) + "' generate --format ang --grid hex --cols 20 --rows 9 --phases 2 " +
                    quoted("hex.ang") + " >/dev/null").c_str()),
            0);
  const Result r = run("ipf " + quoted("hex.ang") + " " + quoted("hex.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  Image image;
  ASSERT_TRUE(readPng(path("hex.png"), image));
  EXPECT_EQ(image.width, 39);
  EXPECT_EQ(image.height, 9);
}
