#pragma once
// H5EbsdVolumeReader: loads a whole .h5ebsd volume into arrays the caller
// owns, with quality filters that mark the good points. H5AngVolumeReader and
// H5CtfVolumeReader implement loadData for stacks of .ang and .ctf slices.
//
// Calling order: setFileName; optionally query getDims, getResolution,
// getNumSlices and the flags; allocate euler1, euler2, euler3 and phases with
// xpoints x ypoints x zpoints elements each (goodVoxels as well whenever the
// filter list is not empty); call loadData. loadData only writes into those
// arrays: slice i (counted from ZStartIndex) is centred in layer i
// (zDir LowToHigh) or zpoints-1-i (HighToLow). It refuses, before writing
// anything, a zDir other than 0 or 1, null arrays, negative dimensions and
// any slice larger than xpoints x ypoints. Volume elements no slice covers
// keep what the caller put there.

#include <memory>
#include <vector>

#include "common/ArdoArray.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdVolumeInfo.h"
#include "ebsd/QualityMetricFilter.h"

class H5EbsdVolumeReader : public H5EbsdVolumeInfo
{
public:
  using Pointer = std::shared_ptr<H5EbsdVolumeReader>;
  static Pointer New() { return Pointer(new H5EbsdVolumeReader); }

  const char* getNameOfClass() const override { return "H5EbsdVolumeReader"; }
  static int IsTypeOf(const char* name);
  int IsA(const char* name) override { return IsTypeOf(name); }
  ~H5EbsdVolumeReader() override;

  // 0 on success, -1 after a message. The base version loads nothing.
  virtual int loadData(float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels, int xpoints,
                       int ypoints, int zpoints, Ebsd::RefFrameZDir zDir,
                       std::vector<QualityMetricFilter::Pointer> filters);

  // Runs every filter on its column (dataPointers[k], dataTypes[k], count
  // values) and returns one mask in which a point is good when every filter
  // passes it; an empty pointer when there are no filters (or a mask cannot
  // be made).
  virtual ArdoArray<bool>::Pointer determineGoodVoxels(std::vector<QualityMetricFilter::Pointer> filters,
                                                       std::vector<void*> dataPointers, size_t count,
                                                       std::vector<Ebsd::NumType> dataTypes);

protected:
  H5EbsdVolumeReader() = default;
};
