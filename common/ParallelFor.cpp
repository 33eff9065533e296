#include "common/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace Orvex
{
unsigned allowedCpus()
{
#if defined(__linux__) && defined(CPU_COUNT)
  cpu_set_t set;
  CPU_ZERO(&set);
  if(sched_getaffinity(0, sizeof(set), &set) == 0)
  {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace
{
// Ranges a thread claims on average: enough that a delayed thread holds up
// little of the loop, few enough that claiming costs nothing.
constexpr size_t RangesPerThread = 4;

// The ranges of one loop, claimed in order by the threads that run it, and
// the first exception one of them threw.
class RangeQueue
{
public:
  RangeQueue(size_t count, size_t rangeSize, const std::function<void(size_t, size_t)>& fn)
  : m_Count(count)
  , m_RangeSize(rangeSize)
  , m_Fn(fn)
  {
  }

  // Runs ranges until none is left or one has thrown.
  void work()
  {
    try
    {
      while(!m_Failed.load(std::memory_order_relaxed))
      {
        const size_t first = m_Next.fetch_add(m_RangeSize);
        if(first >= m_Count)
        {
          return;
        }
        m_Fn(first, first + std::min(m_RangeSize, m_Count - first));
      }
    }
    catch(...)
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if(!m_Error)
      {
        m_Error = std::current_exception();
      }
      m_Failed.store(true);
    }
  }

  void rethrow() const
  {
    if(m_Error)
    {
      std::rethrow_exception(m_Error);
    }
  }

private:
  const size_t m_Count;
  const size_t m_RangeSize;
  const std::function<void(size_t, size_t)>& m_Fn;
  std::atomic<size_t> m_Next{0};
  std::atomic<bool> m_Failed{false};
  std::mutex m_Mutex;
  std::exception_ptr m_Error;
};
} // namespace

unsigned parallelFor(size_t count, unsigned threads, size_t minRange,
                     const std::function<void(size_t first, size_t last)>& fn)
{
  if(count == 0)
  {
    return 1;
  }
  const size_t asked = threads > 0 ? threads : allowedCpus();
  const size_t wanted = std::max<size_t>(1, std::min(asked, count / std::max<size_t>(minRange, 1)));
  if(wanted == 1)
  {
    fn(0, count);
    return 1;
  }
  const size_t ranges = wanted * RangesPerThread;
  RangeQueue queue(count, (count + ranges - 1) / ranges, fn);
  std::vector<std::thread> helpers;
  helpers.reserve(wanted - 1);
  while(helpers.size() + 1 < wanted)
  {
    try
    {
      helpers.emplace_back([&queue] { queue.work(); });
    }
    catch(...)
    {
      // std::system_error (or the memory for the thread's state): the
      // threads that started, this one included, share the ranges. Nothing
      // may leave here while started threads are joinable.
      break;
    }
  }
  queue.work();
  for(std::thread& t : helpers)
  {
    t.join();
  }
  queue.rethrow();
  return static_cast<unsigned>(helpers.size() + 1);
}
} // namespace Orvex
