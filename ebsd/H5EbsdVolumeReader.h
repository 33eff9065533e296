#pragma once
// H5EbsdVolumeReader: loads a whole .h5ebsd volume into arrays the caller
// owns, with quality filters that mark the good points. H5AngVolumeReader and
// H5CtfVolumeReader implement loadColumns (and loadData on it) for stacks of
// .ang and .ctf slices.
//
// Calling order: setFileName; optionally query getDims, getResolution,
// getNumSlices and the flags; allocate euler1, euler2, euler3 and phases with
// xpoints x ypoints x zpoints elements each (goodVoxels as well whenever the
// filter list is not empty); call loadData. loadData only writes into those
// arrays: slice i (counted from ZStartIndex) is centred in layer i
// (zDir LowToHigh) or zpoints-1-i (HighToLow). It refuses, before writing
// anything, a zDir other than 0 or 1, null arrays, negative dimensions and
// slices larger than xpoints x ypoints in the file as it is when loaded.
// Volume elements no slice covers are 0 and, in goodVoxels, not good; a
// goodVoxels array given without filters marks the points slices cover.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ArdoArray.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdVolumeInfo.h"
#include "ebsd/QualityMetricFilter.h"

// What loadColumns loads: the named data columns of the slices zStart to
// zEnd (slice indices of the file, both included) into arrays of
// xPoints x yPoints x (zEnd - zStart + 1) values of the column's type
// (getColumnType: Ebsd::Float or Ebsd::Int32), x fastest. Layer k of the
// arrays holds slice zStart + k when the layers go low to high (the file's
// stacking order unless layerOrder says otherwise), slice zEnd - k when high
// to low; each slice is read by the slice reader with the file's RotateSlice
// and ReorderArray flags and centred in its layer. Values are the slices'
// own (a .ang phase 0 stays 0); points no slice covers are 0.
//
// The load opens the file once and takes the dimensions, the slice range and
// every slice from it. Either `allocate` is set, and the load calls it once,
// after the checks and before anything is read into arrays, with the
// dimensions of that open file (it fills `arrays` and `goodVoxels` and
// returns false when it cannot); or the caller made the arrays beforehand for
// the layers of xPoints x yPoints it gives here, and the load refuses a file
// whose slices do not fit them.
struct H5EbsdColumnRequest
{
  int zStart = 0;
  int zEnd = -1;
  std::vector<std::string> columns;
  std::vector<void*> arrays; // one per column
  // 1 where a slice covers the point and every filter passes it, 0
  // elsewhere; needed when filters is not empty, optional otherwise.
  uint8_t* goodVoxels = nullptr;
  std::vector<QualityMetricFilter::Pointer> filters;
  // The points of one layer of the arrays; with `allocate`, set by the load.
  int xPoints = 0;
  int yPoints = 0;
  std::function<bool(int xPoints, int yPoints, int layers)> allocate;
  // -1: the file's stacking order; else Ebsd::LowToHigh or Ebsd::HighToLow.
  int layerOrder = -1;
  // Called after each slice with the number of slices loaded and the number
  // asked for; returning false stops the load (loadColumns returns -2).
  std::function<bool(int loaded, int total)> progress;
  // Filled by loadColumns: the slice indices it read, in the order read, and
  // the points (x, y) of each.
  std::vector<int> slicesRead;
  std::vector<std::array<int, 2>> sliceSizes;
};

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

  // The volume reader of the file's manufacturer (H5AngVolumeReader for
  // "TSL", H5CtfVolumeReader for "HKL"), with its file name set; null after
  // a message when the file cannot be read or names another manufacturer.
  static Pointer NewForFile(const std::string& fileName);

  // The data columns of the slices, by the library's names ("Phi1",
  // "Confidence Index", "PhaseData", ...); empty for the base.
  virtual std::vector<std::string> getColumnNames() const;
  // Ebsd::Float or Ebsd::Int32; Ebsd::UnknownNumType for a name the slices
  // do not have.
  virtual Ebsd::NumType getColumnType(const std::string& name) const;

  // Loads request.columns of the slice range (see H5EbsdColumnRequest).
  // 0 on success; -1 after a message when the file, the range, a column
  // name, an array or a slice is refused (a column or filter column a slice
  // does not store, or stores as anything but a data set, is refused unless
  // the format lets it be absent) (layers loaded before a failing
  // slice stay in the arrays, the layers after it are not written); -2 when
  // request.progress stopped the load (the same).
  // The base version loads nothing and returns -1.
  virtual int loadColumns(H5EbsdColumnRequest& request);

protected:
  H5EbsdVolumeReader() = default;
};
