#include "ebsd/EbsdReader.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
// read) while the worker threads parse the previous batch; reports are then
// given in file order on the reading thread.
class ParallelLineParser
{
public:
  ParallelLineParser(size_t numWorkers, size_t batchBytes, const EbsdReader::LineParser& parse)
  : m_BatchBytes(std::max<size_t>(batchBytes, 1))
  , m_Parse(parse)
  {
    for(Batch& batch : m_Batches)
    {
      batch.arena.reserve(m_BatchBytes + EbsdLineReader::LineBufferSize);
      batch.results.resize(numWorkers);
    }
    for(size_t w = 0; w < numWorkers; ++w)
    {
      m_Workers.emplace_back([this, w] { workerLoop(w); });
    }
  }

  ~ParallelLineParser()
  {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
    }
    m_Start.notify_all();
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
      finish();
      for(std::vector<std::pair<size_t, int>>& results : parsing->results)
      {
        for(const std::pair<size_t, int>& r : results)
        {
          report(parsing->firstIndex + r.first, parsing->lines[r.first].lineNumber, r.second);
        }
        results.clear();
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
    size_t firstIndex = 0;
    std::vector<std::vector<std::pair<size_t, int>>> results; // per worker: (line, detail)
  };

  // Copies the next lines (at most count - filled, about m_BatchBytes of
  // text) into batch.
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
  }

  void start(Batch& batch)
  {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Current = &batch;
      m_Pending = m_Workers.size();
      ++m_Generation;
    }
    m_Start.notify_all();
  }

  void finish()
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [this] { return m_Pending == 0; });
  }

  void parseShare(Batch& batch, size_t w)
  {
    const size_t n = batch.lines.size();
    const size_t workers = m_Workers.size();
    const size_t begin = n * w / workers;
    const size_t end = n * (w + 1) / workers;
    for(size_t i = begin; i < end; ++i)
    {
      const Line& line = batch.lines[i];
      const int detail = m_Parse(batch.arena.data() + line.offset, line.length, batch.firstIndex + i);
      if(detail >= 0)
      {
        batch.results[w].emplace_back(i, detail);
      }
    }
  }

  void workerLoop(size_t w)
  {
    size_t seen = 0;
    for(;;)
    {
      Batch* batch = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Start.wait(lock, [this, seen] { return m_Stop || m_Generation != seen; });
        if(m_Stop)
        {
          return;
        }
        seen = m_Generation;
        batch = m_Current;
      }
      parseShare(*batch, w);
      bool last = false;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        last = --m_Pending == 0;
      }
      if(last)
      {
        m_Done.notify_one();
      }
    }
  }

  const size_t m_BatchBytes;
  const EbsdReader::LineParser& m_Parse;
  Batch m_Batches[2];
  std::vector<std::thread> m_Workers;
  std::mutex m_Mutex;
  std::condition_variable m_Start;
  std::condition_variable m_Done;
  Batch* m_Current = nullptr;
  size_t m_Generation = 0;
  size_t m_Pending = 0;
  bool m_Stop = false;
};
} // namespace

size_t EbsdReader::readDataLines(EbsdLineReader& in, size_t firstIndex, size_t count, const LineParser& parse,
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
    // The reading thread fills batches; threads - 1 workers parse them.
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
