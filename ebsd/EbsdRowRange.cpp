// Reading a range of rows of a scan (EbsdReader::setRowRange).
//
// A whole read takes the data lines in file order: data line n is point n,
// whatever the line holds. A range takes its points from the same lines, so
// it finds data line n where a whole read meets it: after the n-th line
// break from the start of the data. The breaks are counted (LineIndex),
// which is much cheaper than parsing the lines, and the index keeps the
// offset after every MarkEvery-th break, so that a line is found by
// counting from the mark before it.
//
// Alone, a reader counts the breaks of the whole data (up to the scan's
// points). Readers of several processes that read pieces of the same file at
// once (setRankExchange) share the count instead: each counts the breaks of
// one equal share of the data's bytes and the shares are exchanged, so that
// each knows every mark. A second exchange spares the second pass over a
// rank's own rows when the values are turned from other rows: the X and Y
// Position of those rows come from the lines of whichever rank parsed them,
// in a compact form (the X of each column and the Y of each row) that each
// rank checks against every line it parsed; a rank whose rows are not all
// covered so reads their positions itself.
#include "ebsd/EbsdReader.h"

#include <cstring>
#include <string>

namespace
{
// Lines between the offsets a line index keeps.
constexpr uint64_t MarkEvery = 1024;
// The first number of each exchange, so that a rank's contribution to
// another round (or none, as a failed read sends) is never taken for one.
constexpr uint64_t IndexRound = 0x4c494e45u;     // the line breaks of a share
constexpr uint64_t PositionsRound = 0x504f5331u; // the positions of rows parsed

// The line breaks of bytes [begin, end) of the data: how many, the offset
// after the last one (begin when there is none) and the offset after every
// MarkEvery-th one.
struct Share
{
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t breaks = 0;
  uint64_t afterLast = 0;
  std::vector<uint64_t> marks;
};

class LineIndex
{
public:
  LineIndex(const EbsdLineReader& in, uint64_t dataStart)
  : m_In(in)
  , m_DataStart(std::min(dataStart, in.getFileSize()))
  , m_FileSize(in.getFileSize())
  {
  }

  // Counts the breaks of the whole data, stopping after `most` of them.
  void countAlone(uint64_t most)
  {
    m_Shares.clear();
    m_Shares.push_back(count(m_DataStart, m_FileSize, most));
  }

  // The share of rank `rank` of `ranks`, counted, as the numbers to send.
  std::vector<uint64_t> countShare(size_t rank, size_t ranks) const
  {
    const Share share = count(shareStart(rank, ranks), shareStart(rank + 1, ranks), UINT64_MAX);
    std::vector<uint64_t> numbers = {IndexRound, m_FileSize, m_DataStart, share.breaks, share.afterLast};
    numbers.insert(numbers.end(), share.marks.begin(), share.marks.end());
    return numbers;
  }

  // Takes the shares every rank sent; false, with the reason in why, when
  // they do not make up this file's data.
  bool takeShares(const std::vector<std::vector<uint64_t>>& all, std::string& why)
  {
    m_Shares.clear();
    const size_t ranks = all.size();
    for(size_t r = 0; r < ranks; ++r)
    {
      const std::vector<uint64_t>& n = all[r];
      if(n.size() < 5 || n[0] != IndexRound)
      {
        why = "rank " + std::to_string(r) + " does not read this range of rows with it";
        break;
      }
      if(n[1] != m_FileSize || n[2] != m_DataStart)
      {
        why = "rank " + std::to_string(r) + " found its data at another place";
        break;
      }
      Share share;
      share.begin = shareStart(r, ranks);
      share.end = shareStart(r + 1, ranks);
      share.breaks = n[3];
      share.afterLast = n[4];
      share.marks.assign(n.begin() + 5, n.end());
      if(share.marks.size() != share.breaks / MarkEvery || share.afterLast < share.begin ||
         share.afterLast > share.end)
      {
        why = "rank " + std::to_string(r) + " sent a count that does not fit its share";
        break;
      }
      m_Shares.push_back(std::move(share));
    }
    if(m_Shares.size() != ranks || ranks == 0)
    {
      m_Shares.clear();
      return false;
    }
    return true;
  }

  // The data lines the file holds, at most most: the breaks counted and a
  // final line without a break.
  uint64_t lines(uint64_t most) const
  {
    uint64_t breaks = 0;
    uint64_t afterLast = m_DataStart;
    for(const Share& share : m_Shares)
    {
      breaks += share.breaks;
      afterLast = share.breaks > 0 ? share.afterLast : afterLast;
      if(breaks >= most)
      {
        return most;
      }
    }
    return std::min(most, breaks + (m_FileSize > afterLast ? 1 : 0));
  }

  // The offset of data line `line` (below lines()).
  uint64_t offsetOf(uint64_t line) const
  {
    if(line == 0)
    {
      return m_DataStart;
    }
    uint64_t before = 0; // breaks in the shares before
    for(const Share& share : m_Shares)
    {
      if(line <= before + share.breaks)
      {
        const uint64_t k = line - before; // the k-th break of this share, 1-based
        const uint64_t marked = k / MarkEvery;
        const uint64_t from = marked > 0 ? share.marks[marked - 1] : share.begin;
        const uint64_t rest = k - marked * MarkEvery;
        if(rest == 0)
        {
          return from;
        }
        uint64_t after = from;
        m_In.countBreaksIn(from, share.end, rest, after);
        return after;
      }
      before += share.breaks;
    }
    return lastBreakEnd(); // no such line: where the last one ends
  }

private:
  uint64_t shareStart(size_t rank, size_t ranks) const
  {
    const uint64_t bytes = m_FileSize - m_DataStart;
    // bytes * rank / ranks without overflow for any file size
    return m_DataStart + bytes / ranks * rank + bytes % ranks * rank / ranks;
  }

