#pragma once
// The one threaded loop of the library, the tool, the Python module and the
// plugin: parallelFor(count, threads, minRange, fn) calls fn(first, last) over
// contiguous ranges that cover [0, count) on up to `threads` threads.
//
// - The ranges depend only on count and the thread count asked for (after the
//   bound by minRange), never on the threads that actually start, so a loop
//   whose ranges write disjoint results gives the same result every time.
//   A few ranges per thread are claimed as the threads go, so that a thread
//   the system delays holds up no more than its range.
// - A thread the system refuses to start (std::system_error: a limit on
//   threads or memory) only means fewer threads: the ones that started, the
//   calling thread included, share all the ranges. Work never ends the
//   process through std::terminate.
// - An exception thrown by fn stops the loop (no range is started after it)
//   and reaches the caller once every thread has finished; when several
//   ranges throw, the first one caught is rethrown.
// - The threads are kept between loops: a loop does not pay for starting
//   them. A loop that finds them in use (another thread's loop, or a loop
//   inside a loop's range) starts threads of its own; a child made by fork
//   starts its own.
#include <cstddef>
#include <functional>

namespace Orvex
{
// The CPUs this process may run on: its affinity mask where the system has
// one (sched_getaffinity), otherwise every hardware thread. At least 1.
unsigned allowedCpus();

// Runs fn over [0, count) on up to `threads` threads (0: allowedCpus()),
// with no fewer than minRange items a thread: at most count / minRange
// threads, and one range on the calling thread below 2 * minRange items.
// Returns the threads that worked, the calling one included (1 when count is
// 0 and fn was not called).
unsigned parallelFor(size_t count, unsigned threads, size_t minRange,
                     const std::function<void(size_t first, size_t last)>& fn);
} // namespace Orvex
