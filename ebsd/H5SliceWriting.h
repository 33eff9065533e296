#pragma once
// Helpers the importers share for writing single header values and the
// reader's column arrays through H5Lite, and for the messages that name a
// failed write; SliceDataStreamer writes the columns while the scan is still
// being read.

#include <hdf5.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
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

// Writes count values over the existing rank-1 dataset path under loc,
// which must hold count elements; negative when it cannot.
template <typename T>
herr_t overwriteArray(hid_t loc, const std::string& path, const T* data, size_t count)
{
  Orvex::H5ScopedId dataset(H5Dopen2(loc, path.c_str(), H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    return -1;
  }
  Orvex::H5ScopedId space(H5Dget_space(dataset.get()), H5Sclose);
  if(!space.valid() || H5Sget_simple_extent_npoints(space.get()) != static_cast<hssize_t>(count))
  {
    return -1;
  }
  return H5Dwrite(dataset.get(), Orvex::H5Lite::HDFTypeForPrimitive(T()), H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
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
// Writes the reader's columns named in names, from names[first] on, in that
// order, each that it holds as an array of count elements (int or float, as
// getPointerType says). Each column is given up by the reader and freed as
// soon as it is written: the import's memory falls as the file grows, and
// the pages freed are at hand for the file system's cache that the next
// column goes into. Returns null when all were written, else the name of the
// column that failed.
template <typename Reader>
const std::string* writeReaderColumns(hid_t group, Reader& reader, const std::vector<std::string>& names,
                                      size_t count, size_t first = 0)
{
  for(size_t i = first; i < names.size(); ++i)
  {
    const std::string& name = names[i];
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

// Frees the reader's columns names[0, end) (those it holds).
template <typename Reader>
void freeReaderColumns(Reader& reader, const std::vector<std::string>& names, size_t end)
{
  for(size_t i = 0; i < end && i < names.size(); ++i)
  {
    EbsdReader::freeReleasedArray(reader.releasePointerByName(names[i]));
  }
}

// Writes a reader's data columns into the "Data" group of a new slice group
// while the reader is still parsing, on one thread of its own (the writer),
// so that when readFile returns only the last points remain to be written.
// The datasets are those that writeReaderColumns makes (same names, types,
// extents and contiguous layout; their storage is written once, by the
// data), created when the first range of points arrives and written range
// by range as the reader reports them (EbsdReader::setPointsReadyCallback).
//
// Use: construct for the reader (which must outlive the streamer), the
// column names in the layout's order and the point count of the header;
// start() before readFile, finish() after it (also after a failed read),
// keepData() once the importer holds the "Data" group. One slice per
// streamer. What the writer created is removed again when the read fails
// (finish) and, after a successful read, the "Data" group when the streamer
// goes before keepData(): every failure before the columns leaves the file
// as an import that writes after the read would.
//
// The HDF5 library is not thread-safe: between start() and finish() only the
// writer calls it (the reader does not; nor may anything else the caller
// runs meanwhile). The writer runs with HDF5's automatic error printing off
// and reports nothing: a column it cannot create or write is left out of the
// file, and finish() tells the importer which columns remain, so that it
// writes them after the header as it always did, with its usual messages
// for a failure that lasts.
class SliceDataStreamer
{
public:
  // pointCount gives the number of points of the header (0 when it gives
  // none); it is called on the reading thread when the first range arrives,
  // and no column is written unless it equals the reader's number of
  // elements.
  SliceDataStreamer(EbsdReader& reader, std::vector<std::string> names, std::function<size_t()> pointCount);
  // Stops the writer if it still runs, then removes what finish() did not
  // leave to the importer (the "Data" group before keepData()).
  ~SliceDataStreamer();

  SliceDataStreamer(const SliceDataStreamer&) = delete;
  SliceDataStreamer& operator=(const SliceDataStreamer&) = delete;

  // Starts the writer for slice group z of fileId and hooks it to the
  // reader. False, with nothing started or changed, when a slice group (or
  // any object) z exists already, or no thread can be started: the importer
  // then writes every column after the read. (A slice imported a second time
  // fails at its first header value; streaming would fill the file with
  // data only to remove it again.)
  bool start(hid_t fileId, int z);
  // Unhooks the reader and waits until the writer has written every range
  // it was given. After a failed read it removes everything the writer
  // created and returns 0. After a successful read it returns the number k
  // of leading names whose columns are complete in the file (names[0, k):
  // each either written in full or not held by the reader); the datasets of
  // the others are not in the file. 0 when start() was not called or
  // failed.
  size_t finish(bool readSucceeded);
  // The importer holds the "Data" group now: it and the complete columns
  // stay in the file whatever happens next.
  void keepData() { m_KeepData = true; }

private:
  // The smallest write but for a column shorter than it: 128 KiB of
  // 4-byte values, more than HDF5's default sieve buffer.
  static constexpr size_t MinWritePoints = size_t(1) << 15;

  struct Column
  {
    std::string name;
    const char* data = nullptr; // the reader's array, null when it holds none
    hid_t memType = -1;
    Orvex::H5ScopedId dataset;
    Orvex::H5ScopedId fileSpace;
  };

  void onPointsReady(size_t first, size_t end);
  void writerLoop();
  // Writer thread: the groups and datasets, at the first range.
  void createDatasets();
  // Writer thread: points [first, end) of every column still streamed.
  void writeRange(size_t first, size_t end);
  // Closes the datasets of m_Columns[from...] and removes them from the
  // file; afterwards m_Complete is at most from.
  void dropColumns(size_t from);
  void closeAll();
  void removeLink(const std::string& path, bool& created);

  EbsdReader& m_Reader;
  std::function<size_t()> m_PointCount;
  std::vector<Column> m_Columns;
  hid_t m_File = -1;
  std::string m_SliceName;
  std::thread m_Writer;
  bool m_Started = false;
  bool m_KeepData = false;

  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  // Guarded by m_Mutex: set on the reading thread.
  bool m_Captured = false; // columns and counts taken from the reader
  size_t m_Elements = 0;
  size_t m_Count = 0;
  size_t m_Ready = 0;    // points [0, m_Ready) are final
  bool m_Broken = false; // a range out of order or out of bounds
  bool m_Stop = false;

  // The writer's (the importer's after finish).
  Orvex::H5ScopedId m_Slice;
  Orvex::H5ScopedId m_Data;
  bool m_CreatedSlice = false;
  bool m_CreatedData = false;
  bool m_SetUp = false;
  size_t m_Complete = 0; // leading columns written so far without failure
  size_t m_Written = 0;  // points written
};
} // namespace H5SliceWriting
