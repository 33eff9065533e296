/*
 * Builds an unstructured grid from one group of an HDF5 file and hands it to the VTK pipeline. A
 * data pass enters at RequestData, which gives the base class a callback; the callback checks the
 * group's type attribute, then loads points, cells, cell types and attribute arrays in that order.
 * Points come first because the cell reader is given the grid's point count. Cells and their types
 * are gathered in temporary arrays and reach the grid only after the codes have been checked
 * against the cells, so a mismatch leaves a grid without cells rather than a failed load.
 */
#include "vtkH5UnstructuredGridReader.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "vtkH5DataLayout.h"

#include "vtkCellArray.h"
#include "vtkCell.h"
#include "vtkCellArrayIterator.h"
#include "vtkCellType.h"
#include "vtkDataObject.h"
#include "vtkExecutive.h"
#include "vtkGenericCell.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkObjectFactory.h"
#include "vtkSmartPointer.h"
#include "vtkUnstructuredGrid.h"

#include <array>
#include <limits>

vtkStandardNewMacro(vtkH5UnstructuredGridReader);

namespace
{
// Checks the cell-type codes against the cells: each code must name a cell
// type that VTK can build from a plain count-then-ids entry, and a cell type
// of fixed size must have exactly that many points. Polyhedra need face
// streams, which this layout does not store, and are refused.
bool CellTypesMatch(const int* types, vtkCellArray* cells, std::string& problem)
{
  // Points per cell type: -1 unknown, 0 variable, else the fixed count.
  std::array<int, VTK_NUMBER_OF_CELL_TYPES> pointsOfType;
  // The table caches one lookup per cell type, so a grid of a million triangles instantiates a
  // single prototype cell.
  pointsOfType.fill(-2); // not looked up yet
  auto it = vtk::TakeSmartPointer(cells->NewIterator());
  vtkIdType index = 0;
  for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++index)
  {
    // Requires at least one code per cell; the caller compares the two counts before calling.
    // Surplus codes are never looked at.
    const int type = types[index];
    // The range test must come before the table lookup, since the code comes from the file and is
    // used as an array index.
    if (type < 0 || type >= VTK_NUMBER_OF_CELL_TYPES || type == VTK_POLYHEDRON)
    {
      problem = "cell " + std::to_string(index) + " has the unusable cell type " + std::to_string(type);
      return false;
    }
    int& expected = pointsOfType[static_cast<size_t>(type)];
    if (expected == -2)
    {
      vtkSmartPointer<vtkCell> prototype;
      prototype.TakeReference(vtkGenericCell::InstantiateCell(type));
      // A newly made cell of fixed size already reports its point count, for example 3 for a
      // triangle, while a polygon or polyline reports 0 and so passes with any length.
      expected = prototype == nullptr ? -1 : static_cast<int>(prototype->GetNumberOfPoints());
    }
    if (expected == -1)
    {
      problem = "cell " + std::to_string(index) + " has the unknown cell type " + std::to_string(type);
      return false;
    }
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    it->GetCurrentCell(npts, pts);
    // With type 5 (triangle) and a cell of 4 ids, expected is 3 and npts is 4, so the whole set of
    // cells is refused.
    if (expected > 0 && npts != expected)
    {
      problem = "cell " + std::to_string(index) + " of type " + std::to_string(type) + " has " +
        std::to_string(npts) + " points instead of " + std::to_string(expected);
      return false;
    }
  }
  return true;
}
}

//------------------------------------------------------------------------------
vtkH5UnstructuredGridReader::vtkH5UnstructuredGridReader() = default;

vtkH5UnstructuredGridReader::~vtkH5UnstructuredGridReader()
{
  // Setting null through the string macro frees the path's heap copy.
  this->SetHDFPath(nullptr);
}

//------------------------------------------------------------------------------
void vtkH5UnstructuredGridReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkH5UnstructuredGridReader::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkUnstructuredGrid");
  return 1;
}

//------------------------------------------------------------------------------
vtkUnstructuredGrid* vtkH5UnstructuredGridReader::GetOutput()
{
  return this->GetOutput(0);
}

vtkUnstructuredGrid* vtkH5UnstructuredGridReader::GetOutput(int port)
{
  return vtkUnstructuredGrid::SafeDownCast(this->GetOutputDataObject(port));
}

void vtkH5UnstructuredGridReader::SetOutput(vtkUnstructuredGrid* output)
{
  this->GetExecutive()->SetOutputData(0, output);
}

//------------------------------------------------------------------------------
int vtkH5UnstructuredGridReader::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // HDFError is passed along for the base class to update, and the callback calls the virtual
  // loader, so a subclass can replace how the grid is built.
  return this->LoadIntoOutput(outputVector, this->HDFPath, this->HDFError,
    [this](hid_t fileId, const std::string& path) -> vtkDataObject* {
      return this->loadUnstructuredGridData(fileId, path);
    });
}

