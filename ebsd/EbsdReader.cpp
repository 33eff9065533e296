#include "ebsd/EbsdReader.h"

#include "common/ParallelFor.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

void EbsdReader::freeReleasedArray(void* ptr)
{
  // allocateArray's storage; the elements are trivially destructible.
  EbsdColumnMemory::release(ptr);
}

bool EbsdReader::pointCountFitsFile(uint64_t count, uint64_t fileSize) const
{
  if(count <= fileSize)
  {
    return true;
  }
  reportError() << "The header of " << getFileName() << " gives " << count << " points, more than its " << fileSize
                << " bytes can hold.";
  return false;
}

namespace
{
// Starts a thread running fn into threads; false when the system refuses
// one (a limit on threads or memory). The work is shared among the threads
// that exist, the calling one included, so fewer threads only take longer,
// and readFile reports by result, never by exception.
template <typename Fn>
bool startThread(std::vector<std::thread>& threads, Fn&& fn)
{
  try
  {
    threads.emplace_back(std::forward<Fn>(fn));
    return true;
  }
  catch(const std::system_error&)
  {
    return false;
  }
}

// Data lines are parsed in batches of runs of whole lines: the reading
// thread reads runs (EbsdLineReader::readLines, straight from the file once
// the line reader's buffer is used up) into the arena of a free batch, about
// m_BatchBytes a batch, and hands the batch to the workers; while they parse
// it, it fills the next free batch, and once all are in flight it parses
// along. Every run (a segment) knows the point index and line number of its
// first line, so the reading thread does no work per line: the workers split
// the lines. Threads claim one segment at a time, from the oldest batch on,
// so a thread that the system delays holds up no more than its segment and
// the others move on to the next batch. When the oldest batch is done its
// reports are given in file order on the reading thread, then progress, and
// the batch is filled again.
class ParallelLineParser
{
public:
  static constexpr size_t NumBatches = 4;
  static constexpr size_t MaxSegmentBytes = size_t(64) << 10;

  // progress(done) is called on the reading thread after each batch with
  // the number of lines parsed so far.
  using BatchProgress = std::function<void(size_t done)>;

  ParallelLineParser(size_t numWorkers, size_t batchBytes, const EbsdReader::LineParser& parse)
  : m_BatchBytes(std::max<size_t>(batchBytes, 1))
  , m_SegmentBytes(std::min(MaxSegmentBytes, std::max(m_BatchBytes / 16, EbsdLineReader::LineBufferSize)))
  , m_Parse(parse)
  {
    while(m_Workers.size() < numWorkers && startThread(m_Workers, [this] { workerLoop(); }))
    {
      // the reading thread parses too, so fewer workers than asked for only take longer
    }
  }

  ~ParallelLineParser()
  {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
    }
    m_Wake.notify_all();
    for(std::thread& t : m_Workers)
    {
      t.join();
    }
  }

  ParallelLineParser(const ParallelLineParser&) = delete;
  ParallelLineParser& operator=(const ParallelLineParser&) = delete;

  size_t run(EbsdLineReader& in, size_t firstIndex, size_t count, const EbsdReader::LineReporter& report,
             const BatchProgress& progress)
  {
    size_t filled = 0;
    size_t done = 0;
    size_t head = 0; // the oldest batch in flight
    size_t inFlight = 0;
    bool inputDone = false;
    for(;;)
    {
      if(!inputDone && inFlight < NumBatches)
      {
        Batch& batch = m_Batches[(head + inFlight) % NumBatches];
        fill(in, batch, firstIndex, count, filled);
        if(batch.segments.empty())
        {
          inputDone = true;
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(m_Mutex);
          batch.claimed = 0;
          batch.segmentsDone = 0;
          m_Queue.push_back(&batch);
        }
        m_Wake.notify_all();
        ++inFlight;
        continue;
      }
      if(inFlight == 0)
      {
        return done;
      }
      Batch& oldest = m_Batches[head];
      parseUntilDone(oldest);
      for(const Segment& segment : oldest.segments)
      {
        for(size_t k = 0; segment.reports && k < segment.lines; ++k)
        {
          const int detail = oldest.details[segment.firstLine + k];
          if(detail >= 0)
          {
            report(oldest.firstIndex + segment.firstLine + k, segment.lineNumber + k, detail);
          }
        }
      }
      done += oldest.lines;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.erase(m_Queue.begin()); // the oldest is first
      }
      head = (head + 1) % NumBatches;
      --inFlight;
      if(progress)
      {
        progress(done);
      }
    }
  }

