/*
 * Switches a source's output between a multi-block of images and one image that holds the arrays
 * of all blocks. MakeOutput fixes the type in the data object pass; in the data pass the source
 * fills what PassBlocks returns and hands it to Finish. No state is kept between the calls: the
 * later ones tell the layout from the output's type alone.
 */
#include "EbsdOutputLayout.h"

#include "vtkCompositeDataSet.h"   // NAME key of block metadata
#include "vtkDataArray.h"          // point arrays
#include "vtkFieldData.h"          // field data
#include "vtkImageData.h"          // image layout
#include "vtkInformation.h"        // output information
#include "vtkInformationVector.h"  // output information
#include "vtkMultiBlockDataSet.h"  // blocks layout
#include "vtkPointData.h"          // point arrays

namespace EbsdOutputLayout
{
const char* DataTypeName()
{
  return "vtkDataObject";
}

bool MakeOutput(vtkInformationVector* outputVector, int layout)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkDataObject* current = outInfo->Get(vtkDataObject::DATA_OBJECT());
  // Any value other than Image, also one outside the enum, gives the multi-block.
  const bool image = layout == Image;
  if (current && current->IsA(image ? "vtkImageData" : "vtkMultiBlockDataSet"))
  {
    return false;
  }
  vtkSmartPointer<vtkDataObject> output;
  if (image)
  {
    output = vtkSmartPointer<vtkImageData>::New();
  }
  else
  {
    output = vtkSmartPointer<vtkMultiBlockDataSet>::New();
  }
  outInfo->Set(vtkDataObject::DATA_OBJECT(), output);
  return true;
}

vtkSmartPointer<vtkMultiBlockDataSet> PassBlocks(vtkDataObject* output)
{
  if (auto* blocks = vtkMultiBlockDataSet::SafeDownCast(output))
  {
    return blocks;
  }
  if (vtkImageData::SafeDownCast(output))
  {
    return vtkSmartPointer<vtkMultiBlockDataSet>::New();
  }
  return nullptr;
}

bool IsImage(vtkDataObject* output)
{
  return vtkImageData::SafeDownCast(output) != nullptr;
}

void Finish(vtkMultiBlockDataSet* blocks, vtkDataObject* output)
{
  if (auto* image = vtkImageData::SafeDownCast(output))
  {
    ToImage(blocks, image);
  }
}

void ToImage(vtkMultiBlockDataSet* blocks, vtkImageData* image)
{
  // Drops the arrays of the previous pass, which AddArray would otherwise leave beside the new
  // ones.
  image->Initialize();
  bool structured = false;
  vtkPointData* points = image->GetPointData();
  for (unsigned int b = 0; b < blocks->GetNumberOfBlocks(); ++b)
  {
    vtkImageData* block = vtkImageData::SafeDownCast(blocks->GetBlock(b));
    if (!block)
    {
      continue;
    }
    if (!structured)
    {
      image->CopyStructure(block);
      structured = true;
    }
    // HasMetaData comes first because GetMetaData would create an empty entry for a block without
    // one.
    const char* name = blocks->HasMetaData(b) && blocks->GetMetaData(b)->Has(vtkCompositeDataSet::NAME())
      ? blocks->GetMetaData(b)->Get(vtkCompositeDataSet::NAME())
      : nullptr;
    vtkPointData* blockPoints = block->GetPointData();
    vtkDataArray* scalars = blockPoints->GetScalars();
    for (int a = 0; a < blockPoints->GetNumberOfArrays(); ++a)
    {
      vtkAbstractArray* array = blockPoints->GetAbstractArray(a);
      if (!array)
      {
        continue;
      }
      // The rename must come before AddArray, which replaces an array of the same name: columns
      // that are all called "Data" would leave only the last one in the image.
      if (array == scalars && name)
      {
        array->SetName(name);
      }
      points->AddArray(array);
    }
  }
  // Has to follow Initialize, which clears the image's field data as well.
  image->GetFieldData()->ShallowCopy(blocks->GetFieldData());
}
} // namespace EbsdOutputLayout
