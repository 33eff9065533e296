/*
 * Copies slices of possibly different sizes into volume arrays, each slice centred in its own
 * layer. Both loaders refresh the volume values, check the caller's arguments, then take one slice
 * at a time: a new slice reader, a size check, the copy and the quality mask. loadData has fixed
 * outputs and a z direction chosen by the caller, and it checks the slice headers before it
 * writes. loadColumns takes named columns, follows the file's stacking order and checks each slice
 * as it reaches it. Messages follow the volume reader's sink.
 */
#pragma once
// The slice-by-slice loading shared by H5AngVolumeReader and
// H5CtfVolumeReader. Format describes one slice format:
//   using Reader = the slice reader (H5AngReader / H5CtfReader);
//   static int xPoints(Reader&), yPoints(Reader&);
//   static float* euler1(Reader&), euler2(Reader&), euler3(Reader&);
//   static int* phases(Reader&);
//   static constexpr bool RaisePhasesToOne;
//   static const char* LoadError;   // message of a failed slice read
//   static const char* ClassName;   // prefix of the other messages
//   using Fields = the format's field list (AngFields / CtfFields);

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

template <typename Format>
int loadData(H5EbsdVolumeReader& volume, float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels,
             int xpoints, int ypoints, int zpoints, Ebsd::RefFrameZDir zDir,
             const std::vector<QualityMetricFilter::Pointer>& filters)
{
  // The slice readers have no sink of their own: their messages and those
  // of the HDF5 calls follow the volume reader's.
  const Orvex::ScopedMessageSink messages(volume.getMessageSink());
  std::vector<void*> dataPointers(filters.size(), nullptr);
  std::vector<Ebsd::NumType> dataTypes(filters.size(), Ebsd::UnknownNumType);
  // Read afresh even if the cache is valid. The result is looked at only further down, so a bad
  // direction or a negative dimension is reported first.
  const int result = volume.readVolumeInfo();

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
  // An empty volume needs no arrays, so this comes before the null checks and hands back the
  // result of reading the volume values, which is negative if that failed.
  if(zpoints == 0)
  {
    return result;
  }
  if(result < 0)
  {
    return -1;
  }
  if(euler1 == nullptr || euler2 == nullptr || euler3 == nullptr || phases == nullptr ||
     (!filters.empty() && goodVoxels == nullptr))
  {
    Orvex::reportError() << Format::ClassName << " Error: An array to load the volume into is missing.";
    return -1;
  }
  for(const QualityMetricFilter::Pointer& filter : filters)
  {
    if(filter == nullptr)
    {
      Orvex::reportError() << Format::ClassName << " Error: The filter list holds an empty filter.";
      return -1;
    }
  }

  // Every slice must fit before anything is written.
  const int64_t zStart = volume.getZStart();
  // This pass reads headers only, so an oversized slice near the end is found while the caller's
  // arrays are still untouched. zpoints is not compared with the file's slice range; an index
  // without a slice group fails in readHeaderOnly.
  for(int i = 0; i < zpoints; ++i)
  {
    typename Format::Reader::Pointer reader = makeSliceReader<Format>(volume, zStart + i);
    if(reader->readHeaderOnly() < 0)
    {
      Orvex::reportError() << Format::LoadError;
      return -1;
    }
    if(!sliceFits<Format>(*reader, zStart + i, xpoints, ypoints))
    {
      return -1;
    }
  }

  // Computed in size_t because the volume may exceed 32-bit indices even when a slice does not:
  // 2000 x 2000 points in 1000 layers make 4,000,000,000 elements.
  const size_t layer = static_cast<size_t>(xpoints) * static_cast<size_t>(ypoints);
  int lastResult = result;
  for(int i = 0; i < zpoints; ++i)
  {
    typename Format::Reader::Pointer reader = makeSliceReader<Format>(volume, zStart + i);
    lastResult = reader->readFile();
    if(lastResult < 0)
    {
      Orvex::reportError() << Format::LoadError;
      return -1;
    }
    // The slice has been read anew with its data, so the size the copy depends on is checked
    // again. A failure from here on leaves the layers already copied in the arrays.
    if(!sliceFits<Format>(*reader, zStart + i, xpoints, ypoints))
    {
      return -1;
    }
    const size_t xs = static_cast<size_t>(Format::xPoints(*reader));
    const size_t ys = static_cast<size_t>(Format::yPoints(*reader));
    const size_t count = xs * ys;
    // These pointers are used only within this iteration, while the reader they came from is
    // alive.
    const float* phi1 = Format::euler1(*reader);
    const float* phi = Format::euler2(*reader);
    const float* phi2 = Format::euler3(*reader);
    const int* phaseData = Format::phases(*reader);
    if(phi1 == nullptr || phi == nullptr || phi2 == nullptr || phaseData == nullptr ||
       reader->getNumberOfElements() < count)
    {
      Orvex::reportError() << Format::LoadError;
      return -1;
    }

    // Looked up again for each slice, since each has its own reader and therefore its own column
    // arrays.
    for(size_t k = 0; k < filters.size(); ++k)
    {
      dataPointers[k] = reader->getPointerByName(filters[k]->getFieldName());
      dataTypes[k] = reader->getPointerType(filters[k]->getFieldName());
    }
    // The mask covers this slice's count points, not the volume. With filters in use, a missing or
    // short mask stops the load; without filters a null mask is normal and goodVoxels is left
    // alone.
    ArdoArray<bool>::Pointer mask = volume.determineGoodVoxels(filters, dataPointers, count, dataTypes);
    if(!filters.empty() && (mask == nullptr || mask->GetNumberOfTuples() < count))
    {
      Orvex::reportError() << Format::ClassName << " Error: The quality mask of slice " << zStart + i
                           << " could not be made.";
      return -1;
    }

    const bool* good = mask != nullptr ? mask->GetPointer(0) : nullptr;
    // An odd remainder goes to the far side: 7 points in a row of 10 start at offset 1, leaving 1
    // free before them and 2 after.
    const size_t xstart = (static_cast<size_t>(xpoints) - xs) / 2;
    const size_t ystart = (static_cast<size_t>(ypoints) - ys) / 2;
    // HighToLow mirrors the layers: with 5 layers, slice 0 lands in layer 4 and slice 4 in layer
    // 0.
    const size_t z = direction == Ebsd::LowToHigh ? static_cast<size_t>(i) : static_cast<size_t>(zpoints - 1 - i);
    size_t r = 0;
    for(size_t j = 0; j < ys; ++j)
    {
      // index walks the volume while r walks the slice without gaps. For a 7 x 5 slice in layers
      // of 10 x 8 points, both offsets are 1, so in layer 2 the first row starts at 2 * 80 + 1 *
      // 10 + 1 = 171 and the second at 181, where r is 7.
      size_t index = z * layer + (ystart + j) * static_cast<size_t>(xpoints) + xstart;
      for(size_t l = 0; l < xs; ++l, ++index, ++r)
      {
        euler1[index] = phi1[r];
        euler2[index] = phi[r];
        euler3[index] = phi2[r];
        phases[index] = phaseData[r];
        if(good != nullptr)
        {
          goodVoxels[index] = good[r];
        }
        // For formats that ask for it, a phase of 0 or less is stored as 1. Only the caller's
        // array is changed, not the slice's data.
        if(Format::RaisePhasesToOne && phases[index] < 1)
        {
          phases[index] = 1;
        }
      }
    }
  }
  return lastResult;
}