private:
  struct Segment
  {
    size_t offset;     // in the arena
    size_t length;     // bytes
    size_t firstLine;  // in the batch
    size_t lines;      // lines in it
    size_t lineNumber; // of its first line, in the file
    bool reports;      // a line of it has a report; set by its parser
  };

  struct Batch
  {
    std::unique_ptr<char[]> arena; // m_BatchBytes + m_SegmentBytes

    std::vector<Segment> segments;
    std::vector<int> details; // per line: the parser's result
    size_t firstIndex = 0;
    size_t lines = 0;
    size_t claimed = 0;      // segments taken by a thread; guarded by m_Mutex
    size_t segmentsDone = 0; // segments parsed; guarded by m_Mutex
  };

  // Reads the next runs of lines (at most count - filled lines, about
  // m_BatchBytes of text) into batch, which is in no thread's hands.
  void fill(EbsdLineReader& in, Batch& batch, size_t firstIndex, size_t count, size_t& filled)
  {
    batch.segments.clear();
    batch.firstIndex = firstIndex + filled;
    batch.lines = 0;
    size_t used = 0;
    size_t length = 0;
    size_t lines = 0;
    while(filled < count && used < m_BatchBytes)
    {
      if(!batch.arena)
      {
        // Allocated when first used, not cleared: only bytes read are looked at.
        batch.arena.reset(new char[m_BatchBytes + m_SegmentBytes]);
      }
      if(!in.readLines(batch.arena.get() + used, m_SegmentBytes, count - filled, length, lines))
      {
        break;
      }
      batch.segments.push_back(Segment{used, length, batch.lines, lines, in.getLineNumber() - lines + 1, false});
      used += length;
      batch.lines += lines;
      filled += lines;
    }
    batch.details.resize(batch.lines); // every line's result is written by its parser
  }

  void parseSegment(Batch& batch, Segment& segment)
  {
    const char* p = batch.arena.get() + segment.offset;
    const char* end = p + segment.length;
    const size_t firstIndex = batch.firstIndex + segment.firstLine;
    int* details = batch.details.data() + segment.firstLine;
    for(size_t k = 0; k < segment.lines; ++k)
    {
      size_t length = 0;
      const char* next = EbsdLineReader::cutLine(p, end, length);
      details[k] = m_Parse(p, length, firstIndex + k);
      segment.reports = segment.reports || details[k] >= 0;
      p = next;
    }
  }

  // A batch with a segment nobody took, oldest first, and that segment
  // (which the caller now owns); null if there is none. Holds m_Mutex.
  Batch* claimLocked(size_t& segment)
  {
    for(Batch* batch : m_Queue)
    {
      if(batch->claimed < batch->segments.size())
      {
        segment = batch->claimed++;
        return batch;
      }
    }
    return nullptr;
  }

  void finishSegment(Batch& batch)
  {
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      last = ++batch.segmentsDone == batch.segments.size();
    }
    if(last)
    {
      m_Done.notify_all();
    }
  }

  // The reading thread: parses segments until every segment of batch is
  // done, then returns.
  void parseUntilDone(Batch& batch)
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while(batch.segmentsDone < batch.segments.size())
    {
      size_t segment = 0;
      Batch* work = batch.claimed < batch.segments.size() ? claimLocked(segment) : nullptr;
      if(work == nullptr)
      {
        m_Done.wait(lock); // the rest of batch is in other hands
        continue;
      }
      lock.unlock();
      parseSegment(*work, work->segments[segment]);
      finishSegment(*work);
      lock.lock();
    }
  }

  void workerLoop()
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for(;;)
    {
      size_t segment = 0;
      Batch* work = nullptr;
      m_Wake.wait(lock, [&] { return m_Stop || (work = claimLocked(segment)) != nullptr; });
      if(work == nullptr)
      {
        return; // stopped
      }
      lock.unlock();
      parseSegment(*work, work->segments[segment]);
      finishSegment(*work);
      lock.lock();
    }
  }

  const size_t m_BatchBytes;
  const size_t m_SegmentBytes;
  const EbsdReader::LineParser& m_Parse;
  Batch m_Batches[NumBatches];
  std::vector<Batch*> m_Queue; // the batches in flight, oldest first; guarded by m_Mutex
  std::vector<std::thread> m_Workers;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::condition_variable m_Done;
  bool m_Stop = false;
};
} // namespace

