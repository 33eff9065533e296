#include "common/ParallelFor.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Range = std::pair<size_t, size_t>;

struct LoopRun
{
  unsigned used = 0;
  std::vector<Range> ranges; // sorted
  std::set<std::thread::id> threads;
};

LoopRun runLoop(size_t count, unsigned threads, size_t minRange)
{
  LoopRun run;
  std::mutex mutex;
  run.used = Orvex::parallelFor(count, threads, minRange, [&](size_t first, size_t last) {
    std::lock_guard<std::mutex> lock(mutex);
    run.ranges.emplace_back(first, last);
    run.threads.insert(std::this_thread::get_id());
  });
  std::sort(run.ranges.begin(), run.ranges.end());
  return run;
}

// The ranges tile [0, count) in order, none empty.
void expectTiling(const std::vector<Range>& ranges, size_t count)
{
  size_t next = 0;
  for(const Range& r : ranges)
  {
    EXPECT_EQ(r.first, next);
    EXPECT_LT(r.first, r.second);
    next = r.second;
  }
  EXPECT_EQ(next, count);
}
} // namespace

TEST(ParallelFor, RangesTileTheCountAndDependOnlyOnTheThreadsAsked)
{
  struct Case
  {
    size_t count;
    unsigned threads;
    size_t minRange;
    unsigned most; // threads the loop may use
  };
  const unsigned all = Orvex::allowedCpus();
  const Case cases[] = {
    {1, 8, 1, 1},        {7, 8, 1, 7},           {1000, 4, 1, 4},    {1000, 4, 300, 3},
    {1000, 4, 501, 1},   {1000, 1, 1, 1},        {12345, 0, 16, all}, {(size_t(1) << 20) + 3, 6, 4096, 6},
    {1000, 4, 0, 4},     {5, 1000, 1, 5},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", threads " + std::to_string(c.threads) + ", minRange " +
                 std::to_string(c.minRange));
    const LoopRun first = runLoop(c.count, c.threads, c.minRange);
    expectTiling(first.ranges, c.count);
    EXPECT_GE(first.used, 1u);
    EXPECT_LE(first.used, c.most);
    EXPECT_LE(first.threads.size(), first.used);
    if(c.most == 1)
    {
      ASSERT_EQ(first.ranges.size(), 1u);
      EXPECT_EQ(*first.threads.begin(), std::this_thread::get_id());
    }
    for(int again = 0; again < 3; ++again)
    {
      EXPECT_EQ(runLoop(c.count, c.threads, c.minRange).ranges, first.ranges);
    }
  }
}

TEST(ParallelFor, NothingToDoCallsNothing)
{
  bool called = false;
  EXPECT_EQ(Orvex::parallelFor(0, 4, 1, [&](size_t, size_t) { called = true; }), 1u);
  EXPECT_FALSE(called);
}

// An exception from any range, on a helper thread or the calling one,
// reaches the caller once every thread has finished.
TEST(ParallelFor, AnExceptionOfARangeReachesTheCaller)
{
  for(const unsigned threads : {1u, 2u, 8u})
  {
    for(const size_t throwing : {size_t(0), size_t(500), size_t(999)})
    {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", throwing at " + std::to_string(throwing));
      std::atomic<int> running{0};
      int runningAtCatch = -1;
      try
      {
        Orvex::parallelFor(1000, threads, 1, [&](size_t first, size_t last) {
          ++running;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          if(first <= throwing && throwing < last)
          {
            --running;
            throw std::runtime_error("range failed at " + std::to_string(throwing));
          }
          --running;
        });
        ADD_FAILURE() << "no exception";
      }
      catch(const std::runtime_error& e)
      {
        runningAtCatch = running.load();
        EXPECT_EQ(std::string(e.what()), "range failed at " + std::to_string(throwing));
      }
      EXPECT_EQ(runningAtCatch, 0) << "a range still ran when the exception reached the caller";
    }
  }
}

