// Reading a range of rows of a scan (EbsdReader::setRowRange).
//
// A whole read takes the data lines in file order: data line n is point n,
// whatever the line holds. A range takes its points from the same lines, so
// it finds data line n where a whole read meets it: after the n-th line
// break from the start of the data. Alone, a reader counts the breaks
// (KnownLines: from the nearest line whose place is known, keeping the place
// of every MarkEvery-th line it passes), which is much cheaper than parsing
// the lines.
//
// Readers of several processes that read pieces of the same file at once
// (setRankExchange) spare even the count. Each rank guesses where its
// values' rows start from the positions the lines hold (LineGuess), parses
// them from there, and tells the others where it started, which line it took
// that for, how many lines it parsed and where they and its last row ended.
// Every rank then checks the ranks' places in one chain from the data start:
// a rank that started where a checked rank's last row or lines began or
// ended, and took that place for the line it is, read the right lines; its
// own places join the chain. (Neighbouring pieces share a row, and the
// default origin turns the rows, so each rank's values start at the last row
// of the values of the rank after it.) A rank whose place is not in the
// chain reads its lines again, counting from the nearest place the chain
// knows. The same exchange spares the second pass over a rank's own rows
// when its values are turned from other rows: the X and Y Position of those
// rows come from the checked ranks that parsed them, in a compact form (the
// X of each column and the Y of each row) that each rank checked against
// every line it parsed; a rank whose rows are not all covered so reads their
// positions itself.
#include "ebsd/EbsdReader.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace
{
// Lines between the places a count keeps.
constexpr uint64_t MarkEvery = 1024;
// The first number of a rank's part of the exchange, so that the empty part
// of a rank whose read made no range (or failed) is never taken for one.
constexpr uint64_t RangeRound = 0x524f5753u;
constexpr uint64_t PositionsRound = 0x504f5331u;

// A data line whose point is known.
struct Place
{
  size_t line = 0;     // data line number, 0 for the first
  uint64_t offset = 0; // file offset of its first byte
};

// Guesses where a data line starts from the X and Y of the lines near an
// offset interpolated between two known places (the data start and the last
// line of the file whose position can be read), narrowing them down, then
// stepping from the lower one and checking that the line found holds the
// point. Only a guess: a file whose lines do not follow the grid (a line
// removed, one repeated) leads it to the wrong line, which the ranks' check
// of each other's places finds.
class LineGuess
{
public:
  using Position = std::function<bool(const char* text, size_t length, float& x, float& y)>;

  LineGuess(const EbsdLineReader& in, uint64_t dataStart, const EbsdReader::RowLayout& layout,
              const Position& position)
  : m_In(in)
  , m_DataStart(dataStart)
  , m_Layout(layout)
  , m_Rows(layout.rows)
  , m_XStep(layout.xStep)
  , m_YStep(layout.yStep)
  , m_Position(position)
  {
  }

  // Reads the position of the first data line and, from the last lines of
  // the file, how many data lines it holds (at most rows x cols). False,
  // with the reason in why, when the rows cannot be found this way.
  bool start(size_t& lines, std::string& why)
  {
    const bool needsXStep = std::max(m_Layout.pointsOfRow0, m_Layout.pointsOfRow1) > 1 || m_Layout.hexagonal;
    if((needsXStep && !(m_XStep > 0.0f && std::isfinite(m_XStep))) ||
       (m_Rows > 1 && !(m_YStep > 0.0f && std::isfinite(m_YStep))))
    {
      why = "the header gives no positive step between points";
      return false;
    }
    const uint64_t fileSize = m_In.getFileSize();
    if(fileSize <= m_DataStart)
    {
      lines = 0;
      m_Last = Place{};
      return true;
    }
    char first[EbsdLineReader::LineBufferSize + 1];
    const size_t got = m_In.readAt(m_DataStart, first, sizeof(first));
    const void* nl = std::memchr(first, '\n', got);
    const size_t length = nl ? static_cast<size_t>(static_cast<const char*>(nl) - first) : got;
    if(length > EbsdLineReader::MaxLineLength)
    {
      why = "its first data line is longer than " + std::to_string(EbsdLineReader::MaxLineLength) + " characters";
      return false;
    }
    if(!m_Position(first, length, m_X0, m_Y0) || !std::isfinite(m_X0) || !std::isfinite(m_Y0))
    {
      why = "its first data line holds no position";
      return false;
    }
    return countLines(fileSize, lines, why);
  }

  // The offset of data line `line` (below the count start gave). False,
  // with the reason in why, when the coordinates do not lead to it.
  bool find(size_t line, uint64_t& offset, std::string& why)
  {
    Place lo{0, m_DataStart};
    Place hi = m_Last;
    if(line == 0)
    {
      offset = m_DataStart;
      return true;
    }
    if(line >= hi.line)
    {
      lo = hi; // after the last place known: step from there
    }
    // Narrow the range down while stepping through it would cost much.
    constexpr uint64_t StepBytes = uint64_t(1) << 20;
    for(int round = 0; round < 40 && lo.line < line && hi.line > line && hi.offset - lo.offset > StepBytes; ++round)
    {
      const double perLine = static_cast<double>(hi.offset - lo.offset) / static_cast<double>(hi.line - lo.line);
      // Aim two lines short, so that the line found is mostly just before.
      const double aim = static_cast<double>(line - lo.line) - 2.0;
      uint64_t guess = lo.offset + static_cast<uint64_t>(std::max(1.0, aim * perLine));
      guess = std::min(guess, hi.offset - 1);
      Place probe;
      if(!lineAfter(guess, probe, why))
      {
        return false;
      }
      if(probe.offset <= lo.offset || probe.offset >= hi.offset)
      {
        break; // no place between the two: step
      }
      if(probe.line <= lo.line || probe.line >= hi.line)
      {
        why = "its points are out of order (point " + std::to_string(probe.line) + " at byte " +
              std::to_string(probe.offset) + ")";
        return false;
      }
      if(probe.line == line)
      {
        offset = probe.offset;
        return true;
      }
      (probe.line < line ? lo : hi) = probe;
    }
    if(!stepLines(lo.offset, line - lo.line, offset))
    {
      why = "it ends before data line " + std::to_string(line);
      return false;
    }
    Place found;
    if(!lineAt(offset, found, why))
    {
      return false;
    }
    if(found.line != line)
    {
      why = "its points are out of order (data line " + std::to_string(line) + " holds point " +
            std::to_string(found.line) + ")";
      return false;
    }
    return true;
  }

private:
  // The point of the line text, or false when its position is missing or
  // off the grid.
  bool pointOf(const char* text, size_t length, size_t& point) const
  {
    float x = 0.0f;
    float y = 0.0f;
    if(!m_Position(text, length, x, y))
    {
      return false;
    }
    size_t col = 0;
    size_t row = 0;
    if(!onGrid(y, m_Y0, m_YStep, m_Rows, row))
    {
      return false;
    }
    // Rows 1, 3, ... of a hexagonal grid start half a step to the right.
    const float x0 = m_Layout.hexagonal && row % 2 != 0 ? m_X0 + 0.5f * m_XStep : m_X0;
    if(!onGrid(x, x0, m_XStep, m_Layout.rowLength(row), col))
    {
      return false;
    }
    point = static_cast<size_t>(m_Layout.rowStart(row)) + col;
    return true;
  }

  // The grid index of coordinate v along an axis of n points from v0 in
  // steps of step: within a quarter step of a grid point.
  static bool onGrid(float v, float v0, float step, size_t n, size_t& index)
  {
    if(!std::isfinite(v))
    {
      return false;
    }
    if(n <= 1)
    {
      index = 0;
      return true;
    }
    const double k = std::nearbyint((static_cast<double>(v) - v0) / step);
    if(!(k >= 0.0 && k < static_cast<double>(n)))
    {
      return false;
    }
    if(std::fabs(static_cast<double>(v) - (v0 + k * static_cast<double>(step))) > 0.25 * step)
    {
      return false;
    }
    index = static_cast<size_t>(k);
    return true;
  }

  // The place of the whole line that starts at offset.
  bool lineAt(uint64_t offset, Place& place, std::string& why) const
  {
    char text[EbsdLineReader::LineBufferSize + 1];
    const size_t got = m_In.readAt(offset, text, sizeof(text));
    const void* nl = std::memchr(text, '\n', got);
    if(nl == nullptr && got > EbsdLineReader::MaxLineLength)
    {
      why = "a line at byte " + std::to_string(offset) + " is longer than " +
            std::to_string(EbsdLineReader::MaxLineLength) + " characters";
      return false;
    }
    const size_t length = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : got;
    if(!pointOf(text, length, place.line))
    {
      why = "the line at byte " + std::to_string(offset) + " holds no position on the grid";
      return false;
    }
    place.offset = offset;
    return true;
  }

  // The place of the first line that starts after offset (at offset + 1 at
  // the earliest).
  bool lineAfter(uint64_t offset, Place& place, std::string& why) const
  {
    char text[EbsdLineReader::LineBufferSize + 1];
    const size_t got = m_In.readAt(offset, text, sizeof(text));
    const void* nl = std::memchr(text, '\n', got);
    if(nl == nullptr)
    {
      why = "no line break within " + std::to_string(EbsdLineReader::MaxLineLength) + " characters of byte " +
            std::to_string(offset);
      return false;
    }
    return lineAt(offset + static_cast<uint64_t>(static_cast<const char*>(nl) - text) + 1, place, why);
  }

  // The offset after `count` line breaks from `from`.
  bool stepLines(uint64_t from, size_t count, uint64_t& offset) const
  {
    constexpr size_t Chunk = size_t(1) << 18;
    std::unique_ptr<char[]> buffer(new char[Chunk]);
    uint64_t at = from;
    while(count > 0)
    {
      const size_t got = m_In.readAt(at, buffer.get(), Chunk);
      if(got == 0)
      {
        return false;
      }
      const char* p = buffer.get();
      const char* end = p + got;
      while(count > 0)
      {
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if(nl == nullptr)
        {
          break;
        }
        p = static_cast<const char*>(nl) + 1;
        --count;
      }
      at += count == 0 ? static_cast<uint64_t>(p - buffer.get()) : got;
    }
    offset = at;
    return true;
  }

  // The data lines of the file (at most rows x cols), from the last line
  // whose position can be read and the lines after it.
  bool countLines(uint64_t fileSize, size_t& lines, std::string& why)
  {
    constexpr size_t Window = size_t(64) << 10;
    const uint64_t start = fileSize - std::min<uint64_t>(fileSize - m_DataStart, Window);
    const size_t size = static_cast<size_t>(fileSize - start);
    std::unique_ptr<char[]> text(new char[size]);
    if(m_In.readAt(start, text.get(), size) != size)
    {
      why = "its last lines cannot be read";
      return false;
    }
    const size_t maxLines = static_cast<size_t>(m_Layout.rowStart(m_Rows));
    size_t after = 0; // lines after the one looked at
    size_t end = size;
    if(size > 0 && text[size - 1] != '\n')
    {
      // A final line without a line break: a line of the file all the same.
      const void* nl = ::memrchr(text.get(), '\n', size);
      end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.get()) + 1 : 0;
      after = 1;
      if(end == 0 && start == m_DataStart)
      {
        lines = std::min<size_t>(1, maxLines); // the only data line
        m_Last = Place{};
        return true;
      }
    }
    // Whole lines [begin, end), end just past their line break, from the last.
    while(end > 0)
    {
      const size_t lineEnd = end - 1; // its line break
      const void* nl = lineEnd > 0 ? ::memrchr(text.get(), '\n', lineEnd) : nullptr;
      const size_t begin = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.get()) + 1 : 0;
      if(begin == 0 && start != m_DataStart)
      {
        break; // the window starts inside this line
      }
      if(lineEnd - begin > EbsdLineReader::MaxLineLength)
      {
        why = "a line near its end is longer than " + std::to_string(EbsdLineReader::MaxLineLength) + " characters";
        return false;
      }
      size_t point = 0;
      if(pointOf(text.get() + begin, lineEnd - begin, point))
      {
        m_Last = Place{point, start + begin};
        lines = std::min(maxLines, point + 1 + after);
        return true;
      }
      ++after;
      end = begin;
    }
    why = "no line near its end holds a position on the grid";
    return false;
  }

  const EbsdLineReader& m_In;
  const uint64_t m_DataStart;
  const EbsdReader::RowLayout& m_Layout;
  const size_t m_Rows;
  const float m_XStep;
  const float m_YStep;
  const Position& m_Position;
  float m_X0 = 0.0f;
  float m_Y0 = 0.0f;
  Place m_Last; // the last line whose point is known
};

