// Row ranges (EbsdReader::setRowRange): every column of a range holds the
// whole read's values at the same place, for every scan origin, thread count
// and file shape (LF, CR LF, decimal commas, a final line without a line
// break, truncated files), only the data lines of the range are parsed, and
// the messages are the whole read's; files whose rows cannot be found from
// their coordinates are read from the start of their data, with a message.
#include <algorithm>
#include <sstream>
#include <type_traits>
#include <string>
#include <vector>

#include "ebsd/EbsdConstants.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/ebsd/EbsdTestUtils.h"
#include "tools/orvex/SampleScan.h"

namespace
{
using Orvex::SampleScan::Format;

// A file made from a generated scan, changed as the case says.
struct FileCase
{
  const char* name;
  Format format;
  bool crlf;
  bool decimalComma;
  size_t keepLines;       // data lines written (0: all); the last one may be cut
  size_t cutLastAt;       // characters kept of the last line written (0: all of it)
  bool dropFinalBreak;    // the file ends without its last line break
  const char* change;     // "" or: "swap" two lines, "long" line, "nostep" header, "noxy" coordinates
  bool fallsBack;         // some range is read from the start of the data
  bool hexagonal = false; // .ang on a hexagonal grid (rows of 13 and 12 points), read as its square image
};

// Fields (library names) of each format, every column the reader has.
std::vector<std::string> fieldsOf(Format format)
{
  if(format == Format::Ang)
  {
    return {Ebsd::Ang::Phi1,       Ebsd::Ang::Phi,       Ebsd::Ang::Phi2,      Ebsd::Ang::ImageQuality,
            Ebsd::Ang::ConfidenceIndex, Ebsd::Ang::PhaseData, Ebsd::Ang::XPosition, Ebsd::Ang::YPosition,
            Ebsd::Ang::SEMSignal,  Ebsd::Ang::Fit};
  }
  return {Ebsd::Ctf::Phase,  Ebsd::Ctf::X,      Ebsd::Ctf::Y,      Ebsd::Ctf::BandCount,
          Ebsd::Ctf::Error,  Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3,
          Ebsd::Ctf::MeanAngularDeviation, Ebsd::Ctf::BandContrast, Ebsd::Ctf::BandSlope};
}

constexpr int Cols = 13;
constexpr int Rows = 11;

std::string fileText(const FileCase& c)
{
  Orvex::SampleScan::Options o;
  o.format = c.format;
  o.cols = Cols;
  o.rows = Rows;
  o.phases = 2;
  o.seed = 7;
  o.crlf = c.crlf;
  o.decimalComma = c.decimalComma;
  o.hexGrid = c.hexagonal;
  o.evenCols = c.hexagonal ? Cols - 1 : 0;
  const Orvex::SampleScan::Generator gen(o);
  std::string header = gen.headerText();
  const std::string change = c.change;
  if(change == "nostep")
  {
    const std::string key = c.format == Format::Ang ? "# XSTEP: 0.5" : "XStep\t0";
    const size_t at = header.find(key);
    EXPECT_NE(at, std::string::npos);
    header.replace(at, key.size(), c.format == Format::Ang ? "# XSTEP: 0.0" : "XStep\t-");
  }
  std::vector<std::string> lines;
  for(size_t k = 0; k < gen.numPoints(); ++k)
  {
    lines.push_back(gen.dataLine(k));
  }
  if(change == "swap")
  {
    const size_t row4 = c.hexagonal ? 50 : 52; // the first point of row 4
    std::swap(lines[row4], lines[row4 + 1]);
  }
  if(change == "long")
  {
    lines[78].insert(lines[78].size() - (c.crlf ? 2 : 1), std::string(1100, ' ')); // row 6 starts with it
  }
  if(change == "noxy")
  {
    for(std::string& line : lines)
    {
      line = c.format == Format::Ang ? "0 0 0 x y\n" : "1\tx\ty\n";
    }
  }
  if(c.keepLines > 0)
  {
    lines.resize(c.keepLines);
  }
  if(c.cutLastAt > 0)
  {
    lines.back().resize(c.cutLastAt);
  }
  std::string text = header;
  for(const std::string& line : lines)
  {
    text += line;
  }
  if(c.dropFinalBreak)
  {
    while(!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    {
      text.pop_back();
    }
  }
  return text;
}

// What a read left: every column as floats, the held rows, the lines
// parsed and the messages.
struct Read
{
  std::vector<std::vector<float>> columns;
  size_t firstRow = 0;
  size_t rows = 0;
  size_t linesParsed = 0;
  std::string messages;
};

template <typename Reader>
Read readScan(const std::string& path, Format format, int origin, int threads, size_t first, size_t count)
{
  Reader reader;
  if constexpr(std::is_same<Reader, AngReader>::value)
  {
    reader.setHexGridAsSquare(true);
  }
  reader.setFileName(path);
  reader.setRotateSlice(origin == 1 || origin == 3);
  reader.setReorderArray(origin == 2 || origin == 3);
  reader.setAlignEulers(origin != 0);
  reader.setNumThreads(threads);
  reader.setRowRange(first, count);
  Read r;
  int result = 0;
  r.messages = EbsdTest::captureStdout([&] { result = reader.readFile(); });
  EXPECT_GE(result, 0) << r.messages;
  r.firstRow = reader.getFirstRowHeld();
  r.rows = reader.getNumberOfRowsHeld();
  r.linesParsed = reader.getNumberOfLinesParsed();
  for(const std::string& field : fieldsOf(format))
  {
    const void* data = reader.getPointerByName(field);
    std::vector<float> values(reader.getNumberOfElements());
    for(size_t k = 0; data != nullptr && k < values.size(); ++k)
    {
      values[k] = reader.getPointerType(field) == Ebsd::Int32 ? static_cast<float>(static_cast<const int*>(data)[k])
                                                             : static_cast<const float*>(data)[k];
    }
    r.columns.push_back(values);
  }
  return r;
}

std::vector<std::string> linesOf(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for(std::string line; std::getline(in, line);)
  {
    lines.push_back(line);
  }
  return lines;
}

class RowRange : public testing::TestWithParam<FileCase>
{
};

TEST_P(RowRange, EveryRangeHoldsTheWholeReadsValuesAndParsesOnlyItsLines)
{
  const FileCase& c = GetParam();
  EbsdTest::TempDir dir;
  const std::string path = dir.write(std::string("scan.") + (c.format == Format::Ang ? "ang" : "ctf"), fileText(c));
  const auto read = [&](int origin, int threads, size_t first, size_t count) {
    return c.format == Format::Ang ? readScan<AngReader>(path, c.format, origin, threads, first, count)
                                   : readScan<CtfReader>(path, c.format, origin, threads, first, count);
  };
  // Points of an image row; the data line of the first point of a file row.
  const size_t cols = c.hexagonal ? 2 * Cols - 1 : Cols;
  const auto rowStart = [&c](size_t row) {
    return c.hexagonal ? (row / 2) * (2 * Cols - 1) + (row % 2) * Cols : row * Cols;
  };
  // The data lines a whole read takes.
  const size_t fileLines = c.change == std::string("noxy") || c.keepLines == 0 ? rowStart(Rows) : c.keepLines;
  // The pieces of 2 and 3 ranks (neighbours share a row), one row, the last
  // row, and a range reaching past the scan.
  const std::vector<std::pair<size_t, size_t>> ranges = {{0, 6},  {5, 6}, {0, 4}, {3, 5}, {7, 4},
                                                         {4, 1}, {10, 1}, {9, 5}, {0, 11}};
  size_t fallBacks = 0;
  for(int origin = 0; origin < 4; ++origin)
  {
    const Read whole = read(origin, 1, 0, 0);
    ASSERT_EQ(whole.rows, size_t(Rows));
    const std::vector<std::string> wholeMessages = linesOf(whole.messages);
    for(const auto& range : ranges)
    {
      for(int threads : {1, 3})
      {
        SCOPED_TRACE("origin " + std::to_string(origin) + ", rows " + std::to_string(range.first) + " + " +
                     std::to_string(range.second) + ", threads " + std::to_string(threads));
        const Read part = read(origin, threads, range.first, range.second);
        const size_t count = std::min(range.second, Rows - range.first);
        ASSERT_EQ(part.firstRow, range.first);
        ASSERT_EQ(part.rows, count);
        for(size_t f = 0; f < whole.columns.size(); ++f)
        {
          const std::vector<float> expected(whole.columns[f].begin() + range.first * cols,
                                            whole.columns[f].begin() + (range.first + count) * cols);
          EXPECT_EQ(part.columns[f], expected) << fieldsOf(c.format)[f];
        }
        // The lines parsed: the rows the values are turned from, and the
        // rows themselves for their positions when those differ.
        const bool flipRows = (origin == 1 || origin == 3) != (origin == 2 || origin == 3);
        const size_t valueRow = flipRows ? Rows - range.first - count : range.first;
        size_t expectedLines = 0;
        for(size_t row : {valueRow, range.first})
        {
          const size_t line = rowStart(row);
          const size_t lines = rowStart(row + count) - line;
          expectedLines += line < fileLines ? std::min(lines, fileLines - line) : 0;
          if(valueRow == range.first || c.hexagonal) // a hexagonal image's positions are its own
          {
            break;
          }
        }
        if(count < size_t(Rows))
        {
          EXPECT_EQ(part.linesParsed, expectedLines);
        }
        // Every message is one the whole read gives, but for the one that
        // says the range is read from the start.
        bool toldFallBack = false;
        for(const std::string& line : linesOf(part.messages))
        {
          if(line.find("from the start of its data") != std::string::npos)
          {
            toldFallBack = true;
            continue;
          }
          EXPECT_NE(std::find(wholeMessages.begin(), wholeMessages.end(), line), wholeMessages.end()) << line;
        }
        fallBacks += toldFallBack ? 1 : 0;
        EXPECT_TRUE(c.fallsBack || !toldFallBack) << part.messages;
        const bool premature = whole.messages.find("Premature End Of File reached.") != std::string::npos;
        if(count < size_t(Rows))
        {
          EXPECT_EQ(part.messages.find("Premature End Of File reached.") != std::string::npos, premature);
        }
      }
    }
  }
  EXPECT_EQ(fallBacks > 0, c.fallsBack);
}

const FileCase FileCases[] = {
    {"AngLf", Format::Ang, false, false, 0, 0, false, "", false},
    {"AngCrlf", Format::Ang, true, false, 0, 0, false, "", false},
    {"AngNoFinalBreak", Format::Ang, false, false, 0, 0, true, "", false},
    {"AngTruncatedInRow7", Format::Ang, false, false, 97, 9, false, "", false},
    {"AngTruncatedAtLineEnd", Format::Ang, true, false, 30, 0, false, "", false},
    {"AngTruncatedInFirstRow", Format::Ang, false, false, 5, 0, true, "", false},
    {"CtfLf", Format::Ctf, false, false, 0, 0, false, "", false},
    {"CtfCommaCrlf", Format::Ctf, true, true, 0, 0, false, "", false},
    {"CtfCommaNoFinalBreak", Format::Ctf, false, true, 0, 0, true, "", false},
    {"CtfTruncated", Format::Ctf, false, true, 120, 6, false, "", false},
    {"AngLinesOutOfOrder", Format::Ang, false, false, 0, 0, false, "swap", true},
    {"CtfLongLine", Format::Ctf, true, false, 0, 0, false, "long", true},
    {"AngNoStep", Format::Ang, false, false, 0, 0, false, "nostep", true},
    {"AngNoCoordinates", Format::Ang, false, false, 0, 0, false, "noxy", true},
    {"HexLf", Format::Ang, false, false, 0, 0, false, "", false, true},
    {"HexCrlfNoFinalBreak", Format::Ang, true, false, 0, 0, true, "", false, true},
    {"HexTruncatedInRow5", Format::Ang, false, false, 70, 11, false, "", false, true},
    {"HexLinesOutOfOrder", Format::Ang, false, false, 0, 0, false, "swap", true, true},
};

INSTANTIATE_TEST_SUITE_P(Files, RowRange, testing::ValuesIn(FileCases),
                         [](const testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });
// A scan of some MB, where the rows are found by probing lines near
// interpolated offsets (not only by stepping from the data start): the
// pieces of three ranks hold the whole read's values, each parsing its own
// lines only.
TEST(RowRangeLarge, PiecesOfThreeRanksFindTheirRowsByProbing)
{
  EbsdTest::TempDir dir;
  for(Format format : {Format::Ang, Format::Ctf})
  {
    Orvex::SampleScan::Options o;
    o.format = format;
    o.cols = 300;
    o.rows = 120;
    o.crlf = format == Format::Ctf;
    o.decimalComma = format == Format::Ctf;
    const std::string path = dir.path(format == Format::Ang ? "big.ang" : "big.ctf");
    std::string error;
    ASSERT_TRUE(Orvex::SampleScan::writeSampleScan(o, path, error)) << error;
    const auto read = [&](int origin, size_t first, size_t count) {
      return format == Format::Ang ? readScan<AngReader>(path, format, origin, 2, first, count)
                                   : readScan<CtfReader>(path, format, origin, 2, first, count);
    };
    for(int origin : {0, 1})
    {
      const Read whole = read(origin, 0, 0);
      for(const auto& piece : std::vector<std::pair<size_t, size_t>>{{0, 40}, {39, 41}, {79, 41}})
      {
        SCOPED_TRACE(std::to_string(origin) + ": " + std::to_string(piece.first));
        const Read part = read(origin, piece.first, piece.second);
        for(size_t f = 0; f < whole.columns.size(); ++f)
        {
          const std::vector<float> expected(whole.columns[f].begin() + piece.first * 300,
                                            whole.columns[f].begin() + (piece.first + piece.second) * 300);
          EXPECT_EQ(part.columns[f], expected) << fieldsOf(format)[f];
        }
        const bool twoPasses = origin == 1 && piece.first != 120 - piece.first - piece.second;
        EXPECT_EQ(part.linesParsed, (twoPasses ? 2 : 1) * piece.second * 300);
        EXPECT_EQ(part.messages, "");
      }
    }
  }
}
} // namespace
