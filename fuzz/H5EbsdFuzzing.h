#pragma once
// The work of the .h5ebsd fuzz targets, shared with the regression test that
// replays their inputs. Each input is an options byte and then a layout
// (fuzz/H5LayoutFuzzing.h) written to `path`:
//   slice readers  options bits 0-2 rotate-slice, reorder-array,
//                  align-Eulers; bit 3 reads slice "1" instead of "0"
//   volume readers options bit 0 the .ctf volume reader instead of the .ang
//                  one; bit 1 stacking high-to-low; bit 2 a quality filter;
//                  bit 3 buffers one row short of the stored extents (the
//                  reader must keep to the extents it is given)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/H5EbsdVolumeInfo.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/H5CtfReader.h"
#include "ebsd/QualityMetricFilter.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/H5AngReader.h"
#include "fuzz/H5LayoutFuzzing.h"
#include "fuzz/ScanReaderFuzzing.h"

namespace OrvexFuzz
{

template <typename Phase>
size_t printPhases(const std::vector<Phase>& phases)
{
  std::ostringstream text;
  for(const auto& phase : phases)
  {
    if(phase)
    {
      phase->printSelf(text);
    }
  }
  return text.str().size();
}

// Reads slice "0" or "1" of the file at `path` header-only and whole.
template <typename Reader, typename Fields>
void readH5Slice(const std::string& path, unsigned options)
{
  volatile double sink = 0.0;
  const std::string slice = (options & 8U) != 0 ? "1" : "0";
  {
    auto header = Reader::New();
    header->setFileName(path);
    header->setHDF5Path(slice);
    if(header->readHeaderOnly() >= 0)
    {
      sink = sink + header->getXDimension() + header->getYDimension();
      sink = sink + static_cast<double>(printPhases(header->getPhases()) + header->getOriginalHeader().size());
    }
  }
  auto reader = Reader::New();
  reader->setFileName(path);
  reader->setHDF5Path(slice);
  reader->setRotateSlice((options & 1U) != 0);
  reader->setReorderArray((options & 2U) != 0);
  reader->setAlignEulers((options & 4U) != 0);
  if(reader->readFile() >= 0)
  {
    const size_t count = reader->getNumberOfElements();
    Fields fields;
    for(const std::string& name : fields.getFieldNames())
    {
      sink = sink + walkColumn(reader->getPointerByName(name), reader->getPointerType(name), count);
    }
    sink = sink + static_cast<double>(printPhases(reader->getPhases()));
  }
  (void)sink;
}

// Reads the volume information (the base's, which takes the root values as
// they are), then loads the whole volume with the reader of the options'
// format into buffers of the dimensions that reader gives: those are checked
// against the slices' own, so files whose root dimensions lie are loaded
// too, bounded by the slices the file really holds (kMaxElements remains a
// guard of the fuzzer's memory).
inline void readH5Volume(const std::string& path, unsigned options)
{
  volatile double sink = 0.0;
  auto info = H5EbsdVolumeInfo::New();
  info->setFileName(path);
  sink = sink + info->readVolumeInfo();
  int x = 0;
  int y = 0;
  int z = 0;
  float xres = 0.0f;
  float yres = 0.0f;
  float zres = 0.0f;
  sink = sink + info->getDimsAndResolution(x, y, z, xres, yres, zres);
  sink = sink + static_cast<double>(info->getManufacturer().size()) + info->getNumSlices() + info->getZStart() +
         info->getZEnd() + info->getNumPhases() + info->getStackingOrder() + info->getRotateSlice() +
         info->getReorderArray() + info->getAlignEulers();

  const bool ctf = (options & 1U) != 0;
  H5EbsdVolumeReader::Pointer reader;
  if(ctf)
  {
    auto r = H5CtfVolumeReader::New();
    r->setFileName(path);
    sink = sink + static_cast<double>(printPhases(r->getPhases()));
    reader = r;
  }
  else
  {
    auto r = H5AngVolumeReader::New();
    r->setFileName(path);
    sink = sink + static_cast<double>(printPhases(r->getPhases()));
    reader = r;
  }
  if(reader->getDims(x, y, z) < 0 || x <= 0 || y <= 0 || z <= 0)
  {
    return;
  }
  if((options & 8U) != 0 && y > 1)
  {
    --y;
  }
  const size_t voxels = static_cast<size_t>(x) * static_cast<size_t>(y) * static_cast<size_t>(z);
  if(voxels > kMaxElements)
  {
    return;
  }
  std::vector<float> e1(voxels);
  std::vector<float> e2(voxels);
  std::vector<float> e3(voxels);
  std::vector<int> phases(voxels);
  std::vector<char> good(voxels);
  std::vector<QualityMetricFilter::Pointer> filters;
  if((options & 4U) != 0)
  {
    auto filter = QualityMetricFilter::New();
    filter->setFieldName(ctf ? "Error" : "Confidence Index");
    filter->setFieldOperator(ctf ? "<" : ">");
    filter->setFieldValue(0.1f);
    filters.push_back(filter);
  }
  const Ebsd::RefFrameZDir zDir = (options & 2U) != 0 ? Ebsd::HighToLow : Ebsd::LowToHigh;
  if(reader->loadData(e1.data(), e2.data(), e3.data(), phases.data(), reinterpret_cast<bool*>(good.data()), x, y, z,
                      zDir, filters) >= 0)
  {
    for(size_t i = 0; i < voxels; ++i)
    {
      sink = sink + e1[i] + e2[i] + e3[i] + phases[i] + good[i];
    }
  }
  (void)sink;
}

// The calls the ParaView volume source makes: the reader of the file's
// manufacturer, its values, its column names, then the slice range the
// options pick (whole stack, the last slice, or the first two) with the
// source's text filters, loaded into buffers of that range.
inline void loadH5VolumeColumns(const std::string& path, unsigned options)
{
  volatile double sink = 0.0;
  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(path);
  if(!reader)
  {
    return;
  }
  int x = 0;
  int y = 0;
  int z = 0;
  float xres = 0.0f;
  float yres = 0.0f;
  float zres = 0.0f;
  if(reader->getDimsAndResolution(x, y, z, xres, yres, zres) < 0)
  {
    return;
  }
  sink = sink + xres + yres + zres + reader->getStackingOrder() + reader->getNumPhases();
  const std::vector<std::string> names = reader->getColumnNames();
  int first = reader->getZStart();
  int last = reader->getZEnd();
  switch((options >> 4) & 3U)
  {
  case 1:
    first = last;
    break;
  case 2:
    last = first < INT32_MAX ? first + 1 : first;
    break;
  default:
    break;
  }
  // The arrays are made by the load, with the dimensions of the file it has
  // open and has checked against its slices.
  H5EbsdColumnRequest request;
  request.zStart = first;
  request.zEnd = last;
  request.columns = names;
  std::vector<std::vector<int32_t>> arrays;
  std::vector<uint8_t> good;
  size_t voxels = 0;
  request.allocate = [&](int width, int height, int layers) {
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(layers);
    if(n > kMaxElements / (names.size() + 1))
    {
      return false;
    }
    voxels = static_cast<size_t>(n);
    arrays.assign(names.size(), std::vector<int32_t>(voxels));
    request.arrays.clear();
    for(std::vector<int32_t>& a : arrays)
    {
      request.arrays.push_back(a.data());
    }
    good.assign(voxels, 0);
    request.goodVoxels = (options & 64U) != 0 ? good.data() : nullptr;
    return true;
  };
  if((options & 64U) != 0)
  {
    std::string reason;
    for(const char* text : {"Confidence Index>0.1", "Error<1", "Image Quality=0"})
    {
      if(QualityMetricFilter::Pointer filter = QualityMetricFilter::FromText(text, reason))
      {
        request.filters.push_back(filter);
      }
    }
  }
  request.progress = [options](int loaded, int) { return (options & 128U) == 0 || loaded < 2; };
  if(reader->loadColumns(request) >= 0)
  {
    for(size_t i = 0; i < voxels; ++i)
    {
      sink = sink + good[i] + (arrays.empty() ? 0 : arrays[0][i]);
    }
  }
  sink = sink + static_cast<double>(request.slicesRead.size());
  (void)sink;
}

enum class H5EbsdTarget
{
  AngSlice,
  CtfSlice,
  Volume
};

// One fuzz input: options byte, layout written to `path`, read, removed.
inline void fuzzH5Ebsd(H5EbsdTarget target, const std::string& path, const uint8_t* data, size_t size)
{
  ByteReader in(data, size);
  const unsigned options = in.u8();
  if(!writeLayout(path, in))
  {
    return;
  }
  switch(target)
  {
  case H5EbsdTarget::AngSlice:
    readH5Slice<H5AngReader, AngFields>(path, options);
    break;
  case H5EbsdTarget::CtfSlice:
    readH5Slice<H5CtfReader, CtfFields>(path, options);
    break;
  case H5EbsdTarget::Volume:
    readH5Volume(path, options);
    loadH5VolumeColumns(path, options);
    break;
  }
  std::remove(path.c_str());
}

} // namespace OrvexFuzz
