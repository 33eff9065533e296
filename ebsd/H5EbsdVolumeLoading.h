#pragma once
// The slice-by-slice loading shared by H5AngVolumeReader and
// H5CtfVolumeReader. Format describes one slice format:
//   using Reader = the slice reader (H5AngReader / H5CtfReader);
//   static int xPoints(Reader&), yPoints(Reader&);
//   static std::vector<std::string> orientationColumns(); // 3 angles, phase
//   static bool optionalColumn(const std::string&); // may be absent: zeros
//   static constexpr bool RaisePhasesToOne;
//   static const char* LoadError;   // message of a failed slice read
//   static const char* ClassName;   // prefix of the other messages
//   using Fields = the format's field list (AngFields / CtfFields);
//
// A load opens the file once and takes the root values, the slice range and
// every slice from that open file, so that a file replaced meanwhile (an
// import renaming its result over the old one) cannot change the
// dimensions between the checks and the copies.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ebsd/EbsdStringUtils.h"
#include "H5Support/H5Utilities.h"
#include "common/MessageSink.h"
#include "ebsd/H5EbsdVolumeReader.h"
#include "ebsd/H5SliceReading.h"

namespace H5EbsdVolumeLoading
{
// Makes a reader for one slice, set up from the volume but not yet read. The slice's group is
// named by its index in decimal, so index 12 is path "12". A stacking order other than HighToLow,
// the unknown value 2 included, is passed on as LowToHigh.
template <typename Format>
typename Format::Reader::Pointer makeSliceReader(H5EbsdVolumeReader& volume, int64_t sliceIndex)
{
  typename Format::Reader::Pointer reader = Format::Reader::New();
  reader->setFileName(volume.getFileName());
  reader->setHDF5Path(std::to_string(sliceIndex));
  const int stacking = volume.getStackingOrder();
  reader->setUserZDir(stacking == Ebsd::HighToLow ? Ebsd::HighToLow : Ebsd::LowToHigh);
  reader->setRotateSlice(volume.getRotateSlice());
  reader->setReorderArray(volume.getReorderArray());
  return reader;
}

// The loaders rely on this check for their centring: they compute (xpoints - xs) / 2 in size_t,
// which would wrap to a huge offset if a slice were larger than the volume. Sizes of zero or less
// are refused too, so the casts to size_t keep their value.
template <typename Format>
bool sliceFits(typename Format::Reader& reader, int64_t sliceIndex, int xpoints, int ypoints)
{
  const int xs = Format::xPoints(reader);
  const int ys = Format::yPoints(reader);
  if(xs <= 0 || ys <= 0 || xs > xpoints || ys > ypoints)
  {
    Orvex::reportError() << Format::ClassName << " Error: Slice " << sliceIndex << " holds " << xs << " x " << ys
                         << " points, which does not fit the volume's " << xpoints << " x " << ypoints << " points.";
    return false;
  }
  return true;
}

// The check of H5EbsdVolumeInfo::checkSlices for the format: every slice
// header of the open file is read; no slice may claim more points than the
// file has bytes, and the root dimensions must be those of the largest
// slice. 0, or -1 after a message.
template <typename Format>
int checkSlices(const std::string& fileName, hid_t fileId, int zStart, int zEnd, int xPoints, int yPoints)
{
  hsize_t fileSize = 0;
  if(H5Fget_filesize(fileId, &fileSize) < 0)
  {
    Orvex::reportError() << Format::ClassName << " Error: The size of '" << fileName << "' cannot be read.";
    return -1;
  }
  int largestX = 0;
  int largestY = 0;
  for(int64_t z = zStart; z <= zEnd; ++z)
  {
    typename Format::Reader::Pointer reader = Format::Reader::New();
    reader->setFileName(fileName);
    reader->setHDF5Path(std::to_string(z));
    if(reader->readHeaderOnlyIn(fileId) < 0)
    {
      Orvex::reportError() << Format::ClassName << " Error: The header of slice " << z << " of '" << fileName
                           << "' cannot be read.";
      return -1;
    }
    const int xs = Format::xPoints(*reader);
    const int ys = Format::yPoints(*reader);
    if(xs < 1 || ys < 1 || static_cast<uint64_t>(xs) * static_cast<uint64_t>(ys) > fileSize)
    {
      Orvex::reportError() << Format::ClassName << " Error: Slice " << z << " of '" << fileName << "' claims " << xs
                           << " x " << ys << " points, which a file of " << fileSize << " bytes cannot hold.";
      return -1;
    }
    largestX = std::max(largestX, xs);
    largestY = std::max(largestY, ys);
  }
  if(largestX != xPoints || largestY != yPoints)
  {
    Orvex::reportError() << Format::ClassName << " Error: '" << fileName << "' gives its slices " << xPoints << " x "
                         << yPoints << " points (" << Ebsd::H5::XPoints << ", " << Ebsd::H5::YPoints
                         << "), but its largest slices hold " << largestX << " x " << largestY << ".";
    return -1;
  }
  return 0;
}

template <typename Format>
std::vector<std::string> columnNames()
{
  typename Format::Fields fields;
  return fields.getFieldNames();
}

// The data sets the slices of the file store beyond the format's columns
// (an .ang scan's columns past the tenth, which the importer stores under
// their names), by name as the file lists them, slice after slice; at most 64 (the
// most a slice reader keeps). Empty when the file cannot be read.
template <typename Format>
std::vector<std::string> storedExtraColumns(const std::string& fileName)
{
  const std::vector<std::string> fixed = columnNames<Format>();
  std::vector<std::string> extra;
  // A file that cannot be read lists no extra columns; the load says why.
  const Orvex::ScopedMessageSink quiet([](Orvex::MessageLevel, const std::string&) {});
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(fileName, true);
  if(!file.valid())
  {
    return extra;
  }
  for(const std::string& sliceName : H5SliceReading::childNames(file.get(), Orvex::H5Utilities::Groups))
  {
    if(sliceName.empty() || sliceName.find_first_not_of("0123456789") != std::string::npos)
    {
      continue;
    }
    Orvex::H5ScopedId slice = H5SliceReading::openGroup(file.get(), sliceName);
    Orvex::H5ScopedId data = slice.valid() ? H5SliceReading::openGroup(slice.get(), Ebsd::H5::Data) : Orvex::H5ScopedId();
    if(!data.valid())
    {
      continue;
    }
    for(const std::string& name : H5SliceReading::childNames(data.get(), Orvex::H5Utilities::Datasets))
    {
      if(!H5SliceReading::contains(fixed, name) && !H5SliceReading::contains(extra, name) && extra.size() < 64)
      {
        extra.push_back(name);
      }
    }
  }
  return extra;
}

// Answers from the format's field list and a reader that has loaded no file, so it works before a
// volume is opened. The list is searched first, so getPointerType is asked only about names the
// format has.
template <typename Format>
Ebsd::NumType columnType(const std::string& name)
{
  const std::vector<std::string> names = columnNames<Format>();
  if(std::find(names.begin(), names.end(), name) == names.end())
  {
    return Ebsd::UnknownNumType;
  }
  typename Format::Reader::Pointer reader = Format::Reader::New();
  return reader->getPointerType(name);
}

// Checks a column request against the volume values just read; false after
// a message. The arrays are checked by checkArrays, once they exist.
template <typename Format>
bool checkColumnRequest(H5EbsdVolumeReader& volume, const H5EbsdColumnRequest& request)
{
  const int first = volume.getZStart();
  const int last = volume.getZEnd();
  if(request.zStart > request.zEnd || request.zStart < first || request.zEnd > last)
  {
    Orvex::reportError() << Format::ClassName << " Error: The slice range " << request.zStart << " to " << request.zEnd
                         << " is not within the slices " << first << " to " << last << " of '" << volume.getFileName() << "'.";
    return false;
  }
  const int stacking = volume.getStackingOrder();
  if(stacking != Ebsd::LowToHigh && stacking != Ebsd::HighToLow)
  {
    Orvex::reportError() << Format::ClassName << " Error: The stacking order " << stacking << " of '" << volume.getFileName()
                         << "' is not supported (0 low to high, 1 high to low).";
    return false;
  }
  if(request.layerOrder != -1 && request.layerOrder != Ebsd::LowToHigh && request.layerOrder != Ebsd::HighToLow)
  {
    Orvex::reportError() << Format::ClassName << " Error: The z direction " << request.layerOrder
                         << " is not supported (0 low to high, 1 high to low).";
    return false;
  }
  for(const std::string& column : request.columns)
  {
    const Ebsd::NumType type = volume.getColumnType(column);
    if(type != Ebsd::Float && type != Ebsd::Int32)
    {
      Orvex::reportError() << Format::ClassName << " Error: The slices have no column '" << column << "'.";
      return false;
    }
  }
  for(const QualityMetricFilter::Pointer& filter : request.filters)
  {
    if(filter == nullptr)
    {
      Orvex::reportError() << Format::ClassName << " Error: The filter list holds an empty filter.";
      return false;
    }
  }
  return true;
}

template <typename Format>
bool checkArrays(const H5EbsdColumnRequest& request)
{
  if(request.arrays.size() != request.columns.size())
  {
    Orvex::reportError() << Format::ClassName << " Error: " << request.columns.size() << " columns were asked for with "
                         << request.arrays.size() << " arrays.";
    return false;
  }
  for(size_t c = 0; c < request.columns.size(); ++c)
  {
    if(request.arrays[c] == nullptr)
    {
      Orvex::reportError() << Format::ClassName << " Error: The array for column '" << request.columns[c] << "' is missing.";
      return false;
    }
  }
  if(!request.filters.empty() && request.goodVoxels == nullptr)
  {
    Orvex::reportError() << Format::ClassName << " Error: Quality filters need an array for the good voxels.";
    return false;
  }
  return true;
}

// A column beyond the format's own: like the optional ones, a slice that
// does not store it loads as zeros.
template <typename Format>
bool extraColumn(const std::string& name)
{
  return !H5SliceReading::contains(columnNames<Format>(), name);
}

// The data sets stored in "Data" of the slice group; every column asked for
// (and every filter's column) must be one, except the format's optional
// columns, which load as zeros when a slice lacks them. False after a message.
template <typename Format>
bool checkStoredColumns(hid_t fileId, const std::string& fileName, int sliceIndex, const H5EbsdColumnRequest& request)
{
  std::vector<std::string> stored;
  Orvex::H5ScopedId slice = H5SliceReading::openGroup(fileId, std::to_string(sliceIndex));
  if(slice.valid())
  {
    Orvex::H5ScopedId data = H5SliceReading::openGroup(slice.get(), Ebsd::H5::Data);
    if(data.valid())
    {
      stored = H5SliceReading::childNames(data.get(), Orvex::H5Utilities::Datasets);
    }
  }
  auto refuse = [&](const std::string& column, const char* use) {
    Orvex::reportError() << Format::ClassName << " Error: Slice " << sliceIndex << " of '" << fileName
                         << "' stores no data set '" << column << "' (" << use << ").";
    return false;
  };
  for(const std::string& column : request.columns)
  {
    if(!H5SliceReading::contains(stored, column) && !Format::optionalColumn(column) && !extraColumn<Format>(column))
    {
      return refuse(column, "a column asked for");
    }
  }
  for(const QualityMetricFilter::Pointer& filter : request.filters)
  {
    if(!H5SliceReading::contains(stored, filter->getFieldName()))
    {
      return refuse(filter->getFieldName(), "the column of a quality filter");
    }
  }
  return true;
}

// Copies a slice of xs x ys values of 4 bytes each, centred, into one layer
// of xpoints x ypoints values.
inline void copyIntoLayer(const void* slice, size_t xs, size_t ys, void* layer, size_t xpoints, size_t ypoints)
{
  constexpr size_t size = 4;
  // Needs xs <= xpoints and ys <= ypoints, which sliceFits has established for the caller;
  // otherwise these unsigned differences would wrap.
  const size_t xstart = (xpoints - xs) / 2;
  const size_t ystart = (ypoints - ys) / 2;
  const char* from = static_cast<const char*>(slice);
  char* to = static_cast<char*>(layer);
  for(size_t j = 0; j < ys; ++j)
  {
    // Copies one row at a time because rows are contiguous in both arrays but of different length.
    // With a 3 x 2 slice in a 5 x 4 layer, row 1 goes from byte 12 to byte (2 * 5 + 1) * 4 = 44,
    // 12 bytes long.
    std::memcpy(to + ((ystart + j) * xpoints + xstart) * size, from + j * xs * size, xs * size);
  }
}

template <typename Format>
int loadColumns(H5EbsdVolumeReader& volume, H5EbsdColumnRequest& request)
{
  const Orvex::ScopedMessageSink messages(volume.getMessageSink());
  request.slicesRead.clear();
  request.sliceSizes.clear();
  const std::string fileName = volume.getFileName();
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(fileName, true);
  if(!file.valid())
  {
    Orvex::reportError() << Format::ClassName << " Error: Could not open '" << fileName << "'.";
    return -1;
  }
  const hid_t fileId = file.get();
  if(volume.readVolumeInfoIn(fileId) < 0 || !checkColumnRequest<Format>(volume, request))
  {
    return -1;
  }
  int xpoints = 0, ypoints = 0, zpoints = 0;
  volume.getDims(xpoints, ypoints, zpoints);
  // At most the file's slice count (checked above), so an int.
  const int layers = static_cast<int>(static_cast<int64_t>(request.zEnd) - request.zStart + 1);
  if(request.allocate)
  {
    request.xPoints = xpoints;
    request.yPoints = ypoints;
    if(!request.allocate(xpoints, ypoints, layers))
    {
      Orvex::reportError() << Format::ClassName << " Error: The arrays for " << xpoints << " x " << ypoints << " x "
                           << layers << " points of '" << fileName << "' could not be made.";
      return -1;
    }
  }
  else if(request.xPoints < xpoints || request.yPoints < ypoints)
  {
    Orvex::reportError() << Format::ClassName << " Error: The arrays hold layers of " << request.xPoints << " x "
                         << request.yPoints << " points, but the slices of '" << fileName << "' have up to " << xpoints
                         << " x " << ypoints << " (has the file changed since its dimensions were read?).";
    return -1;
  }
  if(!checkArrays<Format>(request))
  {
    return -1;
  }
  const int order = request.layerOrder == -1 ? volume.getStackingOrder() : request.layerOrder;
  const bool lowToHigh = order == Ebsd::LowToHigh;
  const size_t width = static_cast<size_t>(request.xPoints);
  const size_t height = static_cast<size_t>(request.yPoints);
  const size_t layerSize = width * height;

  std::vector<void*> dataPointers(request.filters.size(), nullptr);
  std::vector<Ebsd::NumType> dataTypes(request.filters.size(), Ebsd::UnknownNumType);
  for(int i = 0; i < layers; ++i)
  {
    const int sliceIndex = request.zStart + i;
    if(!checkStoredColumns<Format>(fileId, fileName, sliceIndex, request))
    {
      return -1;
    }
    typename Format::Reader::Pointer reader = makeSliceReader<Format>(volume, sliceIndex);
    if(reader->readFileIn(fileId) < 0)
    {
      Orvex::reportError() << Format::LoadError;
      return -1;
    }
    if(!sliceFits<Format>(*reader, sliceIndex, request.xPoints, request.yPoints))
    {
      return -1;
    }
    const size_t xs = static_cast<size_t>(Format::xPoints(*reader));
    const size_t ys = static_cast<size_t>(Format::yPoints(*reader));
    const size_t count = xs * ys;
    if(reader->getNumberOfElements() < count)
    {
      Orvex::reportError() << Format::LoadError;
      return -1;
    }
    ArdoArray<bool>::Pointer mask;
    if(!request.filters.empty())
    {
      for(size_t k = 0; k < request.filters.size(); ++k)
      {
        dataPointers[k] = reader->getPointerByName(request.filters[k]->getFieldName());
        dataTypes[k] = reader->getPointerType(request.filters[k]->getFieldName());
      }
      mask = volume.determineGoodVoxels(request.filters, dataPointers, count, dataTypes);
      if(mask == nullptr || mask->GetNumberOfTuples() < count)
      {
        Orvex::reportError() << Format::ClassName << " Error: The quality mask of slice " << sliceIndex << " could not be made.";
        return -1;
      }
    }
    const size_t layer = static_cast<size_t>(lowToHigh ? i : layers - 1 - i);
    if(count < layerSize)
    {
      // A smaller slice: the points around it are 0 (and not good).
      for(void* array : request.arrays)
      {
        std::memset(static_cast<char*>(array) + layer * layerSize * 4, 0, layerSize * 4);
      }
      if(request.goodVoxels != nullptr)
      {
        std::memset(request.goodVoxels + layer * layerSize, 0, layerSize);
      }
    }
    for(size_t c = 0; c < request.columns.size(); ++c)
    {
      const void* column = reader->getPointerByName(request.columns[c]);
      if(column == nullptr && extraColumn<Format>(request.columns[c]))
      {
        // A column of other slices that this one lacks: zeros.
        char* to = static_cast<char*>(request.arrays[c]) + layer * layerSize * 4;
        const size_t xstart = (width - xs) / 2;
        const size_t ystart = (height - ys) / 2;
        for(size_t j = 0; j < ys; ++j)
        {
          std::memset(to + ((ystart + j) * width + xstart) * 4, 0, xs * 4);
        }
        continue;
      }
      if(column == nullptr)
      {
        Orvex::reportError() << Format::ClassName << " Error: Slice " << sliceIndex << " holds no column '"
                             << request.columns[c] << "'.";
        return -1;
      }
      copyIntoLayer(column, xs, ys, static_cast<char*>(request.arrays[c]) + layer * layerSize * 4, width, height);
    }
    if(request.goodVoxels != nullptr)
    {
      const bool* good = mask != nullptr ? mask->GetPointer(0) : nullptr;
      const size_t xstart = (width - xs) / 2;
      const size_t ystart = (height - ys) / 2;
      uint8_t* out = request.goodVoxels + layer * layerSize;
      for(size_t j = 0; j < ys; ++j)
      {
        for(size_t l = 0; l < xs; ++l)
        {
          out[(ystart + j) * width + xstart + l] = good == nullptr || good[j * xs + l] ? 1 : 0;
        }
      }
    }
    request.slicesRead.push_back(sliceIndex);
    request.sliceSizes.push_back({static_cast<int>(xs), static_cast<int>(ys)});
    if(request.progress && !request.progress(i + 1, layers))
    {
      return -2;
    }
  }
  return 0;
}

// loadData through loadColumns: the slices ZStartIndex to
// ZStartIndex + zpoints - 1, their angles and phases, in the caller's arrays
// of xpoints x ypoints x zpoints.
template <typename Format>
int loadData(H5EbsdVolumeReader& volume, float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels,
             int xpoints, int ypoints, int zpoints, Ebsd::RefFrameZDir zDir,
             const std::vector<QualityMetricFilter::Pointer>& filters)
{
  // The slice readers have no sink of their own: their messages and those
  // of the HDF5 calls follow the volume reader's.
  const Orvex::ScopedMessageSink messages(volume.getMessageSink());
  const int direction = static_cast<int>(zDir);
  if(direction != Ebsd::LowToHigh && direction != Ebsd::HighToLow)
  {
    Orvex::reportError() << Format::ClassName << " Error: The z direction " << direction
                         << " is not supported (0 low to high, 1 high to low).";
    return -1;
  }
  if(xpoints < 0 || ypoints < 0 || zpoints < 0)
  {
    Orvex::reportError() << Format::ClassName << " Error: The volume dimensions " << xpoints << " x " << ypoints << " x "
                         << zpoints << " are negative.";
    return -1;
  }
  if(volume.readVolumeInfo() < 0)
  {
    return -1;
  }
  if(zpoints == 0)
  {
    return 0;
  }
  if(euler1 == nullptr || euler2 == nullptr || euler3 == nullptr || phases == nullptr ||
     (!filters.empty() && goodVoxels == nullptr))
  {
    Orvex::reportError() << Format::ClassName << " Error: An array to load the volume into is missing.";
    return -1;
  }
  const int64_t zEnd = static_cast<int64_t>(volume.getZStart()) + zpoints - 1;
  H5EbsdColumnRequest request;
  request.zStart = volume.getZStart();
  request.zEnd = zEnd > INT32_MAX ? INT32_MAX : static_cast<int>(zEnd);
  if(zEnd > request.zEnd)
  {
    Orvex::reportError() << Format::ClassName << " Error: " << zpoints << " slices from " << request.zStart
                         << " are more than the file holds.";
    return -1;
  }
  request.columns = Format::orientationColumns();
  request.arrays = {euler1, euler2, euler3, phases};
  request.goodVoxels = reinterpret_cast<uint8_t*>(goodVoxels);
  request.filters = filters;
  request.xPoints = xpoints;
  request.yPoints = ypoints;
  request.layerOrder = direction;
  if(loadColumns<Format>(volume, request) < 0)
  {
    return -1;
  }
  if(Format::RaisePhasesToOne)
  {
    const size_t width = static_cast<size_t>(xpoints);
    const size_t layerSize = width * static_cast<size_t>(ypoints);
    for(size_t k = 0; k < request.sliceSizes.size(); ++k)
    {
      const size_t layer = direction == Ebsd::LowToHigh ? k : static_cast<size_t>(zpoints) - 1 - k;
      const size_t xs = static_cast<size_t>(request.sliceSizes[k][0]);
      const size_t ys = static_cast<size_t>(request.sliceSizes[k][1]);
      const size_t xstart = (width - xs) / 2;
      const size_t ystart = (static_cast<size_t>(ypoints) - ys) / 2;
      for(size_t j = 0; j < ys; ++j)
      {
        int* row = phases + layer * layerSize + (ystart + j) * width + xstart;
        std::replace_if(row, row + xs, [](int phase) { return phase < 1; }, 1);
      }
    }
  }
  return 0;
}

// The phases of the first slice (ZStartIndex); an empty list after a
// message when the file or the slice header cannot be read.
template <typename Reader, typename Phase>
std::vector<Phase> readFirstSlicePhases(H5EbsdVolumeReader& volume, const char* openError)
{
  const Orvex::ScopedMessageSink messages(volume.getMessageSink());
  // Asked for before the file is opened below, because getZStart may itself open and close the
  // file to fill the cache.
  const std::string sliceName = EbsdStringUtils::numToString(volume.getZStart());
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(volume.getFileName(), true);
  if(!file.valid())
  {
    Orvex::reportError() << openError;
    return {};
  }
  std::vector<Phase> phases;
  {
    // The inner scope releases the slice group before the file is closed. The header is read
    // straight from this open group, so the reader gets no file name; on failure phases simply
    // stays empty.
    Orvex::H5ScopedId slice = H5SliceReading::openGroup(file.get(), sliceName);
    typename Reader::Pointer reader = Reader::New();
    reader->setHDF5Path(sliceName);
    if(!slice.valid() || reader->readHeader(slice.get()) < 0)
    {
      Orvex::reportError() << "Error reading the header information from the .h5ebsd file";
    }
    else
    {
      phases = reader->getPhases();
    }
  }
  file.close();
  return phases;
}
} // namespace H5EbsdVolumeLoading
