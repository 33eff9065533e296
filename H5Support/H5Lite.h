#pragma once
// Orvex::H5Lite: typed reading and writing of HDF5 datasets and attributes.
//
// Every operation is static and takes an open location identifier (a file or
// group) and a path relative to it. The typed operations are templates over
// the element type of the caller's memory; that type alone selects the HDF5
// memory type (HDFTypeForPrimitive) and HDF5 converts between it and the type
// stored in the file. Results follow the HDF5 status convention: negative on
// failure, 0 on success, unless an operation says otherwise. Diagnostics are
// single lines on standard output. Every operation closes what it opens; the
// only identifiers handed to the caller open are the results of
// getDatasetType and openId and the datatype of getAttributeInfo.
//
// Stored forms: strings are one element of a scalar dataspace whose type is a
// fixed-length, null-terminated C string whose size counts the terminator; a
// single number is a rank-1 dataspace of extent {1}.

#include <hdf5.h>

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Orvex
{

class H5Lite
{
public:
  H5Lite() = delete;

  // The HDF5 native memory type for the element type T (the value is never
  // looked at). Returns -1 after printing the unknown-type messages for any
  // type outside the table (long and unsigned long included: they are not
  // the same size on every platform). The returned identifiers belong to the
  // HDF5 library and are never closed.
  template <typename T>
  static hid_t HDFTypeForPrimitive(const T& value);

  // ---- numeric datasets --------------------------------------------------

  // Creates dataset `name` of the given rank and extents and writes `data`
  // (product of the extents elements). An existing dataset is never
  // overwritten: creation fails and the dataset stays as it was.
  template <typename T>
  static herr_t writePointerDataset(hid_t loc, const std::string& name, int rank, const hsize_t* dims, const T* data);

  // Reads the whole dataset, converted to T, into `data`, which must hold
  // every element (learn the count with getDatasetInfo). Special results:
  // -10 unsupported element type, -2 negative location, -3 null destination,
  // -1 the dataset cannot be opened.
  template <typename T>
  static herr_t readPointerDataset(hid_t loc, const std::string& name, T* data);

  // As above, for a destination of `capacity` elements: a dataset holding
  // more elements is refused (negative, nothing is read).
  template <typename T>
  static herr_t readPointerDataset(hid_t loc, const std::string& name, T* data, size_t capacity);

  // Reads `count` records from record `first` on (a record: one element
  // along the dataset's first dimension with all of the others, so 3 values
  // of an n x 3 dataset), converted to T, into `data`, which must hold them.
  // A range beyond the dataset's records is refused (negative, nothing is
  // read); other results as readPointerDataset.
  template <typename T>
  static herr_t readPointerDatasetRecords(hid_t loc, const std::string& name, T* data, size_t first, size_t count);

  // Writes one number as a rank-1 dataset of extent {1}.
  template <typename T>
  static herr_t writeScalarDataset(hid_t loc, const std::string& name, const T& value);

  // Reads a dataset of one element into `value`. A dataset of rank 0 leaves
  // `value` untouched and returns 0; a dataset of more than one element is
  // refused with a negative status.
  template <typename T>
  static herr_t readScalarDataset(hid_t loc, const std::string& name, T& value);

  // Reads the whole dataset into `data`, resized to its element count. A
  // dataset of rank 0 leaves the vector unchanged. A dataset that declares
  // more than its file can hold (checkDatasetFitsFile) is refused before
  // anything is allocated.
  template <typename T>
  static herr_t readVectorDataset(hid_t loc, const std::string& name, std::vector<T>& data);

  // ---- numeric attributes ------------------------------------------------

  // Writes one number as attribute `attrName` of the group or dataset
  // `objName` (relative to loc), replacing an attribute of that name.
  template <typename T>
  static herr_t writeScalarAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                     const T& value);

  // Reads a one-element attribute into `value`; an attribute of more than
  // one element is refused with a negative status.
  template <typename T>
  static herr_t readScalarAttribute(hid_t loc, const std::string& objName, const std::string& attrName, T& value);

  // ---- strings -----------------------------------------------------------

  static herr_t writeStringDataset(hid_t loc, const std::string& name, const std::string& data);
  // `size` counts the terminating zero byte; a null `data` writes nothing
  // (the dataset holds its fill value).
  static herr_t writeStringDataset(hid_t loc, const std::string& name, hsize_t size, const char* data);
  // Appends the stored string, up to its first zero byte, to `data`.
  // The string reads take a fixed-length string or a scalar or one-element
  // variable-length string, as instrument software writes either; other
  // variable-length data is refused.
  static herr_t readStringDataset(hid_t loc, const std::string& name, std::string& data);
  // Reads the stored bytes into `data`, which must hold the stored size
  // (getDatasetInfo). Prefer the string form or the bounded form below; this
  // form refuses a variable-length string, whose size only the read tells.
  static herr_t readStringDataset(hid_t loc, const std::string& name, char* data);
  // As above for a buffer of `bufferSize` bytes: a larger stored size is
  // refused (negative, nothing is read). A variable-length string is copied
  // with its terminating zero byte, which must fit too.
  static herr_t readStringDataset(hid_t loc, const std::string& name, char* data, size_t bufferSize);

  static herr_t writeStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                     const std::string& data);
  // `size` counts the terminating zero byte.
  static herr_t writeStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                     hsize_t size, const char* data);
  // Writes each pair in key order; stops at and returns the first failure.
  static herr_t writeStringAttributes(hid_t loc, const std::string& objName,
                                      const std::map<std::string, std::string>& attributes);
  // Appends the stored bytes to `data`, dropping one terminating zero byte.
  // HDF5's automatic error printing is off for the call.
  static herr_t readStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                    std::string& data);
  // Reads the stored bytes into `data`, which must hold the stored size
  // (a variable-length string is refused, as for the dataset form).
  static herr_t readStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                    char* data);
  // As above for a buffer of `bufferSize` bytes: a larger stored size is
  // refused (negative, nothing is read). A variable-length string is copied
  // with its terminating zero byte, which must fit too.
  static herr_t readStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                    char* data, size_t bufferSize);

  // ---- information -------------------------------------------------------

  // 0 when the values the dataset declares (element count times stored
  // element size) could be held by its file: at most the file's size, or,
  // for a dataset stored through filters, that times the strongest filter's
  // ratio. Negative after a message naming the dataset otherwise, so that a
  // caller can refuse a dataset before allocating room for it. The string
  // and vector reads apply it themselves.
  static herr_t checkDatasetFitsFile(hid_t loc, const std::string& name);

  // Extents (slowest first), type class and type size of a dataset. A
  // rank-0 string dataset reports the extents {type size}; any other rank-0
  // dataset reports no extents.
  static herr_t getDatasetInfo(hid_t loc, const std::string& name, std::vector<hsize_t>& dims,
                               H5T_class_t& classType, size_t& typeSize);
  // The stored datatype of a dataset, open (the caller closes it), or
  // negative.
  static hid_t getDatasetType(hid_t loc, const std::string& name);
  static herr_t getDatasetNDims(hid_t loc, const std::string& name, int& rank);
  // As getDatasetInfo for an attribute; a string attribute reports the
  // extents {type size}. On success `typeId` is the attribute's datatype,
  // open, and the caller closes it; on failure it is -1.
  static herr_t getAttributeInfo(hid_t loc, const std::string& objName, const std::string& attrName,
                                 std::vector<hsize_t>& dims, H5T_class_t& classType, size_t& typeSize,
                                 hid_t& typeId);
  // Rank of an attribute's dataspace (-1 and a negative status when it
  // cannot be opened).
  static herr_t getAttributeNDims(hid_t loc, const std::string& objName, const std::string& attrName, int& rank);
  // 1 when the object `objId` has the attribute, 0 when not, negative on
  // error.
  static herr_t findAttribute(hid_t objId, const std::string& attrName);

  // ---- identifiers -------------------------------------------------------

  // Opens a group (kind 0, H5O_TYPE_GROUP) or dataset (kind 1,
  // H5O_TYPE_DATASET); -1 for any other kind or a failure.
  static hid_t openId(hid_t loc, const std::string& name, int objectKind);
  // Closes a group (kind 0) or dataset (kind 1): 1 on success, -1 on failure
  // or any other kind.
  static herr_t closeId(hid_t id, int objectKind);
  // Switches HDF5's automatic error printing off for the rest of the process.
  static void disableErrorHandlers();

  // Attribute-iteration callback (H5Aiterate2): `searchedName` is a
  // null-terminated name; 1 (stop) when it equals `name`, else 0.
  static herr_t find_attr(hid_t loc, const char* name, const H5A_info_t* info, void* searchedName);
  // Link-iteration callback (H5Giterate): 1 when `searchedName` equals
  // `name`, else 0.
  static herr_t find_dataset(hid_t loc, const char* name, void* searchedName);

