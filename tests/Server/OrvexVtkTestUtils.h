#pragma once
// Helpers of the pipeline-class tests: catching the error texts a VTK object
// reports, and building the scan sources' multi-block layout by hand.

#include "vtkCommand.h"
#include "vtkCompositeDataSet.h"
#include "vtkFloatArray.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkObject.h"
#include "vtkPointData.h"
#include "vtkSmartPointer.h"

#include <string>
#include <vector>

namespace OrvexVtkTest
{
// Records the error and warning texts of the objects it observes (and keeps
// them off the output window).
class MessageCatcher : public vtkCommand
{
public:
  static MessageCatcher* New() { return new MessageCatcher; }

  void Execute(vtkObject*, unsigned long event, void* callData) override
  {
    const std::string text = callData ? static_cast<const char*>(callData) : "";
    (event == vtkCommand::ErrorEvent ? Errors : Warnings).push_back(text);
  }

  void Observe(vtkObject* object)
  {
    object->AddObserver(vtkCommand::ErrorEvent, this);
    object->AddObserver(vtkCommand::WarningEvent, this);
  }

  bool HasError(const std::string& part) const
  {
    for (const std::string& e : Errors)
    {
      if (e.find(part) != std::string::npos)
      {
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> Errors;
  std::vector<std::string> Warnings;
};

// A float image of the given extent whose scalars "Data" hold values.
inline vtkSmartPointer<vtkImageData> FloatImage(const int extent[6], const std::vector<float>& values)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetExtent(const_cast<int*>(extent));
  image->AllocateScalars(VTK_FLOAT, 1);
  vtkDataArray* scalars = image->GetPointData()->GetScalars();
  scalars->SetName("Data");
  for (vtkIdType i = 0; i < scalars->GetNumberOfTuples() && i < static_cast<vtkIdType>(values.size()); ++i)
  {
    scalars->SetTuple1(i, values[i]);
  }
  return image;
}

inline void SetBlock(vtkMultiBlockDataSet* multiBlock, unsigned int index, vtkDataObject* block, const char* name)
{
  multiBlock->SetBlock(index, block);
  if (name)
  {
    multiBlock->GetMetaData(index)->Set(vtkCompositeDataSet::NAME(), name);
  }
}
} // namespace OrvexVtkTest