//------------------------------------------------------------------------------
vtkUnstructuredGrid* vtkH5UnstructuredGridReader::loadUnstructuredGridData(
  hid_t fileId, const std::string& path)
{
  vtkDebugMacro(<< "Reading vtk polygonal data...");
  // From here on each return has to close this group handle.
  hid_t group = H5Gopen2(fileId, path.c_str(), H5P_DEFAULT);
  if (group < 0)
  {
    return nullptr;
  }
  std::string type;
  if (Orvex::H5Lite::readStringAttribute(fileId, path, vtkH5DataLayout::DataObjectAttribute, type) < 0)
  {
    vtkErrorMacro(<< "Could not find the 'VTK_DATA_OBJECT' attribute for HDF group " << path
              << ". This is needed to read the file.");
    H5Gclose(group);
    return nullptr;
  }
  if (type != vtkH5DataLayout::UnstructuredGridType)
  {
    vtkErrorMacro(<< "HDF Group " << path << " is NOT type vtkUnstructuredGrid. It is " << type);
    H5Gclose(group);
    return nullptr;
  }

  // The new grid's reference passes to the caller on every return below; the failure returns above
  // happen before it exists and so have nothing to release.
  vtkUnstructuredGrid* grid = vtkUnstructuredGrid::New();
  this->ReadPoints(group, "POINTS", grid);

  vtkNew<vtkCellArray> cells;
  vtkNew<vtkIntArray> types;
  // The types are read only when the cells were filled. If either step fails, the grid is returned
  // with whatever points it has, and the attribute groups are not read.
  if (this->readCells(grid, group, cells, "CELLS") != 1 ||
    this->readCellTypes(grid, group, types, "CELL_TYPES") < 0)
  {
    if (grid->GetPoints() == nullptr)
    {
      vtkWarningMacro(<< "No points read!");
    }
    H5Gclose(group);
    return grid;
  }
  std::string problem;
  // More codes than cells is accepted; fewer would make the check below and SetCells read past the
  // end of the array.
  if (types->GetNumberOfValues() < cells->GetNumberOfCells())
  {
    vtkWarningMacro(<< "CELL_TYPES of HDF group " << path << " holds " << types->GetNumberOfValues()
              << " entries for " << cells->GetNumberOfCells()
              << " cells; the cells are not read");
  }
  else if (!CellTypesMatch(types->GetPointer(0), cells, problem))
  {
    vtkWarningMacro(<< "CELL_TYPES of HDF group " << path << " does not match CELLS: " << problem
              << "; the cells are not read");
  }
  else
  {
    // SetCells takes one code per cell from the raw pointer, and the links from points to cells
    // can only be built once the cells are in place.
    grid->SetCells(types->GetPointer(0), cells);
    grid->BuildLinks();
  }

  if (this->ReadAttributeGroups(grid, group) == 0)
  {
    H5Gclose(group);
    return grid;
  }
  if (grid->GetPoints() == nullptr)
  {
    vtkWarningMacro(<< "No points read!");
  }
  H5Gclose(group);
  return grid;
}

//------------------------------------------------------------------------------
int vtkH5UnstructuredGridReader::readCells(
  vtkUnstructuredGrid* grid, hid_t locId, vtkCellArray* cells, const std::string& name)
{
  // The grid's point count goes along with the dataset name, so the points must have been loaded
  // before this call.
  return this->ReadCellArray(locId, name, grid->GetNumberOfPoints(), cells);
}

//------------------------------------------------------------------------------
int vtkH5UnstructuredGridReader::readCellTypes(
  vtkUnstructuredGrid*, hid_t locId, vtkIntArray* types, const std::string& name)
{
  if (locId < 0)
  {
    return -1;
  }
  std::vector<hsize_t> dims;
  H5T_class_t classType = H5T_NO_CLASS;
  size_t typeSize = 0;
  if (Orvex::H5Lite::getDatasetInfo(locId, name, dims, classType, typeSize) < 0)
  {
    return -1;
  }
  if (dims.empty())
  {
    vtkDebugMacro(<< "vtkH5DataReader::ReadArray(): dims.size() == 0. This is REALLY BAD.");
    return -1;
  }
  hsize_t count = 1;
  for (hsize_t d : dims)
  {
    // Dividing the limit instead of multiplying first detects overflow before it happens, and the
    // d != 0 test avoids a division by zero. Dimensions {4, 5} give 20; with 64-bit ids, {2^62, 4}
    // is refused because 2^62 exceeds the limit divided by 4.
    if (d != 0 && count > static_cast<hsize_t>(std::numeric_limits<vtkIdType>::max()) / d)
    {
      return -1;
    }
    count *= d;
  }
  types->SetNumberOfComponents(1);
  types->SetNumberOfValues(static_cast<vtkIdType>(count));
  // An empty dataset counts as filled: it returns 0 without a read, and the caller then compares
  // zero codes with the number of cells.
  if (count == 0)
  {
    return 0;
  }
  return Orvex::H5Lite::readPointerDataset<int>(
    locId, name, types->GetPointer(0), static_cast<size_t>(count));
}
