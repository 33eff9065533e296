#include "ebsd/H5SliceWriting.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "ebsd/EbsdStringUtils.h"

using Orvex::H5ErrorPrintingGuard;
using Orvex::H5ScopedId;

namespace H5SliceWriting
{
SliceDataStreamer::SliceDataStreamer(EbsdReader& reader, std::vector<std::string> names,
                                     std::function<size_t()> pointCount)
: m_Reader(reader)
, m_PointCount(std::move(pointCount))
{
  m_Columns.resize(names.size());
  for(size_t i = 0; i < names.size(); ++i)
  {
    m_Columns[i].name = std::move(names[i]);
  }
}

SliceDataStreamer::~SliceDataStreamer()
{
  if(m_Started)
  {
    finish(false);
  }
  if(!m_KeepData)
  {
    H5ErrorPrintingGuard quiet;
    removeLink(m_SliceName + "/" + Ebsd::H5::Data, m_CreatedData);
  }
}

bool SliceDataStreamer::start(hid_t fileId, int z)
{
  if(m_File >= 0 || fileId < 0)
  {
    return false; // one slice per streamer
  }
  const std::string sliceName = EbsdStringUtils::numToString(z);
  {
    H5ErrorPrintingGuard quiet;
    if(H5Lexists(fileId, sliceName.c_str(), H5P_DEFAULT) != 0)
    {
      return false; // there already, or the file cannot tell
    }
  }
  m_File = fileId;
  m_SliceName = sliceName;
  try
  {
    // It waits for the first range: no HDF5 call before readFile.
    m_Writer = std::thread([this] { writerLoop(); });
  }
  catch(const std::system_error&)
  {
    return false;
  }
  m_Started = true;
  m_Reader.setPointsReadyCallback([this](size_t first, size_t end) { onPointsReady(first, end); });
  return true;
}

void SliceDataStreamer::onPointsReady(size_t first, size_t end)
{
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if(!m_Captured)
    {
      // The arrays stay where they are until readFile returns: the reader
      // reports only values that nothing changes or moves afterwards.
      m_Captured = true;
      m_Elements = m_Reader.getNumberOfElements();
      m_Count = m_PointCount();
      for(Column& column : m_Columns)
      {
        column.data = static_cast<const char*>(m_Reader.getPointerByName(column.name));
        column.memType = m_Reader.getPointerType(column.name) == Ebsd::Int32 ? H5T_NATIVE_INT32 : H5T_NATIVE_FLOAT;
      }
    }
    if(m_Broken || first != m_Ready || end > m_Elements)
    {
      m_Broken = true; // finish() then leaves every column to the importer
      return;
    }
    m_Ready = end;
  }
  m_Wake.notify_one();
}

void SliceDataStreamer::writerLoop()
{
  std::unique_lock<std::mutex> lock(m_Mutex);
  // Points worth a write: the finished points are written once this many
  // have come, or once the last of them has.
  const auto writable = [this] {
    return m_Ready > m_Written &&
           (m_Stop || m_Ready == m_Elements || m_Ready - m_Written >= MinWritePoints);
  };
  for(;;)
  {
    m_Wake.wait(lock, [&] { return m_Stop || (m_Captured && !m_SetUp) || writable(); });
    if(m_Captured && !m_SetUp)
    {
      // The datasets are made as soon as the first points come, while the
      // reader goes on.
      lock.unlock();
      {
        H5ErrorPrintingGuard quiet;
        createDatasets();
      }
      lock.lock();
      continue;
    }
    if(!writable())
    {
      return; // stopped, and everything given is written
    }
    const size_t first = m_Written;
    const size_t end = m_Ready;
    lock.unlock();
    {
      H5ErrorPrintingGuard quiet;
      writeRange(first, end);
    }
    lock.lock();
    m_Written = end;
  }
}

