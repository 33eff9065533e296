#pragma once
// Helpers the importers share for writing single header values and column
// arrays through H5Lite, and for the messages that name a failed write.

#include <hdf5.h>

#include <sstream>
#include <string>
#include <vector>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"

namespace H5SliceWriting
{
// Ends the importers' messages about groups that cannot be created.
inline const std::string k_HDF5Hint(" Please check other error messages from the HDF5 library for possible reasons.");

// The group at name under loc, created when it does not exist (closed when
// the scoped identifier goes).
inline Orvex::H5ScopedId createGroup(hid_t loc, const std::string& name)
{
  return Orvex::H5ScopedId(Orvex::H5Utilities::createGroup(loc, name), &Orvex::H5Utilities::closeHDF5Object);
}

// A header value as text, for messages.
template <typename T>
std::string valueText(const T& value)
{
  std::ostringstream text;
  text << value;
  return text.str();
}

inline herr_t writeValue(hid_t loc, const std::string& name, const std::string& value)
{
  return Orvex::H5Lite::writeStringDataset(loc, name, value);
}

template <typename T>
herr_t writeValue(hid_t loc, const std::string& name, const T& value)
{
  return Orvex::H5Lite::writeScalarDataset(loc, name, value);
}

// A rank-1 array of count elements.
template <typename T>
herr_t writeArray(hid_t loc, const std::string& name, const T* data, size_t count)
{
  const hsize_t dims[1] = {static_cast<hsize_t>(count)};
  return Orvex::H5Lite::writePointerDataset(loc, name, 1, dims, data);
}

// An array of the vector's values; nothing is written for an empty vector
// (the readers take a missing array as an empty list). Returns 0 then.
template <typename T>
herr_t writeNonEmptyVector(hid_t loc, const std::string& name, const std::vector<T>& values)
{
  if(values.empty())
  {
    return 0;
  }
  return writeArray(loc, name, values.data(), values.size());
}
// One data column of a scan reader: its name and its array (null when the
// reader does not hold it), int or float.
struct Column
{
  const std::string& name;
  const void* data;
  bool isInt;
};

// Writes every column that is held as an array of count elements. Returns
// null when all were written, else the name of the column that failed.
inline const std::string* writeColumns(hid_t group, const std::vector<Column>& columns, size_t count)
{
  for(const Column& column : columns)
  {
    if(column.data == nullptr)
    {
      continue;
    }
    const herr_t status = column.isInt ? writeArray(group, column.name, static_cast<const int*>(column.data), count)
                                       : writeArray(group, column.name, static_cast<const float*>(column.data), count);
    if(status < 0)
    {
      return &column.name;
    }
  }
  return nullptr;
}
} // namespace H5SliceWriting
