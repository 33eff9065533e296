#pragma once
// Helpers the slice readers share: reading one stored header value into the
// reader's typed header entry, listing what a group holds, and checking the
// stored columns against the point count of the header before anything is
// read into the reader's arrays.

#include <hdf5.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "common/MessageSink.h"
#include "ebsd/EbsdReader.h"

namespace H5SliceReading
{
// Largest point count a slice may claim: the volume loaders index slices with
// 32-bit signed arithmetic.
constexpr int64_t k_MaxSlicePoints = std::numeric_limits<int32_t>::max();

// Owns the group at path, opened with H5Utilities::openHDF5Object; invalid
// when there is none or the object there is not a group.
inline Orvex::H5ScopedId openGroup(hid_t loc, const std::string& path)
{
  Orvex::H5ScopedId id(Orvex::H5Utilities::openHDF5Object(loc, path), &Orvex::H5Utilities::closeHDF5Object);
  int kind = -1;
  if(id.valid() && (Orvex::H5Utilities::getObjectType(loc, path, kind) < 0 || kind != H5O_TYPE_GROUP))
  {
    id.close();
  }
  return id;
}

// Names of the children of a group that pass the filter; empty on failure.
inline std::vector<std::string> childNames(hid_t group, int filter)
{
  std::vector<std::string> names;
  if(Orvex::H5Utilities::getGroupObjects(group, filter, names) < 0)
  {
    names.clear();
  }
  return names;
}

inline bool contains(const std::vector<std::string>& names, const std::string& name)
{
  return std::find(names.begin(), names.end(), name) != names.end();
}

inline herr_t readValue(hid_t loc, const std::string& name, std::string& value)
{
  value.clear();
  return Orvex::H5Lite::readStringDataset(loc, name, value);
}

template <typename T>
herr_t readValue(hid_t loc, const std::string& name, T& value)
{
  return Orvex::H5Lite::readScalarDataset(loc, name, value);
}

// A list stored as an array; a missing array is an empty list.
template <typename T>
herr_t readOptionalVector(hid_t loc, const std::vector<std::string>& datasets, const std::string& name,
                          std::vector<T>& values)
{
  values.clear();
  if(!contains(datasets, name))
  {
    return 0;
  }
  return Orvex::H5Lite::readVectorDataset(loc, name, values);
}

// Reads dataset `key` of loc into `buffer` and, when that worked, into the
// reader's header entry of that key if it is an EntryType (other entries
// are skipped silently).
template <typename EntryType, typename ValueType>
herr_t readHeaderValue(hid_t loc, const std::string& key, const EbsdReader& reader, ValueType& buffer)
{
  const herr_t status = readValue(loc, key, buffer);
  if(status >= 0)
  {
    if(EntryType* entry = dynamic_cast<EntryType*>(reader.getHeaderEntry(key).get()))
    {
      entry->setValue(buffer);
    }
  }
  return status;
}

// Reads a value that must be there; false after onFailure(value text,
// dataset name) has reported the failure.
template <typename T>
bool readRequired(hid_t loc, const std::string& name, T& value, void (*onFailure)(const std::string&, const std::string&))
{
  if(readValue(loc, name, value) >= 0)
  {
    return true;
  }
  std::ostringstream text;
  text << value;
  onFailure(text.str(), name);
  return false;
}

// Reads header values in turn into the reader's entries of the format's
// three entry classes; after the first failure nothing more is read and
// onFailure(value text, dataset name) has reported it.
template <typename FloatEntry, typename IntEntry, typename StringEntry>
class HeaderValues
{
public:
  using FailureReport = void (*)(const std::string& value, const std::string& name);

