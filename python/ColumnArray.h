#pragma once
// numpy arrays over memory that a reader gave up.
//
// A column released by a reader (releasePointerByName) becomes the data of a
// numpy array without a copy: the array's base is a capsule named
// ColumnCapsuleName that holds the column's address and frees it with
// EbsdReader::freeReleasedArray when the last array over it goes.

#include <cstddef>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ebsd/EbsdConstants.h"

namespace OrvexPython
{
inline constexpr const char* ColumnCapsuleName = "orvex.column";

// A capsule that owns data (from the readers' allocateArray) and frees it
// with EbsdReader::freeReleasedArray. If making the capsule fails, data is
// freed at once and the Python error propagates.
pybind11::capsule adoptColumn(void* data);

// An array of the given shape over data, whose element type is type
// (Int32 or Float); owner keeps data alive. Other types raise TypeError.
pybind11::array columnArray(void* data, Ebsd::NumType type, const std::vector<ptrdiff_t>& shape,
                            const pybind11::object& owner);
} // namespace OrvexPython
