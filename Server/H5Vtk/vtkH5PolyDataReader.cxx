/*
 * Rebuilds a vtkPolyData from one group of an HDF5 file. RequestData hands the file handling to
 * LoadIntoOutput of the base class and gives it loadPolyData as a callback. That method checks the
 * type of the group, then reads points, cells and attributes in this order, since the cells are
 * read against the number of points. A group that cannot be opened or has the wrong type yields
 * null, while missing points or cells lead to warnings.
 */
#include "vtkH5PolyDataReader.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "vtkH5DataLayout.h"

#include "vtkCellArray.h"
#include "vtkDataObject.h"
#include "vtkExecutive.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkObjectFactory.h"
#include "vtkPolyData.h"


vtkStandardNewMacro(vtkH5PolyDataReader);

//------------------------------------------------------------------------------
vtkH5PolyDataReader::vtkH5PolyDataReader() = default;

vtkH5PolyDataReader::~vtkH5PolyDataReader()
{
  // The string setter owns a copy of the path; setting null releases it.
  this->SetHDFPath(nullptr);
}

//------------------------------------------------------------------------------
void vtkH5PolyDataReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkH5PolyDataReader::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkPolyData");
  return 1;
}

//------------------------------------------------------------------------------
vtkPolyData* vtkH5PolyDataReader::GetOutput()
{
  return this->GetOutput(0);
}

vtkPolyData* vtkH5PolyDataReader::GetOutput(int port)
{
  // The cast gives null when the port holds no poly data.
  return vtkPolyData::SafeDownCast(this->GetOutputDataObject(port));
}

void vtkH5PolyDataReader::SetOutput(vtkPolyData* output)
{
  this->GetExecutive()->SetOutputData(0, output);
}

//------------------------------------------------------------------------------
int vtkH5PolyDataReader::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // The lambda captures `this` so that the virtual loadPolyData is used, which lets a subclass
  // change how the object is built.
  return this->LoadIntoOutput(outputVector, this->HDFPath, this->HDFError,
    [this](hid_t fileId, const std::string& path) -> vtkDataObject* {
      return this->loadPolyData(fileId, path);
    });
}

//------------------------------------------------------------------------------
vtkPolyData* vtkH5PolyDataReader::loadPolyData(hid_t fileId, const std::string& path)
{
  vtkDebugMacro(<< "Reading vtk polygonal data...");
  hid_t group = Orvex::H5Utilities::openHDF5Object(fileId, path);
  if (group <= 0)
  {
    if (!Orvex::H5Utilities::exists(fileId, path))
    {
      // The object asked for is not optional: say that it is missing.
      vtkErrorMacro(<< "Error: There is no HDF object " << path << " in the file.");
    }
    return nullptr;
  }
  std::string type;
  // The attribute is looked up from the file by path, not through the opened group; both name the
  // same object. The group still has to be closed on the early returns below.
  if (Orvex::H5Lite::readStringAttribute(fileId, path, vtkH5DataLayout::DataObjectAttribute, type) < 0)
  {
    vtkErrorMacro(<< "Could not find the 'VTK_DATA_OBJECT' attribute for HDF group " << path
              << ". This is needed to read the file.");
    Orvex::H5Utilities::closeHDF5Object(group);
    return nullptr;
  }
  if (type != vtkH5DataLayout::PolyDataType)
  {
    vtkErrorMacro(<< "HDF Group " << path << " is NOT type vtkPolyData. It is " << type);
    Orvex::H5Utilities::closeHDF5Object(group);
    return nullptr;
  }

  // New() gives a reference count of one, which passes to the caller together with the returned
  // pointer.
  vtkPolyData* polyData = vtkPolyData::New();
  // Points come first because readCells passes their number on to ReadCellArray; read later, the
  // cells would be given a count of 0.
  this->ReadPoints(group, "POINTS", polyData);

  struct
  {
    const char* Name;
    void (vtkPolyData::*Install)(vtkCellArray*);
  } const cellSets[] = {
    { "VERTICES", &vtkPolyData::SetVerts },
    { "LINES", &vtkPolyData::SetLines },
    { "POLYGONS", &vtkPolyData::SetPolys },
    { "TRIANGLE_STRIPS", &vtkPolyData::SetStrips },
  };
  bool anyCells = false;
  for (const auto& set : cellSets)
  {
    vtkNew<vtkCellArray> cells;
    // A result other than 1 leaves that cell set of the poly data untouched, and a single set that
    // was read is enough to avoid the topology warning.
    if (this->readCells(polyData, group, cells, set.Name) == 1)
    {
      (polyData->*set.Install)(cells);
      anyCells = true;
    }
  }
  // Links map points to the cells that use them, so they are built after the four cell sets are in
  // place.
  polyData->BuildLinks(0);

  // When the attributes fail, the geometry read so far is still returned instead of null, and the
  // two warnings below are skipped.
  if (this->ReadAttributeGroups(polyData, group) == 0)
  {
    Orvex::H5Utilities::closeHDF5Object(group);
    return polyData;
  }
  if (polyData->GetPoints() == nullptr)
  {
    vtkWarningMacro(<< "No points read!");
  }
  if (!anyCells)
  {
    vtkWarningMacro(<< "No topology read!");
  }
  Orvex::H5Utilities::closeHDF5Object(group);
  return polyData;
}

//------------------------------------------------------------------------------
int vtkH5PolyDataReader::readCells(
  vtkPolyData* polyData, hid_t locId, vtkCellArray* cells, const std::string& name)
{
  return this->ReadCellArray(locId, name, polyData->GetNumberOfPoints(), cells);
}
