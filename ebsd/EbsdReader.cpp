#include "ebsd/EbsdReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

void EbsdReader::freeReleasedArray(void* ptr)
{
  // allocateArray takes its storage from operator new[] and the elements are
  // trivially destructible: this is what delete[] of the typed pointer does.
  ::operator delete[](ptr);
}

bool EbsdReader::pointCountFitsFile(uint64_t count, uint64_t fileSize) const
{
  if(count <= fileSize)
  {
    return true;
  }
  std::cout << "The header of " << getFileName() << " gives " << count << " points, more than its " << fileSize
            << " bytes can hold." << std::endl;
  return false;
}

namespace
{
// Data lines are parsed in batches: the reading thread copies the lines of
// a batch into an arena (the line reader's views do not outlive the next
// read), hands the batch to the workers and fills the next one meanwhile,
// then helps parsing. Threads claim chunks of lines as they go, so a thread
// that the system delays holds up no more than its chunk. Reports are given
// in file order on the reading thread once a batch is done.
class ParallelLineParser
{
public:
  static constexpr size_t ChunkLines = 512;

  ParallelLineParser(size_t numWorkers, size_t batchBytes, const EbsdReader::LineParser& parse)
  : m_BatchBytes(std::max<size_t>(batchBytes, 1))
  , m_Parse(parse)
  {
    for(Batch& batch : m_Batches)
    {
      batch.arena.reserve(m_BatchBytes + EbsdLineReader::LineBufferSize);
    }
    for(size_t w = 0; w < numWorkers; ++w)
    {
      m_Workers.emplace_back([this] { workerLoop(); });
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

  size_t run(EbsdLineReader& in, size_t firstIndex, size_t count, const EbsdReader::LineReporter& report)
  {
    size_t filled = 0;
    size_t done = 0;
    Batch* parsing = &m_Batches[0];
    Batch* next = &m_Batches[1];
    fill(in, *parsing, firstIndex, count, filled);
    while(!parsing->lines.empty())
    {
      start(*parsing);
      fill(in, *next, firstIndex, count, filled);
      parseChunks(*parsing);
      finish(*parsing);
      for(size_t i = 0; i < parsing->lines.size(); ++i)
      {
        if(parsing->details[i] >= 0)
        {
          report(parsing->firstIndex + i, parsing->lines[i].lineNumber, parsing->details[i]);
        }
      }
      done += parsing->lines.size();
      std::swap(parsing, next);
    }
    return done;
  }

private:
  struct Line
  {
    size_t offset;
    size_t length;
    size_t lineNumber;
  };

  struct Batch
  {
    std::vector<char> arena;
    std::vector<Line> lines;
    std::vector<int> details; // per line: the parser's result
    size_t firstIndex = 0;
    std::atomic<size_t> nextLine{0};
    size_t linesDone = 0; // guarded by m_Mutex
    size_t users = 0;     // workers inside parseChunks; guarded by m_Mutex
  };

  // Copies the next lines (at most count - filled, about m_BatchBytes of
  // text) into batch. The batch is in no worker's hands.
  void fill(EbsdLineReader& in, Batch& batch, size_t firstIndex, size_t count, size_t& filled)
  {
    batch.arena.clear();
    batch.lines.clear();
    batch.firstIndex = firstIndex + filled;
    const char* text = nullptr;
    size_t length = 0;
    while(filled < count && batch.arena.size() < m_BatchBytes && in.nextLine(text, length))
    {
      batch.lines.push_back(Line{batch.arena.size(), length, in.getLineNumber()});
      batch.arena.insert(batch.arena.end(), text, text + length);
      ++filled;
    }
    batch.details.assign(batch.lines.size(), -1);
  }

  void start(Batch& batch)
  {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      batch.nextLine.store(0);
      batch.linesDone = 0;
      m_Current = &batch;
      ++m_Generation;
    }
    m_Wake.notify_all();
  }

  // Waits until every line of batch is parsed and no worker holds it.
  void finish(Batch& batch)
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [&batch] { return batch.linesDone == batch.lines.size() && batch.users == 0; });
    if(m_Current == &batch)
    {
      m_Current = nullptr;
    }
  }

  void parseChunks(Batch& batch)
  {
    const size_t n = batch.lines.size();
    for(;;)
    {
      const size_t begin = batch.nextLine.fetch_add(ChunkLines);
      if(begin >= n)
      {
        return;
      }
      const size_t end = std::min(n, begin + ChunkLines);
      for(size_t i = begin; i < end; ++i)
      {
        const Line& line = batch.lines[i];
        batch.details[i] = m_Parse(batch.arena.data() + line.offset, line.length, batch.firstIndex + i);
      }
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        batch.linesDone += end - begin;
      }
      m_Done.notify_all();
    }
  }

  void workerLoop()
  {
    size_t seen = 0;
    for(;;)
    {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Wake.wait(lock, [this, seen] { return m_Stop || (m_Generation != seen && m_Current != nullptr); });
        if(m_Stop)
        {
          return;
        }
        seen = m_Generation;
        batch = m_Current;
        ++batch->users;
      }
      parseChunks(*batch);
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        --batch->users;
      }
      m_Done.notify_all();
    }
  }

  const size_t m_BatchBytes;
  const EbsdReader::LineParser& m_Parse;
  Batch m_Batches[2];
  std::vector<std::thread> m_Workers;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::condition_variable m_Done;
  Batch* m_Current = nullptr;
  size_t m_Generation = 0;
  bool m_Stop = false;
};
} // namespace

size_t EbsdReader::readDataLines(EbsdLineReader& in, size_t firstIndex, size_t count, const LineParser& parse,
                                 const LineReporter& report) const
{
  if(!m_Progress)
  {
    return readDataLineRun(in, firstIndex, count, parse, report);
  }
  // Progress in steps of about 2 % of the points, never smaller than a run
  // worth the hand-over to the parsing threads.
  constexpr size_t MinProgressStep = size_t(1) << 16;
  const size_t step = std::max(MinProgressStep, count / 50);
  size_t done = 0;
  while(done < count)
  {
    const size_t want = std::min(step, count - done);
    const size_t got = readDataLineRun(in, firstIndex + done, want, parse, report);
    done += got;
    m_Progress(static_cast<double>(done) / static_cast<double>(count));
    if(got < want)
    {
      break;
    }
  }
  if(done < count || count == 0)
  {
    m_Progress(1.0);
  }
  return done;
}

size_t EbsdReader::readDataLineRun(EbsdLineReader& in, size_t firstIndex, size_t count, const LineParser& parse,
                                   const LineReporter& report) const
{
  size_t threads = 1;
  if(m_NumThreads > 1)
  {
    threads = static_cast<size_t>(m_NumThreads);
  }
  else if(m_NumThreads <= 0)
  {
    threads = std::max(1u, std::thread::hardware_concurrency());
  }
  if(threads > 1 && count > 1)
  {
    // The reading thread and threads - 1 workers.
    ParallelLineParser parser(threads - 1, m_ThreadBatchBytes, parse);
    return parser.run(in, firstIndex, count, report);
  }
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