namespace
{
// The threads that setNumThreads asks for: n > 1 threads, 1 the calling
// thread alone, 0 or less every CPU this process may run on.
size_t parseThreads(int numThreads)
{
  if(numThreads > 1)
  {
    return static_cast<size_t>(numThreads);
  }
  if(numThreads <= 0)
  {
    return Orvex::allowedCpus();
  }
  return 1;
}
} // namespace

size_t EbsdReader::readDataLines(EbsdLineReader& in, size_t firstIndex, size_t count, const LineParser& parse,
                                 const LineReporter& report, bool valuesFinal) const
{
  // Progress in steps of about 2 % of the points, never smaller than a run
  // worth the hand-over to the parsing threads; finished points are handed
  // on in the same steps.
  constexpr size_t MinProgressStep = size_t(1) << 16;
  const size_t step = std::max(MinProgressStep, count / 50);
  const bool handOn = valuesFinal && m_PointsReady;
  const size_t threads = parseThreads(m_NumThreads);
  if(threads > 1 && count > 1)
  {
    // The reading thread and threads - 1 workers, for the whole run; the
    // progress and the finished points follow the batches as the reading
    // thread finishes them.
    ParallelLineParser parser(threads - 1, m_ThreadBatchBytes, parse);
    if(!m_Progress && !handOn)
    {
      return parser.run(in, firstIndex, count, report, ParallelLineParser::BatchProgress());
    }
    size_t nextMark = std::min(step, count);
    size_t handedOn = 0;
    const size_t done = parser.run(in, firstIndex, count, report, [&](size_t linesDone) {
      if(handOn)
      {
        pointsReady(firstIndex + handedOn, firstIndex + linesDone);
        handedOn = linesDone;
      }
      if(m_Progress && linesDone >= nextMark)
      {
        m_Progress(static_cast<double>(linesDone) / static_cast<double>(count));
        nextMark = std::min(count, (linesDone / step + 1) * step);
      }
    });
    if(m_Progress && done < count)
    {
      m_Progress(1.0);
    }
    return done;
  }
  if(!m_Progress && !handOn)
  {
    return readDataLineRun(in, firstIndex, count, parse, report);
  }
  size_t done = 0;
  while(done < count)
  {
    const size_t want = std::min(step, count - done);
    const size_t got = readDataLineRun(in, firstIndex + done, want, parse, report);
    if(handOn)
    {
      pointsReady(firstIndex + done, firstIndex + done + got);
    }
    done += got;
    if(m_Progress)
    {
      m_Progress(static_cast<double>(done) / static_cast<double>(count));
    }
    if(got < want)
    {
      break;
    }
  }
  if(m_Progress && (done < count || count == 0))
  {
    m_Progress(1.0);
  }
  return done;
}

size_t EbsdReader::readDataLineRun(EbsdLineReader& in, size_t firstIndex, size_t count, const LineParser& parse,
                                   const LineReporter& report) const
{
  size_t done = 0;
  const char* text = nullptr;
  size_t length = 0;
  while(done < count && in.nextLine(text, length))
  {
    const int detail = parse(text, length, firstIndex + done);
    if(detail >= 0)
    {
      report(firstIndex + done, in.getLineNumber(), detail);
    }
    ++done;
  }
  return done;
}

