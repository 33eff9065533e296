#include "common/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <pthread.h>
#endif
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

// Threads kept between loops: starting a thread for every loop costs tens of
// microseconds, on a loaded machine hundreds, which a caller of many short
// loops (the grain reconstruction runs a dozen) pays every time. One loop at
// a time uses them; a loop that finds them in use (another thread's loop, or
// a loop inside a loop's range) starts threads of its own as before. A child
// made by fork has none of its parent's threads: it starts its own.
class Pool
{
public:
  // The process's pool; null in a child made by fork.
  static Pool* get()
  {
    static Pool* const pool = create();
    return s_Forked.load(std::memory_order_relaxed) ? nullptr : pool;
  }

  // Runs queue on up to `helpers` kept threads and the calling one; the
  // threads that took part (the calling one included), 0 when the pool is
  // in use (nothing run).
  size_t run(RangeQueue& queue, size_t helpers)
  {
    bool idle = false;
    if(!m_InUse.compare_exchange_strong(idle, true, std::memory_order_acquire))
    {
      return 0;
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    while(m_Threads < helpers)
    {
      try
      {
        // The new thread waits for loops from this one on.
        std::thread([this, seen = m_Generation] { work(seen); }).detach();
        ++m_Threads;
      }
      catch(...)
      {
        // std::system_error: the threads there are share the loop.
        break;
      }
    }
    m_Queue = &queue;
    m_Free = std::min(helpers, m_Threads);
    m_Joined = 0;
    ++m_Generation;
    lock.unlock();
    m_Start.notify_all();
    queue.work();
    // No range is left: a kept thread that has not joined yet (one the system
    // has not run meanwhile) is not waited for; those that joined are.
    lock.lock();
    m_Free = 0;
    m_Done.wait(lock, [this] { return m_Running == 0; });
    m_Queue = nullptr;
    const size_t joined = m_Joined;
    lock.unlock();
    m_InUse.store(false, std::memory_order_release);
    return joined + 1;
  }

private:
  static Pool* create()
  {
#if defined(__unix__)
    pthread_atfork(nullptr, nullptr, [] { s_Forked.store(true); });
#endif
    // Never destroyed: its threads wait until the process ends. Without
    // the memory for it, every loop starts its own threads.
    return new(std::nothrow) Pool();
  }

  void work(unsigned long seen)
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for(;;)
    {
      m_Start.wait(lock, [&] { return m_Generation != seen && m_Free > 0; });
      seen = m_Generation;
      --m_Free;
      ++m_Running;
      ++m_Joined;
      RangeQueue* queue = m_Queue;
      lock.unlock();
      queue->work();
      lock.lock();
      if(--m_Running == 0)
      {
        m_Done.notify_one();
      }
    }
  }

  static std::atomic<bool> s_Forked;
  std::atomic<bool> m_InUse{false};
  std::mutex m_Mutex;
  std::condition_variable m_Start;
  std::condition_variable m_Done;
  RangeQueue* m_Queue = nullptr;
  size_t m_Threads = 0;      // threads started
  size_t m_Free = 0;         // places left in the current loop
  size_t m_Running = 0;      // threads in the current loop's ranges
  size_t m_Joined = 0;       // threads that joined the current loop
  unsigned long m_Generation = 0;
};
std::atomic<bool> Pool::s_Forked{false};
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
  if(Pool* pool = Pool::get())
  {
    if(const size_t used = pool->run(queue, wanted - 1))
    {
      queue.rethrow();
      return static_cast<unsigned>(used);
    }
  }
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
