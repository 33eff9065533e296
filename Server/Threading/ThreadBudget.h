#pragma once
// How many threads a pipeline pass of this process may use, and the sliced
// loop of the colouring filters within that number. The scan sources parse
// with the library's threads and the filters loop with the library's
// Orvex::parallelFor; both take their count from here, so that they follow
// the host's SMP settings alike and, under MPI, the ranks on one machine share
// its cores instead of each taking all of them. The threads themselves are
// parallelFor's: a thread the system refuses means fewer threads, never the
// end of the process.
//
// The count: when the user chose an SMP backend (VTK_SMP_BACKEND_IN_USE, or a
// backend other than Sequential), vtkSMPTools' estimate for it, so that a
// chosen Sequential backend means one thread; otherwise the STDThread
// backend's estimate (every hardware thread, or VTK_SMP_MAX_THREADS). It is
// then bounded by the CPUs this process may run on (an MPI launcher that
// binds a rank to one core gives it one thread) and, when the launcher says
// how many ranks share this machine (Open MPI's OMPI_COMM_WORLD_LOCAL_SIZE,
// MPICH's MPI_LOCALNRANKS), by the hardware threads divided by that number.

#include "vtkAlgorithm.h" // progress and abort of a sliced loop
#include "vtkSMPTools.h"  // the user's SMP backend and its thread estimate

#include "common/ParallelFor.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace ThreadBudget
{
// The backend a threaded loop of ours runs on: the user's choice, or
// STDThread in a local scope when the user made none.
inline bool UserChoseBackend()
{
  return std::getenv("VTK_SMP_BACKEND_IN_USE") != nullptr ||
    std::string(vtkSMPTools::GetBackend()) != "Sequential";
}

// A positive integer from the environment variable, or 0.
inline int PositiveFromEnvironment(const char* name)
{
  const char* text = std::getenv(name);
  if (!text)
  {
    return 0;
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && value > 0 && value < (1L << 20) ? static_cast<int>(value) : 0;
}

// Ranks of this MPI job on this machine as the launcher tells them; 1 when
// it does not (not under MPI, or an unknown launcher).
inline int LocalRanks()
{
  for (const char* name : { "OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS" })
  {
    if (const int ranks = PositiveFromEnvironment(name))
    {
      return ranks;
    }
  }
  return 1;
}

inline int HardwareThreads()
{
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The CPUs this process may run on (its affinity mask), or the hardware
// threads where the system has no mask to read.
inline int AllowedCpus()
{
  return static_cast<int>(Orvex::allowedCpus());
}

// The threads of one pass, before the bounds of the machine and the job.
inline int EstimatedThreads()
{
  int threads = 0;
  if (UserChoseBackend())
  {
    threads = vtkSMPTools::GetEstimatedNumberOfThreads();
  }
  else
  {
    vtkSMPTools::LocalScope(vtkSMPTools::Config{ 0, "STDThread", false },
      [&threads]() { threads = vtkSMPTools::GetEstimatedNumberOfThreads(); });
  }
  return std::max(1, threads);
}

// The threads a pass of this process may use (at least 1).
inline int PassThreads()
{
  int threads = std::min(EstimatedThreads(), AllowedCpus());
  const int ranks = LocalRanks();
  if (ranks > 1)
  {
    threads = std::min(threads, std::max(1, HardwareThreads() / ranks));
  }
  return std::max(1, threads);
}

// Runs work(begin, end) over ranges covering [first, last) on the pass's
// threads (Orvex::parallelFor with PassThreads()), at least minItems items a
// thread.
template <typename Work>
void For(vtkIdType first, vtkIdType last, vtkIdType minItems, Work&& work)
{
  if (last <= first)
  {
    return;
  }
  Orvex::parallelFor(static_cast<size_t>(last - first), static_cast<unsigned>(PassThreads()),
    static_cast<size_t>(std::max<vtkIdType>(minItems, 1)), [&](size_t begin, size_t end) {
      work(first + static_cast<vtkIdType>(begin), first + static_cast<vtkIdType>(end));
    });
}

// The slices of ForInSlices: about ProgressSlices of them, none smaller than
// MinSlicePoints points, since every slice is one threaded loop, which
// starts and joins its own threads, and on a busy machine that costs as much
// as colouring some hundred thousand points. Work of up to MinSlicePoints
// points runs in one loop.
constexpr vtkIdType ProgressSlices = 20;
constexpr vtkIdType MinSlicePoints = vtkIdType(1) << 21;

// Runs work(begin, end) over [0, count) items of itemPoints points each on
// the pass's threads (For), in slices: the algorithm's progress after each
// slice and its abort flag checked between them. False when the algorithm
// was aborted (the items after the slice it stopped at are not done).
template <typename Work>
bool ForInSlices(vtkAlgorithm* self, vtkIdType count, vtkIdType itemPoints, Work&& work)
{
  const vtkIdType minItems = std::max<vtkIdType>(MinSlicePoints / std::max<vtkIdType>(itemPoints, 1), 1);
  const vtkIdType slice = std::max(count / ProgressSlices, minItems);
  for (vtkIdType begin = 0; begin < count; begin += slice)
  {
    const vtkIdType end = std::min(count, begin + slice);
    For(begin, end, 1, work);
    self->UpdateProgress(static_cast<double>(end) / static_cast<double>(count));
    if (self->CheckAbort())
    {
      return false;
    }
  }
  return true;
}
} // namespace ThreadBudget