void EbsdReader::forEachRange(size_t count, size_t minRange, const std::function<void(size_t, size_t)>& fn) const
{
  Orvex::parallelFor(count, static_cast<unsigned>(parseThreads(m_NumThreads)), minRange, fn);
}

namespace
{
// Swaps a[k] and b[n - 1 - k] for k in [0, n): a against b read backwards.
inline void swapReversed(uint32_t* a, uint32_t* b, size_t n)
{
  for(size_t k = 0; k < n; ++k)
  {
    const uint32_t t = a[k];
    a[k] = b[n - 1 - k];
    b[n - 1 - k] = t;
  }
}
} // namespace

void EbsdReader::reorientColumns(const std::vector<void*>& columns, size_t rows, size_t cols, bool rotateSlice,
                                 bool reorderArray) const
{
  const bool flipRows = rotateSlice != reorderArray; // y = R-1-i
  const bool mirrorColumns = rotateSlice;            // x = C-1-j
  if(rows == 0 || cols == 0 || (!flipRows && !mirrorColumns))
  {
    return;
  }
  std::vector<uint32_t*> data;
  for(void* column : columns)
  {
    if(column != nullptr)
    {
      data.push_back(static_cast<uint32_t*>(column));
    }
  }
  const size_t points = rows * cols;
  // The work of one column, cut into units: pairs of points for a half
  // turn (the whole column read against itself backwards), pairs of rows
  // for a flip of the rows, rows for a mirror of the columns. Ranges of
  // units of all columns are shared by the threads.
  const size_t units = flipRows ? (mirrorColumns ? points / 2 : rows / 2) : rows;
  const size_t unitPoints = flipRows && mirrorColumns ? 1 : cols;
  constexpr size_t MinRangePoints = size_t(1) << 16;
  forEachRange(units * data.size(), std::max<size_t>(1, MinRangePoints / unitPoints), [&](size_t first, size_t last) {
    while(first < last)
    {
      uint32_t* d = data[first / units];
      const size_t begin = first % units;
      const size_t end = std::min(units, begin + (last - first));
      if(flipRows && mirrorColumns)
      {
        swapReversed(d + begin, d + points - end, end - begin);
      }
      else if(flipRows)
      {
        for(size_t top = begin; top < end; ++top)
        {
          std::swap_ranges(d + top * cols, d + (top + 1) * cols, d + (rows - 1 - top) * cols);
        }
      }
      else
      {
        for(size_t i = begin; i < end; ++i)
        {
          std::reverse(d + i * cols, d + (i + 1) * cols);
        }
      }
      first += end - begin;
    }
  });
}

void EbsdReader::clearUnsuppliedPoints(unsigned char* flags) const
{
  const size_t count = getNumberOfElements();
  if(!m_Supplied.known || flags == nullptr || count == 0)
  {
    return;
  }
  if(m_Supplied.inFileOrder)
  {
    if(m_Supplied.lines < count)
    {
      std::fill(flags + m_Supplied.lines, flags + count, static_cast<unsigned char>(0));
    }
    return;
  }
  const size_t rows = m_Supplied.rows;
  const size_t cols = m_Supplied.cols;
  const size_t first = getFirstRowHeld();
  const size_t held = getNumberOfRowsHeld();
  if(cols == 0 || held > rows || first > rows - held || held * cols != count)
  {
    return; // the grid does not describe the columns held
  }
  // Row y of the columns is file row i, its points in file order or
  // reversed: reorder array flips the rows, rotate slice turns rows and
  // points (reorientColumns).
  for(size_t local = 0; local < held; ++local)
  {
    size_t row = first + local;
    if(getReorderArray())
    {
      row = rows - 1 - row;
    }
    const bool reversed = getRotateSlice();
    if(reversed)
    {
      row = rows - 1 - row;
    }
    const size_t supplied = std::min(cols, suppliedColumnsOfRow(row, m_Supplied.lines, cols));
    unsigned char* out = flags + local * cols;
    if(reversed)
    {
      std::fill(out, out + (cols - supplied), static_cast<unsigned char>(0));
    }
    else
    {
      std::fill(out + supplied, out + cols, static_cast<unsigned char>(0));
    }
  }
}
