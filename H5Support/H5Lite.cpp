/*
 * Reads and writes HDF5 datasets and attributes, numeric and text, and tells their shape and type.
 * An operation opens what it needs, moves the data and carries one status through its closes, so
 * that a close that fails after a good transfer still gives a negative result. Operations that
 * name the object of an attribute open it with openAttributeHost first and close it with
 * closeHostReporting last. Text reads share two bodies, one for datasets and one for attributes,
 * which choose between fixed-length and variable-length strings before they read. Nothing is kept
 * between calls; failures go to reportError as text and to the caller as the returned status.
 */
#include "H5Support/H5Lite.h"
#include "common/MessageSink.h"

#include "H5Support/H5Scoped.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

// The place of a close whose failure message names it ("File: F(L): ").
#define ORVEX_H5_HERE (SourceLine{__FILE__, __LINE__})

namespace Orvex
{
namespace
{

// Records a failed step: the last failing step's status is the result, and a
// later success never clears it.
void record(herr_t& status, herr_t step)
{
  // Only a negative step is stored, so a call whose good results are positive can be passed as it
  // is: getAttributeNDims passes the rank, where 3 leaves the status at 0 and a negative rank
  // becomes the status.
  if(step < 0)
  {
    status = step;
  }
}

// A line of this file, for the close-failure messages that name it.
struct SourceLine
{
  // Not owned: ORVEX_H5_HERE fills it from __FILE__, a literal that lives as long as the program.
  const char* file;
  int line;
};

// Closes id; a failure reports message, after "File: F(L): " when a source
// line is given, and becomes the operation's status.
void closeReporting(H5ScopedId& id, const SourceLine* where, const char* message, herr_t& status)
{
  // Closed here and not left to the end of the scope, because the result of the close is needed. A
  // close that works leaves status alone, so an earlier failure survives; a close that fails
  // replaces it, even when it was already negative.
  const herr_t err = id.close();
  if(err < 0)
  {
    MessageLine line = reportError();
    if(where != nullptr)
    {
      line << "File: " << where->file << "(" << where->line << "): ";
    }
    line << message;
    status = err;
  }
}

// The arguments of a read into a caller's buffer that are refused before
// anything is opened, reported: -10 an unsupported element type, -2 a
// negative location, -3 no destination; 0 when none is.
herr_t refusedReadArguments(hid_t memType, hid_t loc, bool hasDestination)
{
  // The order of the tests decides the result when several arguments are bad: an unsupported type
  // together with a negative location gives -10, not -2. Callers rely on 0 for "go on", since they
  // test the result as a condition.
  if(memType < 0)
  {
    reportError() << "dataType was not supported.";
    return -10;
  }
  if(loc < 0)
  {
    reportError() << "loc_id was Negative: This is not allowed.";
    return -2;
  }
  if(!hasDestination)
  {
    reportError() << "The Pointer to hold the data is NULL. This is NOT allowed.";
    return -3;
  }
  return 0;
}

// The form without a place, which the numeric operations use; the string operations give
// ORVEX_H5_HERE instead, and their messages then start with file and line.
void closeReporting(H5ScopedId& id, const char* message, herr_t& status)
{
  closeReporting(id, nullptr, message, status);
}

void closeReporting(H5ScopedId& id, const SourceLine& where, const char* message, herr_t& status)
{
  closeReporting(id, &where, message, status);
}

// The status that a failed open (a negative identifier) becomes.
herr_t failedOpen(hid_t id)
{
  // An identifier can be wider than herr_t, so only values that fit are passed on. A plain cast
  // could turn a failure into a success: -4294967296 would become 0 in 32 bits, while here it
  // gives -1. An identifier of 0, which some callers also take for a failed open, gives -1 as
  // well.
  return id < 0 && id >= -2147483647 ? static_cast<herr_t>(id) : -1;
}

// Number of elements of a dataspace, or -1.
hssize_t elementCount(hid_t spaceId)
{
  // The test keeps a failed H5Dget_space or H5Aget_space from reaching HDF5 again, so callers can
  // pass its result unchecked and look for a negative count. A scalar dataspace counts as one
  // element.
  return spaceId < 0 ? -1 : H5Sget_simple_extent_npoints(spaceId);
}

// Types whose in-memory form holds pointers that HDF5 allocates: reading them
// as raw bytes would hand out pointer bytes and leak the memory.
bool holdsVariableLengthData(hid_t typeId)
{
  // Both tests are needed: HDF5 counts a variable-length string as a string and not as H5T_VLEN,
  // while H5Tdetect_class also finds variable-length sequences nested inside compound or array
  // types.
  return H5Tis_variable_str(typeId) > 0 || H5Tdetect_class(typeId, H5T_VLEN) > 0;
}

// The most a filter (deflate, the strongest of HDF5's own) can shrink data.
constexpr unsigned long long k_MaxFilterRatio = 1032;

// Bytes a read of `count` elements of `typeId` writes, or -1 on overflow or
// failure.
long long bytesToRead(hid_t typeId, hssize_t count)
{
  // H5Tget_size reports failure as 0, not as a negative number, so 0 is the error case here. A
  // count of -1 from elementCount is passed through as -1.
  const size_t typeSize = H5Tget_size(typeId);
  if(typeSize == 0 || count < 0)
  {
    return -1;
  }
  const auto n = static_cast<unsigned long long>(count);
  // Divides instead of multiplying, so the test itself cannot overflow. With 8-byte elements and a
  // count of 2^60, the maximum divided by the count is 7, and 8 > 7 refuses it, as the product
  // would be 2^63. A count of 0 is tested first, which avoids a division by zero and lets an empty
  // dataset give 0 bytes.
  if(n != 0 && typeSize > static_cast<unsigned long long>(std::numeric_limits<long long>::max()) / n)
  {
    return -1;
  }
  return static_cast<long long>(n * typeSize);
}

// Whether the elements the open dataset declares, at their stored size,
// could be held by its file: the same rule as for the text readers, which
// refuse a header that gives more points than the file has bytes. A dataset
// without filters stores every element it holds in the file (an unwritten
// one reads its fill value, which the file does not hold either); one with
// filters at most the ratio of the strongest filter. False after a message
// naming the dataset.
bool declaredSizeFitsFile(hid_t dataset, const std::string& name)
{
  H5ScopedId type(H5Dget_type(dataset), H5Tclose);
  H5ScopedId space(H5Dget_space(dataset), H5Sclose);
  // A failure to open the type or the dataspace, or an overflowing size, ends up as -1 here, so
  // the single test below covers them together with a file whose size cannot be read.
  const long long bytes = type.valid() ? bytesToRead(type.get(), elementCount(space.get())) : -1;
  // H5Iget_file_id returns a new reference to the file; unless it is closed again, the file stays
  // open after the caller has closed its own identifier.
  H5ScopedId file(H5Iget_file_id(dataset), H5Fclose);
  hsize_t fileSize = 0;
  if(bytes < 0 || !file.valid() || H5Fget_filesize(file.get(), &fileSize) < 0)
  {
    reportError() << "Error: Dataset '" << name << "': its size cannot be told.";
    return false;
  }
  H5ScopedId create(H5Dget_create_plist(dataset), H5Pclose);
  // When the creation properties or the filter count cannot be read, the dataset is treated as
  // unfiltered, which applies the tighter limit.
  const int filters = create.valid() ? H5Pget_nfilters(create.get()) : 0;
  unsigned long long limit = fileSize;
  if(filters > 0)
  {
    // The product is capped at the largest value instead of wrapping round to a small limit. For a
    // file of 2048 bytes, a dataset of 1000 8-byte values (8000 bytes) is refused without filters;
    // with a filter the limit is 2048 * 1032 = 2113536 bytes and it passes. The limit uses the
    // whole file, so passing shows that the size is possible, not that the values are there.
    limit = fileSize > std::numeric_limits<unsigned long long>::max() / k_MaxFilterRatio
                ? std::numeric_limits<unsigned long long>::max()
                : fileSize * k_MaxFilterRatio;
  }
  if(static_cast<unsigned long long>(bytes) > limit)
  {
    reportError() << "Error: Dataset '" << name << "' declares " << bytes << " bytes of values, more than its file of "
                  << fileSize << " bytes can hold; it is not read.";
    return false;
  }
  return true;
}

// Reads a dataset (memory type UINT8) into `count` bools, so that stored
// values other than 0 and 1 still give valid bools.
herr_t readDatasetAsBools(hid_t datasetId, hid_t memType, bool* data, size_t count)
{
  std::vector<unsigned char> bytes(count);
  const herr_t status = H5Dread(datasetId, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data());
  // The caller's bools are written only after the whole read has worked; on failure they keep
  // their old values.
  if(status >= 0)
  {
    for(size_t i = 0; i < count; ++i)
    {
      data[i] = bytes[i] != 0;
    }
  }
  return status;
}

// The group or dataset that carries an attribute, opened for the attribute
// operations.
struct AttributeHost
{
  // Tells apart the two steps that can fail, because writeScalarAttributeImpl has a message for
  // each; the other callers only return the status.
  enum class Failure
  {
    None,
    Lookup,
    Open
  };
  // A plain identifier that nothing closes by itself: whoever gets a host without a failure must
  // pass it to closeHostReporting on every way out.
  hid_t id = -1;
  // The HDF5 object type as an int. It is kept because closeId needs it to choose between closing
  // a group and closing a dataset.
  int kind = -1;
  herr_t status = 0;
  Failure failure = Failure::None;
};

// Looks the object up by name to learn what it is, then opens it with the call for that kind.
// After either failure nothing is left open, so callers may return at once without closing the
// host.
AttributeHost openAttributeHost(hid_t loc, const std::string& objName)
{
  AttributeHost host;
  H5O_info_t info;
  const herr_t lookup = H5Oget_info_by_name2(loc, objName.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT);
  if(lookup < 0)
  {
    host.status = lookup;
    host.failure = AttributeHost::Failure::Lookup;
    return host;
  }
  host.kind = static_cast<int>(info.type);
  // openId knows groups and datasets only; another kind, such as a named datatype, gives -1 and so
  // counts as a failed open although the lookup found it.
  host.id = H5Lite::openId(loc, objName, host.kind);
  if(host.id < 0)
  {
    host.status = -1;
    host.failure = AttributeHost::Failure::Open;
  }
  return host;
}

// Closes the host of an attribute operation; a failure reports message and
// makes the operation's status -1.
void closeHostReporting(const AttributeHost& host, const char* message, herr_t& status)
{
  // closeId gives 1 for success and -1 for failure, so the test must be for a negative value, not
  // for nonzero. A failure here replaces whatever status the operation had.
  if(H5Lite::closeId(host.id, host.kind) < 0)
  {
    reportError() << message;
    status = -1;
  }
}

} // namespace

// ---- types -------------------------------------------------------------------

void H5Lite::printUnknownType(const char* typeName)
{
  reportError() << "Error: HDFTypeForPrimitive - Unknown Type: " << typeName;
  if(typeName != nullptr && typeName[0] == 'l')
  {
    reportError() << "You are using 'long int' as a type which is not 32/64 bit safe. Suggest you use one of the "
                     "H5SupportTypes defined in <Common/H5SupportTypes.h> such as int or unsigned int.";
  }
}

// ---- numeric datasets --------------------------------------------------------

herr_t H5Lite::writePointerDatasetImpl(hid_t loc, const std::string& name, int rank, const hsize_t* dims,
                                       hid_t memType, const void* data)
{
  // The maximum extents equal the current ones, so the dataset has a fixed size and cannot be
  // extended later.
  H5ScopedId space(H5Screate_simple(rank, dims, dims), H5Sclose);
  if(!space.valid())
  {
    return failedOpen(space.get());
  }
  // memType serves as the stored type and as the memory type of the write, so the values go to the
  // file as they lie in memory, without conversion. H5Dcreate2 fails when the name is already
  // taken: existing datasets are not overwritten.
  H5ScopedId dataset(H5Dcreate2(loc, name.c_str(), memType, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                     H5Dclose);
  if(!dataset.valid())
  {
    return failedOpen(dataset.get());
  }
  herr_t status = H5Dwrite(dataset.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
  if(status < 0)
  {
    reportError() << "Error Writing Data";
  }
  // Both closes run after a failed write too. The dataset itself stays in the file then; only the
  // negative status tells the caller that its values are not complete.
  closeReporting(dataset, "Error Closing Dataset.", status);
  closeReporting(space, "Error Closing Dataspace", status);
  return status;
}

// Opens the dataset and checks its declared size without reading a value, so a caller can ask
// before it sizes a buffer. The result is -1 for a missing dataset, for one that is too large and
// for one whose size cannot be told; only the messages differ.
herr_t H5Lite::checkDatasetFitsFile(hid_t loc, const std::string& name)
{
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    reportError() << " Error opening Dataset: " << name;
    return -1;
  }
  return declaredSizeFitsFile(dataset.get(), name) ? 0 : -1;
}

// Reads whole records, a record being one index of the first dimension: from a dataset of 100 x 3,
// first 10 and count 5 give 15 values. The destination's size is not passed in, so data must have
// room for count times the product of the other extents.
herr_t H5Lite::readPointerDatasetRecordsImpl(hid_t loc, const std::string& name, hid_t memType, void* data,
                                             size_t first, size_t count)
{
  // A null destination is accepted for a count of 0, where nothing is written to it.
  if(const herr_t refused = refusedReadArguments(memType, loc, data != nullptr || count == 0))
  {
    return refused;
  }
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    reportError() << " Error opening Dataset: " << dataset.get();
    return -1;
  }
  H5ScopedId fileSpace(H5Dget_space(dataset.get()), H5Sclose);
  const int rank = fileSpace.valid() ? H5Sget_simple_extent_ndims(fileSpace.get()) : -1;
  // Holds at least one entry, so extent[0] exists even when the rank is 0 or could not be read;
  // both cases end with status -1.
  std::vector<hsize_t> extent(static_cast<size_t>(std::max(rank, 1)), 0);
  herr_t status = rank >= 1 && H5Sget_simple_extent_dims(fileSpace.get(), extent.data(), nullptr) >= 0 ? 0 : -1;
  // Compares with what is left after first instead of adding first and count, which could wrap
  // round. With 10 records, first 8 and count 3, 3 is more than the 2 left and is refused. Testing
  // first on its own before that keeps the subtraction from going below zero.
  if(status >= 0 && (first > extent[0] || count > extent[0] - first))
  {
    reportError() << "Error: readPointerDatasetRecords - Dataset '" << name << "' holds " << extent[0]
                  << " records, not records " << first << " to " << first + count << ".";
    status = -1;
  }
  if(status >= 0 && count > 0 && first == 0 && count == extent[0])
  {
    // Every record: the whole dataset, as readPointerDataset reads it.
    status = H5Dread(dataset.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
    if(status < 0)
    {
      reportError() << "Error Reading Data.";
    }
  }
  else if(status >= 0 && count > 0)
  {
    // Selects a block that starts at record first and spans the other dimensions in full. For the
    // 100 x 3 example, start is {10, 0} and extent becomes {5, 3}; with no stride or block size
    // given, extent is the number of single elements taken along each dimension.
    std::vector<hsize_t> start(extent.size(), 0);
    start[0] = first;
    extent[0] = count;
    hsize_t values = 1;
    for(const hsize_t e : extent)
    {
      values *= e;
    }
    // The memory side is a flat run of as many values as the selection holds, which H5Dread
    // requires; the records therefore arrive one after another, without gaps.
    H5ScopedId memSpace(H5Screate_simple(1, &values, nullptr), H5Sclose);
    status = memSpace.valid() &&
                 H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr, extent.data(), nullptr) >= 0
               ? H5Dread(dataset.get(), memType, memSpace.get(), fileSpace.get(), H5P_DEFAULT, data)
               : -1;
    if(status < 0)
    {
      reportError() << "Error Reading Data.";
    }
  }
  closeReporting(dataset, "Error Closing Dataset id", status);
  return status;
}

// Reads the whole dataset or nothing: one with more elements than capacity is refused, not cut
// short. The capacity counts elements and not bytes, and the largest size_t stands for an unknown
// one, which turns the check off.
herr_t H5Lite::readPointerDatasetImpl(hid_t loc, const std::string& name, hid_t memType, void* data,
                                      size_t capacity, bool isBool)
{
  if(const herr_t refused = refusedReadArguments(memType, loc, data != nullptr))
  {
    return refused;
  }
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    reportError() << " Error opening Dataset: " << dataset.get();
    return -1;
  }
  herr_t status = 0;
  hssize_t count = 0;
  const bool bounded = capacity != std::numeric_limits<size_t>::max();
  // The element count is looked up only where it is used: for the comparison with capacity, and
  // for the size of the temporary bytes a bool read goes through.
  if(bounded || isBool)
  {
    H5ScopedId space(H5Dget_space(dataset.get()), H5Sclose);
    count = elementCount(space.get());
    if(count < 0)
    {
      status = -1;
    }
    else if(bounded && static_cast<unsigned long long>(count) > capacity)
    {
      reportError() << "Error: readPointerDataset - Dataset '" << name << "' holds " << count
                    << " elements, more than the destination's " << capacity << ".";
      status = -1;
    }
  }
  if(status >= 0)
  {
    if(isBool)
    {
      status = readDatasetAsBools(dataset.get(), memType, static_cast<bool*>(data), static_cast<size_t>(count));
    }
    else
    {
      status = H5Dread(dataset.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
    }
    if(status < 0)
    {
      reportError() << "Error Reading Data.";
    }
  }
  closeReporting(dataset, "Error Closing Dataset id", status);
  return status;
}

herr_t H5Lite::readScalarDatasetImpl(hid_t loc, const std::string& name, hid_t memType, void* value, bool isBool)
{
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    reportError() << "Error opening Dataset.";
    return -1;
  }
  herr_t status = 0;
  H5ScopedId space(H5Dget_space(dataset.get()), H5Sclose);
  if(space.get() <= 0)
  {
    status = failedOpen(space.get());
  }
  else
  {
    const int rank = H5Sget_simple_extent_ndims(space.get());
    if(rank < 0)
    {
      status = rank;
    }
    else if(rank > 0)
    {
      // What counts is the number of elements, not the rank: extents {1, 1} give 1 and are read,
      // {2, 3} give 6 and are refused before H5Dread could write past the single value.
      const hssize_t count = elementCount(space.get());
      if(count < 0)
      {
        status = -1;
      }
      else if(count > 1)
      {
        // The destination is one value.
        reportError() << "Error: readScalarDataset - Dataset '" << name << "' holds " << count
                      << " elements; only a dataset of one element can be read into a single value.";
        status = -1;
      }
      else if(count == 1)
      {
        status = isBool ? readDatasetAsBools(dataset.get(), memType, static_cast<bool*>(value), 1)
                        : H5Dread(dataset.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, value);
        if(status < 0)
        {
          reportError() << "Error Reading Data.";
        }
      }
    }
  }
  // When one of these closes fails the result is negative even though the value has been filled
  // in, so callers should go by the status and not by the value.
  closeReporting(space, "Error Closing Data Space", status);
  closeReporting(dataset, "Error Closing Dataset", status);
  return status;
}

