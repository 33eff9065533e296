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
// a batch into one arena (the line reader's views do not outlive the next
// read), then every thread parses its share of the batch.
class ParallelLineParser
{
public:
  ParallelLineParser(size_t numThreads, size_t batchBytes, const EbsdReader::LineParser& parse)
  : m_BatchBytes(std::max<size_t>(batchBytes, 1))
  , m_Parse(parse)
  , m_Results(numThreads)
  {
    m_Arena.reserve(m_BatchBytes + EbsdLineReader::LineBufferSize);
    for(size_t w = 1; w < numThreads; ++w)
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
    size_t done = 0;
    bool more = true;
    while(more && done < count)
    {
      // Fill one batch.
      m_Arena.clear();
      m_Lines.clear();
      m_FirstIndex = firstIndex + done;
      const char* text = nullptr;
      size_t length = 0;
      while(done + m_Lines.size() < count && m_Arena.size() < m_BatchBytes)
      {
        if(!in.nextLine(text, length))
        {
          more = false;
          break;
        }
        m_Lines.push_back(Line{m_Arena.size(), length, in.getLineNumber()});
        m_Arena.insert(m_Arena.end(), text, text + length);
      }
      if(m_Lines.empty())
      {
        break;
      }
      // Parse it on every thread.
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending = m_Workers.size();
        ++m_Generation;
      }
      m_Start.notify_all();
      parseShare(0);
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Pending == 0; });
      }
      // Reports in file order: the shares are consecutive.
      for(std::vector<std::pair<size_t, int>>& results : m_Results)
      {
        for(const std::pair<size_t, int>& r : results)
        {
          report(m_FirstIndex + r.first, m_Lines[r.first].lineNumber, r.second);
        }
        results.clear();
      }
      done += m_Lines.size();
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

  void parseShare(size_t w)
  {
    const size_t n = m_Lines.size();
    const size_t threads = m_Results.size();
    const size_t begin = n * w / threads;
    const size_t end = n * (w + 1) / threads;
    for(size_t i = begin; i < end; ++i)
    {
      const Line& line = m_Lines[i];
      const int detail = m_Parse(m_Arena.data() + line.offset, line.length, m_FirstIndex + i);
      if(detail >= 0)
      {
        m_Results[w].emplace_back(i, detail);
      }
    }
  }

  void workerLoop(size_t w)
  {
    size_t seen = 0;
    for(;;)
    {
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Start.wait(lock, [this, seen] { return m_Stop || m_Generation != seen; });
        if(m_Stop)
        {
          return;
        }
        seen = m_Generation;
      }
      parseShare(w);
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        --m_Pending;
      }
      m_Done.notify_one();
    }
  }

  const size_t m_BatchBytes;
  const EbsdReader::LineParser& m_Parse;
  std::vector<char> m_Arena;
  std::vector<Line> m_Lines;
  size_t m_FirstIndex = 0;
  std::vector<std::vector<std::pair<size_t, int>>> m_Results;
  std::vector<std::thread> m_Workers;
  std::mutex m_Mutex;
  std::condition_variable m_Start;
  std::condition_variable m_Done;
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
    ParallelLineParser parser(threads, m_ThreadBatchBytes, parse);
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