  HeaderValues(hid_t group, const EbsdReader& reader, FailureReport onFailure)
  : m_Group(group)
  , m_Reader(reader)
  , m_OnFailure(onFailure)
  {
  }
  void readFloat(const std::string& key) { read<FloatEntry>(key, 0.0f); }
  void readInt(const std::string& key) { read<IntEntry>(key, 0); }
  void readString(const std::string& key) { read<StringEntry>(key, std::string()); }
  bool ok() const { return m_Ok; }

private:
  template <typename Entry, typename Value>
  void read(const std::string& key, Value value)
  {
    if(m_Ok && readHeaderValue<Entry>(m_Group, key, m_Reader, value) < 0)
    {
      std::ostringstream text;
      text << value;
      m_OnFailure(text.str(), key);
      m_Ok = false;
    }
  }

  hid_t m_Group;
  const EbsdReader& m_Reader;
  FailureReport m_OnFailure;
  bool m_Ok = true;
};

// Opens "Phases" of the header group and lists its groups. False after the
// message of the reader class when the group is missing or holds no group.
inline bool openPhaseGroups(hid_t header, const char* className, Orvex::H5ScopedId& phases,
                            std::vector<std::string>& names)
{
  phases = openGroup(header, "Phases");
  if(!phases.valid())
  {
    Orvex::reportError() << className << " Error: Could not open Header/Phases HDF Group. Is this an older file?";
    return false;
  }
  names = childNames(phases.get(), Orvex::H5Utilities::Groups);
  if(names.empty())
  {
    Orvex::reportError() << className << " Error: There were no Phase groups present in the HDF5 file";
    return false;
  }
  return true;
}

// Element count of a stored dataset, or -1 when it cannot be inspected.
inline int64_t storedElementCount(hid_t loc, const std::string& name)
{
  std::vector<hsize_t> dims;
  H5T_class_t typeClass = H5T_NO_CLASS;
  size_t typeSize = 0;
  if(Orvex::H5Lite::getDatasetInfo(loc, name, dims, typeClass, typeSize) < 0)
  {
    return -1;
  }
  if(typeClass != H5T_INTEGER && typeClass != H5T_FLOAT)
  {
    return -1;
  }
  uint64_t count = 1;
  for(hsize_t d : dims)
  {
    if(d != 0 && count > std::numeric_limits<uint64_t>::max() / d)
    {
      return -1;
    }
    count *= d;
  }
  return count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? -1 : static_cast<int64_t>(count);
}

// Checks the header's point count against the file's size and every stored
// column of `columns` against the file and the point count, before anything
// is allocated. Returns 0, or -700 after a message naming the slice (and the
// column).
inline int checkColumnSizes(hid_t dataGroup, const std::vector<std::string>& stored,
                            const std::vector<std::string>& columns, size_t count, const std::string& readerName,
                            const std::string& slice)
{
  // The rule of the text readers: no more points than the file has bytes,
  // so that a header cannot make the reader allocate what no file holds.
  {
    Orvex::H5ScopedId file(H5Iget_file_id(dataGroup), H5Fclose);
    hsize_t fileSize = 0;
    if(!file.valid() || H5Fget_filesize(file.get(), &fileSize) < 0 || count > fileSize)
    {
      Orvex::reportError() << readerName << " Error: Slice '" << slice << "': the header gives " << count
                           << " points, more than the file of " << fileSize << " bytes can hold.";
      return -700;
    }
  }
  for(const std::string& column : columns)
  {
    if(!contains(stored, column))
    {
      continue;
    }
    if(Orvex::H5Lite::checkDatasetFitsFile(dataGroup, column) < 0)
    {
      return -700;
    }
    const int64_t n = storedElementCount(dataGroup, column);
    if(n < 0 || static_cast<uint64_t>(n) != count)
    {
      Orvex::reportError() << readerName << " Error: Slice '" << slice << "' column '" << column << "' holds "
                    << (n < 0 ? std::string("no readable numbers") : std::to_string(n) + " values")
                    << " but the header gives " << count << " points.";
      return -700;
    }
  }
  return 0;
}

// Reads a stored column into an array of count elements; 0 when the column
// is not stored (the array keeps its zero fill), negative after a message
// when it cannot be read.
template <typename T>
herr_t readColumn(hid_t dataGroup, const std::vector<std::string>& stored, const std::string& column, T* data,
                  size_t count, const std::string& readerName, const std::string& slice)
{
  if(!contains(stored, column) || data == nullptr)
  {
    return 0;
  }
  const herr_t status = Orvex::H5Lite::readPointerDataset(dataGroup, column, data, count);
  if(status < 0)
  {
    Orvex::reportError() << readerName << " Error: Slice '" << slice << "' column '" << column << "' could not be read.";
  }
  return status;
}
// Checks a dataset of an instrument's scan file before anything is
// allocated for it: numbers of the type class wanted (H5T_INTEGER or
// H5T_FLOAT, any size and byte order: HDF5 converts them), `count` points of
// `components` values each (rank 1 of count, or rank 2 of count x
// components; count x 1 too for one value), and no more than the file can
// hold. False after a message (to the reporter: the reader) naming the
// reader, the file, the dataset and the problem.
inline bool checkScanDataset(const Orvex::MessageReporter& reporter, hid_t loc, const std::string& name,
                             H5T_class_t wanted, size_t count, size_t components, const std::string& readerName,
                             const std::string& file)
{
  std::vector<hsize_t> dims;
  H5T_class_t typeClass = H5T_NO_CLASS;
  size_t typeSize = 0;
  if(Orvex::H5Lite::getDatasetInfo(loc, name, dims, typeClass, typeSize) < 0)
  {
    reporter.reportError() << readerName << " Error: '" << file << "': dataset '" << name << "' could not be opened.";
    return false;
  }
  if(typeClass != wanted)
  {
    reporter.reportError() << readerName << " Error: '" << file << "': dataset '" << name << "' holds "
                         << Orvex::H5Utilities::HDFClassTypeAsStr(typeClass) << " values, not "
                         << Orvex::H5Utilities::HDFClassTypeAsStr(wanted) << " ones.";
    return false;
  }
  const bool shapeOk = (dims.size() == 1 && components == 1 && dims[0] == count) ||
                       (dims.size() == 2 && dims[0] == count && dims[1] == components);
  if(!shapeOk)
  {
    std::ostringstream shape;
    for(size_t i = 0; i < dims.size(); ++i)
    {
      shape << (i > 0 ? " x " : "") << dims[i];
    }
    reporter.reportError() << readerName << " Error: '" << file << "': dataset '" << name << "' has the extents ["
                         << shape.str() << "] (rank " << dims.size() << "), not " << count << " points"
                         << (components > 1 ? " x " + std::to_string(components) : std::string()) << ".";
    return false;
  }
  if(Orvex::H5Lite::checkDatasetFitsFile(loc, name) < 0)
  {
    reporter.reportError() << readerName << " Error: '" << file << "': dataset '" << name
                         << "' declares more values than the file holds.";
    return false;
  }
  return true;
}

// A single number of a header group of an instrument's scan file, of the
// type class wanted; false after a message naming the reader, the file and
// the dataset.
template <typename T>
bool readScanHeaderValue(const Orvex::MessageReporter& reporter, hid_t loc, const std::string& name, T& value,
                         const std::string& readerName, const std::string& file)
{
  std::vector<hsize_t> dims;
  H5T_class_t typeClass = H5T_NO_CLASS;
  size_t typeSize = 0;
  const H5T_class_t wanted = std::is_floating_point<T>::value ? H5T_FLOAT : H5T_INTEGER;
  if(Orvex::H5Lite::getDatasetInfo(loc, name, dims, typeClass, typeSize) < 0)
  {
    reporter.reportError() << readerName << " Error: '" << file << "': header value '" << name << "' is missing.";
    return false;
  }
  uint64_t n = 1;
  for(hsize_t d : dims)
  {
    n *= d;
  }
  if((typeClass != wanted && !(wanted == H5T_FLOAT && typeClass == H5T_INTEGER)) || n != 1 ||
     Orvex::H5Lite::readScalarDataset(loc, name, value) < 0)
  {
    reporter.reportError() << readerName << " Error: '" << file << "': header value '" << name
                         << "' is not a single " << (wanted == H5T_FLOAT ? "number" : "integer") << ".";
    return false;
  }
  return true;
}

// Reads count values of an integer dataset, from value `first` on, into an
// int column. Values stored in one byte (the phases and band counts of the
// instruments' files) are read as they are stored into `bytes` (count bytes
// of scratch space) and widened here, which is several times faster than
// HDF5's conversion to int; every other integer type goes through that
// conversion.
inline herr_t readIntColumn(hid_t loc, const std::string& name, int* data, size_t first, size_t count,
                            unsigned char* bytes)
{
  const hid_t type = Orvex::H5Lite::getDatasetType(loc, name);
  const bool oneByte = type >= 0 && H5Tget_class(type) == H5T_INTEGER && H5Tget_size(type) == 1;
  const bool isSigned = oneByte && H5Tget_sign(type) == H5T_SGN_2;
  if(type >= 0)
  {
    H5Tclose(type);
  }
  if(!oneByte || bytes == nullptr)
  {
    return Orvex::H5Lite::readPointerDatasetRecords(loc, name, data, first, count);
  }
  herr_t status = 0;
  if(isSigned)
  {
    signed char* values = reinterpret_cast<signed char*>(bytes);
    status = Orvex::H5Lite::readPointerDatasetRecords(loc, name, values, first, count);
    for(size_t i = 0; status >= 0 && i < count; ++i)
    {
      data[i] = values[i];
    }
  }
  else
  {
    status = Orvex::H5Lite::readPointerDatasetRecords(loc, name, bytes, first, count);
    for(size_t i = 0; status >= 0 && i < count; ++i)
    {
      data[i] = bytes[i];
    }
  }
  return status;
}

// readFile (withData) and readHeaderOnly of a slice reader on a file the
// caller has open: opens the slice group named by the reader's HDF5 path,
// reads the header (and the data), closes the group and, after a full read,
// applies the orientation options. The first negative result, else 0
// (readHeaderOnly: the result of readHeader). The messages of the helpers and
// of the HDF5 calls on the way go to the reader's message sink when it has
// one. A volume reads all its slices so, from the one file it opened.
template <typename Reader>
int readSliceIn(hid_t fileId, Reader& reader, const char* className, bool withData)
{
  const Orvex::ScopedMessageSink messages(reader.getMessageSink());
  if(reader.getHDF5Path().empty())
  {
    Orvex::reportError() << className << " Error: HDF5 Path is empty.";
    return -1;
  }
  Orvex::H5ScopedId sliceGroup = openGroup(fileId, reader.getHDF5Path());
  if(!sliceGroup.valid())
  {
    Orvex::reportError() << className << " Error: Could not open path '" << reader.getHDF5Path() << "'";
    return -1;
  }
  int result = reader.readHeader(sliceGroup.get());
  if(withData && result >= 0)
  {
    result = reader.readData(sliceGroup.get());
  }
  sliceGroup.close();
  if(!withData || result < 0)
  {
    return result;
  }
  if(reader.getRotateSlice() || reader.getReorderArray() || reader.getAlignEulers())
  {
    reader.transformData();
  }
  return 0;
}

// readSliceIn on the file the reader names, opened for this read alone.
template <typename Reader>
int readSlice(Reader& reader, const char* className, bool withData)
{
  const Orvex::ScopedMessageSink messages(reader.getMessageSink());
  if(reader.getHDF5Path().empty())
  {
    Orvex::reportError() << className << " Error: HDF5 Path is empty.";
    return -1;
  }
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(reader.getFileName(), true);
  if(!file.valid())
  {
    Orvex::reportError() << className << " Error: Could not open HDF5 file '" << reader.getFileName() << "'";
    return -1;
  }
  const int result = readSliceIn(file.get(), reader, className, withData);
  const herr_t closed = file.close();
  return result < 0 || !withData ? result : (closed < 0 ? closed : 0);
}
} // namespace H5SliceReading
