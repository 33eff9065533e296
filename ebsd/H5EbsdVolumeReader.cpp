/*
 * Provides the base behaviour of the volume readers and picks the concrete one for a file.
 * NewForFile reads the manufacturer through a temporary H5EbsdVolumeInfo and creates the matching
 * reader, while the base loading methods only report failure. determineGoodVoxels is the working
 * part that derived readers share: the slice loaders call it once per slice to merge the filters'
 * results into one mask.
 */
#include "ebsd/H5EbsdVolumeReader.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"

H5EbsdVolumeReader::~H5EbsdVolumeReader() = default;

int H5EbsdVolumeReader::IsTypeOf(const char* name)
{
  // A name that does not match is passed to the base class, so a volume reader also answers 1 for
  // "H5EbsdVolumeInfo".
  return name != nullptr && std::strcmp("H5EbsdVolumeReader", name) == 0 ? 1 : H5EbsdVolumeInfo::IsTypeOf(name);
}

int H5EbsdVolumeReader::loadData(float* /*euler1*/, float* /*euler2*/, float* /*euler3*/, int* /*phases*/,
                                 bool* /*goodVoxels*/, int /*xpoints*/, int /*ypoints*/, int /*zpoints*/,
                                 Ebsd::RefFrameZDir /*zDir*/, std::vector<QualityMetricFilter::Pointer> /*filters*/)
{
  return -1;
}

H5EbsdVolumeReader::Pointer H5EbsdVolumeReader::NewForFile(const std::string& fileName)
{
  // The probe's values are not handed on: the reader returned gets only the file name and reads
  // the file itself when first asked.
  H5EbsdVolumeInfo::Pointer probe = H5EbsdVolumeInfo::New();
  probe->setFileName(fileName);
  if(probe->readVolumeInfo() < 0)
  {
    return nullptr;
  }
  Pointer reader;
  const std::string manufacturer = probe->getManufacturer();
  if(manufacturer == Ebsd::Ang::Manufacturer)
  {
    reader = H5AngVolumeReader::New();
  }
  else if(manufacturer == Ebsd::Ctf::Manufacturer)
  {
    reader = H5CtfVolumeReader::New();
  }
  else
  {
    Orvex::reportError() << "H5EbsdVolumeReader Error: '" << fileName << "' holds slices of the unknown manufacturer '"
                         << manufacturer << "' (known: " << Ebsd::Ang::Manufacturer << ", " << Ebsd::Ctf::Manufacturer << ").";
    return nullptr;
  }
  reader->setFileName(fileName);
  return reader;
}

std::vector<std::string> H5EbsdVolumeReader::getColumnNames() const
{
  return {};
}

Ebsd::NumType H5EbsdVolumeReader::getColumnType(const std::string& /*name*/) const
{
  return Ebsd::UnknownNumType;
}

int H5EbsdVolumeReader::loadColumns(H5EbsdColumnRequest& request)
{
  request.slicesRead.clear();
  return -1;
}

ArdoArray<bool>::Pointer H5EbsdVolumeReader::determineGoodVoxels(std::vector<QualityMetricFilter::Pointer> filters,
                                                                 std::vector<void*> dataPointers, size_t count,
                                                                 std::vector<Ebsd::NumType> dataTypes)
{
  // Checked before any filter runs, because the loops below index both vectors by filter and
  // dereference each pointer.
  if(filters.empty() || dataPointers.size() < filters.size() || dataTypes.size() < filters.size() ||
     std::find(filters.begin(), filters.end(), nullptr) != filters.end())
  {
    return ArdoArray<bool>::NullPointer();
  }
  // Each filter is given its column, the type and the count before filter() is called, as its
  // output is computed from them.
  for(size_t k = 0; k < filters.size(); ++k)
  {
    filters[k]->setInput(dataPointers[k]);
    filters[k]->setDataType(dataTypes[k]);
    filters[k]->setNumValues(count);
    filters[k]->filter();
  }

  // A fresh mask, so that the filters' own outputs stay as they computed them.
  ArdoArray<bool>::Pointer good = ArdoArray<bool>::CreateArray(count);
  if(good == nullptr || good->GetNumberOfTuples() < count)
  {
    return ArdoArray<bool>::NullPointer();
  }
  bool* result = good->GetPointer(0);
  for(size_t k = 0; k < filters.size(); ++k)
  {
    ArdoArray<bool>::Pointer mask = filters[k]->getOutput();
    if(mask == nullptr || mask->GetNumberOfTuples() < count)
    {
      return ArdoArray<bool>::NullPointer();
    }
    const bool* pass = mask->GetPointer(0);
    // The first mask initialises the result, so the new array's initial contents do not matter.
    // Later masks can only clear points: 1 1 0 combined with 1 0 1 gives 1 0 0.
    if(k == 0)
    {
      std::copy(pass, pass + count, result);
    }
    else
    {
      for(size_t i = 0; i < count; ++i)
      {
        result[i] = result[i] && pass[i];
      }
    }
  }
  return good;
}