private:
  template <typename T>
  static hid_t memoryTypeFor();
  static void printUnknownType(const char* typeName);

  using ResizeFunction = void* (*)(void* vector, size_t count);

  static herr_t writePointerDatasetImpl(hid_t loc, const std::string& name, int rank, const hsize_t* dims,
                                        hid_t memType, const void* data);
  static herr_t readPointerDatasetImpl(hid_t loc, const std::string& name, hid_t memType, void* data,
                                       size_t capacity, bool isBool);
  static herr_t readPointerDatasetRecordsImpl(hid_t loc, const std::string& name, hid_t memType, void* data,
                                              size_t first, size_t count);
  static herr_t readScalarDatasetImpl(hid_t loc, const std::string& name, hid_t memType, void* value, bool isBool);
  static herr_t readVectorDatasetImpl(hid_t loc, const std::string& name, hid_t memType, void* vector,
                                      ResizeFunction resize);
  static herr_t writeScalarAttributeImpl(hid_t loc, const std::string& objName, const std::string& attrName,
                                         hid_t memType, const void* value);
  static herr_t readScalarAttributeImpl(hid_t loc, const std::string& objName, const std::string& attrName,
                                        hid_t memType, void* value, bool isBool);
};

// ---- template definitions --------------------------------------------------

template <typename T>
hid_t H5Lite::memoryTypeFor()
{
  using U = std::remove_cv_t<T>;
  static_assert(sizeof(bool) == 1, "bool is stored as an 8-bit unsigned integer");
  if constexpr(std::is_same_v<U, float>)
  {
    return H5T_NATIVE_FLOAT;
  }
  else if constexpr(std::is_same_v<U, double>)
  {
    return H5T_NATIVE_DOUBLE;
  }
  else if constexpr(std::is_same_v<U, char> || std::is_same_v<U, signed char>)
  {
    return H5T_NATIVE_INT8;
  }
  else if constexpr(std::is_same_v<U, unsigned char> || std::is_same_v<U, bool>)
  {
    return H5T_NATIVE_UINT8;
  }
  else if constexpr(std::is_same_v<U, short>)
  {
    return H5T_NATIVE_INT16;
  }
  else if constexpr(std::is_same_v<U, unsigned short>)
  {
    return H5T_NATIVE_UINT16;
  }
  else if constexpr(std::is_same_v<U, int>)
  {
    return H5T_NATIVE_INT32;
  }
  else if constexpr(std::is_same_v<U, unsigned int>)
  {
    return H5T_NATIVE_UINT32;
  }
  else if constexpr(std::is_same_v<U, long long>)
  {
    return H5T_NATIVE_INT64;
  }
  else if constexpr(std::is_same_v<U, unsigned long long>)
  {
    return H5T_NATIVE_UINT64;
  }
  else
  {
    printUnknownType(typeid(U).name());
    return -1;
  }
}

