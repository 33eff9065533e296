#include "ebsd/EbsdColumnMemory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h> // madvise
#endif

void EbsdColumnMemory::adviseLargePages(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t SmallPage = 4096;
  constexpr size_t LargePage = size_t(2) << 20;
  if(data == nullptr || bytes < 2 * LargePage)
  {
    return;
  }
  // The whole small pages inside the array.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + SmallPage - 1) & ~(SmallPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(SmallPage - 1);
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}