void SliceDataStreamer::createDatasets()
{
  m_SetUp = true;
  if(m_Count == 0 || m_Count != m_Elements)
  {
    return; // the importer's own check of the count reports it
  }
  m_Slice = createGroup(m_File, m_SliceName);
  if(!m_Slice.valid())
  {
    return;
  }
  m_CreatedSlice = true;
  m_Data = createGroup(m_Slice.get(), Ebsd::H5::Data);
  if(!m_Data.valid())
  {
    return;
  }
  m_CreatedData = true;
  // Created as writeArray creates them: a simple rank-1 space of fixed
  // extent, default properties (contiguous storage allocated at the first
  // write, no fill value written).
  const hsize_t dims[1] = {static_cast<hsize_t>(m_Count)};
  for(Column& column : m_Columns)
  {
    if(column.data != nullptr)
    {
      column.fileSpace = H5ScopedId(H5Screate_simple(1, dims, dims), H5Sclose);
      if(column.fileSpace.valid())
      {
        column.dataset = H5ScopedId(H5Dcreate2(m_Data.get(), column.name.c_str(), column.memType,
                                               column.fileSpace.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                                    H5Dclose);
      }
      if(!column.dataset.valid())
      {
        column.fileSpace.close();
        return;
      }
    }
    ++m_Complete;
  }
}

void SliceDataStreamer::writeRange(size_t first, size_t end)
{
  // HDF5 passes a write of more than its sieve buffer (64 KiB by default)
  // straight to the file; a smaller one takes a sieve buffer per dataset
  // that lives as long as the dataset, which is memory the import did not
  // use before. Only the last write can be that small: it starts earlier
  // instead, writing final points that are in the file already once more.
  if(end - first < MinWritePoints)
  {
    first = end > MinWritePoints ? end - MinWritePoints : 0;
  }
  const hsize_t start[1] = {static_cast<hsize_t>(first)};
  const hsize_t count[1] = {static_cast<hsize_t>(end - first)};
  H5ScopedId memSpace(H5Screate_simple(1, count, nullptr), H5Sclose);
  for(size_t i = 0; i < m_Complete; ++i)
  {
    Column& column = m_Columns[i];
    if(!column.dataset.valid())
    {
      continue; // the reader holds no such column
    }
    // Every column holds 4-byte values.
    if(!memSpace.valid() ||
       H5Sselect_hyperslab(column.fileSpace.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
       H5Dwrite(column.dataset.get(), column.memType, memSpace.get(), column.fileSpace.get(), H5P_DEFAULT,
                column.data + first * 4) < 0)
    {
      dropColumns(i);
      return;
    }
  }
}

void SliceDataStreamer::dropColumns(size_t from)
{
  for(size_t i = from; i < m_Columns.size(); ++i)
  {
    Column& column = m_Columns[i];
    if(column.dataset.valid())
    {
      column.dataset.close();
      column.fileSpace.close();
      H5Ldelete(m_Data.get(), column.name.c_str(), H5P_DEFAULT);
    }
  }
  m_Complete = std::min(m_Complete, from);
}

size_t SliceDataStreamer::finish(bool readSucceeded)
{
  m_Reader.setPointsReadyCallback(EbsdReader::PointsReadyCallback());
  if(!m_Started)
  {
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stop = true;
  }
  m_Wake.notify_one();
  m_Writer.join();
  m_Started = false;

  // HDF5 is this thread's again.
  H5ErrorPrintingGuard quiet;
  if(readSucceeded && (m_Broken || m_Written != m_Elements))
  {
    dropColumns(0); // not every point came: the importer writes every column
  }
  closeAll();
  if(!readSucceeded)
  {
    removeLink(m_SliceName, m_CreatedSlice);
    m_CreatedData = false;
    return 0;
  }
  return m_Complete;
}

void SliceDataStreamer::closeAll()
{
  for(Column& column : m_Columns)
  {
    column.dataset.close();
    column.fileSpace.close();
  }
  m_Data.close();
  m_Slice.close();
}

void SliceDataStreamer::removeLink(const std::string& path, bool& created)
{
  if(created)
  {
    H5Ldelete(m_File, path.c_str(), H5P_DEFAULT);
    created = false;
  }
}
} // namespace H5SliceWriting
