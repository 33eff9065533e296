// openScan and the table of formats: the format of a path, the refusals
// before any reader runs, the view of a scan read, and the stack importer
// built on them.

#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdVolumeInfo.h"
#include "ebsd/ScanFile.h"
#include "ebsd/ScanStackImport.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A .ang of rows x cols points (a hexagonal grid: rows of cols and even
// points, by default cols - 1); point n has phi1 = n / 100, image quality n,
// CI 0.5 and phase 1; the file holds the first `lines` data lines (all when
// negative).
std::string AngFile(int cols, int rows, bool hexagonal, long lines = -1, int even = -1)
{
  std::string s = "# TEM_PIXperUM 1.0\n# x-star 0.5\n# y-star 0.5\n# z-star 0.5\n# WorkingDistance 15\n#\n"
                  "# Phase 1\n# MaterialName  \tNickel\n# Formula \tNi\n# Symmetry 43\n"
                  "# LatticeConstants 3.5 3.5 3.5 90 90 90\n# NumberFamilies 0\n#\n";
  if(even < 0)
  {
    even = hexagonal ? cols - 1 : cols;
  }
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
      std::snprintf(line, sizeof line, "%.4f 0.1 0.2 %.4f %.4f %ld.0 0.5 1 0 0.5\n", n / 100.0, x, 1.5 * r, n);
      s += line;
    }
  }
  return s;
}