// Works without knowing the element type: vector is passed on untouched to resize, which must give
// it count elements and return the address of the first. That address is where H5Dread then
// writes, so memType has to match the element type resize works with.
herr_t H5Lite::readVectorDatasetImpl(hid_t loc, const std::string& name, hid_t memType, void* vector,
                                     ResizeFunction resize)
{
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    reportError() << " Error opening Dataset: " << name;
    return -1;
  }
  herr_t status = 0;
  H5ScopedId space(H5Dget_space(dataset.get()), H5Sclose);
  if(space.get() <= 0)
  {
    reportError() << "Error Opening SpaceID";
    status = failedOpen(space.get());
  }
  else
  {
    const int rank = H5Sget_simple_extent_ndims(space.get());
    const hssize_t count = rank > 0 ? elementCount(space.get()) : 0;
    if(rank < 0 || count < 0)
    {
      status = -1;
    }
    else if(rank > 0 && !declaredSizeFitsFile(dataset.get(), name))
    {
      status = -1;
    }
    else if(rank > 0)
    {
      // The declared size has passed declaredSizeFitsFile by now. The order matters: a header that
      // claims far more values than the file could hold is refused before any memory is asked for.
      void* data = nullptr;
      try
      {
        data = resize(vector, static_cast<size_t>(count));
      }
      catch(const std::exception&)
      {
        reportError() << "Error: readVectorDataset - Dataset '" << name << "' holds " << count
                      << " elements, more than can be allocated.";
        status = -1;
      }
      // An empty dataset still goes through resize, so old contents of the vector do not remain,
      // but there is nothing to read. If the read fails, the vector keeps its new size and only
      // the status shows that the values are not valid.
      if(status >= 0 && count > 0)
      {
        status = H5Dread(dataset.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
        if(status < 0)
        {
          reportError() << "Error Reading Data.'" << name << "'";
        }
      }
    }
  }
  closeReporting(space, "Error Closing Data Space", status);
  closeReporting(dataset, "Error Closing Dataset", status);
  return status;
}

