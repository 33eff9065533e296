#include "ebsd/EbsdColumnMemory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h> // madvise
#endif

namespace
{
constexpr size_t LargePage = size_t(2) << 20;

// Columns below two large pages are left to the allocator as they come.
constexpr size_t LargeColumn = 2 * LargePage;
} // namespace

void* EbsdColumnMemory::allocate(size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if(bytes >= LargeColumn && bytes <= SIZE_MAX - LargePage)
  {
    // A large page that the column only partly covers would be mapped in
    // small pages, so the size goes up to whole large pages unless that
    // costs more than a sixteenth of the column.
    const size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
    const size_t size = rounded - bytes <= bytes / 16 ? rounded : bytes;
    void* data = nullptr;
    if(::posix_memalign(&data, LargePage, size) != 0)
    {
      return nullptr;
    }
    // Advice only; a refusal changes nothing but speed.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = (begin + size) & ~uintptr_t(4095);
    (void)::madvise(data, end - begin, MADV_HUGEPAGE);
    return data;
  }
#endif
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void EbsdColumnMemory::release(void* data)
{
  std::free(data);
}