template <typename Format>
std::vector<std::string> columnNames()
{
  typename Format::Fields fields;
  return fields.getFieldNames();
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

// Checks a column request against the volume; false after a message.
template <typename Format>
bool checkColumnRequest(H5EbsdVolumeReader& volume, const H5EbsdColumnRequest& request)
{
  // Both limits are inclusive, and loadColumns has just refreshed them. A default request, 0 to
  // -1, is refused because its start lies after its end.
  const int first = volume.getZStart();
  const int last = volume.getZEnd();
  if(request.zStart > request.zEnd || request.zStart < first || request.zEnd > last)
  {
    Orvex::reportError() << Format::ClassName << " Error: The slice range " << request.zStart << " to " << request.zEnd
                         << " is not within the slices " << first << " to " << last << " of '" << volume.getFileName() << "'.";
    return false;
  }
  // The stacking order decides which layer a slice goes to, so an unknown one is refused here.
  // loadData needs no such check because its caller gives the direction.
  const int stacking = volume.getStackingOrder();
  if(stacking != Ebsd::LowToHigh && stacking != Ebsd::HighToLow)
  {
    Orvex::reportError() << Format::ClassName << " Error: The stacking order " << stacking << " of '" << volume.getFileName()
                         << "' is not supported (0 low to high, 1 high to low).";
    return false;
  }
  if(request.arrays.size() != request.columns.size())
  {
    Orvex::reportError() << Format::ClassName << " Error: " << request.columns.size() << " columns were asked for with "
                         << request.arrays.size() << " arrays.";
    return false;
  }
  for(size_t c = 0; c < request.columns.size(); ++c)
  {
    const Ebsd::NumType type = columnType<Format>(request.columns[c]);
    // Both accepted types are 4 bytes wide, and the copying and zero filling in loadColumns depend
    // on that. Accepting a type of another width means changing the fixed 4 there and in
    // copyIntoLayer.
    if(type != Ebsd::Float && type != Ebsd::Int32)
    {
      Orvex::reportError() << Format::ClassName << " Error: The slices have no column '" << request.columns[c] << "'.";
      return false;
    }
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
  // Cleared before any check, so a refused request does not keep the list of an earlier load.
  request.slicesRead.clear();
  // The order matters: checkColumnRequest compares the request with values that readVolumeInfo has
  // just refreshed.
  if(volume.readVolumeInfo() < 0 || !checkColumnRequest<Format>(volume, request))
  {
    return -1;
  }
  int xpoints = 0, ypoints = 0, zpoints = 0;
  volume.getDims(xpoints, ypoints, zpoints);
  if(xpoints <= 0 || ypoints <= 0)
  {
    Orvex::reportError() << Format::ClassName << " Error: '" << volume.getFileName() << "' has slices of " << xpoints << " x "
                         << ypoints << " points.";
    return -1;
  }
  const bool lowToHigh = volume.getStackingOrder() == Ebsd::LowToHigh;
  const int layers = request.zEnd - request.zStart + 1;
  const size_t layerSize = static_cast<size_t>(xpoints) * static_cast<size_t>(ypoints);

  std::vector<void*> dataPointers(request.filters.size(), nullptr);
  std::vector<Ebsd::NumType> dataTypes(request.filters.size(), Ebsd::UnknownNumType);
  for(int i = 0; i < layers; ++i)
  {
    const int sliceIndex = request.zStart + i;
    typename Format::Reader::Pointer reader = makeSliceReader<Format>(volume, sliceIndex);
    if(reader->readFile() < 0)
    {
      Orvex::reportError() << Format::LoadError;
      return -1;
    }
    if(!sliceFits<Format>(*reader, sliceIndex, xpoints, ypoints))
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
    // For slices 3 to 6 there are 4 layers: slice 3 goes to layer 0 when stacked low to high, to
    // layer 3 when high to low.
    const size_t layer = static_cast<size_t>(lowToHigh ? i : layers - 1 - i);
    // sliceFits has bounded both sides, so count equals layerSize only if the slice fills the
    // layer. In that case the copy overwrites every point and no zero fill is needed.
    if(count < layerSize)
    {
      // A smaller slice: the points around it are 0 (and not good).
      for(void* array : request.arrays)
      {
        // The arrays are untyped here, so the offset is in bytes. goodVoxels below holds one byte
        // per point and takes no factor of 4.
        std::memset(static_cast<char*>(array) + layer * layerSize * 4, 0, layerSize * 4);
      }
      if(!request.filters.empty())
      {
        std::memset(request.goodVoxels + layer * layerSize, 0, layerSize);
      }
    }
    for(size_t c = 0; c < request.columns.size(); ++c)
    {
      const void* column = reader->getPointerByName(request.columns[c]);
      if(column == nullptr)
      {
        Orvex::reportError() << Format::ClassName << " Error: Slice " << sliceIndex << " holds no column '"
                             << request.columns[c] << "'.";
        return -1;
      }
      copyIntoLayer(column, xs, ys, static_cast<char*>(request.arrays[c]) + layer * layerSize * 4,
                    static_cast<size_t>(xpoints), static_cast<size_t>(ypoints));
    }
    if(!request.filters.empty())
    {
      for(size_t k = 0; k < request.filters.size(); ++k)
      {
        dataPointers[k] = reader->getPointerByName(request.filters[k]->getFieldName());
        dataTypes[k] = reader->getPointerType(request.filters[k]->getFieldName());
      }
      ArdoArray<bool>::Pointer mask = volume.determineGoodVoxels(request.filters, dataPointers, count, dataTypes);
      if(mask == nullptr || mask->GetNumberOfTuples() < count)
      {
        Orvex::reportError() << Format::ClassName << " Error: The quality mask of slice " << sliceIndex << " could not be made.";
        return -1;
      }
      const bool* good = mask->GetPointer(0);
      const size_t xstart = (static_cast<size_t>(xpoints) - xs) / 2;
      const size_t ystart = (static_cast<size_t>(ypoints) - ys) / 2;
      uint8_t* out = request.goodVoxels + layer * layerSize;
      for(size_t j = 0; j < ys; ++j)
      {
        for(size_t l = 0; l < xs; ++l)
        {
          // The mask is indexed by the slice's own row length xs, the output by the volume's
          // xpoints; writing 1 or 0 turns bool into the request's byte format.
          out[(ystart + j) * static_cast<size_t>(xpoints) + xstart + l] = good[j * xs + l] ? 1 : 0;
        }
      }
    }
    // Recorded once the columns and the mask are in place, and before progress is called, so a
    // stopped load still lists the slice just finished. Returning false after the last slice also
    // gives -2, although the whole range is loaded.
    request.slicesRead.push_back(sliceIndex);
    if(request.progress && !request.progress(i + 1, layers))
    {
      return -2;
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