  uint64_t lastBreakEnd() const
  {
    uint64_t at = m_DataStart;
    for(const Share& share : m_Shares)
    {
      at = share.breaks > 0 ? share.afterLast : at;
    }
    return at;
  }

  Share count(uint64_t begin, uint64_t end, uint64_t most) const
  {
    Share share;
    share.begin = begin;
    share.end = end;
    share.breaks = m_In.countBreaksIn(begin, end, most, share.afterLast, MarkEvery, &share.marks);
    return share;
  }

  const EbsdLineReader& m_In;
  const uint64_t m_DataStart;
  const uint64_t m_FileSize;
  std::vector<Share> m_Shares;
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

// Fills x and y of `rows` whole rows from firstRow with the positions other
// ranks sent; false when a row is not among them.
bool positionsFromRanks(const std::vector<std::vector<uint64_t>>& all, size_t firstRow, size_t rows, size_t cols,
                        float* x, float* y)
{
  for(size_t i = firstRow; i < firstRow + rows; ++i)
  {
    const std::vector<uint64_t>* from = nullptr;
    for(const std::vector<uint64_t>& n : all)
    {
      if(n.size() >= 4 && n[0] == PositionsRound && n[3] == cols && n[1] <= i && i - n[1] < n[2] &&
         n.size() == 4 + cols + n[2])
      {
        from = &n;
        break;
      }
    }
    if(from == nullptr)
    {
      return false;
    }
    const std::vector<uint64_t>& n = *from;
    const float rowY = floatOf(n[4 + cols + (i - n[1])]);
    float* rowX = x + (i - firstRow) * cols;
    for(size_t j = 0; j < cols; ++j)
    {
      rowX[j] = floatOf(n[4 + j]);
    }
    std::fill(y + (i - firstRow) * cols, y + (i - firstRow + 1) * cols, rowY);
  }
  return true;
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

  LineIndex index(in, m_DataStart);
  bool shared = false;
  if(m_AllGather)
  {
    std::string why = "the other ranks' counts did not come";
    shared = index.takeShares(exchange(index.countShare(m_Rank, m_Ranks)), why);
    if(!shared)
    {
      reportInfo() << "Reading rows " << first << " to " << first + count - 1 << " of " << getFileName()
                   << " counting all of its lines alone: " << why << ".";
    }
  }
  if(!shared)
  {
    index.countAlone(allLines);
  }
  const uint64_t fileLines = index.lines(allLines);

  // Parses `lines` data lines from data line firstLine (those the file
  // holds); the number parsed.
  const auto pass = [&](uint64_t firstLine, uint64_t lines, const LineParser& lineParse) -> size_t {
    const size_t want = firstLine < fileLines ? static_cast<size_t>(std::min(lines, fileLines - firstLine)) : 0;
    if(want == 0 || !in.seek(index.offsetOf(firstLine), m_LinesBeforeData + static_cast<size_t>(firstLine)))
    {
      return 0;
    }
    return readDataLines(
      in, static_cast<size_t>(firstLine), want,
      [&lineParse, firstLine](const char* text, size_t length, size_t i) {
        return lineParse(text, length, i - static_cast<size_t>(firstLine));
      },
      report, false);
  };
  const auto linesOf = [&layout](size_t row, size_t n) { return layout.rowStart(row + n) - layout.rowStart(row); };

  RowsRead result;
  result.fileLines = static_cast<size_t>(fileLines);
  result.valuesRead = pass(layout.rowStart(valueRow), linesOf(valueRow, count), parse);
  size_t parsed = result.valuesRead;
  if(!ownPositions)
  {
    result.positionsRead = result.valuesRead;
  }
  bool positionsKnown = !ownPositions;
  if(m_AllGather)
  {
    // Every rank sends the positions of the rows it parsed, also when it
    // needs none itself; a hexagonal grid's lines are no rows of the image.
    const bool square = !layout.hexagonal && flipRows;
    const std::vector<std::vector<uint64_t>> all =
      exchange(square ? rowPositions(x, y, valueRow, result.valuesRead, layout.pointsOfRow0)
                      : std::vector<uint64_t>{PositionsRound, 0, 0, 0});
    const uint64_t ownFirst = layout.rowStart(first);
    const uint64_t ownLines = ownFirst < fileLines ? std::min(linesOf(first, count), fileLines - ownFirst) : 0;
    const size_t cols = layout.pointsOfRow0;
    if(ownPositions && shared && cols > 0 && ownLines % cols == 0 &&
       positionsFromRanks(all, first, static_cast<size_t>(ownLines / cols), cols, x, y))
    {
      result.positionsRead = static_cast<size_t>(ownLines);
      positionsKnown = true;
    }
  }
  if(!positionsKnown)
  {
    result.positionsRead = pass(layout.rowStart(first), linesOf(first, count), parsePositions);
    parsed += result.positionsRead;
  }
  setLinesParsed(parsed);
  return result;
}