// The places of data lines known for certain (the data start, lines counted
// from it, lines the ranks' chain checked), and the number of lines the file
// holds once a count reached its end.
class KnownLines
{
public:
  KnownLines(const EbsdLineReader& in, uint64_t dataStart)
  : m_In(in)
  , m_FileSize(in.getFileSize())
  {
    m_Places[0] = std::min(dataStart, m_FileSize);
  }

  // A line at offset (offset may be the end of the file: line is then the
  // number of lines the file holds).
  void add(uint64_t line, uint64_t offset)
  {
    m_Places.emplace(line, offset);
    if(offset >= m_FileSize)
    {
      m_Lines = std::min(m_Lines, line);
    }
  }

  void setLines(uint64_t lines) { m_Lines = std::min(m_Lines, lines); }

  // The offset of data line `line`; false when the file holds no such line.
  bool offsetOf(uint64_t line, uint64_t& offset)
  {
    if(line >= m_Lines)
    {
      return false;
    }
    auto at = m_Places.upper_bound(line);
    --at; // the nearest place at or before the line
    if(at->first == line && at->second < m_FileSize)
    {
      offset = at->second;
      return true;
    }
    const uint64_t from = at->first;
    const uint64_t start = at->second;
    std::vector<uint64_t> marks;
    uint64_t after = start;
    const uint64_t breaks = m_In.countBreaksIn(start, m_FileSize, line - from, after, MarkEvery, &marks);
    for(size_t k = 0; k < marks.size(); ++k)
    {
      m_Places.emplace(from + (k + 1) * MarkEvery, marks[k]);
    }
    if(breaks < line - from)
    {
      // The end of the file: a final line without a break is a line too.
      m_Lines = std::min(m_Lines, from + breaks + (after < m_FileSize ? 1 : 0));
      if(line != from + breaks || after >= m_FileSize)
      {
        return false;
      }
    }
    m_Places.emplace(line, after);
    if(after >= m_FileSize)
    {
      m_Lines = std::min(m_Lines, line);
      return false;
    }
    offset = after;
    return true;
  }

