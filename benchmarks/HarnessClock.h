#pragma once
// The clocks of the measuring programs (orvex_speed, orvex_speed_vtk): wall
// time and the process's CPU time, in seconds.

#include <time.h>

#include <chrono>

namespace HarnessClock
{
inline double now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the process (all its threads): on a shared machine the time a
// one-thread loop spends on a core, whatever else runs.
inline double cpuNow()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
} // namespace HarnessClock
