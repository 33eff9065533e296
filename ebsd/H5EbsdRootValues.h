#pragma once
// The volume values at the root of an .h5ebsd file, as a program that drives
// an import writes them before it imports the slices (the importers write
// nothing at the root; H5EbsdVolumeInfo reads these values back).

#include <hdf5.h>

#include <string>

struct H5EbsdRootValues
{
  int zStartIndex = 0;
  int zEndIndex = 0;
  int xPoints = 0;
  int yPoints = 0;
  float xResolution = 0.0f;
  float yResolution = 0.0f;
  float zResolution = 0.0f;
  unsigned int stackingOrder = 0; // Ebsd::RefFrameZDir value
  bool rotateSlice = false;
  bool reorderArray = false;
  bool alignEulers = false;
  std::string manufacturer;

  // Writes every value under fileId ("ZStartIndex" ... "Manufacturer").
  // 0 on success; the negative status of the first write that failed, after
  // a message naming the value.
  int write(hid_t fileId) const;
};
