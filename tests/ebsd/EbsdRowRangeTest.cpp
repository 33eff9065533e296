// Row ranges (EbsdReader::setRowRange): every column of a range holds the
// whole read's values at the same place, for every scan origin, thread count
// and file shape (LF, CR LF, decimal commas, a final line without a line
// break, truncated files, lines that do not follow the grid: out of order,
// removed, repeated, short rows, positions missing or off the grid), only the
// data lines of the range are parsed, and the messages are the whole read's.
// Ranks that share their work (setRankExchange, as threads here) hold the
// same values and, where the file's lines follow the grid, parse each line
// once, but for the rows their pieces share.
#include <algorithm>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ebsd/EbsdConstants.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"
#include "fuzz/RowRangeFuzzing.h"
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
  // "" or: "swap" two lines, "long" line, "nostep" header, "noxy" coordinates,
  // "drop" a line, "repeat" a line, "short" row (three lines fewer), "lasty0"
  // (the last line's Y is 0)
  const char* change;
  bool hexagonal = false; // .ang on a hexagonal grid (rows of cols and cols - 1 points), read as its square image
  int cols = 13;
  int rows = 11;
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

std::string fileText(const FileCase& c, size_t* dataLines = nullptr)
{
  Orvex::SampleScan::Options o;
  o.format = c.format;
  o.cols = c.cols;
  o.rows = c.rows;
  o.phases = 2;
  o.seed = 7;
  o.crlf = c.crlf;
  o.decimalComma = c.decimalComma;
  o.hexGrid = c.hexagonal;
  o.evenCols = c.hexagonal ? c.cols - 1 : 0;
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
  const size_t middle = lines.size() / 2;
  if(change == "drop")
  {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(middle));
  }
  if(change == "repeat")
  {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(middle), lines[middle]);
  }
  if(change == "short")
  {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(middle), lines.begin() + static_cast<std::ptrdiff_t>(middle + 3));
  }
  if(change == "lasty0")
  {
    // Y is the fifth field of a .ang line, the third of a .ctf line.
    std::string& last = lines.back();
    const char separator = c.format == Format::Ang ? ' ' : '\t';
    const int field = c.format == Format::Ang ? 4 : 2;
    size_t begin = 0;
    for(int f = 0; f < field; ++f)
    {
      begin = last.find_first_not_of(separator, last.find_first_of(separator, last.find_first_not_of(separator, begin)));
    }
    const size_t end = last.find_first_of(separator, begin);
    last.replace(begin, end - begin, "0");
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
  if(dataLines != nullptr)
  {
    *dataLines = lines.size();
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

// The pieces of 2 and 3 ranks (neighbours share a row), single rows, a range
// reaching past the scan and the whole scan as a range.
std::vector<std::pair<size_t, size_t>> rangesOf(size_t rows)
{
  std::vector<std::pair<size_t, size_t>> ranges;
  for(size_t pieces : {2, 3})
  {
    for(size_t p = 0; p < pieces; ++p)
    {
      size_t first = 0;
      size_t count = 0;
      OrvexFuzz::pieceRows(rows, p, pieces, first, count);
      if(count > 0)
      {
        ranges.emplace_back(first, count);
      }
    }
  }
  for(size_t row : {size_t(0), rows / 2, rows - 1})
  {
    ranges.emplace_back(row, 1);
  }
  ranges.emplace_back(rows > 2 ? rows - 2 : 0, 5);
  ranges.emplace_back(0, rows);
  return ranges;
}

// Points of an image row; the data line of the first point of a file row.
size_t imageCols(const FileCase& c)
{
  return c.hexagonal ? 2 * static_cast<size_t>(c.cols) - 1 : static_cast<size_t>(c.cols);
}
size_t rowStartOf(const FileCase& c, size_t row)
{
  const size_t cols = static_cast<size_t>(c.cols);
  return c.hexagonal ? (row / 2) * (2 * cols - 1) + (row % 2) * cols : row * cols;
}

// The lines a range of `count` rows from `first` parses alone: the rows the
// values are turned from, and the rows themselves for their positions when
// those differ (a hexagonal image's positions are its own).
size_t linesOfRange(const FileCase& c, int origin, size_t first, size_t count, size_t fileLines)
{
  const size_t rows = static_cast<size_t>(c.rows);
  const bool flipRows = (origin == 1 || origin == 3) != (origin == 2 || origin == 3);
  const size_t valueRow = flipRows ? rows - first - count : first;
  size_t lines = 0;
  for(size_t row : {valueRow, first})
  {
    const size_t line = rowStartOf(c, row);
    lines += line < fileLines ? std::min(rowStartOf(c, row + count) - line, fileLines - line) : 0;
    if(valueRow == first || c.hexagonal)
    {
      break;
    }
  }
  return lines;
}

// The rows of a rank's piece; a rank without rows reads the first row (as
// the scan sources do).
void pieceOrFirstRow(size_t rows, size_t piece, size_t pieces, size_t& first, size_t& count)
{
  OrvexFuzz::pieceRows(rows, piece, pieces, first, count);
  if(count == 0)
  {
    first = 0;
    count = 1;
  }
}

class RowRange : public testing::TestWithParam<FileCase>
{
};

TEST_P(RowRange, EveryRangeHoldsTheWholeReadsValuesAndParsesOnlyItsLines)
{
  const FileCase& c = GetParam();
  EbsdTest::TempDir dir;
  size_t dataLines = 0;
  const std::string path =
    dir.write(std::string("scan.") + (c.format == Format::Ang ? "ang" : "ctf"), fileText(c, &dataLines));
  const auto read = [&](int origin, int threads, size_t first, size_t count) {
    return c.format == Format::Ang ? readScan<AngReader>(path, c.format, origin, threads, first, count)
                                   : readScan<CtfReader>(path, c.format, origin, threads, first, count);
  };
  const size_t rows = static_cast<size_t>(c.rows);
  const size_t cols = imageCols(c);
  // The data lines a whole read takes.
  const size_t fileLines = std::min(dataLines, rowStartOf(c, rows));
  for(int origin = 0; origin < 4; ++origin)
  {
    const Read whole = read(origin, 1, 0, 0);
    ASSERT_EQ(whole.rows, rows);
    const std::vector<std::string> wholeMessages = linesOf(whole.messages);
    const bool premature = whole.messages.find("Premature End Of File reached.") != std::string::npos;
    for(const auto& range : rangesOf(rows))
    {
      for(int threads : {1, 3})
      {
        SCOPED_TRACE("origin " + std::to_string(origin) + ", rows " + std::to_string(range.first) + " + " +
                     std::to_string(range.second) + ", threads " + std::to_string(threads));
        const Read part = read(origin, threads, range.first, range.second);
        const size_t count = std::min(range.second, rows - range.first);
        ASSERT_EQ(part.firstRow, range.first);
        ASSERT_EQ(part.rows, count);
        for(size_t f = 0; f < whole.columns.size(); ++f)
        {
          const std::vector<float> expected(whole.columns[f].begin() + static_cast<std::ptrdiff_t>(range.first * cols),
                                            whole.columns[f].begin() +
                                              static_cast<std::ptrdiff_t>((range.first + count) * cols));
          EXPECT_EQ(part.columns[f], expected) << fieldsOf(c.format)[f];
        }
        if(count < rows)
        {
          EXPECT_EQ(part.linesParsed, linesOfRange(c, origin, range.first, count, fileLines));
          EXPECT_EQ(part.messages.find("Premature End Of File reached.") != std::string::npos, premature);
        }
        // Every message is one the whole read gives.
        for(const std::string& line : linesOf(part.messages))
        {
          EXPECT_NE(std::find(wholeMessages.begin(), wholeMessages.end(), line), wholeMessages.end()) << line;
        }
      }
    }
  }
}

// The pieces of ranks that share their work hold the whole read's values,
// and the ranks together parse each line once, but for the rows that
// neighbouring pieces share.
TEST_P(RowRange, PiecesOfRanksSharingTheirWorkHoldTheWholeReadsValues)
{
  const FileCase& c = GetParam();
  EbsdTest::TempDir dir;
  size_t dataLines = 0;
  const std::string path =
    dir.write(std::string("scan.") + (c.format == Format::Ang ? "ang" : "ctf"), fileText(c, &dataLines));
  const size_t rows = static_cast<size_t>(c.rows);
  const size_t fileLines = std::min(dataLines, rowStartOf(c, rows));
  for(unsigned origin : {0U, 1U, 2U, 3U})
  {
    for(size_t pieces : {2, 3})
    {
      SCOPED_TRACE("origin " + std::to_string(origin) + ", " + std::to_string(pieces) + " ranks");
      const unsigned options = origin == 0 ? 0U : origin == 1 ? 5U : origin == 2 ? 6U : 7U;
      std::string why;
      const std::string messages = EbsdTest::captureStdout([&] {
        why = c.format == Format::Ang
                ? OrvexFuzz::checkPieces<AngReader>(
                    [&](AngReader& r) {
                      r.setFileName(path);
                      r.setHexGridAsSquare(true);
                    },
                    fieldsOf(c.format), options, pieces)
                : OrvexFuzz::checkPieces<CtfReader>([&](CtfReader& r) { r.setFileName(path); }, fieldsOf(c.format),
                                                    options, pieces);
      });
      EXPECT_EQ(why, "");
      EXPECT_EQ(messages.find("counting all of its lines alone"), std::string::npos) << messages;

      // The lines parsed by all ranks, against those of their values alone
      // and those the ranks would parse alone.
      OrvexFuzz::RanksInThreads ranks(pieces);
      std::vector<size_t> parsed(pieces);
      EbsdTest::captureStdout([&] {
        ranks.run([&](size_t p) {
          size_t first = 0;
          size_t count = 0;
          pieceOrFirstRow(rows, p, pieces, first, count);
          if(c.format == Format::Ang)
          {
            AngReader reader;
            reader.setFileName(path);
            reader.setHexGridAsSquare(true);
            reader.setRankExchange(p, pieces, ranks.allGather(p));
            parsed[p] = OrvexFuzz::readColumns(reader, {}, options, first, count).linesParsed;
          }
          else
          {
            CtfReader reader;
            reader.setFileName(path);
            reader.setRankExchange(p, pieces, ranks.allGather(p));
            parsed[p] = OrvexFuzz::readColumns(reader, {}, options, first, count).linesParsed;
          }
        });
      });
      size_t all = 0;
      size_t values = 0;
      size_t alone = 0;
      for(size_t p = 0; p < pieces; ++p)
      {
        size_t first = 0;
        size_t count = 0;
        pieceOrFirstRow(rows, p, pieces, first, count);
        all += parsed[p];
        const bool flipRows = origin == 1 || origin == 2;
        values += linesOfRange(c, 0, flipRows ? rows - first - count : first, count, fileLines);
        alone += linesOfRange(c, static_cast<int>(origin), first, count, fileLines);
      }
      // Each rank parses only its values' lines where the file's lines follow
      // the grid (so that the guesses of where rows start are right, and a
      // header step makes them) and its rows are whole and regular (the same
      // X down each column, the same Y along each row: positions come from
      // other ranks). Otherwise a rank whose guess was wrong parses its
      // values again, and one whose rows are not covered its positions.
      const std::string change = c.change;
      const bool regular = change == "" || change == "long";
      if(regular && fileLines == rowStartOf(c, rows))
      {
        EXPECT_EQ(all, values) << "alone " << alone;
      }
      EXPECT_GE(all, values);
      EXPECT_LE(all, alone + values);
    }
  }
}

const FileCase FileCases[] = {
    {"AngLf", Format::Ang, false, false, 0, 0, false, ""},
    {"AngCrlf", Format::Ang, true, false, 0, 0, false, ""},
    {"AngNoFinalBreak", Format::Ang, false, false, 0, 0, true, ""},
    {"AngTruncatedInRow7", Format::Ang, false, false, 97, 9, false, ""},
    {"AngTruncatedAtLineEnd", Format::Ang, true, false, 30, 0, false, ""},
    {"AngTruncatedInFirstRow", Format::Ang, false, false, 5, 0, true, ""},
    {"CtfLf", Format::Ctf, false, false, 0, 0, false, ""},
    {"CtfCommaCrlf", Format::Ctf, true, true, 0, 0, false, ""},
    {"CtfCommaNoFinalBreak", Format::Ctf, false, true, 0, 0, true, ""},
    {"CtfTruncated", Format::Ctf, false, true, 120, 6, false, ""},
    {"AngLinesOutOfOrder", Format::Ang, false, false, 0, 0, false, "swap"},
    {"CtfLongLine", Format::Ctf, true, false, 0, 0, false, "long"},
    {"AngNoStep", Format::Ang, false, false, 0, 0, false, "nostep"},
    {"AngNoCoordinates", Format::Ang, false, false, 0, 0, false, "noxy"},
    {"AngLineRemoved", Format::Ang, false, false, 0, 0, false, "drop"},
    {"CtfLineRemoved", Format::Ctf, false, true, 0, 0, false, "drop"},
    {"AngLineRepeated", Format::Ang, true, false, 0, 0, false, "repeat"},
    {"CtfLineRepeated", Format::Ctf, false, false, 0, 0, false, "repeat"},
    {"AngShortRow", Format::Ang, false, false, 0, 0, false, "short"},
    {"CtfShortRow", Format::Ctf, true, false, 0, 0, false, "short"},
    {"AngLastLineAtY0", Format::Ang, false, false, 0, 0, false, "lasty0"},
    {"CtfLastLineAtY0", Format::Ctf, false, false, 0, 0, false, "lasty0"},
    {"Ang4x3LastLineAtY0", Format::Ang, false, false, 0, 0, false, "lasty0", false, 4, 3},
    {"Ctf4x3LastLineAtY0", Format::Ctf, false, false, 0, 0, false, "lasty0", false, 4, 3},
    {"AngOneRow", Format::Ang, false, false, 0, 0, false, "", false, 7, 1},
    {"CtfOneRow", Format::Ctf, false, false, 0, 0, false, "", false, 7, 1},
    {"HexLf", Format::Ang, false, false, 0, 0, false, "", true},
    {"HexCrlfNoFinalBreak", Format::Ang, true, false, 0, 0, true, "", true},
    {"HexTruncatedInRow5", Format::Ang, false, false, 70, 11, false, "", true},
    {"HexLinesOutOfOrder", Format::Ang, false, false, 0, 0, false, "swap", true},
    {"HexLineRemoved", Format::Ang, false, false, 0, 0, false, "drop", true},
    {"HexLineRepeated", Format::Ang, false, false, 0, 0, false, "repeat", true},
    {"Hex4x3LastLineAtY0", Format::Ang, false, false, 0, 0, false, "lasty0", true, 4, 3},
    {"HexOneRow", Format::Ang, false, false, 0, 0, false, "", true, 7, 1},
};

INSTANTIATE_TEST_SUITE_P(Files, RowRange, testing::ValuesIn(FileCases),
                         [](const testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

// Scans of some MB whose lines do not follow the grid (a line removed, one
// repeated, a short row): the pieces of three ranks hold the whole read's
// values, alone and sharing their work, each parsing its own lines only.
TEST(RowRangeLarge, PiecesOfThreeRanksHoldTheWholeReadsValues)
{
  EbsdTest::TempDir dir;
  for(Format format : {Format::Ang, Format::Ctf})
  {
    for(const char* change : {"", "drop", "repeat", "short"})
    {
      FileCase c{"large", format, format == Format::Ctf, format == Format::Ctf, 0, 0, false, change, false, 300, 120};
      size_t dataLines = 0;
      const std::string path = dir.write(format == Format::Ang ? "big.ang" : "big.ctf", fileText(c, &dataLines));
      const size_t fileLines = std::min<size_t>(dataLines, 300 * 120);
      for(int origin : {0, 1})
      {
        SCOPED_TRACE(std::string(change) + ", origin " + std::to_string(origin));
        const Read whole = format == Format::Ang ? readScan<AngReader>(path, format, origin, 2, 0, 0)
                                                 : readScan<CtfReader>(path, format, origin, 2, 0, 0);
        for(const auto& piece : std::vector<std::pair<size_t, size_t>>{{0, 40}, {39, 41}, {79, 41}})
        {
          const Read part = format == Format::Ang
                              ? readScan<AngReader>(path, format, origin, 2, piece.first, piece.second)
                              : readScan<CtfReader>(path, format, origin, 2, piece.first, piece.second);
          for(size_t f = 0; f < whole.columns.size(); ++f)
          {
            const std::vector<float> expected(whole.columns[f].begin() + static_cast<std::ptrdiff_t>(piece.first * 300),
                                              whole.columns[f].begin() +
                                                static_cast<std::ptrdiff_t>((piece.first + piece.second) * 300));
            EXPECT_EQ(part.columns[f], expected) << fieldsOf(format)[f];
          }
          EXPECT_EQ(part.linesParsed, linesOfRange(c, origin, piece.first, piece.second, fileLines));
        }
        const unsigned options = origin == 1 ? 5U : 0U;
        const std::string why =
          format == Format::Ang
            ? OrvexFuzz::checkPieces<AngReader>([&](AngReader& r) { r.setFileName(path); }, fieldsOf(format), options,
                                                3)
            : OrvexFuzz::checkPieces<CtfReader>([&](CtfReader& r) { r.setFileName(path); }, fieldsOf(format), options,
                                                3);
        EXPECT_EQ(why, "");
      }
    }
  }
}
} // namespace