// ---- numeric attributes ------------------------------------------------------

herr_t H5Lite::writeScalarAttributeImpl(hid_t loc, const std::string& objName, const std::string& attrName,
                                        hid_t memType, const void* value)
{
  AttributeHost host = openAttributeHost(loc, objName);
  if(host.failure == AttributeHost::Failure::Lookup)
  {
    reportError() << "Error getting object info.";
    return -1;
  }
  if(host.failure == AttributeHost::Failure::Open)
  {
    reportError() << "Error opening Object for Attribute operations.";
    return -1;
  }
  herr_t status = 0;
  // The attribute is stored with one dimension of extent 1 and not as a scalar, so
  // getAttributeNDims gives 1 for it. The scalar read accepts both, since it tests the number of
  // elements.
  const hsize_t dims[1] = {1};
  H5ScopedId space(H5Screate_simple(1, dims, nullptr), H5Sclose);
  if(!space.valid())
  {
    status = failedOpen(space.get());
  }
  else
  {
    // H5Acreate2 fails when the name exists, and an existing attribute cannot change its type, so
    // the old one is removed first. This comes after the dataspace has been made, so a failure
    // there leaves the old value in place.
    if(findAttribute(host.id, attrName) > 0)
    {
      const herr_t err = H5Adelete(host.id, attrName.c_str());
      if(err < 0)
      {
        reportError() << "Error Deleting Existing Attribute";
        status = err;
      }
    }
    if(status >= 0)
    {
      H5ScopedId attribute(H5Acreate2(host.id, attrName.c_str(), memType, space.get(), H5P_DEFAULT, H5P_DEFAULT),
                           H5Aclose);
      if(!attribute.valid())
      {
        status = failedOpen(attribute.get());
      }
      else
      {
        herr_t err = H5Awrite(attribute.get(), memType, value);
        if(err < 0)
        {
          reportError() << "Error Writing Attribute";
          status = err;
        }
        closeReporting(attribute, "Error Closing Attribute", status);
      }
    }
    closeReporting(space, "Error Closing Dataspace", status);
  }
  closeHostReporting(host, "Error Closing HDF5 Object ID", status);
  return status;
}

