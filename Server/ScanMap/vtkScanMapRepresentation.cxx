#include "vtkScanMapRepresentation.h"

#include "vtkAlgorithm.h"                  // INPUT_REQUIRED_DATA_TYPE
#include "vtkCompositeDataSet.h"           // the scan's blocks
#include "vtkDataAssembly.h"               // the hierarchy of the blocks
#include "vtkDataAssemblyUtilities.h"      // selectors to block ids
#include "vtkDataObject.h"                 // field associations
#include "vtkFieldData.h"                  // field data of the slice
#include "vtkDataObjectTreeIterator.h"     // the leaves of the input
#include "vtkImageData.h"                  // the drawn block
#include "vtkInformation.h"                // port information
#include "vtkInformationStringVectorKey.h" // INPUT_REQUIRED_DATA_TYPE
#include "vtkInformationVector.h"          // the block as the input
#include "vtkMath.h"                       // uninitialised bounds
#include "vtkMultiProcessController.h"     // bounds over all ranks
#include "vtkNew.h"                        // helpers
#include "vtkObjectFactory.h"              // vtkStandardNewMacro
#include "vtkPointData.h"                  // the colour array
#include "vtkCellData.h"                   // the colour array of cells
#include "vtkStreamingDemandDrivenPipeline.h" // WHOLE_EXTENT

#include <algorithm>
#include <limits>

vtkStandardNewMacro(vtkScanMapRepresentation);

vtkScanMapRepresentation::vtkScanMapRepresentation() = default;

vtkScanMapRepresentation::~vtkScanMapRepresentation() = default;

void vtkScanMapRepresentation::AddBlockSelector(const char* selector)
{
  if (selector && *selector)
  {
    this->BlockSelectors.emplace_back(selector);
    this->MarkModified();
  }
}

void vtkScanMapRepresentation::RemoveAllBlockSelectors()
{
  if (!this->BlockSelectors.empty())
  {
    this->BlockSelectors.clear();
    this->MarkModified();
  }
}

void vtkScanMapRepresentation::SetInputArrayToProcess(
  int idx, int port, int connection, int fieldAssociation, const char* name)
{
  this->Superclass::SetInputArrayToProcess(idx, port, connection, fieldAssociation, name);
  const std::string colour = name ? name : "";
  if (idx == 0 && (colour != this->ColourArray || fieldAssociation != this->ColourAssociation))
  {
    // Another array to colour by: the slice is made again, of that array.
    this->ColourArray = colour;
    this->ColourAssociation = fieldAssociation;
    this->MarkModified();
  }
}

vtkSmartPointer<vtkImageData> vtkScanMapRepresentation::ColourArrayOnly(vtkImageData* image) const
{
  auto only = vtkSmartPointer<vtkImageData>::New();
  only->CopyStructure(image);
  only->GetFieldData()->ShallowCopy(image->GetFieldData());
  if (image->GetInformation()->Has(vtkDataObject::DATA_TIME_STEP()))
  {
    only->GetInformation()->Set(
      vtkDataObject::DATA_TIME_STEP(), image->GetInformation()->Get(vtkDataObject::DATA_TIME_STEP()));
  }
  const bool cells = this->ColourAssociation == vtkDataObject::FIELD_ASSOCIATION_CELLS;
  vtkDataSetAttributes* from =
    cells ? static_cast<vtkDataSetAttributes*>(image->GetCellData()) : image->GetPointData();
  vtkDataSetAttributes* to =
    cells ? static_cast<vtkDataSetAttributes*>(only->GetCellData()) : only->GetPointData();
  vtkAbstractArray* colours =
    this->ColourArray.empty() ? nullptr : from->GetAbstractArray(this->ColourArray.c_str());
  if (colours)
  {
    to->AddArray(colours);
  }
  else
  {
    // No colour array (a solid colour): the mapper still makes its texture
    // of the image's scalars, or fails to draw. An image without active
    // scalars (a scan's) lends it its first point array.
    vtkPointData* points = image->GetPointData();
    vtkDataArray* scalars = points->GetScalars();
    for (int i = 0; !scalars && i < points->GetNumberOfArrays(); ++i)
    {
      scalars = points->GetArray(i);
    }
    if (scalars)
    {
      only->GetPointData()->SetScalars(scalars);
    }
  }
  return only;
}

