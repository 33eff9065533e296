// openScan and the table of formats: the format of a path, the refusals
// before any reader runs, the view of a scan read, and the stack importer
// built on them.

#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdVolumeInfo.h"
#include "ebsd/ScanFile.h"
#include "ebsd/ScanStackImport.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A .ang of rows x cols points (a hexagonal grid: rows of cols and cols - 1
// points); point n has phi1 = n / 100, CI 0.5 and phase 1; the file holds
// the first `lines` data lines (all when negative).
std::string AngFile(int cols, int rows, bool hexagonal, long lines = -1)
{
  std::string s = "# TEM_PIXperUM 1.0\n# x-star 0.5\n# y-star 0.5\n# z-star 0.5\n# WorkingDistance 15\n#\n"
                  "# Phase 1\n# MaterialName  \tNickel\n# Formula \tNi\n# Symmetry 43\n"
                  "# LatticeConstants 3.5 3.5 3.5 90 90 90\n# NumberFamilies 0\n#\n";
  const int even = hexagonal ? cols - 1 : cols;
  s += std::string("# GRID: ") + (hexagonal ? "HexGrid" : "SqrGrid") + "\n# XSTEP: 2.0\n# YSTEP: 1.5\n";
  s += "# NCOLS_ODD: " + std::to_string(cols) + "\n# NCOLS_EVEN: " + std::to_string(even) +
       "\n# NROWS: " + std::to_string(rows) + "\n#\n# OPERATOR: x\n# SAMPLEID: x\n# SCANID: x\n#\n";
  long n = 0;
  for(int r = 0; r < rows; ++r)
  {
    const int length = r % 2 == 0 ? cols : even;
    for(int j = 0; j < length && (lines < 0 || n < lines); ++j, ++n)
    {
      const double x = 2.0 * j + (hexagonal && r % 2 != 0 ? 1.0 : 0.0);
      char line[200];
      std::snprintf(line, sizeof line, "%.4f 0.1 0.2 %.4f %.4f 100.0 0.5 1 0 0.5\n", n / 100.0, x, 1.5 * r);
      s += line;
    }
  }
  return s;
}

TEST(ScanFile, FormatOfAPathByItsExtensionInAnyCase)
{
  struct Case
  {
    const char* path;
    const char* format; // null: no format
  };
  const Case cases[] = {{"scan.ang", "ang"}, {"SCAN.ANG", "ang"}, {"dir/scan.Ctf", "ctf"}, {"scan.txt", nullptr},
                        {"scan", nullptr},   {"dir.ang/scan", nullptr}, {"scan.ang.bak", nullptr}};
  for(const Case& c : cases)
  {
    const Ebsd::ScanFormat* format = Ebsd::scanFormatOf(c.path);
    EXPECT_EQ(format == nullptr ? std::string("none") : std::string(format->name()),
              c.format == nullptr ? std::string("none") : std::string(c.format))
        << c.path;
  }
  EXPECT_EQ(Ebsd::knownScanExtensions(), ".ang, .ctf");
}