herr_t H5Lite::readScalarAttributeImpl(hid_t loc, const std::string& objName, const std::string& attrName,
                                       hid_t memType, void* value, bool isBool)
{
  AttributeHost host = openAttributeHost(loc, objName);
  if(host.failure != AttributeHost::Failure::None)
  {
    return host.status;
  }
  herr_t status = 0;
  H5ScopedId attribute(H5Aopen_by_name(loc, objName.c_str(), attrName.c_str(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if(!attribute.valid())
  {
    status = failedOpen(attribute.get());
  }
  else
  {
    H5ScopedId space(H5Aget_space(attribute.get()), H5Sclose);
    // A dataspace that could not be opened gives -1 here and is refused by the same test as an
    // attribute with several elements; the message then shows the -1.
    const hssize_t count = elementCount(space.get());
    if(count != 1)
    {
      // The destination is one value.
      reportError() << "Error: readScalarAttribute - Attribute '" << attrName << "' of '" << objName << "' holds "
                    << count << " elements; only an attribute of one element can be read into a single value.";
      status = -1;
    }
    else
    {
      herr_t err = 0;
      if(isBool)
      {
        // Read through a byte because a bool may hold only 0 or 1, while the file can hold any
        // byte: a stored 2 becomes true. For this case memType must be a one-byte type, as H5Aread
        // writes one element of it here.
        unsigned char byte = 0;
        err = H5Aread(attribute.get(), memType, &byte);
        if(err >= 0)
        {
          *static_cast<bool*>(value) = byte != 0;
        }
      }
      else
      {
        err = H5Aread(attribute.get(), memType, value);
      }
      if(err < 0)
      {
        reportError() << "Error Reading Attribute.";
        status = err;
      }
    }
    closeReporting(attribute, "Error Closing Attribute", status);
  }
  closeHostReporting(host, "Error Closing Object", status);
  return status;
}

// ---- string datasets ---------------------------------------------------------

herr_t H5Lite::writeStringDataset(hid_t loc, const std::string& name, const std::string& data)
{
  // An empty string writes nothing: the dataset's fill value reads back as an
  // empty string.
  return writeStringDataset(loc, name, data.size() + 1, data.empty() ? nullptr : data.c_str());
}

// Stores the text as a single element whose type is size bytes long. The size includes the
// terminating zero byte: "abc" takes 4. Null data creates the dataset but writes nothing to it.
herr_t H5Lite::writeStringDataset(hid_t loc, const std::string& name, hsize_t size, const char* data)
{
  H5ScopedId type(H5Tcopy(H5T_C_S1), H5Tclose);
  if(!type.valid())
  {
    return failedOpen(type.get());
  }
  // H5T_C_S1 describes a string of one byte, so the copy has to be given the real length before
  // the dataset is created with it.
  herr_t status = H5Tset_size(type.get(), static_cast<size_t>(size));
  if(status < 0)
  {
    return status;
  }
  status = H5Tset_strpad(type.get(), H5T_STR_NULLTERM);
  if(status < 0)
  {
    return status;
  }
  H5ScopedId space(H5Screate(H5S_SCALAR), H5Sclose);
  if(!space.valid())
  {
    status = failedOpen(space.get());
  }
  else
  {
    H5ScopedId dataset(H5Dcreate2(loc, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                       H5Dclose);
    if(!dataset.valid())
    {
      status = failedOpen(dataset.get());
    }
    else
    {
      if(data != nullptr)
      {
        const herr_t err = H5Dwrite(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
        if(err < 0)
        {
          reportError() << "Error Writing String Data";
          status = err;
        }
      }
      closeReporting(dataset, ORVEX_H5_HERE, "Error Closing Dataset.", status);
    }
    closeReporting(space, ORVEX_H5_HERE, "Error closing Dataspace.", status);
  }
  closeReporting(type, ORVEX_H5_HERE, "Error closing DataType", status);
  return status;
}

namespace
{

// The one string of a scalar or one-element variable-length string dataset
// or attribute: read with a variable-length memory type of the stored
// character set, copied into `out`, and the memory HDF5 allocated for it
// given back. A null pointer (an unwritten value) is the empty string.
herr_t readOneVariableLengthString(hid_t object, bool attribute, hid_t storedType, std::string& out)
{
  H5ScopedId memoryType(H5Tcopy(H5T_C_S1), H5Tclose);
  const H5T_cset_t cset = H5Tget_cset(storedType);
  // The memory type must have the character set of the stored one, as HDF5 does not convert
  // between ASCII and UTF-8 strings; the default of H5T_C_S1 would make the read of a UTF-8 string
  // fail.
  if(!memoryType.valid() || cset < 0 || H5Tset_size(memoryType.get(), H5T_VARIABLE) < 0 ||
     H5Tset_cset(memoryType.get(), cset) < 0)
  {
    return -1;
  }
  // Describes `value`, one pointer in memory, for the call that gives the string's memory back. It
  // fits a dataset of extent {1} too, because it stands for the memory side and not for the file.
  H5ScopedId space(H5Screate(H5S_SCALAR), H5Sclose);
  if(!space.valid())
  {
    return failedOpen(space.get());
  }
  // Starts as null so that, after a failed read, the test before the reclaim can tell whether HDF5
  // allocated anything.
  char* value = nullptr;
  herr_t status = attribute ? H5Aread(object, memoryType.get(), &value)
                            : H5Dread(object, memoryType.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &value);
  if(status >= 0 && value != nullptr)
  {
    // The copy may run out of memory. Catching that here lets control reach the reclaim below,
    // which would otherwise be skipped and leak the string.
    try
    {
      out.assign(value);
    }
    catch(const std::exception&)
    {
      status = -1;
    }
  }
  if(value != nullptr)
  {
#if H5_VERSION_GE(1, 12, 0)
    // H5Treclaim took the place of H5Dvlen_reclaim in HDF5 1.12. Through record, a failed reclaim
    // makes the result negative, while a good one does not hide a failed read.
    record(status, H5Treclaim(memoryType.get(), space.get(), H5P_DEFAULT, &value));
#else
    record(status, H5Dvlen_reclaim(memoryType.get(), space.get(), H5P_DEFAULT, &value));
#endif
  }
  return status;
}

// Whether a read of `count` elements of `typeId` is of one variable-length
// string that the destination can take: the string form, or a buffer of a
// known size (an unbounded buffer cannot be checked against the string's
// length, which only the read tells).
bool isOneVariableLengthString(hid_t typeId, hssize_t count, const char* buffer, size_t bufferSize)
{
  // A null buffer means the string form. With three strings the count is 3 and the answer is no,
  // so the callers go on to their holdsVariableLengthData test, which refuses the read.
  return H5Tis_variable_str(typeId) > 0 && count == 1 &&
         (buffer == nullptr || bufferSize != std::numeric_limits<size_t>::max());
}

// Hands a variable-length string that was read to the destination: appended
// to `text`, or copied with its terminating zero byte into `buffer` of
// `bufferSize` bytes. A string that does not fit is refused (negative) after
// `refusal` has been given the byte count.
template <typename Refusal>
herr_t deliverString(const std::string& value, std::string* text, char* buffer, size_t bufferSize, Refusal refusal)
{
  if(text != nullptr)
  {
    text->append(value);
    return 0;
  }
  // The terminating zero byte counts: "abc" needs 4 bytes, so a buffer of 4 takes it and one of 3
  // is refused, with nothing copied.
  const size_t bytes = value.size() + 1;
  if(bytes > bufferSize)
  {
    refusal(bytes);
    return -1;
  }
  std::memcpy(buffer, value.c_str(), bytes);
  return 0;
}

// Shared body of the string-dataset reads: the stored bytes of the dataset,
// read with its own stored type. `buffer` null: the bytes go to `text`
// (appended up to the first zero byte); otherwise into `buffer`, which holds
// `bufferSize` bytes (unbounded when it is SIZE_MAX). The string form closes
// the dataset before the datatype, the caller-buffer form the other way round.
herr_t readStringDatasetBytes(hid_t loc, const std::string& name, std::string* text, char* buffer,
                              size_t bufferSize)
{
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    reportError() << "Error Opening Dataset";
    return -1;
  }
  herr_t status = 0;
  H5ScopedId type(H5Dget_type(dataset.get()), H5Tclose);
  if(!type.valid())
  {
    status = failedOpen(type.get());
  }
  else
  {
    long long bytes = -1;
    hssize_t count = -1;
    {
      // The dataspace is needed only for these two numbers and is closed at the end of this block.
      // The byte count covers every element: three strings of 8 bytes give 24.
      H5ScopedId space(H5Dget_space(dataset.get()), H5Sclose);
      count = elementCount(space.get());
      bytes = bytesToRead(type.get(), count);
    }
    if(bytes < 0)
    {
      status = -1;
    }
    else if(isOneVariableLengthString(type.get(), count, buffer, bufferSize))
    {
      // Handled before the size checks below because, for variable-length strings, the byte count
      // covers the references to the text and not the text itself. deliverString compares the real
      // length once it is known.
      std::string value;
      status = readOneVariableLengthString(dataset.get(), false, type.get(), value);
      if(status < 0)
      {
        reportError() << "Error Reading string dataset.";
      }
      else
      {
        status = deliverString(value, text, buffer, bufferSize, [&](size_t stored) {
          reportError() << "Error: readStringDataset - Dataset '" << name << "' holds " << stored
                        << " bytes, more than the destination's " << bufferSize << ".";
        });
      }
    }
    else if(holdsVariableLengthData(type.get()))
    {
      reportError() << "Error: readStringDataset - Dataset '" << name
                    << "' holds variable-length data, which is not read as a fixed-length string.";
      status = -1;
    }
    else if(!declaredSizeFitsFile(dataset.get(), name))
    {
      status = -1;
    }
    else if(buffer != nullptr && bufferSize != std::numeric_limits<size_t>::max() &&
            static_cast<unsigned long long>(bytes) > bufferSize)
    {
      reportError() << "Error: readStringDataset - Dataset '" << name << "' holds " << bytes
                    << " bytes, more than the destination's " << bufferSize << ".";
      status = -1;
    }
    else if(text != nullptr)
    {
      std::vector<char> storage;
      try
      {
        // One byte more than is read, and zero, so that the append below finds an end even when
        // the stored text has no terminator. A string type of 8 bytes filled with 8 characters
        // gives 9 bytes of storage.
        storage.assign(static_cast<size_t>(bytes) + 1, '\0');
      }
      catch(const std::exception&)
      {
        reportError() << "Error: readStringDataset - Dataset '" << name << "' holds " << bytes
                      << " bytes, more than can be allocated.";
        status = -1;
      }
      if(status >= 0)
      {
        status = H5Dread(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, storage.data());
        if(status < 0)
        {
          reportError() << "Error Reading string dataset.";
        }
        else
        {
          text->append(storage.data());
        }
      }
    }
    else
    {
      // The stored bytes are copied as they are and no terminator is added: text that fills its
      // stored length without a zero byte has none in the buffer either.
      status = H5Dread(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
      if(status < 0)
      {
        reportError() << "Error Reading string dataset.";
      }
    }
  }
  // As closeReporting replaces the status, the close that runs last decides the result when both
  // fail: the datatype's in the string form, the dataset's in the buffer form.
  if(text != nullptr)
  {
    closeReporting(dataset, ORVEX_H5_HERE, "Error Closing Dataset.", status);
    closeReporting(type, ORVEX_H5_HERE, "Error closing DataType", status);
  }
  else
  {
    closeReporting(type, ORVEX_H5_HERE, "Error closing DataType", status);
    closeReporting(dataset, ORVEX_H5_HERE, "Error Closing Dataset.", status);
  }
  return status;
}

} // namespace

// The text is added to the end of data and does not replace it; a caller who wants only the stored
// text has to pass an empty string.
herr_t H5Lite::readStringDataset(hid_t loc, const std::string& name, std::string& data)
{
  return readStringDatasetBytes(loc, name, &data, nullptr, std::numeric_limits<size_t>::max());
}

// Nothing here knows the size of data, so the caller must have made it large enough. A
// variable-length string is refused in this form, because its length is known only after the read.
herr_t H5Lite::readStringDataset(hid_t loc, const std::string& name, char* data)
{
  return readStringDatasetBytes(loc, name, nullptr, data, std::numeric_limits<size_t>::max());
}

// The size is in bytes and has to include room for a terminator that is stored with the text. A
// dataset that needs more is refused as a whole, and data is left as it was.
herr_t H5Lite::readStringDataset(hid_t loc, const std::string& name, char* data, size_t bufferSize)
{
  return readStringDatasetBytes(loc, name, nullptr, data, bufferSize);
}

// ---- string attributes -------------------------------------------------------

herr_t H5Lite::writeStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                    const std::string& data)
{
  // The length counts the terminating zero byte, and zero bytes inside data are kept. Unlike the
  // dataset form, an empty string is really written, as one zero byte.
  return writeStringAttribute(loc, objName, attrName, data.size() + 1, data.c_str());
}

herr_t H5Lite::writeStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                    hsize_t size, const char* data)
{
  AttributeHost host = openAttributeHost(loc, objName);
  if(host.failure != AttributeHost::Failure::None)
  {
    return host.status;
  }
  herr_t status = 0;
  H5ScopedId type(H5Tcopy(H5T_C_S1), H5Tclose);
  if(!type.valid())
  {
    status = failedOpen(type.get());
  }
  else
  {
    herr_t err = H5Tset_size(type.get(), static_cast<size_t>(size));
    if(err < 0)
    {
      reportError() << "Error Setting H5T Size";
      status = err;
    }
    else
    {
      err = H5Tset_strpad(type.get(), H5T_STR_NULLTERM);
      if(err < 0)
      {
        reportError() << "Error adding a null terminator.";
        status = err;
      }
    }
    if(status >= 0)
    {
      H5ScopedId space(H5Screate(H5S_SCALAR), H5Sclose);
      if(!space.valid())
      {
        status = failedOpen(space.get());
      }
      else
      {
        // A string attribute's length is part of its type and is fixed when it is made: one made
        // for "ab" has 3 bytes and cannot take "abcd", which needs 5. The old one is therefore
        // deleted and made anew, but only after the new type and dataspace exist.
        if(findAttribute(host.id, attrName) > 0)
        {
          err = H5Adelete(host.id, attrName.c_str());
          if(err < 0)
          {
            reportError() << "Error Deleting Attribute '" << attrName << "' from Object '" << objName << "'";
            status = err;
          }
        }
        if(status >= 0)
        {
          H5ScopedId attribute(
              H5Acreate2(host.id, attrName.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
          if(!attribute.valid())
          {
            status = failedOpen(attribute.get());
          }
          else
          {
            err = H5Awrite(attribute.get(), type.get(), data);
            if(err < 0)
            {
              reportError() << "Error Writing String attribute.";
              status = err;
            }
            closeReporting(attribute, ORVEX_H5_HERE, "Error Closing Attribute.", status);
          }
        }
        closeReporting(space, ORVEX_H5_HERE, "Error closing Dataspace.", status);
      }
    }
    closeReporting(type, ORVEX_H5_HERE, "Error closing DataType", status);
  }
  closeHostReporting(host, "Error Closing Object Id", status);
  return status;
}

herr_t H5Lite::writeStringAttributes(hid_t loc, const std::string& objName,
                                     const std::map<std::string, std::string>& attributes)
{
  // Runs in the order of the names and stops at the first failure; attributes written before it
  // stay in the file. An empty map gives 0 without looking at the object.
  for(const auto& [attrName, value] : attributes)
  {
    const herr_t err = writeStringAttribute(loc, objName, attrName, value);
    if(err < 0)
    {
      return err;
    }
  }
  return 0;
}

namespace
{

// Shared body of the string-attribute reads (error printing already off).
// `buffer` null: the bytes are appended to `text`, one terminating zero byte
// dropped; otherwise they go to `buffer`, which holds `bufferSize` bytes
// (unbounded when it is SIZE_MAX).
herr_t readStringAttributeBytes(hid_t loc, const std::string& objName, const std::string& attrName,
                                std::string* text, char* buffer, size_t bufferSize)
{
  AttributeHost host = openAttributeHost(loc, objName);
  if(host.failure != AttributeHost::Failure::None)
  {
    return host.status;
  }
  herr_t status = 0;
  H5ScopedId attribute(H5Aopen_by_name(loc, objName.c_str(), attrName.c_str(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if(!attribute.valid())
  {
    status = failedOpen(attribute.get());
  }
  else
  {
    H5ScopedId type(H5Aget_type(attribute.get()), H5Tclose);
    if(!type.valid())
    {
      status = failedOpen(type.get());
    }
    else
    {
      long long bytes = -1;
      hssize_t count = -1;
      {
        // Scalar and one-element attributes both give a count of 1, so either can hold the one
        // variable-length string accepted below.
        H5ScopedId space(H5Aget_space(attribute.get()), H5Sclose);
        count = elementCount(space.get());
        bytes = bytesToRead(type.get(), count);
      }
      if(bytes < 0)
      {
        status = -1;
      }
      else if(isOneVariableLengthString(type.get(), count, buffer, bufferSize))
      {
        std::string value;
        status = readOneVariableLengthString(attribute.get(), true, type.get(), value);
        if(status < 0)
        {
          reportError() << "Error Reading Attribute.";
        }
        else
        {
          status = deliverString(value, text, buffer, bufferSize, [&](size_t stored) {
            reportError() << "Error: readStringAttribute - Attribute '" << attrName << "' of '" << objName
                          << "' holds " << stored << " bytes, more than the destination's " << bufferSize << ".";
          });
        }
      }
      else if(holdsVariableLengthData(type.get()))
      {
        reportError() << "Error: readStringAttribute - Attribute '" << attrName << "' of '" << objName
                      << "' holds variable-length data, which is not read as a fixed-length string.";
        status = -1;
      }
      else if(buffer != nullptr && bufferSize != std::numeric_limits<size_t>::max() &&
              static_cast<unsigned long long>(bytes) > bufferSize)
      {
        reportError() << "Error: readStringAttribute - Attribute '" << attrName << "' of '" << objName << "' holds "
                      << bytes << " bytes, more than the destination's " << bufferSize << ".";
        status = -1;
      }
      else if(text != nullptr)
      {
        std::vector<char> storage;
        try
        {
          // No extra byte is needed here, unlike in the dataset read, because the append below is
          // given a length and does not search for a zero byte.
          storage.assign(static_cast<size_t>(bytes), '\0');
        }
        catch(const std::exception&)
        {
          reportError() << "Error: readStringAttribute - Attribute '" << attrName << "' of '" << objName << "' holds "
                        << bytes << " bytes, more than can be allocated.";
          status = -1;
        }
        // An attribute without elements gives 0 bytes: nothing is read, text stays as it is and
        // the status is success. The test also makes storage[length - 1] below valid.
        if(status >= 0 && !storage.empty())
        {
          status = H5Aread(attribute.get(), type.get(), storage.data());
          if(status < 0)
          {
            reportError() << "Error Reading Attribute.";
          }
          else
          {
            // Drops a single terminator, not everything after the first zero byte. Stored as "abc"
            // and a zero, 4 bytes give a length of 3; four characters without a zero keep all 4,
            // and zero bytes inside the text survive.
            size_t length = storage.size();
            if(storage[length - 1] == '\0')
            {
              --length;
            }
            text->append(storage.data(), length);
          }
        }
      }
      else
      {
        status = H5Aread(attribute.get(), type.get(), buffer);
        if(status < 0)
        {
          reportError() << "Error Reading Attribute.";
        }
      }
      closeReporting(type, ORVEX_H5_HERE, "Error closing DataType", status);
    }
    closeReporting(attribute, ORVEX_H5_HERE, "Error Closing Attribute.", status);
  }
  closeHostReporting(host, "Error Closing Object ID", status);
  return status;
}

} // namespace

herr_t H5Lite::readStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName,
                                   std::string& data)
{
  // The guard must have a name: an unnamed temporary would end on this line, before the read
  // starts. It concerns HDF5's own error output; the reportError messages still appear.
  H5ErrorPrintingGuard quiet;
  return readStringAttributeBytes(loc, objName, attrName, &data, nullptr, std::numeric_limits<size_t>::max());
}

herr_t H5Lite::readStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName, char* data)
{
  H5ErrorPrintingGuard quiet;
  return readStringAttributeBytes(loc, objName, attrName, nullptr, data, std::numeric_limits<size_t>::max());
}

herr_t H5Lite::readStringAttribute(hid_t loc, const std::string& objName, const std::string& attrName, char* data,
                                   size_t bufferSize)
{
  H5ErrorPrintingGuard quiet;
  return readStringAttributeBytes(loc, objName, attrName, nullptr, data, bufferSize);
}

// ---- information -------------------------------------------------------------

herr_t H5Lite::getDatasetInfo(hid_t loc, const std::string& name, std::vector<hsize_t>& dims,
                              H5T_class_t& classType, size_t& typeSize)
{
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    return -1;
  }
  herr_t status = 0;
  // Shows that classType was set by this call. Without it, the scalar case below could decide on a
  // value the caller left there after the type failed to open.
  bool haveType = false;
  {
    H5ScopedId type(H5Dget_type(dataset.get()), H5Tclose);
    if(!type.valid())
    {
      status = failedOpen(type.get());
    }
    else
    {
      classType = H5Tget_class(type.get());
      typeSize = H5Tget_size(type.get());
      haveType = true;
      closeReporting(type, "Error Closing H5Type", status);
    }
  }
  H5ScopedId space(H5Dget_space(dataset.get()), H5Sclose);
  if(!space.valid())
  {
    status = failedOpen(space.get());
  }
  else
  {
    const int rank = H5Sget_simple_extent_ndims(space.get());
    if(rank > 0)
    {
      // Filled in a local vector first, so dims keeps its old contents when the extents cannot be
      // read.
      std::vector<hsize_t> extents(static_cast<size_t>(rank), 0);
      if(H5Sget_simple_extent_dims(space.get(), extents.data(), nullptr) < 0)
      {
        reportError() << "Error Getting Simple Extents for dataset";
        status = -1;
      }
      else
      {
        dims = extents;
      }
    }
    else if(rank == 0 && haveType && classType == H5T_STRING)
    {
      // A scalar string has no extents, so its length in bytes is given as one dimension: "abc" as
      // writeStringDataset stores it gives dims {4}, terminator included.
      dims.assign(1, typeSize);
    }
    else if(rank == 0)
    {
      // A scalar number has no extents; stale values must not describe it.
      dims.clear();
    }
    else
    {
      status = rank;
    }
    closeReporting(space, ORVEX_H5_HERE, "Error closing Dataspace.", status);
  }
  closeReporting(dataset, ORVEX_H5_HERE, "Error Closing Dataset.", status);
  return status;
}

// The datatype returned belongs to the caller, who must close it with H5Tclose. It stays usable
// although the dataset is closed here, as a datatype identifier does not depend on the dataset's.
hid_t H5Lite::getDatasetType(hid_t loc, const std::string& name)
{
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    return -1;
  }
  H5ScopedId type(H5Dget_type(dataset.get()), H5Tclose);
  herr_t status = 0;
  closeReporting(dataset, ORVEX_H5_HERE, "Error Closing Dataset.", status);
  if(status < 0)
  {
    return status; // the datatype is closed with `type`
  }
  // release takes the identifier away from `type`, which would otherwise close it on return and
  // leave the caller with a dead one.
  return type.valid() ? type.release() : -1;
}

herr_t H5Lite::getDatasetNDims(hid_t loc, const std::string& name, int& rank)
{
  // A rank of 0 stands for a scalar dataset as well as for a failure; only the status tells them
  // apart. The same value is put back when the final close fails.
  rank = 0;
  H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    return -1;
  }
  herr_t status = 0;
  H5ScopedId space(H5Dget_space(dataset.get()), H5Sclose);
  if(!space.valid())
  {
    status = failedOpen(space.get());
  }
  else
  {
    const int r = H5Sget_simple_extent_ndims(space.get());
    if(r < 0)
    {
      reportError() << "Error Getting the rank of the dataset:";
      rank = 0;
      status = r;
    }
    else
    {
      rank = r;
    }
    closeReporting(space, ORVEX_H5_HERE, "Error closing Dataspace.", status);
  }
  const herr_t err = dataset.close();
  if(err < 0)
  {
    rank = 0;
    status = err;
  }
  return status;
}

herr_t H5Lite::getAttributeInfo(hid_t loc, const std::string& objName, const std::string& attrName,
                                std::vector<hsize_t>& dims, H5T_class_t& classType, size_t& typeSize, hid_t& typeId)
{
  // Set before anything can fail, so a caller that gets an error has no leftover identifier to
  // close by mistake.
  typeId = -1;
  AttributeHost host = openAttributeHost(loc, objName);
  if(host.failure != AttributeHost::Failure::None)
  {
    return host.status;
  }
  herr_t status = 0;
  // Declared outside the blocks below because it must outlive the attribute: whether the caller
  // gets the type is known only after the last close has been checked.
  H5ScopedId type;
  H5ScopedId attribute(H5Aopen_by_name(loc, objName.c_str(), attrName.c_str(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if(!attribute.valid())
  {
    status = failedOpen(attribute.get());
  }
  else
  {
    type = H5ScopedId(H5Aget_type(attribute.get()), H5Tclose);
    if(!type.valid())
    {
      status = failedOpen(type.get());
    }
    else
    {
      classType = H5Tget_class(type.get());
      typeSize = H5Tget_size(type.get());
      H5ScopedId space(H5Aget_space(attribute.get()), H5Sclose);
      if(!space.valid())
      {
        status = failedOpen(space.get());
      }
      else
      {
        if(classType == H5T_STRING)
        {
          // A string attribute is described by the length of its type alone, whatever its extents
          // are. Other types give their extents, and a scalar number gives an empty dims.
          dims.assign(1, typeSize);
        }
        else
        {
          const int rank = H5Sget_simple_extent_ndims(space.get());
          std::vector<hsize_t> extents(static_cast<size_t>(rank > 0 ? rank : 0), 0);
          if(rank < 0 || (rank > 0 && H5Sget_simple_extent_dims(space.get(), extents.data(), nullptr) < 0))
          {
            reportError() << "Error Getting Attribute dims";
            status = -1;
          }
          else
          {
            dims = extents;
          }
        }
        closeReporting(space, ORVEX_H5_HERE, "Error closing Dataspace.", status);
      }
    }
    closeReporting(attribute, ORVEX_H5_HERE, "Error Closing Attribute.", status);
  }
  closeHostReporting(host, "Error Closing Object ID", status);
  if(status >= 0)
  {
    // Handed to the caller only on success; on failure `type` closes it.
    typeId = type.release();
  }
  return status;
}

herr_t H5Lite::getAttributeNDims(hid_t loc, const std::string& objName, const std::string& attrName, int& rank)
{
  rank = -1;
  AttributeHost host = openAttributeHost(loc, objName);
  if(host.failure != AttributeHost::Failure::None)
  {
    return host.status;
  }
  herr_t status = 0;
  H5ScopedId attribute(H5Aopen_by_name(loc, objName.c_str(), attrName.c_str(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if(!attribute.valid())
  {
    status = failedOpen(attribute.get());
  }
  else
  {
    H5ScopedId space(H5Aget_space(attribute.get()), H5Sclose);
    if(!space.valid())
    {
      status = failedOpen(space.get());
    }
    else
    {
      rank = H5Sget_simple_extent_ndims(space.get());
      record(status, rank);
      closeReporting(space, ORVEX_H5_HERE, "Error closing Dataspace.", status);
    }
    closeReporting(attribute, ORVEX_H5_HERE, "Error Closing Attribute.", status);
  }
  closeHostReporting(host, "Error Closing Object ID", status);
  return status;
}

// Positive when the attribute exists, 0 when the walk ends without a match, negative when the walk
// fails. H5Aiterate2 stops as soon as find_attr returns 1 and returns that value. The writers test
// for a positive result, so they take a failed walk as "not there" and leave it to the create call
// to fail.
herr_t H5Lite::findAttribute(hid_t objId, const std::string& attrName)
{
  hsize_t index = 0;
  // The const_cast is needed because HDF5 hands the callback a plain void pointer; find_attr only
  // reads through it.
  return H5Aiterate2(objId, H5_INDEX_NAME, H5_ITER_INC, &index, find_attr,
                     const_cast<char*>(attrName.c_str()));
}

// Follows HDF5's rule for iteration callbacks: 0 goes on to the next attribute and a positive
// value ends the walk. The comparison is exact, including case, and a null searchedName matches
// nothing.
herr_t H5Lite::find_attr(hid_t /*loc*/, const char* name, const H5A_info_t* /*info*/, void* searchedName)
{
  return searchedName != nullptr && std::strcmp(name, static_cast<const char*>(searchedName)) == 0 ? 1 : 0;
}

// Compares the name alone; what kind of object carries it is not looked at.
herr_t H5Lite::find_dataset(hid_t /*loc*/, const char* name, void* searchedName)
{
  return searchedName != nullptr && std::strcmp(name, static_cast<const char*>(searchedName)) == 0 ? 1 : 0;
}

// ---- identifiers -------------------------------------------------------------

hid_t H5Lite::openId(hid_t loc, const std::string& name, int objectKind)
{
  // Keeps -1 for kinds that are neither group nor dataset, and other negative results are reduced
  // to -1 as well, so callers have one failure value.
  hid_t id = -1;
  if(objectKind == H5O_TYPE_GROUP)
  {
    id = H5Gopen2(loc, name.c_str(), H5P_DEFAULT);
  }
  else if(objectKind == H5O_TYPE_DATASET)
  {
    id = H5Dopen2(loc, name.c_str(), H5P_DEFAULT);
  }
  return id < 0 ? -1 : id;
}

herr_t H5Lite::closeId(hid_t id, int objectKind)
{
  // Starts as a failure, so a kind that openId would not have opened is reported as an error
  // instead of being passed over. Success is 1, not 0.
  herr_t err = -1;
  if(objectKind == H5O_TYPE_GROUP)
  {
    err = H5Gclose(id);
  }
  else if(objectKind == H5O_TYPE_DATASET)
  {
    err = H5Dclose(id);
  }
  return err < 0 ? -1 : 1;
}

void H5Lite::disableErrorHandlers()
{
  // A null handler stops HDF5 from printing its error stack by itself. This stays in force after
  // the method returns, until a handler is set again; calls still report failure through their
  // results.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

} // namespace Orvex
