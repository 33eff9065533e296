#pragma once
// Helpers the importers share for writing single header values and the
// reader's column arrays through H5Lite, and for the messages that name a
// failed write.

#include <hdf5.h>

#include <sstream>
#include <string>
#include <vector>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdReader.h"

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
// Writes the reader's columns named in names, in that order, each that it
// holds as an array of count elements (int or float, as getPointerType
// says). Each column is given up by the reader and freed as soon as it is
// written: the import's memory falls as the file grows, and the pages freed
// are at hand for the file system's cache that the next column goes into.
// Returns null when all were written, else the name of the column that
// failed.
template <typename Reader>
const std::string* writeReaderColumns(hid_t group, Reader& reader, const std::vector<std::string>& names,
                                      size_t count)
{
  for(const std::string& name : names)
  {
    void* data = reader.releasePointerByName(name);
    if(data == nullptr)
    {
      continue;
    }
    const herr_t status = reader.getPointerType(name) == Ebsd::Int32
                              ? writeArray(group, name, static_cast<const int*>(data), count)
                              : writeArray(group, name, static_cast<const float*>(data), count);
    EbsdReader::freeReleasedArray(data);
    if(status < 0)
    {
      return &name;
    }
  }
  return nullptr;
}
} // namespace H5SliceWriting
