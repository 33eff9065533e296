#pragma once
// Helpers of the tests of the HDF5 data-set classes: catching the messages of
// a VTK object, and writers of the stored layout through
// Orvex::H5Lite, for data the system has no writer of (unstructured grids,
// grain files) and for damaged files.

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"

#include "tests/Server/OrvexVtkTestUtils.h"

#include "vtkObject.h"
#include "vtkSmartPointer.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <string>
#include <vector>

namespace H5VtkTest
{

// Starts collecting the error and warning texts of `object`.
inline vtkSmartPointer<OrvexVtkTest::MessageCatcher> ObserveMessages(vtkObject* object)
{
  auto log = vtkSmartPointer<OrvexVtkTest::MessageCatcher>::New();
  log->Observe(object);
  return log;
}

// True when one of the texts holds `part`.
inline bool AnyHolds(const std::vector<std::string>& texts, const std::string& part)
{
  for (const std::string& text : texts)
  {
    if (text.find(part) != std::string::npos)
    {
      return true;
    }
  }
  return false;
}

// A rank-1 array dataset with its "NumComponents" attribute (left out when
// numComponents is 0).
template <typename T>
void WriteArray(hid_t loc, const std::string& name, const std::vector<T>& values, int numComponents)
{
  const hsize_t dims[1] = { values.size() };
  ASSERT_GE(Orvex::H5Lite::writePointerDataset<T>(loc, name, 1, dims, values.data()), 0) << name;
  if (numComponents > 0)
  {
    ASSERT_GE(Orvex::H5Lite::writeScalarAttribute<int>(loc, name, "NumComponents", numComponents), 0);
  }
}

// A count-then-ids cell dataset with "Number Of Cells" (left out when
// numCells is negative).
template <typename T>
void WriteCells(hid_t loc, const std::string& name, const std::vector<T>& entries, int numCells)
{
  WriteArray(loc, name, entries, 1);
  if (numCells >= 0)
  {
    ASSERT_GE(Orvex::H5Lite::writeScalarAttribute<int>(loc, name, "Number Of Cells", numCells), 0);
  }
}

// Creates the group `path` (and its parents) and opens it; the caller closes it.
inline hid_t CreateGroup(hid_t file, const std::string& path)
{
  EXPECT_GE(Orvex::H5Utilities::createGroupsFromPath(path, file), 0) << path;
  return H5Gopen2(file, path.c_str(), H5P_DEFAULT);
}

// A data-object group with its "VTK_DATA_OBJECT" attribute; the caller closes it.
inline hid_t CreateDataObject(hid_t file, const std::string& path, const std::string& type)
{
  hid_t group = CreateGroup(file, path);
  EXPECT_GE(Orvex::H5Lite::writeStringAttribute(file, path, "VTK_DATA_OBJECT", type), 0);
  return group;
}

// A small closed surface or volume: a unit tetrahedron's four corners.
inline std::vector<float> TetraPoints(float offset)
{
  return { offset, 0, 0, offset + 1, 0, 0, offset, 1, 0, offset, 0, 1 };
}

// Writes one grain at "/" + id: a tetrahedron (four triangles as
// "POLYGONS" for poly data, one tetra in "CELLS" for a grid), the grain id
// as cell data, the neighbour list and Euler angles as field data.
inline void WriteGrain(hid_t file, int id, bool polyData, const std::vector<int>& neighbors)
{
  const std::string path = "/" + std::to_string(id);
  hid_t group = CreateDataObject(file, path, polyData ? "VTK_POLYDATA" : "VTK_UNSTRUCTURED_GRID");
  ASSERT_GE(group, 0);
  WriteArray(group, "POINTS", TetraPoints(static_cast<float>(id)), 3);
  int numCells = 0;
  if (polyData)
  {
    WriteCells<long long>(group, "POLYGONS", { 3, 0, 2, 1, 3, 0, 1, 3, 3, 0, 3, 2, 3, 1, 2, 3 }, 4);
    numCells = 4;
  }
  else
  {
    WriteCells<long long>(group, "CELLS", { 4, 0, 1, 2, 3 }, 1);
    WriteArray<int>(group, "CELL_TYPES", { 10 }, 0); // VTK_TETRA
    numCells = 1;
  }
  hid_t fieldData = H5Gcreate2(group, "FIELD_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(Orvex::H5Lite::writeStringAttribute(group, "FIELD_DATA", "NAME", "FieldData"), 0);
  WriteArray(fieldData, "Neighbor_Grain_ID_List", neighbors, 1);
  WriteArray<float>(fieldData, "Euler_Angles", { 0.1f * id, 0.2f, 0.3f }, 3);
  H5Gclose(fieldData);
  hid_t cellData = H5Gcreate2(group, "CELL_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  WriteArray(cellData, "GrainId", std::vector<int>(static_cast<size_t>(numCells), id), 1);
  H5Gclose(cellData);
  ASSERT_GE(Orvex::H5Lite::writeStringAttribute(group, "CELL_DATA", "ActiveScalars", "GrainId"), 0);
  hid_t pointData = H5Gcreate2(group, "POINT_DATA", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Gclose(pointData);
  H5Gclose(group);
}

// The object index "/VTK_OBJECT_INDEX" with one string dataset per path.
inline void WriteObjectIndex(hid_t file, const std::vector<std::string>& paths)
{
  hid_t index = CreateGroup(file, "/VTK_OBJECT_INDEX");
  for (size_t i = 0; i < paths.size(); ++i)
  {
    ASSERT_GE(Orvex::H5Lite::writeStringDataset(index, std::to_string(i), paths[i]), 0);
  }
  H5Gclose(index);
}

} // namespace H5VtkTest