namespace
{
// The bytes of address space this process has mapped.
rlim_t mappedBytes()
{
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Where the address space may grow by `room` bytes only, so that the
// system refuses the stacks of new threads (pthread_create fails with
// EAGAIN, std::thread throws std::system_error): runs a loop asking for 8
// threads. 0 when every item was done once, the loop reported between 1 and
// `most` threads and nothing was thrown; 1 to 4 otherwise.
int loopWithAddressRoom(rlim_t room, unsigned most)
{
  constexpr size_t Count = 100000;
  std::vector<std::atomic<int>> done(Count);
  const rlim_t limit = mappedBytes() + room;
  const rlimit as{limit, limit};
  if(setrlimit(RLIMIT_AS, &as) != 0)
  {
    return 3;
  }
  try
  {
    const unsigned used = Orvex::parallelFor(Count, 8, 1, [&](size_t first, size_t last) {
      for(size_t i = first; i < last; ++i)
      {
        ++done[i];
      }
    });
    if(used < 1 || used > most)
    {
      return 4;
    }
  }
  catch(...)
  {
    return 2;
  }
  for(const std::atomic<int>& d : done)
  {
    if(d.load() != 1)
    {
      return 1;
    }
  }
  return 0;
}

// This test program started again with ORVEX_TEST_ADDRESS_ROOM="room most"
// runs loopWithAddressRoom before main and exits with its result: a fresh
// process, since a forked one would reuse the stacks that the threads of
// earlier tests left in the C library's cache.
constexpr const char* RoomVariable = "ORVEX_TEST_ADDRESS_ROOM";
const bool ChildRan = [] {
  if(const char* room = std::getenv(RoomVariable))
  {
    unsigned long long bytes = 0;
    unsigned most = 0;
    _exit(std::sscanf(room, "%llu %u", &bytes, &most) == 2 ? loopWithAddressRoom(bytes, most) : 5);
  }
  return false;
}();

int childWithAddressRoom(rlim_t room, unsigned most)
{
  const std::string variable = std::string(RoomVariable) + "=" + std::to_string(room) + " " + std::to_string(most);
  std::vector<char*> env;
  for(char** e = environ; *e != nullptr; ++e)
  {
    env.push_back(*e);
  }
  env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  if(posix_spawn(&pid, program, nullptr, nullptr, argv, env.data()) != 0)
  {
    return 126;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace

// A real refusal of the system to start threads: the loop goes on with the
// threads it has, down to the calling thread alone, instead of ending the
// process through std::terminate.
TEST(ParallelFor, ThreadsTheSystemRefusesLeaveTheWorkToTheOthers)
{
  // No room for any thread's stack: the calling thread does it all.
  EXPECT_EQ(childWithAddressRoom(rlim_t(1) << 20, 1), 0);
  // Room for a few stacks of the default 8 MB: some start, the rest do not.
  EXPECT_EQ(childWithAddressRoom(rlim_t(20) << 20, 7), 0);
}

// Loops started from several threads at once, and loops inside a loop's
// ranges: each does every item once, whichever of them gets the threads
// kept between loops.
TEST(ParallelFor, LoopsAtOnceAndLoopsInsideALoopDoEveryItemOnce)
{
  constexpr size_t Count = 20000;
  const struct
  {
    const char* what;
    unsigned callers; // threads that start loops at the same time
    bool nested;      // each range runs a loop of its own
  } cases[] = {
    {"one caller", 1, false}, {"four callers", 4, false}, {"loops inside a loop", 1, true},
    {"three callers with loops inside", 3, true},
  };
  for(const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    for(int round = 0; round < 5; ++round)
    {
      std::vector<std::vector<std::atomic<int>>> done(c.callers);
      std::vector<std::thread> callers;
      for(unsigned k = 0; k < c.callers; ++k)
      {
        done[k] = std::vector<std::atomic<int>>(Count);
        callers.emplace_back([&, k] {
          Orvex::parallelFor(c.nested ? Count / 100 : Count, 4, 1, [&](size_t first, size_t last) {
            for(size_t i = first; i < last; ++i)
            {
              if(c.nested)
              {
                Orvex::parallelFor(100, 3, 1, [&](size_t a, size_t b) {
                  for(size_t j = a; j < b; ++j)
                  {
                    ++done[k][i * 100 + j];
                  }
                });
              }
              else
              {
                ++done[k][i];
              }
            }
          });
        });
      }
      for(std::thread& t : callers)
      {
        t.join();
      }
      for(unsigned k = 0; k < c.callers; ++k)
      {
        EXPECT_EQ(std::count_if(done[k].begin(), done[k].end(), [](const std::atomic<int>& d) { return d.load() != 1; }),
                  0);
      }
    }
  }
}

// A child made by fork after loops ran in the parent has none of the
// parent's threads: its loops still run on threads (its own) and end.
TEST(ParallelFor, ALoopInAForkedChildEnds)
{
  // The parent's kept threads have all joined a loop before the fork: a
  // thread that is still starting may hold a lock of the runtime (the
  // sanitizers' thread registry) that the child would inherit held, and the
  // child's own threads could then never start.
  unsigned used = 0;
  for(int tries = 0; tries < 200 && used < 4; ++tries)
  {
    std::atomic<size_t> items{0};
    used = Orvex::parallelFor(1000, 4, 1, [&](size_t first, size_t last) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      items += last - first;
    });
    ASSERT_EQ(items.load(), 1000u);
  }
  ASSERT_EQ(used, 4u);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if(pid == 0)
  {
    alarm(20); // a loop waiting for threads that are not there: killed, not hung
    std::atomic<size_t> childItems{0};
    std::set<std::thread::id> ids;
    std::mutex mutex;
    const unsigned used = Orvex::parallelFor(1000, 4, 1, [&](size_t first, size_t last) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      childItems += last - first;
      std::lock_guard<std::mutex> lock(mutex);
      ids.insert(std::this_thread::get_id());
    });
    _exit(childItems.load() == 1000 && used >= 1 && ids.size() <= used ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
