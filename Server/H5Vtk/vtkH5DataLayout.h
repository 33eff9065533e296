// Names of the HDF5 layout in which VTK data objects are stored: the groups
// and attributes of a data-object group and the object index. Shared by the
// writer and the readers (not part of the public interface).
#ifndef vtkH5DataLayout_h
#define vtkH5DataLayout_h

#include "vtkDataSetAttributes.h" // attribute types

namespace vtkH5DataLayout
{
constexpr const char* DataObjectAttribute = "VTK_DATA_OBJECT";
constexpr const char* PolyDataType = "VTK_POLYDATA";
constexpr const char* UnstructuredGridType = "VTK_UNSTRUCTURED_GRID";
constexpr const char* FieldDataGroup = "FIELD_DATA";
constexpr const char* CellDataGroup = "CELL_DATA";
constexpr const char* PointDataGroup = "POINT_DATA";
constexpr const char* NumComponentsAttribute = "NumComponents";
constexpr const char* NumberOfCellsAttribute = "Number Of Cells";
constexpr const char* ObjectIndexGroup = "/VTK_OBJECT_INDEX";
// Grain files: the field-data array listing the numbers of the touching grains.
constexpr const char* NeighborListArray = "Neighbor_Grain_ID_List";

// The active attributes that string attributes on "CELL_DATA" and
// "POINT_DATA" name, in the order they are written and read.
struct ActiveAttribute
{
  int Type;
  const char* AttributeName;
};
constexpr ActiveAttribute ActiveAttributes[] = {
  { vtkDataSetAttributes::SCALARS, "ActiveScalars" },
  { vtkDataSetAttributes::VECTORS, "ActiveVectors" },
  { vtkDataSetAttributes::NORMALS, "ActiveNormals" },
  { vtkDataSetAttributes::TCOORDS, "ActiveTextureCoordinates" },
  { vtkDataSetAttributes::TENSORS, "ActiveTensors" },
  { vtkDataSetAttributes::GLOBALIDS, "ActiveGlobalIds" },
  { vtkDataSetAttributes::PEDIGREEIDS, "ActivePedigreeIds" },
};
}

#endif