TEST(ScanFile, RefusalsBeforeAndByTheReader)
{
  EbsdTest::TempDir dir;
  std::filesystem::create_directory(dir.path("folder.ang"));
  const std::string fifo = dir.path("pipe.ctf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case
  {
    std::string path;
    Ebsd::OpenedScan::Status status;
    int code;
  };
  const Case cases[] = {{dir.write("notes.txt", "x"), Ebsd::OpenedScan::Status::UnknownType, -100},
                        {dir.path("folder.ang"), Ebsd::OpenedScan::Status::NotRegularFile, -100},
                        {fifo, Ebsd::OpenedScan::Status::NotRegularFile, -100},
                        {dir.path("missing.ang"), Ebsd::OpenedScan::Status::Rejected, -100},
                        {dir.write("norows.ang", "# GRID: SqrGrid\n# NCOLS_EVEN: 3\n0 0 0\n"),
                         Ebsd::OpenedScan::Status::Rejected, -200}};
  for(const Case& c : cases)
  {
    std::vector<std::string> forwarded;
    Ebsd::ScanOpenOptions options;
    options.messages = [&forwarded](Orvex::MessageLevel, const std::string& text) { forwarded.push_back(text); };
    const Ebsd::OpenedScan scan = Ebsd::openScan(c.path, options);
    EXPECT_EQ(scan.status(), c.status) << c.path;
    EXPECT_EQ(scan.code(), c.code) << c.path;
    EXPECT_FALSE(scan.ok());
    EXPECT_EQ(scan.numberOfPoints(), 0u);
    EXPECT_TRUE(scan.indexedPoints().empty());
    // What openScan refuses itself it names; what a reader refuses, the
    // reader's messages say, kept on the scan and passed on as they came.
    EXPECT_EQ(scan.problem().empty(), c.status == Ebsd::OpenedScan::Status::Rejected) << c.path;
    EXPECT_EQ(scan.messages().size(), forwarded.size()) << c.path;
    EXPECT_EQ(!forwarded.empty(), c.status == Ebsd::OpenedScan::Status::Rejected) << c.path;
  }
}

TEST(ScanFile, TheViewOfASquareAndAHexagonalScan)
{
  EbsdTest::TempDir dir;
  const std::string square = dir.write("square.ang", AngFile(4, 3, false));
  Ebsd::ScanOpenOptions quiet;
  quiet.messages = [](Orvex::MessageLevel, const std::string&) {};
  Ebsd::OpenedScan scan = Ebsd::openScan(square, quiet);
  ASSERT_TRUE(scan.ok()) << scan.messageText();
  EXPECT_EQ(scan.formatName(), "ang");
  EXPECT_EQ(scan.width(), 4);
  EXPECT_EQ(scan.height(), 3);
  EXPECT_EQ(scan.numberOfPoints(), 12u);
  EXPECT_EQ(scan.pointsRead(), 12u);
  EXPECT_FALSE(scan.geometry().hexagonal);
  EXPECT_EQ(scan.geometry().imageXStep, 2.0f);
  EXPECT_EQ(scan.columns().size(), 10u);
  EXPECT_EQ(scan.columns().front().name, Ebsd::Ang::Phi1);
  EXPECT_FALSE(scan.angleColumns().degrees);
  ASSERT_NE(scan.phi1(), nullptr);
  EXPECT_FLOAT_EQ(scan.phi1()[11], 0.11f);
  EXPECT_EQ(scan.phaseValues()[0], 1);
  ASSERT_EQ(scan.phases().getPhases().size(), 1u);
  EXPECT_EQ(scan.phases().getPhases()[0].name, "Nickel");
  EXPECT_EQ(scan.indexedPoints(), std::vector<unsigned char>(12, 1));
  // A column given up is the caller's; the scan no longer holds it.
  void* phi = scan.releaseColumn(Ebsd::Ang::Phi);
  ASSERT_NE(phi, nullptr);
  EXPECT_EQ(scan.column(Ebsd::Ang::Phi), nullptr);
  EbsdReader::freeReleasedArray(phi);

  // A hexagonal grid of rows of 4 and 3 points: as its square image of
  // 2 x 4 - 1 = 7 columns with half the step, or as the file holds it.
  const std::string hex = dir.write("hex.ang", AngFile(4, 3, true));
  for(bool asSquare : {true, false})
  {
    Ebsd::ScanOpenOptions options = quiet;
    options.hexGridAsSquare = asSquare;
    const Ebsd::OpenedScan h = Ebsd::openScan(hex, options);
    ASSERT_TRUE(h.ok()) << h.messageText();
    const Ebsd::ScanGeometry& g = h.geometry();
    EXPECT_TRUE(g.hexagonal);
    EXPECT_EQ(g.oddCols, 4);
    EXPECT_EQ(g.evenCols, 3);
    EXPECT_EQ(g.imageWidth, 7);
    EXPECT_EQ(g.imageHeight, 3);
    EXPECT_EQ(g.imageXStep, 1.0f);
    EXPECT_EQ(g.imageYStep, 1.5f);
    EXPECT_EQ(h.width(), asSquare ? 7 : 4);
    EXPECT_EQ(h.numberOfPoints(), asSquare ? 21u : 11u);
  }

  // The header alone: the grid and the phases, no columns.
  Ebsd::ScanOpenOptions header = quiet;
  header.headerOnly = true;
  const Ebsd::OpenedScan h = Ebsd::openScan(hex, header);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h.geometry().imageWidth, 7);
  EXPECT_EQ(h.phases().getPhases().size(), 1u);
  EXPECT_EQ(h.phi1(), nullptr);
}