int vtkScanMapRepresentation::SliceOf(vtkImageData* image, const int wholeExtent[6],
  vtkInformation* request, vtkInformationVector* outputVector)
{
  vtkSmartPointer<vtkImageData> only = this->ColourArrayOnly(image);
  vtkNew<vtkInformation> imageInformation;
  imageInformation->Set(vtkDataObject::DATA_OBJECT(), only);
  imageInformation->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), wholeExtent, 6);
  vtkNew<vtkInformationVector> imageVector;
  imageVector->Append(imageInformation);
  vtkInformationVector* imageInput[1] = { imageVector };
  return this->Superclass::RequestData(request, imageInput, outputVector);
}

vtkDataObject* vtkScanMapRepresentation::GetRenderedDataObject(int)
{
  return this->SliceData;
}

int vtkScanMapRepresentation::FillInputPortInformation(int port, vtkInformation* info)
{
  if (!this->Superclass::FillInputPortInformation(port, info))
  {
    return 0;
  }
  info->Remove(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE());
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkCompositeDataSet");
  return 1;
}

vtkImageData* vtkScanMapRepresentation::SelectedBlock(vtkDataObject* input)
{
  auto* composite = vtkCompositeDataSet::SafeDownCast(input);
  if (!composite || this->BlockSelectors.empty())
  {
    return nullptr;
  }
  vtkNew<vtkDataAssembly> hierarchy;
  if (!vtkDataAssemblyUtilities::GenerateHierarchy(composite, hierarchy))
  {
    return nullptr;
  }
  const std::vector<unsigned int> ids = vtkDataAssemblyUtilities::GetSelectedCompositeIds(
    this->BlockSelectors, hierarchy, nullptr, /*leaf_nodes_only=*/true);
  vtkSmartPointer<vtkCompositeDataIterator> leaves;
  leaves.TakeReference(composite->NewIterator());
  leaves->SkipEmptyNodesOff();
  for (leaves->InitTraversal(); !leaves->IsDoneWithTraversal(); leaves->GoToNextItem())
  {
    if (std::find(ids.begin(), ids.end(), leaves->GetCurrentFlatIndex()) == ids.end())
    {
      continue;
    }
    if (auto* image = vtkImageData::SafeDownCast(leaves->GetCurrentDataObject()))
    {
      return image;
    }
  }
  return nullptr;
}

int vtkScanMapRepresentation::RequestData(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0], 0);
  if (!vtkCompositeDataSet::SafeDownCast(input))
  {
    vtkInformation* inputInformation = inputVector[0]->GetInformationObject(0);
    auto* image = vtkImageData::SafeDownCast(input);
    if (!image || !inputInformation ||
      !inputInformation->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()))
    {
      // On a client no data: the view delivers the slice.
      return this->Superclass::RequestData(request, inputVector, outputVector);
    }
    int wholeExtent[6];
    inputInformation->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), wholeExtent);
    return this->SliceOf(image, wholeExtent, request, outputVector);
  }

  // The selected block stands in for the input; the slice is made of it
  // alone. The slice is cut by the block's whole extent and the view orders
  // the pieces by its whole bounds: both over every rank's piece of it.
  vtkImageData* block = this->SelectedBlock(input);
  const bool local = block && block->GetNumberOfPoints() > 0;
  // Minima, and maxima negated, so that one minimum reduces both.
  const double none = std::numeric_limits<double>::max();
  double mine[12] = { none, none, none, none, none, none, none, none, none, none, none, none };
  if (local)
  {
    int extent[6];
    double bounds[6];
    block->GetExtent(extent);
    block->GetBounds(bounds);
    for (int axis = 0; axis < 3; ++axis)
    {
      mine[2 * axis] = extent[2 * axis];
      mine[2 * axis + 1] = -extent[2 * axis + 1];
      mine[6 + 2 * axis] = bounds[2 * axis];
      mine[6 + 2 * axis + 1] = -bounds[2 * axis + 1];
    }
  }
  double all[12];
  std::copy(mine, mine + 12, all);
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  if (controller && controller->GetNumberOfProcesses() > 1)
  {
    controller->AllReduce(mine, all, 12, vtkCommunicator::MIN_OP);
  }
  const bool anywhere = all[0] <= -all[1];
  int wholeExtent[6] = { 0, -1, 0, -1, 0, -1 };
  if (anywhere)
  {
    for (int i = 0; i < 6; ++i)
    {
      wholeExtent[i] = static_cast<int>(i % 2 ? -all[i] : all[i]);
    }
  }

  vtkNew<vtkImageData> empty;
  const int status = this->SliceOf(local ? block : empty.GetPointer(), wholeExtent, request, outputVector);

  if (anywhere)
  {
    for (int i = 0; i < 6; ++i)
    {
      this->WholeBounds[i] = i % 2 ? -all[6 + i] : all[6 + i];
    }
  }
  else
  {
    vtkMath::UninitializeBounds(this->WholeBounds);
  }
  return status;
}