template <typename T>
hid_t H5Lite::HDFTypeForPrimitive(const T& /*value*/)
{
  return memoryTypeFor<T>();
}

template <typename T>
herr_t H5Lite::writePointerDataset(hid_t loc, const std::string& name, int rank, const hsize_t* dims, const T* data)
{
  const hid_t memType = memoryTypeFor<T>();
  if(memType < 0)
  {
    return -1;
  }
  return writePointerDatasetImpl(loc, name, rank, dims, memType, data);
}

template <typename T>
herr_t H5Lite::readPointerDataset(hid_t loc, const std::string& name, T* data)
{
  return readPointerDatasetImpl(loc, name, memoryTypeFor<T>(), data, std::numeric_limits<size_t>::max(),
                                std::is_same_v<std::remove_cv_t<T>, bool>);
}

template <typename T>
herr_t H5Lite::readPointerDataset(hid_t loc, const std::string& name, T* data, size_t capacity)
{
  return readPointerDatasetImpl(loc, name, memoryTypeFor<T>(), data, capacity,
                                std::is_same_v<std::remove_cv_t<T>, bool>);
}

template <typename T>
herr_t H5Lite::readPointerDatasetRecords(hid_t loc, const std::string& name, T* data, size_t first, size_t count)
{
  static_assert(!std::is_same_v<std::remove_cv_t<T>, bool>, "records of bools are not read");
  return readPointerDatasetRecordsImpl(loc, name, memoryTypeFor<T>(), data, first, count);
}

template <typename T>
herr_t H5Lite::writeScalarDataset(hid_t loc, const std::string& name, const T& value)
{
  const hsize_t dims[1] = {1};
  return writePointerDataset(loc, name, 1, dims, &value);
}

template <typename T>
herr_t H5Lite::readScalarDataset(hid_t loc, const std::string& name, T& value)
{
  const hid_t memType = memoryTypeFor<T>();
  if(memType < 0)
  {
    return -1;
  }
  return readScalarDatasetImpl(loc, name, memType, &value, std::is_same_v<std::remove_cv_t<T>, bool>);
}

template <typename T>
herr_t H5Lite::readVectorDataset(hid_t loc, const std::string& name, std::vector<T>& data)
{
  static_assert(!std::is_same_v<T, bool>, "std::vector<bool> has no contiguous storage");
  const hid_t memType = memoryTypeFor<T>();
  if(memType < 0)
  {
    return -1;
  }
  ResizeFunction resize = [](void* vector, size_t count) -> void* {
    auto& v = *static_cast<std::vector<T>*>(vector);
    v.resize(count);
    return v.data();
  };
  return readVectorDatasetImpl(loc, name, memType, &data, resize);
}

template <typename T>
herr_t H5Lite::writeScalarAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                    const T& value)
{
  const hid_t memType = memoryTypeFor<T>();
  if(memType < 0)
  {
    return -1;
  }
  return writeScalarAttributeImpl(loc, objName, attrName, memType, &value);
}

template <typename T>
herr_t H5Lite::readScalarAttribute(hid_t loc, const std::string& objName, const std::string& attrName, T& value)
{
  const hid_t memType = memoryTypeFor<T>();
  if(memType < 0)
  {
    return -1;
  }
  return readScalarAttributeImpl(loc, objName, attrName, memType, &value, std::is_same_v<std::remove_cv_t<T>, bool>);
}

} // namespace Orvex
