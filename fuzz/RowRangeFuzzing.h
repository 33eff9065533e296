#pragma once
// Row ranges (EbsdReader::setRowRange) against a whole read, for the
// RowRangeFuzz target and the row-range tests: a scan file is read whole,
// then as the pieces that ranks of an MPI job read (neighbouring pieces
// share a row), each by a reader alone and each by ranks that share their
// work (setRankExchange) as threads of this process; every column of every
// piece must hold the whole read's values at the same place, bit for bit.

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ebsd/EbsdReader.h"

namespace OrvexFuzz
{
// Ranks as threads of one process: an all-gather among `ranks` callers, one
// per rank, each of which waits until all have called it.
class RanksInThreads
{
public:
  explicit RanksInThreads(size_t ranks)
  : m_Ranks(ranks)
  , m_Slots(ranks)
  {
  }

  EbsdReader::AllGather allGather(size_t rank)
  {
    return [this, rank](const std::vector<uint64_t>& mine) {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Slots[rank] = mine;
      const uint64_t round = m_Round;
      if(++m_Arrived == m_Ranks)
      {
        m_Result = m_Slots;
        m_Arrived = 0;
        ++m_Round;
        m_Changed.notify_all();
      }
      else
      {
        m_Changed.wait(lock, [&] { return m_Round != round; });
      }
      return m_Result;
    };
  }

  // Runs fn(rank) for every rank, each on a thread of its own.
  void run(const std::function<void(size_t rank)>& fn)
  {
    std::vector<std::thread> threads;
    for(size_t r = 0; r < m_Ranks; ++r)
    {
      threads.emplace_back([&fn, r] { fn(r); });
    }
    for(std::thread& t : threads)
    {
      t.join();
    }
  }

private:
  const size_t m_Ranks;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<std::vector<uint64_t>> m_Slots;
  std::vector<std::vector<uint64_t>> m_Result;
  size_t m_Arrived = 0;
  uint64_t m_Round = 0;
};

// What a read left: every column's bytes (4 per value), the rows held and
// the lines parsed.
struct ReadResult
{
  int status = -1;
  std::vector<std::vector<uint32_t>> columns;
  size_t firstRow = 0;
  size_t rows = 0;
  size_t linesParsed = 0;
};

// Sets the reader up and reads: options bits 0-2 rotate slice, reorder
// array, align Euler angles; setup does the rest (file name, hexagonal
// grid as square, threads).
template <typename Reader>
ReadResult readColumns(Reader& reader, const std::vector<std::string>& fields, unsigned options, size_t first,
                       size_t count)
{
  reader.setRotateSlice((options & 1U) != 0);
  reader.setReorderArray((options & 2U) != 0);
  reader.setAlignEulers((options & 4U) != 0);
  reader.setRowRange(first, count);
  ReadResult r;
  r.status = reader.readFile();
  if(r.status < 0)
  {
    return r;
  }
  r.firstRow = reader.getFirstRowHeld();
  r.rows = reader.getNumberOfRowsHeld();
  r.linesParsed = reader.getNumberOfLinesParsed();
  const size_t n = reader.getNumberOfElements();
  for(const std::string& field : fields)
  {
    const Ebsd::NumType type = reader.getPointerType(field);
    const void* data = reader.getPointerByName(field);
    std::vector<uint32_t> values;
    if(data != nullptr && (type == Ebsd::Float || type == Ebsd::Int32))
    {
      values.resize(n);
      std::memcpy(values.data(), data, n * sizeof(uint32_t));
    }
    r.columns.push_back(std::move(values));
  }
  return r;
}

// The rows [first, last] of piece `piece` of `pieces` of a scan of `rows`
// rows, as the scan sources share them out (neighbours share a row; a scan
// of one row is piece 0's); count 0 for a piece without rows.
inline void pieceRows(size_t rows, size_t piece, size_t pieces, size_t& first, size_t& count)
{
  const size_t cells = rows > 0 ? rows - 1 : 0;
  first = cells * piece / pieces;
  const size_t last = cells * (piece + 1) / pieces;
  count = (cells > 0 && first == last) || (cells == 0 && piece != 0) ? 0 : last - first + 1;
}

// Where a piece differs from the whole read ("" when it does not).
inline std::string pieceMismatch(const ReadResult& whole, const ReadResult& part, size_t first, size_t count)
{
  if(part.status < 0)
  {
    return "the piece's read failed";
  }
  if(part.firstRow == 0 && part.rows == whole.rows && part.rows != count)
  {
    // A read that takes no range (a hexagonal grid as the file holds it)
    // holds the whole scan.
    first = 0;
    count = whole.rows;
  }
  if(part.firstRow != first || part.rows != count)
  {
    return "the piece holds rows " + std::to_string(part.firstRow) + " + " + std::to_string(part.rows);
  }
  for(size_t f = 0; f < whole.columns.size(); ++f)
  {
    const std::vector<uint32_t>& all = whole.columns[f];
    const size_t cols = whole.rows > 0 ? all.size() / whole.rows : 0;
    const std::vector<uint32_t> expected(all.begin() + static_cast<std::ptrdiff_t>(first * cols),
                                         all.begin() + static_cast<std::ptrdiff_t>((first + count) * cols));
    if(part.columns[f] != expected)
    {
      return "column " + std::to_string(f) + " differs";
    }
  }
  return "";
}

// Reads the file whole, then as `pieces` pieces alone and as pieces of ranks
// sharing their work; the first difference found ("" when the pieces hold
// the whole read's values). newReader(reader) sets a fresh reader up
// (file name and the reader's own options).
template <typename Reader>
std::string checkPieces(const std::function<void(Reader&)>& newReader, const std::vector<std::string>& fields,
                        unsigned options, size_t pieces)
{
  ReadResult whole;
  {
    Reader reader;
    newReader(reader);
    whole = readColumns(reader, fields, options, 0, 0);
  }
  if(whole.status < 0 || whole.rows == 0)
  {
    return "";
  }
  std::vector<size_t> firsts(pieces);
  std::vector<size_t> counts(pieces);
  for(size_t p = 0; p < pieces; ++p)
  {
    pieceRows(whole.rows, p, pieces, firsts[p], counts[p]);
  }
  for(size_t p = 0; p < pieces; ++p)
  {
    if(counts[p] == 0)
    {
      continue;
    }
    Reader reader;
    newReader(reader);
    const std::string why = pieceMismatch(whole, readColumns(reader, fields, options, firsts[p], counts[p]), firsts[p],
                                          counts[p]);
    if(!why.empty())
    {
      return "piece " + std::to_string(p) + " alone: " + why;
    }
  }
  RanksInThreads ranks(pieces);
  std::vector<std::string> found(pieces);
  ranks.run([&](size_t p) {
    Reader reader;
    newReader(reader);
    reader.setRankExchange(p, pieces, ranks.allGather(p));
    // A rank without rows reads its first row (as the scan sources do).
    const size_t count = counts[p] == 0 ? 1 : counts[p];
    const size_t first = counts[p] == 0 ? 0 : firsts[p];
    const std::string why = pieceMismatch(whole, readColumns(reader, fields, options, first, count), first, count);
    found[p] = why.empty() ? "" : "piece " + std::to_string(p) + " of ranks: " + why;
  });
  for(const std::string& why : found)
  {
    if(!why.empty())
    {
      return why;
    }
  }
  return "";
}
} // namespace OrvexFuzz