  // The data lines the file holds, at most most.
  uint64_t lines(uint64_t most)
  {
    uint64_t offset = 0;
    if(most == 0 || m_Lines <= most)
    {
      return std::min(m_Lines, most);
    }
    return offsetOf(most - 1, offset) ? most : std::min(m_Lines, most);
  }

private:
  const EbsdLineReader& m_In;
  const uint64_t m_FileSize;
  std::map<uint64_t, uint64_t> m_Places; // line -> offset
  uint64_t m_Lines = UINT64_MAX;
};

uint32_t bitsOf(float v)
{
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof(bits));
  return bits;
}

float floatOf(uint64_t bits)
{
  const uint32_t b = static_cast<uint32_t>(bits);
  float v = 0.0f;
  std::memcpy(&v, &b, sizeof(v));
  return v;
}

// The positions of the whole rows a rank parsed, in a compact form, when its
// lines hold them so: the same X for each column in every row, the same Y
// along each row. {round, first row, rows, columns, X of each column, Y of
// each row}; rows 0 when they do not (or nothing was parsed).
std::vector<uint64_t> rowPositions(const float* x, const float* y, size_t firstRow, size_t lines, size_t cols)
{
  std::vector<uint64_t> n = {PositionsRound, firstRow, 0, cols};
  const size_t rows = cols > 0 && x != nullptr && y != nullptr ? lines / cols : 0;
  for(size_t i = 0; i < rows; ++i)
  {
    const uint32_t rowY = bitsOf(y[i * cols]);
    for(size_t j = 0; j < cols; ++j)
    {
      if(bitsOf(y[i * cols + j]) != rowY || bitsOf(x[i * cols + j]) != bitsOf(x[j]))
      {
        return n;
      }
    }
  }
  if(rows == 0)
  {
    return n;
  }
  n[2] = rows;
  for(size_t j = 0; j < cols; ++j)
  {
    n.push_back(bitsOf(x[j]));
  }
  for(size_t i = 0; i < rows; ++i)
  {
    n.push_back(bitsOf(y[i * cols]));
  }
  return n;
}

