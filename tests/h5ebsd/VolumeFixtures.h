#pragma once
// Builds .h5ebsd volume files from generated scans, as a driving program
// does: create the file, write the root values, import each slice.

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdRootValues.h"
#include "ebsd/HKL/H5CtfImporter.h"
#include "ebsd/TSL/H5AngImporter.h"

#include "ScanFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

enum class ScanFormat
{
  Ang,
  Ctf
};

struct VolumeLayout
{
  ScanFormat format = ScanFormat::Ang;
  int slices = 3;
  int zStart = 0;
  int columns = 4;
  int rows = 3;
  int xPoints = 4; // root "Max X Points"
  int yPoints = 3;
  // Appends slice zStart + slices of xPoints x yPoints points, so that the
  // root dimensions are a slice's own and the others are centred in them.
  bool largestSliceLast = false;
  unsigned int stacking = 0;
  bool rotateSlice = false;
  // Handed to both formats, so it replaces the default 0 of the .ctf layout.
  int phaseOfPoint0 = 1;
};

// Writes the scans into dir and imports them into dir/name; returns the path.
inline std::string buildVolume(const std::string& dir, const VolumeLayout& layout, const std::string& name = "volume.h5ebsd")
{
  const std::string path = dir + "/" + name;
  hid_t fileId = Orvex::H5Utilities::createFile(path);
  EXPECT_GE(fileId, 0);
  H5EbsdRootValues root;
  root.zStartIndex = layout.zStart;
  const int slices = layout.slices + (layout.largestSliceLast ? 1 : 0);
  root.zEndIndex = layout.zStart + slices - 1;
  root.xPoints = layout.xPoints;
  root.yPoints = layout.yPoints;
  root.xResolution = 0.5f;
  root.yResolution = 0.75f;
  root.zResolution = 2.0f;
  root.stackingOrder = layout.stacking;
  root.rotateSlice = layout.rotateSlice;
  root.manufacturer = layout.format == ScanFormat::Ang ? Ebsd::Ang::Manufacturer : Ebsd::Ctf::Manufacturer;
  EXPECT_EQ(root.write(fileId), 0);
  for(int i = 0; i < slices; ++i)
  {
    const int z = layout.zStart + i;
    const bool largest = i == layout.slices;
    if(layout.format == ScanFormat::Ang)
    {
      AngScanLayout scan;
      scan.columns = largest ? layout.xPoints : layout.columns;
      scan.rows = largest ? layout.yPoints : layout.rows;
      scan.slice = z;
      scan.phaseOfPoint0 = layout.phaseOfPoint0;
      const std::string scanPath = dir + "/slice_" + std::to_string(z) + ".ang";
      writeText(scanPath, angText(scan));
      H5AngImporter::Pointer importer = H5AngImporter::New();
      EXPECT_EQ(importer->importFile(fileId, z, scanPath), 0) << importer->getErrorMessage();
    }
    else
    {
      CtfScanLayout scan;
      scan.columns = largest ? layout.xPoints : layout.columns;
      scan.rows = largest ? layout.yPoints : layout.rows;
      scan.slice = z;
      scan.phaseOfPoint0 = layout.phaseOfPoint0;
      const std::string scanPath = dir + "/slice_" + std::to_string(z) + ".ctf";
      writeText(scanPath, ctfText(scan));
      H5CtfImporter::Pointer importer = H5CtfImporter::New();
      EXPECT_EQ(importer->importFile(fileId, z, scanPath), 0) << importer->getErrorMessage();
    }
  }
  EXPECT_GE(Orvex::H5Utilities::closeFile(fileId), 0);
  return path;
}

// Opens the file for writing, runs edit on it and closes it again: the way
// the tests make hostile files out of sound ones.
inline void editVolume(const std::string& file, const std::function<void(hid_t)>& edit)
{
  hid_t fileId = Orvex::H5Utilities::openFile(file, false);
  ASSERT_GE(fileId, 0) << file;
  edit(fileId);
  EXPECT_GE(Orvex::H5Utilities::closeFile(fileId), 0);
}

// Replaces the data set `name` under loc by a scalar of `value`.
template <typename T>
void rewriteValue(hid_t loc, const std::string& name, T value)
{
  ASSERT_GE(H5Ldelete(loc, name.c_str(), H5P_DEFAULT), 0) << name;
  ASSERT_GE(Orvex::H5Lite::writeScalarDataset(loc, name, value), 0) << name;
}
