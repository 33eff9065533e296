// Reading a range of rows of a scan (EbsdReader::setRowRange): finding where
// a data line starts without parsing the lines before it.
//
// Every data line of a square grid holds one point, row by row, and its X and
// Y position tell which point it is: column (X - X0) / XStep and row
// (Y - Y0) / YStep, from the position of the first data line. To find data
// line t, the reader takes the data start (line 0) and the last line of the
// file whose position it can read as two known places, and narrows them
// down: it looks at the line that starts right after an offset interpolated
// between them, reads which point that line holds and keeps it as the new
// lower or upper place; once the two are close it steps from the lower one,
// counting line breaks, and checks that the line found is point t. The last
// lines of the file also tell how many data lines there are, which a
// truncated file needs for the counts of its premature-end report.
#include "ebsd/EbsdReader.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace
{
// A data line whose point is known.
struct Place
{
  size_t line = 0;     // data line number, 0 for the first
  uint64_t offset = 0; // file offset of its first byte
};

class LineLocator
{
public:
  using Position = std::function<bool(const char* text, size_t length, float& x, float& y)>;

  LineLocator(const EbsdLineReader& in, uint64_t dataStart, const EbsdReader::RowLayout& layout,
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
} // namespace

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
                                          const LineParser& parsePositions, const LineReporter& report)
{
  const size_t rows = layout.rows;
  size_t first = 0;
  size_t count = 0;
  heldRows(rows, first, count);
  setRowsHeld(first, count);
  const size_t allLines = static_cast<size_t>(layout.rowStart(rows));

  // Held row y is turned from file row rows - 1 - y when exactly one of
  // rotate slice and reorder array is set; X and Y stay in file order.
  const bool flipRows = getRotateSlice() != getReorderArray();
  const size_t valueRow = flipRows ? rows - first - count : first;
  struct Pass
  {
    size_t firstLine;
    size_t lines;
    const LineParser* parse;
    size_t* got;
  };
  const auto linesOf = [&layout](size_t row, size_t n) {
    return Pass{static_cast<size_t>(layout.rowStart(row)),
                static_cast<size_t>(layout.rowStart(row + n) - layout.rowStart(row)), nullptr, nullptr};
  };
  RowsRead result;
  Pass values = linesOf(valueRow, count);
  values.parse = &parse;
  values.got = &result.valuesRead;
  std::vector<Pass> passes = {values};
  if(valueRow != first && !layout.hexagonal)
  {
    Pass positions = linesOf(first, count);
    positions.parse = &parsePositions;
    positions.got = &result.positionsRead;
    passes.push_back(positions);
  }

  const LineLocator::Position position = [this](const char* text, size_t length, float& x, float& y) {
    return dataLinePosition(text, length, x, y);
  };
  LineLocator locator(in, m_DataStart, layout, position);
  std::string why;
  size_t fileLines = 0;
  bool located = locator.start(fileLines, why);
  const auto fallBack = [&](const std::string& reason) {
    reportInfo() << "Reading rows " << first << " to " << first + count - 1 << " of " << getFileName()
                 << " from the start of its data: " << reason << ".";
    located = false;
  };
  if(!located)
  {
    fallBack(why);
    // The lines of the file, counted as a whole read takes them.
    in.seek(m_DataStart, m_LinesBeforeData);
    fileLines = in.skipLines(allLines);
  }

  size_t parsed = 0;
  for(const Pass& pass : passes)
  {
    const size_t want = pass.firstLine < fileLines ? std::min(pass.lines, fileLines - pass.firstLine) : 0;
    uint64_t offset = 0;
    if(want > 0 && located && !locator.find(pass.firstLine, offset, why))
    {
      fallBack(why);
    }
    bool positioned = false;
    if(want > 0 && located)
    {
      positioned = in.seek(offset, m_LinesBeforeData + pass.firstLine);
    }
    else if(want > 0)
    {
      positioned = in.seek(m_DataStart, m_LinesBeforeData) && in.skipLines(pass.firstLine) == pass.firstLine;
    }
    const size_t base = pass.firstLine;
    const LineParser& passParse = *pass.parse;
    const size_t got = positioned ? readDataLines(
                                      in, base, want,
                                      [&passParse, base](const char* text, size_t length, size_t index) {
                                        return passParse(text, length, index - base);
                                      },
                                      report, false)
                                  : 0;
    *pass.got = got;
    parsed += got;
  }
  if(passes.size() == 1)
  {
    result.positionsRead = result.valuesRead;
  }
  result.fileLines = fileLines;
  setLinesParsed(parsed);
  return result;
}