TEST(ScanFile, StackImportWritesTheVolumeOrNothing)
{
  EbsdTest::TempDir dir;
  const std::string a = dir.write("a.ang", AngFile(4, 3, false));
  const std::string b = dir.write("b.ang", AngFile(5, 2, false));
  const std::string output = dir.path("v.h5ebsd");
  std::vector<std::string> progress;
  Ebsd::StackImportOptions options;
  options.zStart = 3;
  options.progress = [&progress](const std::string& line) { progress.push_back(line); };
  options.messages = [](Orvex::MessageLevel, const std::string&) {};
  const Ebsd::StackImportResult done = Ebsd::importScanStack({a, b}, output, options);
  ASSERT_TRUE(done.ok) << (done.errors.empty() ? "" : done.errors.front());
  EXPECT_EQ(done.slices, 2u);
  EXPECT_EQ(done.root.xPoints, 5);
  EXPECT_EQ(done.root.yPoints, 3);
  EXPECT_EQ(done.root.zStartIndex, 3);
  EXPECT_EQ(done.root.zEndIndex, 4);
  EXPECT_EQ(done.root.manufacturer, Ebsd::Ang::Manufacturer);
  EXPECT_EQ(progress, std::vector<std::string>({"slice 1 of 2: " + a, "slice 2 of 2: " + b}));
  H5EbsdVolumeInfo::Pointer info = H5EbsdVolumeInfo::New();
  info->setFileName(output);
  EXPECT_GE(info->readVolumeInfo(), 0);

  // Refused before anything is written: the output exists; a scan of no
  // format; the formats mixed; bad arguments.
  const std::string ctf = dir.write("c.ctf", "Channel Text File\n");
  struct Case
  {
    std::vector<std::string> scans;
    bool replace;
    float zResolution;
    const char* error;
    bool badArguments;
  };
  const Case cases[] = {{{a}, false, 1.0f, "exists; give --force", false},
                        {{a, dir.write("n.txt", "x")}, true, 1.0f, "neither a .ang nor a .ctf scan", false},
                        {{a, ctf}, true, 1.0f, "mix .ang and .ctf", false},
                        {{a}, true, std::nanf(""), "finite", true},
                        {{a, dir.write("bad.ang", "# GRID: SqrGrid\n# NROWS: 2\n")}, true, 1.0f,
                         "slice 2 of 2: the header of", false}};
  for(const Case& c : cases)
  {
    Ebsd::StackImportOptions o = options;
    o.replace = c.replace;
    o.zResolution = c.zResolution;
    const Ebsd::StackImportResult refused = Ebsd::importScanStack(c.scans, output, o);
    EXPECT_FALSE(refused.ok) << c.error;
    EXPECT_EQ(refused.badArguments, c.badArguments) << c.error;
    ASSERT_FALSE(refused.errors.empty());
    EXPECT_NE(refused.errors.front().find(c.error), std::string::npos) << refused.errors.front();
  }
  // Nothing is left beside the volume, which is as it was.
  std::vector<std::string> left;
  for(const auto& entry : std::filesystem::directory_iterator(dir.root()))
  {
    const std::string name = entry.path().filename().string();
    if(name.find(".importing-") != std::string::npos)
    {
      left.push_back(name);
    }
  }
  EXPECT_TRUE(left.empty());
  EXPECT_GE(info->readVolumeInfo(), 0);
}
} // namespace
