#include "vtkScanMapRepresentation.h"

#include "vtkAlgorithm.h"                  // INPUT_REQUIRED_DATA_TYPE
#include "vtkCompositeDataSet.h"           // the scan's blocks
#include "vtkDataAssembly.h"               // the hierarchy of the blocks
#include "vtkDataAssemblyUtilities.h"      // selectors to block ids
#include "vtkDataObjectTreeIterator.h"     // the leaves of the input
#include "vtkImageData.h"                  // the drawn block
#include "vtkInformation.h"                // port information
#include "vtkInformationStringVectorKey.h" // INPUT_REQUIRED_DATA_TYPE
#include "vtkInformationVector.h"          // the block as the input
#include "vtkMath.h"                       // uninitialised bounds
#include "vtkMultiProcessController.h"     // bounds over all ranks
#include "vtkNew.h"                        // helpers
#include "vtkObjectFactory.h"              // vtkStandardNewMacro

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
    // An image (or, on a client, no data: the view delivers the slice).
    return this->Superclass::RequestData(request, inputVector, outputVector);
  }

  // The selected block stands in for the input; the slice is made of it alone.
  vtkImageData* block = this->SelectedBlock(input);
  vtkNew<vtkImageData> none;
  vtkNew<vtkInformation> blockInformation;
  blockInformation->Set(vtkDataObject::DATA_OBJECT(), block ? block : none.GetPointer());
  vtkNew<vtkInformationVector> blockVector;
  blockVector->Append(blockInformation);
  vtkInformationVector* blockInput[1] = { blockVector };
  const int status = this->Superclass::RequestData(request, blockInput, outputVector);

  // The bounds of the whole block (every rank's piece of it), which the view
  // needs to order the pieces when it composites them.
  double local[6] = { std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
    std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
    std::numeric_limits<double>::max(), std::numeric_limits<double>::max() };
  if (block && block->GetNumberOfPoints() > 0)
  {
    double bounds[6];
    block->GetBounds(bounds);
    for (int axis = 0; axis < 3; ++axis)
    {
      local[2 * axis] = bounds[2 * axis];
      local[2 * axis + 1] = -bounds[2 * axis + 1];
    }
  }
  double global[6];
  std::copy(local, local + 6, global);
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  if (controller && controller->GetNumberOfProcesses() > 1)
  {
    controller->AllReduce(local, global, 6, vtkCommunicator::MIN_OP);
  }
  if (global[0] <= -global[1])
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      this->WholeBounds[2 * axis] = global[2 * axis];
      this->WholeBounds[2 * axis + 1] = -global[2 * axis + 1];
    }
  }
  else
  {
    vtkMath::UninitializeBounds(this->WholeBounds);
  }
  return status;
}