// Fills x and y of `rows` whole rows from firstRow with the positions the
// checked ranks sent; false when a row is not among them.
bool positionsFromRanks(const std::vector<const std::vector<uint64_t>*>& tables, size_t firstRow, size_t rows,
                        size_t cols, float* x, float* y)
{
  for(size_t i = firstRow; i < firstRow + rows; ++i)
  {
    const std::vector<uint64_t>* from = nullptr;
    for(const std::vector<uint64_t>* n : tables)
    {
      const std::vector<uint64_t>& t = *n;
      if(t.size() >= 4 && t[0] == PositionsRound && t[3] == cols && t[1] <= i && i - t[1] < t[2] &&
         t.size() == 4 + cols + t[2])
      {
        from = n;
        break;
      }
    }
    if(from == nullptr)
    {
      return false;
    }
    const std::vector<uint64_t>& t = *from;
    const float rowY = floatOf(t[4 + cols + (i - t[1])]);
    float* rowX = x + (i - firstRow) * cols;
    for(size_t j = 0; j < cols; ++j)
    {
      rowX[j] = floatOf(t[4 + j]);
    }
    std::fill(y + (i - firstRow) * cols, y + (i - firstRow + 1) * cols, rowY);
  }
  return true;
}

// What a rank tells the others about its values' lines: where it started
// (its guess), which line it took that for, how many lines it parsed of how
// many it wanted, where its last row began and where its lines ended.
struct RankLines
{
  bool guessed = false;
  uint64_t line = 0;
  uint64_t offset = 0;
  uint64_t parsed = 0;
  uint64_t wanted = 0;
  uint64_t beforeLastRow = 0; // lines before the last row (its first line's place is lastRowOffset)
  uint64_t lastRowOffset = 0;
  uint64_t endOffset = 0;
  std::vector<uint64_t> positions;
  bool checked = false;