// A .ctf of rows x cols points, point n with band contrast n and phase 1,
// the first `lines` data lines (all when negative).
std::string CtfFile(int cols, int rows, long lines = -1)
{
  std::string s = "Channel Text File\nPrj\tx\nAuthor\tx\nJobMode\tGrid\nXCells\t" + std::to_string(cols) +
                  "\nYCells\t" + std::to_string(rows) +
                  "\nXStep\t1\nYStep\t1\nAcqE1\t0\nAcqE2\t0\nAcqE3\t0\n"
                  "Euler angles refer to Sample Coordinate system (CS0)!\tMag\t100\tCoverage\t100\tDevice\t0\tKV\t20\t"
                  "TiltAngle\t70\tTiltAxis\t0\nPhases\t1\n3.6;3.6;3.6\t90;90;90\tNickel\t11\t225\n"
                  "Phase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n";
  for(long n = 0; n < static_cast<long>(cols) * rows && (lines < 0 || n < lines); ++n)
  {
    s += "1\t" + std::to_string(n % cols) + "\t" + std::to_string(n / cols) + "\t6\t0\t10\t20\t30\t0.5\t" +
         std::to_string(n) + "\t100\n";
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
  EXPECT_EQ(Ebsd::knownScanExtensions(), ".ang, .ctf, .cpr, .h5, .h5oina");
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
                        {{a, dir.write("n.txt", "x")}, true, 1.0f, "not a scan of a format that can be imported (.ang, .ctf, .cpr, .h5, .h5oina)", false},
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

// The file line each point of a complete read came from: the marker column
// (image quality, band contrast) holds it.
std::vector<long> sourceLines(const Ebsd::OpenedScan& scan, const std::string& marker)
{
  std::vector<long> lines(scan.numberOfPoints());
  for(size_t k = 0; k < lines.size(); ++k)
  {
    lines[k] = scan.columnType(marker) == Ebsd::Int32 ? static_cast<const int*>(scan.column(marker))[k]
                                                      : std::lround(static_cast<const float*>(scan.column(marker))[k]);
  }
  return lines;
}

// Points after the end of a file that ended early are unindexed, wherever
// the reorientation puts them and whichever rows a piece holds: the mask of
// a truncated file is "the point's line is among the lines" of the complete
// file read the same way.
TEST(ScanFile, PointsTheFileDidNotSupplyAreUnindexed)
{
  EbsdTest::TempDir dir;
  struct Grid
  {
    const char* name;
    std::string complete;
    std::string (*truncated)(long lines);
    const char* marker;
    long totalLines;
  };
  const Grid grids[] = {
      {"square.ang", AngFile(5, 4, false), [](long l) { return AngFile(5, 4, false, l); }, "Image Quality", 20},
      {"hex.ang", AngFile(5, 4, true), [](long l) { return AngFile(5, 4, true, l); }, "Image Quality", 18},
      {"grid.ctf", CtfFile(5, 4), [](long l) { return CtfFile(5, 4, l); }, "BandContrast", 20}};
  Ebsd::ScanOpenOptions quiet;
  quiet.messages = [](Orvex::MessageLevel, const std::string&) {};
  for(const Grid& grid : grids)
  {
    const std::string complete = dir.write(std::string("complete-") + grid.name, grid.complete);
    for(long lines : {1L, 7L, grid.totalLines - 1})
    {
      const std::string truncated = dir.write(std::to_string(lines) + "-" + grid.name, grid.truncated(lines));
      for(const Ebsd::NamedScanOrigin& origin : Ebsd::ScanOriginNames)
      {
        Ebsd::ScanOpenOptions options = quiet;
        options.origin = origin.origin;
        const Ebsd::OpenedScan whole = Ebsd::openScan(complete, options);
        const Ebsd::OpenedScan cut = Ebsd::openScan(truncated, options);
        ASSERT_TRUE(whole.ok() && cut.ok()) << grid.name;
        ASSERT_EQ(cut.pointsRead(), static_cast<size_t>(lines));
        const std::vector<long> source = sourceLines(whole, grid.marker);
        std::vector<unsigned char> expected(source.size());
        for(size_t k = 0; k < source.size(); ++k)
        {
          expected[k] = source[k] < lines ? 1 : 0;
        }
        const std::vector<unsigned char> mask = cut.indexedPoints();
        EXPECT_EQ(mask, expected) << grid.name << ", " << lines << " lines, origin " << origin.name;

        // Pieces of two rows hold those rows of the mask.
        for(size_t first : {size_t(0), size_t(1), size_t(2)})
        {
          const size_t cols = static_cast<size_t>(cut.width());
          std::vector<unsigned char> piece;
          if(std::string(grid.marker) == Ebsd::Ctf::BandContrast)
          {
            CtfReader reader;
            reader.setMessageSink(quiet.messages);
            reader.setFileName(truncated);
            Ebsd::applyOrigin(reader, origin.origin);
            reader.setRowRange(first, 2);
            ASSERT_GE(reader.readFile(), 0);
            piece = ScanPhases::IndexedPoints(reader);
          }
          else
          {
            AngReader reader;
            reader.setMessageSink(quiet.messages);
            reader.setHexGridAsSquare(true);
            reader.setFileName(truncated);
            Ebsd::applyOrigin(reader, origin.origin);
            reader.setRowRange(first, 2);
            ASSERT_GE(reader.readFile(), 0);
            piece = ScanPhases::IndexedPoints(reader);
          }
          EXPECT_EQ(piece, std::vector<unsigned char>(mask.begin() + first * cols, mask.begin() + (first + 2) * cols))
              << grid.name << ", " << lines << " lines, origin " << origin.name << ", rows from " << first;
        }
      }
    }
  }
}

// The square image of a hexagonal grid whose rows differ in length by more
// than a point: image points farther than half a step from every point of
// their row were filled by no point of the file and are unindexed; so are
// the points of a hexagonal grid read as the file holds it once the file
// ends.
TEST(ScanFile, HexagonalImagePointsThatNoFilePointFillsAreUnindexed)
{
  EbsdTest::TempDir dir;
  Ebsd::ScanOpenOptions quiet;
  quiet.messages = [](Orvex::MessageLevel, const std::string&) {};
  struct Case
  {
    int odd;
    int even;
    int rows;
  };
  for(const Case& c : {Case{2, 5, 3}, Case{6, 2, 4}, Case{4, 3, 3}, Case{3, 3, 2}, Case{4, 0, 1}})
  {
    const std::string path = dir.write("hex.ang", AngFile(c.odd, c.rows, true, -1, c.even));
    const Ebsd::OpenedScan scan = Ebsd::openScan(path, quiet);
    ASSERT_TRUE(scan.ok()) << scan.messageText();
    const int width = scan.width();
    ASSERT_EQ(width, std::max(2 * c.odd - 1, 2 * c.even));
    // The file's x step is 2, the image's 1: image point i lies at x = i;
    // the points of rows 0, 2, ... at 0, 2, ..., of rows 1, 3, ... at 1, 3, ...
    std::vector<unsigned char> expected;
    for(int r = 0; r < c.rows; ++r)
    {
      const int length = r % 2 == 0 ? c.odd : c.even;
      for(int i = 0; i < width; ++i)
      {
        bool near = false;
        for(int j = 0; j < length; ++j)
        {
          near = near || std::abs(i - (2 * j + r % 2)) <= 1;
        }
        expected.push_back(near ? 1 : 0);
      }
    }
    EXPECT_EQ(scan.indexedPoints(), expected) << c.odd << " / " << c.even << " x " << c.rows;
  }

  // As the file holds it: the points in file order, the missing ones last.
  Ebsd::ScanOpenOptions asInFile = quiet;
  asInFile.hexGridAsSquare = false;
  const Ebsd::OpenedScan raw = Ebsd::openScan(dir.write("cut.ang", AngFile(4, 3, true, 6)), asInFile);
  ASSERT_TRUE(raw.ok());
  ASSERT_EQ(raw.numberOfPoints(), 11u);
  std::vector<unsigned char> expected(11, 0);
  std::fill(expected.begin(), expected.begin() + 6, 1);
  EXPECT_EQ(raw.indexedPoints(), expected);
}

// Every byte of a column, for comparing two reads.
std::vector<unsigned char> columnBytes(const Ebsd::OpenedScan& scan, const std::string& name)
{
  const unsigned char* data = static_cast<const unsigned char*>(scan.column(name));
  return data == nullptr ? std::vector<unsigned char>()
                         : std::vector<unsigned char>(data, data + 4 * scan.numberOfPoints());
}

// Files whose lines end in '\r' alone read as the same files with '\n'.
TEST(ScanFile, LinesEndingInCarriageReturnsReadAsLineFeeds)
{
  EbsdTest::TempDir dir;
  const std::pair<const char*, std::string> files[] = {{"scan.ang", AngFile(5, 4, false)},
                                                       {"hex.ang", AngFile(5, 4, true)},
                                                       {"scan.ctf", CtfFile(5, 4)}};
  Ebsd::ScanOpenOptions quiet;
  quiet.messages = [](Orvex::MessageLevel, const std::string&) {};
  for(const auto& file : files)
  {
    std::string cr = file.second;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    const Ebsd::OpenedScan lf = Ebsd::openScan(dir.write(std::string("lf-") + file.first, file.second), quiet);
    const Ebsd::OpenedScan mac = Ebsd::openScan(dir.write(std::string("cr-") + file.first, cr), quiet);
    ASSERT_TRUE(lf.ok());
    ASSERT_TRUE(mac.ok()) << file.first << ": " << mac.messageText();
    EXPECT_EQ(mac.messageText(), "") << file.first;
    EXPECT_EQ(mac.numberOfPoints(), lf.numberOfPoints());
    EXPECT_EQ(mac.pointsRead(), lf.pointsRead());
    EXPECT_EQ(mac.reader()->getOriginalHeader().size(), lf.reader()->getOriginalHeader().size()) << file.first;
    for(const Ebsd::ScanColumn& column : lf.columns())
    {
      EXPECT_EQ(columnBytes(mac, column.name), columnBytes(lf, column.name)) << file.first << " " << column.name;
    }
    EXPECT_EQ(mac.phases().getPhases().size(), 1u);
  }
}

// An .ang without a "# Phase" line (as real exports are written): the
// phase keys before any Phase line are the file's one phase. A header with
// no phase at all is refused by the stack importer: no reader takes a volume
// without phases.
TEST(ScanFile, AngWithoutAPhaseLineHasOnePhase)
{
  EbsdTest::TempDir dir;
  std::string text = AngFile(4, 3, false);
  text.erase(text.find("# Phase 1\n"), std::string("# Phase 1\n").size());
  Ebsd::ScanOpenOptions quiet;
  quiet.messages = [](Orvex::MessageLevel, const std::string&) {};
  const std::string path = dir.write("single.ang", text);
  const Ebsd::OpenedScan scan = Ebsd::openScan(path, quiet);
  ASSERT_TRUE(scan.ok());
  ASSERT_EQ(scan.phases().getPhases().size(), 1u);
  EXPECT_EQ(scan.phases().getPhases()[0].index, 1);
  EXPECT_EQ(scan.phases().getPhases()[0].name, "Nickel");
  EXPECT_EQ(scan.phases().laueGroupOf(1), 11);
  EXPECT_EQ(scan.phases().laueGroupOf(0), 11);

  Ebsd::StackImportOptions options;
  options.messages = quiet.messages;
  const Ebsd::StackImportResult done = Ebsd::importScanStack({path}, dir.path("v.h5ebsd"), options);
  ASSERT_TRUE(done.ok);
  H5EbsdVolumeInfo::Pointer info = H5EbsdVolumeInfo::New();
  info->setFileName(dir.path("v.h5ebsd"));
  EXPECT_GE(info->readVolumeInfo(), 0);

  std::string none = text;
  for(const char* key : {"# MaterialName  \tNickel\n", "# Formula \tNi\n", "# Symmetry 43\n",
                         "# LatticeConstants 3.5 3.5 3.5 90 90 90\n", "# NumberFamilies 0\n"})
  {
    none.erase(none.find(key), std::string(key).size());
  }
  const Ebsd::StackImportResult refused =
      Ebsd::importScanStack({path, dir.write("none.ang", none)}, dir.path("w.h5ebsd"), options);
  EXPECT_FALSE(refused.ok);
  ASSERT_FALSE(refused.errors.empty());
  EXPECT_NE(refused.errors.front().find("slice 2 of 2: " + dir.path("none.ang") + " names no phase"),
            std::string::npos)
      << refused.errors.front();
  EXPECT_FALSE(std::filesystem::exists(dir.path("w.h5ebsd")));
}

// A hexagonal grid of one row has no even rows: its NCOLS_EVEN widens
// nothing, and no more is allocated than the file can hold.
TEST(ScanFile, OneRowHexagonalGridIgnoresNcolsEven)
{
  EbsdTest::TempDir dir;
  std::string text = AngFile(6, 1, true);
  const std::string even = "# NCOLS_EVEN: 5\n";
  text.replace(text.find(even), even.size(), "# NCOLS_EVEN: 200000000\n");
  Ebsd::ScanOpenOptions quiet;
  quiet.messages = [](Orvex::MessageLevel, const std::string&) {};
  for(bool asSquare : {true, false})
  {
    Ebsd::ScanOpenOptions options = quiet;
    options.hexGridAsSquare = asSquare;
    const Ebsd::OpenedScan scan = Ebsd::openScan(dir.write("row.ang", text), options);
    ASSERT_TRUE(scan.ok()) << scan.messageText();
    EXPECT_EQ(scan.width(), asSquare ? 11 : 6);
    EXPECT_EQ(scan.geometry().imageWidth, 11);
    EXPECT_EQ(scan.numberOfPoints(), asSquare ? 11u : 6u);
    EXPECT_EQ(scan.indexedPoints(), std::vector<unsigned char>(scan.numberOfPoints(), 1));
  }
}
} // namespace
