#pragma once
// Helpers the importers share for writing single header values and column
// arrays through H5Lite, and for the messages that name a failed write.

#include <hdf5.h>

#include <sstream>
#include <string>
#include <vector>

#include "H5Support/H5Lite.h"

namespace H5SliceWriting
{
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
} // namespace H5SliceWriting