  static constexpr size_t Numbers = 11;

  std::vector<uint64_t> numbers(uint64_t fileSize, uint64_t dataStart) const
  {
    std::vector<uint64_t> n = {RangeRound, fileSize, dataStart, guessed ? 1u : 0u, line, offset, parsed, wanted,
                               beforeLastRow, lastRowOffset, endOffset};
    n.insert(n.end(), positions.begin(), positions.end());
    return n;
  }

  // False when n is no rank's part of this read of this file.
  bool take(const std::vector<uint64_t>& n, uint64_t fileSize, uint64_t dataStart)
  {
    if(n.size() < Numbers || n[0] != RangeRound || n[1] != fileSize || n[2] != dataStart)
    {
      return false;
    }
    guessed = n[3] != 0;
    line = n[4];
    offset = n[5];
    parsed = n[6];
    wanted = n[7];
    beforeLastRow = n[8];
    lastRowOffset = n[9];
    endOffset = n[10];
    positions.assign(n.begin() + Numbers, n.end());
    return parsed <= wanted && beforeLastRow <= wanted;
  }
};

// Checks the ranks' places in one chain from the data start (see the top of
// this file): marks the ranks whose lines were the right ones and adds their
// places to known.
void checkChain(std::vector<RankLines>& ranks, uint64_t dataStart, KnownLines& known)
{
  std::map<uint64_t, uint64_t> places = {{dataStart, 0}}; // offset -> line
  for(bool grew = true; grew;)
  {
    grew = false;
    for(RankLines& r : ranks)
    {
      if(r.checked || !r.guessed)
      {
        continue;
      }
      const auto at = places.find(r.offset);
      if(at == places.end() || at->second != r.line)
      {
        continue;
      }
      r.checked = true;
      grew = true;
      places.emplace(r.endOffset, r.line + r.parsed);
      known.add(r.line + r.parsed, r.endOffset);
      if(r.parsed < r.wanted)
      {
        known.setLines(r.line + r.parsed); // it met the end of the file
      }
      if(r.beforeLastRow > 0 && r.parsed > r.beforeLastRow)
      {
        places.emplace(r.lastRowOffset, r.line + r.beforeLastRow);
        known.add(r.line + r.beforeLastRow, r.lastRowOffset);
      }
    }
  }
}
} // namespace

