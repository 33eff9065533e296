#pragma once
// Storage for the data columns of the scan readers.
//
// A column of a large scan is written once from start to end right after it
// is allocated; with small pages every 4 KiB of it costs a page fault of its
// own, which on a multi-million-point scan is a sizeable part of the whole
// read. Large columns are therefore placed on whole large pages (2 MiB
// aligned, the size rounded up to a whole large page when that adds at most
// a sixteenth) and the system is asked to back them with large pages. Only
// placement and advice: the contents and the results of a read do not depend
// on them.

#include <cstddef>

namespace EbsdColumnMemory
{
// Uninitialised storage of at least bytes bytes (one byte for zero), or null
// when it cannot be had. Free it with release.
void* allocate(size_t bytes);

// Frees storage from allocate; null is ignored.
void release(void* data);
} // namespace EbsdColumnMemory
