/*
 * Wraps memory given up by a reader in numpy arrays without copying it. adoptColumn first puts the
 * address into a capsule, which from then on is responsible for freeing it; columnArray then
 * builds an array that holds a reference to that owner. The memory therefore lives as long as the
 * capsule or an array over it.
 */
#include "python/ColumnArray.h"

#include <cstdint>

#include "ebsd/EbsdReader.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
// Called by Python when the capsule's last reference goes.
void freeColumn(PyObject* capsule)
{
  EbsdReader::freeReleasedArray(PyCapsule_GetPointer(capsule, ColumnCapsuleName));
}

template <typename T>
py::array typedArray(void* data, const std::vector<ptrdiff_t>& shape, const py::object& owner)
{
  // C order: the columns hold the points row after row.
  return py::array_t<T>(shape, static_cast<T*>(data), owner);
}
} // namespace

py::capsule adoptColumn(void* data)
{
  PyObject* capsule = PyCapsule_New(data, ColumnCapsuleName, freeColumn);
  if(capsule == nullptr)
  {
    EbsdReader::freeReleasedArray(data);
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::capsule>(capsule);
}

py::array columnArray(void* data, Ebsd::NumType type, const std::vector<ptrdiff_t>& shape, const py::object& owner)
{
  switch(type)
  {
  case Ebsd::Int32:
    return typedArray<int32_t>(data, shape, owner);
  case Ebsd::Float:
    return typedArray<float>(data, shape, owner);
  default:
    throw py::type_error("orvex: a column of element type " + std::to_string(static_cast<int>(type)) +
                         " has no numpy form here");
  }
}
} // namespace OrvexPython
