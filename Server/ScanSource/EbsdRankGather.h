#pragma once
// Every rank's values through the global controller's all-gathers, for the
// passes that share work among MPI ranks (the scan sources' rank exchange,
// Reconstruct Grains' pieces). Every rank must call it at the same point.

#include "vtkMultiProcessController.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace EbsdRankGather
{
// Every rank's `mine`, in rank order. T: a type the controller gathers
// (unsigned char, unsigned long, ...). Throws std::length_error on every
// rank when the ranks' values together exceed what one MPI gather counts.
template <typename T>
std::vector<std::vector<T>> AllGather(vtkMultiProcessController* controller, const std::vector<T>& mine)
{
  const int ranks = controller->GetNumberOfProcesses();
  const vtkIdType length = static_cast<vtkIdType>(mine.size());
  std::vector<vtkIdType> lengths(static_cast<size_t>(ranks));
  controller->AllGather(&length, lengths.data(), 1);
  std::vector<vtkIdType> offsets(static_cast<size_t>(ranks));
  vtkIdType total = 0;
  for (int r = 0; r < ranks; ++r)
  {
    offsets[static_cast<size_t>(r)] = total;
    total += lengths[static_cast<size_t>(r)];
  }
  if (total > std::numeric_limits<int>::max())
  {
    // Every rank sees the same lengths and stops here.
    throw std::length_error("the ranks' values exceed what one MPI gather counts");
  }
  std::vector<T> send(mine);
  send.resize(std::max<size_t>(send.size(), 1));
  std::vector<T> all(static_cast<size_t>(std::max<vtkIdType>(total, 1)));
  controller->AllGatherV(send.data(), all.data(), length, lengths.data(), offsets.data());
  std::vector<std::vector<T>> each(static_cast<size_t>(ranks));
  for (int r = 0; r < ranks; ++r)
  {
    const auto begin = all.begin() + offsets[static_cast<size_t>(r)];
    each[static_cast<size_t>(r)].assign(begin, begin + lengths[static_cast<size_t>(r)]);
  }
  return each;
}
} // namespace EbsdRankGather
