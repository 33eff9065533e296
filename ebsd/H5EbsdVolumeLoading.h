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

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "ebsd/EbsdStringUtils.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/H5EbsdVolumeReader.h"
#include "ebsd/H5SliceReading.h"

namespace H5EbsdVolumeLoading
{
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

template <typename Format>
bool sliceFits(typename Format::Reader& reader, int64_t sliceIndex, int xpoints, int ypoints)
{
  const int xs = Format::xPoints(reader);
  const int ys = Format::yPoints(reader);
  if(xs <= 0 || ys <= 0 || xs > xpoints || ys > ypoints)
  {
    std::cout << Format::ClassName << " Error: Slice " << sliceIndex << " holds " << xs << " x " << ys
              << " points, which does not fit the volume's " << xpoints << " x " << ypoints << " points."
              << std::endl;
    return false;
  }
  return true;
}

template <typename Format>
int loadData(H5EbsdVolumeReader& volume, float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels,
             int xpoints, int ypoints, int zpoints, Ebsd::RefFrameZDir zDir,
             const std::vector<QualityMetricFilter::Pointer>& filters)
{
  std::vector<void*> dataPointers(filters.size(), nullptr);
  std::vector<Ebsd::NumType> dataTypes(filters.size(), Ebsd::UnknownNumType);
  const int result = volume.readVolumeInfo();

  const int direction = static_cast<int>(zDir);
  if(direction != Ebsd::LowToHigh && direction != Ebsd::HighToLow)
  {
    std::cout << Format::ClassName << " Error: The z direction " << direction
              << " is not supported (0 low to high, 1 high to low)." << std::endl;
    return -1;
  }
  if(xpoints < 0 || ypoints < 0 || zpoints < 0)
  {
    std::cout << Format::ClassName << " Error: The volume dimensions " << xpoints << " x " << ypoints << " x "
              << zpoints << " are negative." << std::endl;
    return -1;
  }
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
    std::cout << Format::ClassName << " Error: An array to load the volume into is missing." << std::endl;
    return -1;
  }
  for(const QualityMetricFilter::Pointer& filter : filters)
  {
    if(filter == nullptr)
    {
      std::cout << Format::ClassName << " Error: The filter list holds an empty filter." << std::endl;
      return -1;
    }
  }

  // Every slice must fit before anything is written.
  const int64_t zStart = volume.getZStart();
  for(int i = 0; i < zpoints; ++i)
  {
    typename Format::Reader::Pointer reader = makeSliceReader<Format>(volume, zStart + i);
    if(reader->readHeaderOnly() < 0)
    {
      std::cout << Format::LoadError << std::endl;
      return -1;
    }
    if(!sliceFits<Format>(*reader, zStart + i, xpoints, ypoints))
    {
      return -1;
    }
  }

  const size_t layer = static_cast<size_t>(xpoints) * static_cast<size_t>(ypoints);
  int lastResult = result;
  for(int i = 0; i < zpoints; ++i)
  {
    typename Format::Reader::Pointer reader = makeSliceReader<Format>(volume, zStart + i);
    lastResult = reader->readFile();
    if(lastResult < 0)
    {
      std::cout << Format::LoadError << std::endl;
      return -1;
    }
    if(!sliceFits<Format>(*reader, zStart + i, xpoints, ypoints))
    {
      return -1;
    }
    const size_t xs = static_cast<size_t>(Format::xPoints(*reader));
    const size_t ys = static_cast<size_t>(Format::yPoints(*reader));
    const size_t count = xs * ys;
    const float* phi1 = Format::euler1(*reader);
    const float* phi = Format::euler2(*reader);
    const float* phi2 = Format::euler3(*reader);
    const int* phaseData = Format::phases(*reader);
    if(phi1 == nullptr || phi == nullptr || phi2 == nullptr || phaseData == nullptr ||
       reader->getNumberOfElements() < count)
    {
      std::cout << Format::LoadError << std::endl;
      return -1;
    }

    for(size_t k = 0; k < filters.size(); ++k)
    {
      dataPointers[k] = reader->getPointerByName(filters[k]->getFieldName());
      dataTypes[k] = reader->getPointerType(filters[k]->getFieldName());
    }
    ArdoArray<bool>::Pointer mask = volume.determineGoodVoxels(filters, dataPointers, count, dataTypes);
    if(!filters.empty() && (mask == nullptr || mask->GetNumberOfTuples() < count))
    {
      std::cout << Format::ClassName << " Error: The quality mask of slice " << zStart + i
                << " could not be made." << std::endl;
      return -1;
    }

    const bool* good = mask != nullptr ? mask->GetPointer(0) : nullptr;
    const size_t xstart = (static_cast<size_t>(xpoints) - xs) / 2;
    const size_t ystart = (static_cast<size_t>(ypoints) - ys) / 2;
    const size_t z = direction == Ebsd::LowToHigh ? static_cast<size_t>(i) : static_cast<size_t>(zpoints - 1 - i);
    size_t r = 0;
    for(size_t j = 0; j < ys; ++j)
    {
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
        if(Format::RaisePhasesToOne && phases[index] < 1)
        {
          phases[index] = 1;
        }
      }
    }
  }
  return lastResult;
}

// The phases of the first slice (ZStartIndex); an empty list after a
// message when the file or the slice header cannot be read.
template <typename Reader, typename Phase>
std::vector<Phase> readFirstSlicePhases(H5EbsdVolumeReader& volume, const char* openError)
{
  const std::string sliceName = EbsdStringUtils::numToString(volume.getZStart());
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(volume.getFileName(), true);
  if(!file.valid())
  {
    std::cout << openError << std::endl;
    return {};
  }
  std::vector<Phase> phases;
  {
    Orvex::H5ScopedId slice = H5SliceReading::openGroup(file.get(), sliceName);
    typename Reader::Pointer reader = Reader::New();
    reader->setHDF5Path(sliceName);
    if(!slice.valid() || reader->readHeader(slice.get()) < 0)
    {
      std::cout << "Error reading the header information from the .h5ebsd file" << std::endl;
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
