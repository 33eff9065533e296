/*
 * Serves numbered grains of an HDF5 file as poly data in one multi-block output, together with
 * selected neighbours or all indexed grains. The information pass derives the path from GrainId
 * and refreshes NeighborList; the data pass derives it again and leaves the loading to the
 * inherited LoadGrains. SelectedNeighborList is the state that links caller and data pass: its
 * setters mark the reader modified when they change something, so the next update loads again.
 */
#include "vtkH5TiGrainReader.h"

#include "vtkAlgorithm.h"
#include "vtkDataObject.h"
#include "vtkExecutive.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkObjectFactory.h"
#include "vtkPolyData.h"

#include <string>

vtkStandardNewMacro(vtkH5TiGrainReader);

//------------------------------------------------------------------------------
vtkH5TiGrainReader::vtkH5TiGrainReader()
{
  // Matches the default GrainId of 1; UpdateGrainPath replaces it before a pass reads the file.
  this->SetHDFPath("/1");
}

vtkH5TiGrainReader::~vtkH5TiGrainReader() = default;

//------------------------------------------------------------------------------
void vtkH5TiGrainReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkH5TiGrainReader::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkMultiBlockDataSet");
  return 1;
}

vtkMultiBlockDataSet* vtkH5TiGrainReader::GetOutput()
{
  return this->GetOutput(0);
}

vtkMultiBlockDataSet* vtkH5TiGrainReader::GetOutput(int port)
{
  // Null when the output of that port is not a multi-block data set.
  return vtkMultiBlockDataSet::SafeDownCast(this->GetOutputDataObject(port));
}

void vtkH5TiGrainReader::SetOutput(vtkMultiBlockDataSet* output)
{
  this->GetExecutive()->SetOutputData(0, output);
}

//------------------------------------------------------------------------------
vtkIntArray* vtkH5TiGrainReader::GetNeighborList()
{
  return this->NeighborList;
}

int vtkH5TiGrainReader::GetNeighborList(int* out)
{
  // A null `out` copies nothing and still returns the count, which lets a caller size its buffer
  // first.
  return CopyValues(this->NeighborList, out);
}

vtkIdType vtkH5TiGrainReader::GetNumberOfNeighbors()
{
  return this->NeighborList->GetNumberOfValues();
}

vtkIntArray* vtkH5TiGrainReader::GetSelectedNeighborList()
{
  return this->SelectedNeighborList;
}

int vtkH5TiGrainReader::GetSelectedNeighborList(int* out)
{
  return CopyValues(this->SelectedNeighborList, out);
}

vtkIdType vtkH5TiGrainReader::GetNumberOfSelectedNeighbors()
{
  return this->SelectedNeighborList->GetNumberOfValues();
}

void vtkH5TiGrainReader::SetNumberOfSelectedNeighbors(vtkIdType count)
{
  // Marked modified only on a real change of the count, so repeating the same count does not cause
  // another data pass.
  if (ResizeSelection(this->SelectedNeighborList, count))
  {
    this->Modified();
  }
}

void vtkH5TiGrainReader::SetSelectedNeighborList(vtkIdType index, int value)
{
  // False for an index outside the count; set the count before the values.
  if (SetSelectionValue(this->SelectedNeighborList, index, value))
  {
    this->Modified();
  }
}

int vtkH5TiGrainReader::checkNeighborValueIsSelected(int value)
{
  return HasValue(this->SelectedNeighborList, value);
}

//------------------------------------------------------------------------------
void vtkH5TiGrainReader::UpdateGrainPath()
{
  // GrainId 7 gives "/7".
  this->SetHDFPath(("/" + std::to_string(this->GrainId)).c_str());
}

int vtkH5TiGrainReader::loadNeighborListFromFile()
{
  // The path must be current before the list is read, as GrainId may have changed since.
  this->UpdateGrainPath();
  return this->RefreshNeighborList(this->HDFPath, this->NeighborList);
}

//------------------------------------------------------------------------------
int vtkH5TiGrainReader::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // The result is not checked, so a grain that does not open does not fail the information pass.
  this->loadNeighborListFromFile();
  // Every piece runs the data pass, so that all pieces get the same blocks.
  outputVector->GetInformationObject(0)->Set(vtkAlgorithm::CAN_HANDLE_PIECE_REQUEST(), 1);
  return 1;
}

int vtkH5TiGrainReader::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  this->UpdateGrainPath();
  // The type text is what other pieces compare with a grain's stored type before they add an empty
  // block. Both callbacks return a new reference that LoadGrains takes over.
  return this->LoadGrains(outputVector, this->HDFPath, this->LoadAllGrains,
    this->SelectedNeighborList, this->HDFError, "VTK_POLYDATA",
    [this](hid_t fileId, const std::string& path) -> vtkDataObject* {
      return this->loadPolyData(fileId, path);
    },
    []() -> vtkDataObject* { return vtkPolyData::New(); });
}
