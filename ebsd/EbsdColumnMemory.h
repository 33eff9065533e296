#pragma once
// Memory advice for the data columns of a scan reader.

#include <cstddef>

namespace EbsdColumnMemory
{
// Asks the system to back the array [data, data + bytes) with large pages
// where it can. A column of a large scan is written once from start to end
// right after it is allocated; with small pages every 4 KiB of it costs a
// page fault of its own, which on a multi-million-point scan is a sizeable
// part of the whole read. Only advice: the contents and the results of the
// read do not depend on it, and arrays below one large page are left alone.
void adviseLargePages(void* data, size_t bytes);
} // namespace EbsdColumnMemory
