/*
 * Serves numbered grains of an HDF5 file as unstructured grids in one multi-block output, together
 * with the neighbours a caller has selected. The information pass turns GrainId into a path and
 * refreshes NeighborList; the data pass rebuilds the path and hands the loading to the inherited
 * LoadGrains. Between the passes a caller can read NeighborList and fill SelectedNeighborList,
 * whose setters mark the reader modified so that the next update loads again.
 */
#include "vtkH5GrainReader.h"

#include "vtkAlgorithm.h"
#include "vtkDataObject.h"
#include "vtkExecutive.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkObjectFactory.h"
#include "vtkUnstructuredGrid.h"

#include <string>

vtkStandardNewMacro(vtkH5GrainReader);

//------------------------------------------------------------------------------
vtkH5GrainReader::vtkH5GrainReader()
{
  // Holds until UpdateGrainPath first runs; after that the path follows GrainId.
  this->SetHDFPath("/1");
}

vtkH5GrainReader::~vtkH5GrainReader() = default;

//------------------------------------------------------------------------------
void vtkH5GrainReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkH5GrainReader::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkMultiBlockDataSet");
  return 1;
}

vtkMultiBlockDataSet* vtkH5GrainReader::GetOutput()
{
  return this->GetOutput(0);
}

vtkMultiBlockDataSet* vtkH5GrainReader::GetOutput(int port)
{
  // Null when the output of that port is not a multi-block data set.
  return vtkMultiBlockDataSet::SafeDownCast(this->GetOutputDataObject(port));
}

void vtkH5GrainReader::SetOutput(vtkMultiBlockDataSet* output)
{
  this->GetExecutive()->SetOutputData(0, output);
}

//------------------------------------------------------------------------------
vtkIntArray* vtkH5GrainReader::GetNeighborList()
{
  return this->NeighborList;
}

int vtkH5GrainReader::GetNeighborList(int* out)
{
  // With a null `out` this just returns the count, so a caller can size its buffer first and then
  // call again.
  return CopyValues(this->NeighborList, out);
}

vtkIdType vtkH5GrainReader::GetNumberOfNeighbors()
{
  return this->NeighborList->GetNumberOfValues();
}

vtkIntArray* vtkH5GrainReader::GetSelectedNeighborList()
{
  return this->SelectedNeighborList;
}

int vtkH5GrainReader::GetSelectedNeighborList(int* out)
{
  return CopyValues(this->SelectedNeighborList, out);
}

vtkIdType vtkH5GrainReader::GetNumberOfSelectedNeighbors()
{
  return this->SelectedNeighborList->GetNumberOfValues();
}

void vtkH5GrainReader::SetNumberOfSelectedNeighbors(vtkIdType count)
{
  // Setting the count it already has returns false and leaves the modification time alone, so no
  // new data pass is triggered.
  if (ResizeSelection(this->SelectedNeighborList, count))
  {
    this->Modified();
  }
}

void vtkH5GrainReader::SetSelectedNeighborList(vtkIdType index, int value)
{
  // An index outside the count changes nothing and so does not mark the reader modified.
  if (SetSelectionValue(this->SelectedNeighborList, index, value))
  {
    this->Modified();
  }
}

int vtkH5GrainReader::checkNeighborValueIsSelected(int value)
{
  return HasValue(this->SelectedNeighborList, value);
}

//------------------------------------------------------------------------------
void vtkH5GrainReader::UpdateGrainPath()
{
  // GrainId 12 gives "/12".
  this->SetHDFPath(("/" + std::to_string(this->GrainId)).c_str());
}

int vtkH5GrainReader::loadNeighborListFromFile()
{
  this->UpdateGrainPath();
  return this->RefreshNeighborList(this->HDFPath, this->NeighborList);
}

//------------------------------------------------------------------------------
int vtkH5GrainReader::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // The result is dropped on purpose of the flow: a file or grain that does not open leaves the
  // information pass successful.
  this->loadNeighborListFromFile();
  // Every piece runs the data pass, so that all pieces get the same blocks.
  outputVector->GetInformationObject(0)->Set(vtkAlgorithm::CAN_HANDLE_PIECE_REQUEST(), 1);
  return 1;
}

int vtkH5GrainReader::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // GrainId may have changed since the path was last set.
  this->UpdateGrainPath();
  return this->LoadGrains(outputVector, this->HDFPath, this->LoadAllGrains,
    this->SelectedNeighborList, this->HDFError, "VTK_UNSTRUCTURED_GRID",
    [this](hid_t fileId, const std::string& path) -> vtkDataObject* {
      return this->loadUnstructuredGridData(fileId, path);
    },
    []() -> vtkDataObject* { return vtkUnstructuredGrid::New(); });
}