void EbsdReader::setRankExchange(size_t rank, size_t ranks, AllGather allGather)
{
  m_Rank = rank;
  m_Ranks = ranks;
  m_AllGather = rank < ranks ? std::move(allGather) : AllGather();
}

std::vector<std::vector<uint64_t>> EbsdReader::exchange(const std::vector<uint64_t>& mine)
{
  if(!m_AllGather || m_ExchangesMade >= ExchangesPerRead)
  {
    return {};
  }
  ++m_ExchangesMade;
  std::vector<std::vector<uint64_t>> all = m_AllGather(mine);
  if(all.size() != m_Ranks)
  {
    all.clear();
  }
  return all;
}

EbsdReader::ExchangeRound::ExchangeRound(EbsdReader& reader)
: m_Reader(reader)
{
  m_Reader.m_ExchangesMade = 0;
}

EbsdReader::ExchangeRound::~ExchangeRound()
{
  while(m_Reader.m_AllGather && m_Reader.m_ExchangesMade < ExchangesPerRead)
  {
    m_Reader.exchange({});
  }
}

bool EbsdReader::readsRowRange(size_t rows) const
{
  return m_RangeRows > 0 && (m_RangeFirstRow > 0 || m_RangeRows < rows);
}

void EbsdReader::heldRows(size_t rows, size_t& first, size_t& count) const
{
  first = std::min(m_RangeFirstRow, rows);
  count = std::min(m_RangeRows, rows - first);
}

EbsdReader::RowsToHold EbsdReader::rowsToHold(size_t rows) const
{
  RowsToHold held;
  held.count = rows;
  if(readsRowRange(rows))
  {
    heldRows(rows, held.first, held.count);
  }
  const bool mirrored = getRotateSlice() != getReorderArray();
  held.valueFirst = mirrored ? rows - held.first - held.count : held.first;
  return held;
}

