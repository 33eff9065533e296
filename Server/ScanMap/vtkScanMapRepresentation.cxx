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
  vtkNew<vtkInformation> blockInformation;
  blockInformation->Set(vtkDataObject::DATA_OBJECT(), local ? block : empty.GetPointer());
  blockInformation->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), wholeExtent, 6);
  vtkNew<vtkInformationVector> blockVector;
  blockVector->Append(blockInformation);
  vtkInformationVector* blockInput[1] = { blockVector };
  const int status = this->Superclass::RequestData(request, blockInput, outputVector);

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