EbsdReader::RowsRead EbsdReader::readRows(EbsdLineReader& in, const RowLayout& layout, const LineParser& parse,
                                          const LineParser& parsePositions, const LineReporter& report, float* x,
                                          float* y)
{
  const size_t rows = layout.rows;
  size_t first = 0;
  size_t count = 0;
  heldRows(rows, first, count);
  setRowsHeld(first, count);
  const uint64_t allLines = layout.rowStart(rows);

  // Held row y is turned from file row rows - 1 - y when exactly one of
  // rotate slice and reorder array is set; X and Y stay in file order.
  const bool flipRows = getRotateSlice() != getReorderArray();
  const size_t valueRow = flipRows ? rows - first - count : first;
  const bool ownPositions = valueRow != first && !layout.hexagonal;
  const auto linesOf = [&layout](size_t row, size_t n) { return layout.rowStart(row + n) - layout.rowStart(row); };
  const uint64_t valueLine = layout.rowStart(valueRow);
  const uint64_t valueLines = linesOf(valueRow, count);

  // Parses up to `lines` data lines from `offset`, taken for data line
  // firstLine; the number parsed.
  const auto parseFrom = [&](uint64_t offset, uint64_t firstLine, uint64_t lines, const LineParser& lineParse) {
    if(lines == 0 || !in.seek(offset, m_LinesBeforeData + static_cast<size_t>(firstLine)))
    {
      return size_t(0);
    }
    return readDataLines(
      in, static_cast<size_t>(firstLine), static_cast<size_t>(lines),
      [&lineParse, firstLine](const char* text, size_t length, size_t i) {
        return lineParse(text, length, i - static_cast<size_t>(firstLine));
      },
      report, false);
  };
  KnownLines known(in, m_DataStart);
  // Parses data lines [firstLine, firstLine + lines) as far as the file holds them.
  const auto pass = [&](uint64_t firstLine, uint64_t lines, const LineParser& lineParse) {
    uint64_t offset = 0;
    return known.offsetOf(firstLine, offset) ? parseFrom(offset, firstLine, lines, lineParse) : size_t(0);
  };

  RowsRead result;
  size_t parsed = 0;
  bool valuesDone = false;
  bool positionsDone = !ownPositions;
  if(m_AllGather)
  {
    // Guess where the values' rows start, parse them from there (the last
    // row on its own, so that its place is known), then check.
    RankLines mine;
    mine.line = valueLine;
    mine.wanted = valueLines;
    const LineGuess::Position position = [this](const char* text, size_t length, float& px, float& py) {
      return dataLinePosition(text, length, px, py);
    };
    LineGuess guess(in, m_DataStart, layout, position);
    std::string why;
    size_t guessedLines = 0;
    mine.guessed = valueLines > 0 && guess.start(guessedLines, why) && valueLine < guessedLines &&
                   guess.find(static_cast<size_t>(valueLine), mine.offset, why);
    if(mine.guessed)
    {
      const uint64_t lastRow = valueLines - linesOf(valueRow + count - 1, 1);
      mine.parsed = parseFrom(mine.offset, valueLine, lastRow, parse);
      mine.beforeLastRow = lastRow;
      mine.lastRowOffset = lastRow > 0 ? in.getOffset() : mine.offset;
      if(mine.parsed == lastRow)
      {
        mine.parsed += parseFrom(mine.lastRowOffset, valueLine + lastRow, valueLines - lastRow,
                                 [&parse, lastRow](const char* text, size_t length, size_t i) {
                                   return parse(text, length, i + static_cast<size_t>(lastRow));
                                 });
      }
      mine.endOffset = in.getOffset();
      parsed += mine.parsed;
      // A hexagonal grid's lines are no rows of its image.
      if(!layout.hexagonal && flipRows)
      {
        mine.positions = rowPositions(x, y, valueRow, mine.parsed, layout.pointsOfRow0);
      }
    }
    const std::vector<std::vector<uint64_t>> all = exchange(mine.numbers(in.getFileSize(), m_DataStart));
    std::vector<RankLines> ranks(all.size());
    bool everyRank = !all.empty();
    for(size_t r = 0; r < all.size(); ++r)
    {
      everyRank = ranks[r].take(all[r], in.getFileSize(), m_DataStart) && everyRank;
    }
    if(everyRank)
    {
      checkChain(ranks, m_DataStart, known);
      valuesDone = ranks[m_Rank].checked;
      if(valuesDone)
      {
        result.valuesRead = static_cast<size_t>(mine.parsed);
      }
    }
    if(!valuesDone)
    {
      result.valuesRead = pass(valueLine, valueLines, parse);
      parsed += result.valuesRead;
      valuesDone = true;
    }
    // The positions of the own rows from the checked ranks' (after the
    // values, whose lines hold positions of other rows).
    std::vector<const std::vector<uint64_t>*> tables;
    for(const RankLines& r : ranks)
    {
      if(r.checked)
      {
        tables.push_back(&r.positions);
      }
    }
    const uint64_t ownFirst = layout.rowStart(first);
    const uint64_t ownLines = linesOf(first, count);
    const size_t cols = layout.pointsOfRow0;
    // Whole rows only: a file that ends in them is not covered.
    if(!positionsDone && !tables.empty() && cols > 0 && ownLines % cols == 0 &&
       known.lines(ownFirst + ownLines) == ownFirst + ownLines &&
       positionsFromRanks(tables, first, static_cast<size_t>(ownLines / cols), cols, x, y))
    {
      result.positionsRead = static_cast<size_t>(ownLines);
      positionsDone = true;
    }
  }
  result.fileLines = static_cast<size_t>(known.lines(allLines));
  if(!valuesDone)
  {
    result.valuesRead = pass(valueLine, valueLines, parse);
    parsed += result.valuesRead;
  }
  if(!ownPositions)
  {
    result.positionsRead = result.valuesRead;
  }
  else if(!positionsDone)
  {
    result.positionsRead = pass(layout.rowStart(first), linesOf(first, count), parsePositions);
    parsed += result.positionsRead;
  }
  setLinesParsed(parsed);
  return result;
}
