#include "vtkIPFFilter.h"

#include "common/EbsdColoring.h"      // the gamma table
#include "common/EbsdColoringBatch.h" // the colour keys over arrays
#include "common/EbsdLaueGroup.h"     // group numbers, crystal frames
#include "Server/ScanSource/EbsdArrayRanges.h" // range cache of the output's arrays
#include "Server/ScanSource/EbsdScanPhases.h" // phases published by the scan sources
#include "Server/ScanSource/EbsdScanArrays.h" // angle unit, integer arrays, names without case
#include "Server/Threading/ThreadBudget.h" // threads of the colouring loop

#include "vtkCompositeDataSet.h"   // NAME key of block metadata
#include "vtkDataArray.h"          // angle and colour arrays
#include "vtkDataSet.h"            // data-set input and output
#include "vtkFieldData.h"          // angle-unit marker
#include "vtkImageData.h"          // angle blocks and output
#include "vtkInformation.h"        // pipeline keys
#include "vtkInformationVector.h"  // pipeline keys
#include "vtkIntArray.h"           // Laue groups of the information pass
#include "vtkMultiBlockDataSet.h"  // input
#include "vtkObjectFactory.h"      // vtkStandardNewMacro
#include "vtkPointData.h"          // scalars of blocks and output
#include "vtkSMPTools.h"           // threaded colouring loop
#include "vtkStreamingDemandDrivenPipeline.h" // extent keys
#include "vtkStringArray.h"        // phase names of the information pass
#include "vtkUnsignedCharArray.h"  // colours of a data set

#include <algorithm> // std::min, std::max
#include <cctype>    // std::tolower
#include <cmath>     // std::lround
#include <string>
#include <vector>

vtkStandardNewMacro(vtkIPFFilter);

namespace
{
using EbsdScanArrays::AngleNames;

using EbsdScanArrays::InDegrees;
using EbsdScanArrays::LowerCase;

bool SameExtent(const int a[6], const int b[6])
{
  return std::equal(a, a + 6, b);
}

// Index of point (i, j, k) in an image of the given extent.
vtkIdType PointIndex(const int extent[6], int i, int j, int k)
{
  const vtkIdType nx = extent[1] - extent[0] + 1;
  const vtkIdType ny = extent[3] - extent[2] + 1;
  return (static_cast<vtkIdType>(k - extent[4]) * ny + (j - extent[2])) * nx + (i - extent[0]);
}

// Colours count consecutive points: the request's per-point arrays (angles,
// phase values, indexed flags) start at the run's first point.
struct SpanColourer
{
  EbsdIPFColoring Request;
  unsigned char* Rgb;

  void operator()(vtkIdType begin, vtkIdType end) const
  {
    if (end <= begin)
    {
      return;
    }
    EbsdColoringBatch::GenerateIPFColors(
      this->Request.span(static_cast<size_t>(begin), static_cast<size_t>(end - begin)),
      this->Rgb + 3 * begin);
  }
};

} // namespace

struct vtkIPFFilter::AngleBlocks
{
  vtkImageData* Image[3] = { nullptr, nullptr, nullptr };
  std::string Name[3];
  unsigned int Index[3] = { 0, 0, 0 };
  // The points' phase values and the Laue group of each value (null: every
  // point cubic), the indexed flags (null: every point indexed).
  vtkImageData* Phase = nullptr;
  std::vector<int> LaueOfValue;
  EbsdLaueGroup::Frame Frame = EbsdLaueGroup::Frame::XAlongA;
  vtkImageData* Indexed = nullptr;
};

namespace
{
bool Contains(const int outer[6], const int inner[6])
{
  for (int axis = 0; axis < 3; ++axis)
  {
    if (inner[2 * axis] < outer[2 * axis] || inner[2 * axis + 1] > outer[2 * axis + 1])
    {
      return false;
    }
  }
  return true;
}

// The image block named `name` whose scalars hold one value of `type` per
// point and which covers the extent, or null.
vtkImageData* ValueBlock(vtkMultiBlockDataSet* input, const std::string& name, int type, const int extent[6])
{
  for (unsigned int index = 0; index < input->GetNumberOfBlocks(); ++index)
  {
    vtkImageData* image = vtkImageData::SafeDownCast(input->GetBlock(index));
    if (!image || !input->HasMetaData(index) ||
      !input->GetMetaData(index)->Has(vtkCompositeDataSet::NAME()) ||
      name != input->GetMetaData(index)->Get(vtkCompositeDataSet::NAME()))
    {
      continue;
    }
    vtkDataArray* scalars = image->GetPointData()->GetScalars();
    if (scalars && scalars->GetDataType() == type && scalars->GetNumberOfComponents() == 1 &&
      scalars->GetNumberOfTuples() == image->GetNumberOfPoints() && Contains(image->GetExtent(), extent))
    {
      return image;
    }
    return nullptr;
  }
  return nullptr;
}

// True when every Laue group of the table is coloured with the cubic key:
// the points' phases then change no colour.
bool AllCubic(const std::vector<int>& laueOfValue)
{
  return std::all_of(laueOfValue.begin(), laueOfValue.end(),
    [](int group) { return EbsdLaueGroup::KeyOf(group) == EbsdLaueGroup::CubicHigh; });
}
} // namespace

//------------------------------------------------------------------------------
// The phase values and indexed flags that take part in the colouring of the
// extent: none for input without the phases a scan source publishes (cubic
// key, every point indexed), the phase values only with "From Phase", the
// flags only with masking.
void vtkIPFFilter::FindPhaseBlocks(vtkMultiBlockDataSet* input, AngleBlocks& blocks, const int extent[6])
{
  EbsdScanPhases::Phases phases;
  if (!EbsdScanPhases::Read(input, phases))
  {
    return;
  }
  if (this->CrystalSymmetry == FromPhase && !AllCubic(phases.LaueOfValue))
  {
    blocks.Phase = ValueBlock(input, phases.PhaseBlock, VTK_FLOAT, extent);
    if (blocks.Phase)
    {
      blocks.LaueOfValue = phases.LaueOfValue;
      blocks.Frame = phases.Frame == 1 ? EbsdLaueGroup::Frame::XAlongAStar : EbsdLaueGroup::Frame::XAlongA;
    }
    else
    {
      vtkWarningMacro("The phase block \"" << phases.PhaseBlock
                                            << "\" is missing or does not hold one float per point: "
                                               "every point is coloured with the cubic key.");
    }
  }
  if (this->MaskUnindexedPoints)
  {
    blocks.Indexed = ValueBlock(input, EbsdScanPhases::IndexedBlockName(), VTK_UNSIGNED_CHAR, extent);
  }
}

//------------------------------------------------------------------------------
vtkIPFFilter::vtkIPFFilter() = default;

//------------------------------------------------------------------------------
vtkDoubleArray* vtkIPFFilter::GetLaueGroupsInfo()
{
  return this->LaueGroupsInfo;
}

vtkStringArray* vtkIPFFilter::GetPhaseNamesInfo()
{
  return this->PhaseNamesInfo;
}
vtkIPFFilter::~vtkIPFFilter() = default;

//------------------------------------------------------------------------------
const char* vtkIPFFilter::OrientationColoring()
{
  return "Orientation Coloring";
}

//------------------------------------------------------------------------------
void vtkIPFFilter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkIPFFilter::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkMultiBlockDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  return 1;
}

//------------------------------------------------------------------------------
int vtkIPFFilter::FillOutputPortInformation(int port, vtkInformation* info)
{
  if (!this->Superclass::FillOutputPortInformation(port, info))
  {
    return 0;
  }
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkDataObject");
  return 1;
}

//------------------------------------------------------------------------------
// A multi-block input gives an image; a data set one of its own type.
int vtkIPFFilter::RequestDataObject(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0], 0);
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  if (!input)
  {
    return 0;
  }
  vtkDataObject* output = outInfo->Get(vtkDataObject::DATA_OBJECT());
  const bool multiBlock = vtkMultiBlockDataSet::SafeDownCast(input) != nullptr;
  if (!multiBlock && !vtkDataSet::SafeDownCast(input))
  {
    return 0;
  }
  const char* type = multiBlock ? "vtkImageData" : input->GetClassName();
  if (!output || std::string(output->GetClassName()) != type)
  {
    vtkSmartPointer<vtkDataObject> made;
    if (multiBlock)
    {
      made = vtkSmartPointer<vtkImageData>::New();
    }
    else
    {
      made.TakeReference(input->NewInstance());
    }
    outInfo->Set(vtkDataObject::DATA_OBJECT(), made);
  }
  return 1;
}

//------------------------------------------------------------------------------
// The output image carries the scan's whole extent, origin and spacing, which
// the sources publish on their multi-block output: without a whole extent the
// host renders the image blank. Keys the input stops publishing are removed.
int vtkIPFFilter::RequestInformation(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkInformationIntegerVectorKey* wholeExtent = vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT();
  if (inInfo && inInfo->Has(wholeExtent))
  {
    outInfo->CopyEntry(inInfo, wholeExtent);
  }
  else
  {
    outInfo->Remove(wholeExtent);
  }
  for (vtkInformationDoubleVectorKey* key : { vtkDataObject::ORIGIN(), vtkDataObject::SPACING() })
  {
    if (inInfo && inInfo->Has(key))
    {
      outInfo->CopyEntry(inInfo, key);
    }
    else
    {
      outInfo->Remove(key);
    }
  }

  // The phases of the input, for the panel's legend.
  EbsdScanPhases::Phases phases;
  EbsdScanPhases::ReadInformation(inInfo, phases);
  this->LaueGroupsInfo->Reset();
  this->PhaseNamesInfo->Reset();
  for (size_t i = 0; i < phases.LaueGroups.size(); ++i)
  {
    this->LaueGroupsInfo->InsertNextValue(phases.LaueGroups[i]);
    this->PhaseNamesInfo->InsertNextValue(phases.Names[i]);
  }
  return 1;
}

//------------------------------------------------------------------------------
bool vtkIPFFilter::FindAngleBlocks(vtkDataObject* input, AngleBlocks& blocks)
{
  vtkMultiBlockDataSet* multiBlock = vtkMultiBlockDataSet::SafeDownCast(input);
  const unsigned int count = multiBlock->GetNumberOfBlocks();
  for (unsigned int index = 0; index < count; ++index)
  {
    vtkImageData* image = vtkImageData::SafeDownCast(multiBlock->GetBlock(index));
    if (!image)
    {
      vtkDebugMacro("Dataset Block was NOT a vtkImageData type. Moving to next block");
      continue;
    }
    // A block without a name matches none of the angle names.
    if (!multiBlock->HasMetaData(index) ||
      !multiBlock->GetMetaData(index)->Has(vtkCompositeDataSet::NAME()))
    {
      continue;
    }
    const std::string name = multiBlock->GetMetaData(index)->Get(vtkCompositeDataSet::NAME());
    const std::string lower = LowerCase(name);
    for (int which = 0; which < 3; ++which)
    {
      if (lower == AngleNames[which])
      {
        blocks.Image[which] = image;
        blocks.Name[which] = name;
        blocks.Index[which] = index;
      }
    }
  }
  return blocks.Image[0] && blocks.Image[1] && blocks.Image[2];
}

//------------------------------------------------------------------------------
bool vtkIPFFilter::CheckAngleBlock(const AngleBlocks& blocks, int which)
{
  vtkImageData* image = blocks.Image[which];
  vtkDataArray* scalars = image->GetPointData()->GetScalars();
  if (!scalars || scalars->GetDataType() != VTK_FLOAT || scalars->GetNumberOfComponents() != 1 ||
    scalars->GetNumberOfTuples() != image->GetNumberOfPoints())
  {
    vtkErrorMacro("Block " << blocks.Index[which] << " (\"" << blocks.Name[which]
                           << "\") does not hold one 32-bit float per point as its scalars.");
    return false;
  }
  return true;
}

//------------------------------------------------------------------------------
int vtkIPFFilter::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  if (vtkDataSet* dataSet = vtkDataSet::GetData(inputVector[0], 0))
  {
    vtkDataSet* out = vtkDataSet::GetData(outInfo);
    return out ? this->ColourDataSet(dataSet, out) : 0;
  }
  vtkMultiBlockDataSet* input = vtkMultiBlockDataSet::GetData(inputVector[0], 0);
  vtkImageData* output = vtkImageData::GetData(outInfo);
  if (!input || !output)
  {
    return 0;
  }
  if (input->GetNumberOfBlocks() == 0)
  {
    // Nothing at all (under MPI: a rank whose source failed and said so).
    output->Initialize();
    return 1;
  }
  if (input->GetNumberOfBlocks() <= 2)
  {
    vtkErrorMacro("3 Datasets MUST be inside the MultiBlock data set to use.");
    return 0;
  }
  AngleBlocks blocks;
  if (!this->FindAngleBlocks(input, blocks))
  {
    vtkErrorMacro("One of the phi data sets was NULL. This can not be.");
    return 0;
  }
  for (int which = 0; which < 3; ++which)
  {
    if (!this->CheckAngleBlock(blocks, which))
    {
      return 0;
    }
  }
  if (!this->GammaTableOk())
  {
    return 0;
  }

  // The requested extent (without a whole extent upstream the executive asks
  // for an empty one, which means the phi block's extent), cut down to what
  // the three angle images hold: only points that have angles are coloured,
  // and under MPI, where every rank is asked for the whole extent, each rank
  // gives the rows of its own piece.
  int extent[6];
  blocks.Image[1]->GetExtent(extent);
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT()))
  {
    int requested[6];
    outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), requested);
    if (requested[0] <= requested[1] && requested[2] <= requested[3] && requested[4] <= requested[5])
    {
      std::copy(requested, requested + 6, extent);
    }
  }
  for (int which = 0; which < 3; ++which)
  {
    const int* e = blocks.Image[which]->GetExtent();
    for (int axis = 0; axis < 3; ++axis)
    {
      extent[2 * axis] = std::max(extent[2 * axis], e[2 * axis]);
      extent[2 * axis + 1] = std::min(extent[2 * axis + 1], e[2 * axis + 1]);
    }
  }
  if (extent[0] > extent[1] || extent[2] > extent[3] || extent[4] > extent[5])
  {
    // Nothing in common: the empty extent (an extent empty on one axis only
    // would give a negative point count).
    const int empty[6] = { 0, -1, 0, -1, 0, -1 };
    std::copy(empty, empty + 6, extent);
  }
  output->SetExtent(extent);
  output->SetSpacing(blocks.Image[1]->GetSpacing());
  output->SetOrigin(blocks.Image[1]->GetOrigin());
  output->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
  vtkDataArray* colours = output->GetPointData()->GetScalars();
  colours->SetName(OrientationColoring());
  output->GetPointData()->SetActiveScalars(OrientationColoring());

  this->FindPhaseBlocks(input, blocks, extent);

  if (!this->Colour(blocks, output, InDegrees(input->GetFieldData())))
  {
    // Aborted between slices: a partly coloured image is no result.
    vtkErrorMacro("The colouring was aborted before all "
      << output->GetNumberOfPoints() << " points were coloured; the output is empty.");
    output->Initialize();
    return 0;
  }
  EbsdArrayRanges::Cache(colours);
  return 1;
}

//------------------------------------------------------------------------------
void vtkIPFFilter::SetUpRequest(EbsdIPFColoring& request, bool degrees) const
{
  request.direction[0] = this->RollingDirection ? 1.0f : 0.0f;
  request.direction[1] = (!this->RollingDirection && this->TransverseDirection) ? 1.0f : 0.0f;
  request.direction[2] = (!this->RollingDirection && !this->TransverseDirection) ? 1.0f : 0.0f;
  request.degrees = degrees;
  request.gamma = this->UseGammaCorrection ? this->GammaTable : nullptr;
  request.laueGroup = EbsdLaueGroup::CubicHigh;
  for (int c = 0; c < 3; ++c)
  {
    const double value = std::min(1.0, std::max(0.0, this->UnindexedColor[c]));
    request.unindexedColor[c] = static_cast<unsigned char>(std::lround(value * 255.0));
  }
}

//------------------------------------------------------------------------------
bool vtkIPFFilter::GammaTableOk()
{
  if (this->UseGammaCorrection &&
    !EbsdColoring::BuildGammaTable(this->GammaCorrectionFactor, this->GammaTable))
  {
    vtkErrorMacro("GammaCorrectionFactor " << this->GammaCorrectionFactor
                                           << " is outside the accepted range: greater than 0 "
                                              "and at most "
                                           << EbsdColoring::MaxGammaCorrectionFactor() << ".");
    return false;
  }
  return true;
}

//------------------------------------------------------------------------------
int vtkIPFFilter::ColourDataSet(vtkDataSet* input, vtkDataSet* output)
{
  vtkPointData* points = input->GetPointData();
  const vtkIdType count = input->GetNumberOfPoints();
  if (count == 0 && points->GetNumberOfArrays() == 0)
  {
    // Nothing at all (under MPI: a rank whose source failed and said so).
    output->CopyStructure(input);
    return 1;
  }
  vtkDataArray* angles[3];
  vtkDataArray* bad = nullptr;
  switch (EbsdScanArrays::FindAngleArrays(points, count, angles, bad))
  {
    case EbsdScanArrays::AngleArrays::Missing:
      vtkErrorMacro("The input has no point arrays Phi1, Phi and Phi2 (the Euler angles of each point) "
                    "and is no multi-block of the scan sources.");
      return 0;
    case EbsdScanArrays::AngleArrays::NotFloat:
      vtkErrorMacro("Point array \"" << bad->GetName() << "\" does not hold one 32-bit float per point.");
      return 0;
    case EbsdScanArrays::AngleArrays::Found:
      break;
  }
  if (!this->GammaTableOk())
  {
    return 0;
  }

  SpanColourer colourer;
  EbsdIPFColoring& request = colourer.Request;
  this->SetUpRequest(request, InDegrees(input->GetFieldData()));
  request.phi1 = static_cast<const float*>(angles[0]->GetVoidPointer(0));
  request.phi = static_cast<const float*>(angles[1]->GetVoidPointer(0));
  request.phi2 = static_cast<const float*>(angles[2]->GetVoidPointer(0));
  EbsdScanPhases::Phases phases;
  std::vector<int> laueOfValue;
  if (EbsdScanPhases::Read(input, phases))
  {
    if (this->CrystalSymmetry == FromPhase && !AllCubic(phases.LaueOfValue))
    {
      vtkDataArray* values = points->GetArray(phases.PhaseBlock.c_str());
      const bool fits = values && values->GetNumberOfComponents() == 1 && values->GetNumberOfTuples() == count;
      if (fits && values->GetDataType() == VTK_INT)
      {
        request.phases = static_cast<const int*>(values->GetVoidPointer(0));
      }
      else if (fits && values->GetDataType() == VTK_FLOAT)
      {
        request.phaseValues = static_cast<const float*>(values->GetVoidPointer(0));
      }
      else
      {
        vtkWarningMacro("The phase array \"" << phases.PhaseBlock
                                              << "\" is missing or does not hold one int or float per point: "
                                                 "every point is coloured with the cubic key.");
      }
      if (request.phases || request.phaseValues)
      {
        laueOfValue = phases.LaueOfValue;
        request.laueOfPhase = laueOfValue.data();
        request.phaseCount = laueOfValue.size();
        request.frame =
          phases.Frame == 1 ? EbsdLaueGroup::Frame::XAlongAStar : EbsdLaueGroup::Frame::XAlongA;
      }
    }
    vtkDataArray* indexed = this->MaskUnindexedPoints ? points->GetArray(EbsdScanPhases::IndexedBlockName()) : nullptr;
    if (indexed && indexed->GetDataType() == VTK_UNSIGNED_CHAR && indexed->GetNumberOfComponents() == 1 &&
      indexed->GetNumberOfTuples() == count)
    {
      request.indexed = static_cast<const unsigned char*>(indexed->GetVoidPointer(0));
    }
  }

  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName(OrientationColoring());
  colours->SetNumberOfComponents(3);
  colours->SetNumberOfTuples(count);
  colourer.Rgb = colours->GetPointer(0);
  if (count > 0 &&
    !ThreadBudget::ForInSlices(this, count, 1, [&](vtkIdType begin, vtkIdType end) { colourer(begin, end); }))
  {
    // Aborted between slices: a partly coloured data set is no result.
    vtkErrorMacro("The colouring was aborted before all " << count
                                                          << " points were coloured; the output is empty.");
    output->Initialize();
    return 0;
  }
  output->ShallowCopy(input);
  output->GetPointData()->AddArray(colours);
  EbsdArrayRanges::Cache(colours);
  return 1;
}

//------------------------------------------------------------------------------
// Colours the output, whose extent lies inside the three angle images. When
// all the images' extents equal the output's the points are one linear run;
// otherwise each row is a run of its own. False when the pass was aborted
// before every point was coloured.
bool vtkIPFFilter::Colour(const AngleBlocks& blocks, vtkImageData* output, bool degrees)
{
  const int* outExtent = output->GetExtent();
  const vtkIdType outPoints = output->GetNumberOfPoints();
  if (outPoints == 0)
  {
    return true;
  }
  SpanColourer colourer;
  colourer.Rgb = static_cast<unsigned char*>(output->GetScalarPointer());
  EbsdIPFColoring& request = colourer.Request;
  this->SetUpRequest(request, degrees);
  if (blocks.Phase)
  {
    request.laueOfPhase = blocks.LaueOfValue.data();
    request.phaseCount = blocks.LaueOfValue.size();
    request.frame = blocks.Frame;
  }

  // The per-point arrays: the three angles, then the phase values and the
  // indexed flags when they take part.
  vtkImageData* images[5] = { blocks.Image[0], blocks.Image[1], blocks.Image[2], blocks.Phase,
    blocks.Indexed };
  const void* data[5] = { nullptr, nullptr, nullptr, nullptr, nullptr };
  bool linear = true;
  for (int which = 0; which < 5; ++which)
  {
    if (!images[which])
    {
      continue;
    }
    data[which] = images[which]->GetPointData()->GetScalars()->GetVoidPointer(0);
    linear = linear && SameExtent(outExtent, images[which]->GetExtent());
  }
  // The bytes of one value of each array: floats, and one byte per flag.
  const vtkIdType valueSize[5] = { 4, 4, 4, 4, 1 };
  auto at = [&](int which, vtkIdType index) {
    return static_cast<const void*>(static_cast<const char*>(data[which]) + index * valueSize[which]);
  };
  auto aim = [&](EbsdIPFColoring& r, const vtkIdType index[5]) {
    r.phi1 = static_cast<const float*>(at(0, index[0]));
    r.phi = static_cast<const float*>(at(1, index[1]));
    r.phi2 = static_cast<const float*>(at(2, index[2]));
    r.phaseValues = data[3] ? static_cast<const float*>(at(3, index[3])) : nullptr;
    r.indexed = data[4] ? static_cast<const unsigned char*>(at(4, index[4])) : nullptr;
  };

  if (linear)
  {
    const vtkIdType zero[5] = { 0, 0, 0, 0, 0 };
    aim(request, zero);
    return ThreadBudget::ForInSlices(
      this, outPoints, 1, [&](vtkIdType begin, vtkIdType end) { colourer(begin, end); });
  }

  // One run per row, rows shared out among the threads.
  const vtkIdType rowLength = outExtent[1] - outExtent[0] + 1;
  const vtkIdType ny = outExtent[3] - outExtent[2] + 1;
  const vtkIdType rows = ny * (outExtent[5] - outExtent[4] + 1);
  return ThreadBudget::ForInSlices(this, rows, rowLength, [&](vtkIdType begin, vtkIdType end) {
    for (vtkIdType row = begin; row < end; ++row)
    {
      const int j = outExtent[2] + static_cast<int>(row % ny);
      const int k = outExtent[4] + static_cast<int>(row / ny);
      vtkIdType index[5] = { 0, 0, 0, 0, 0 };
      for (int which = 0; which < 5; ++which)
      {
        if (images[which])
        {
          index[which] = PointIndex(images[which]->GetExtent(), outExtent[0], j, k);
        }
      }
      SpanColourer run = colourer;
      aim(run.Request, index);
      run.Rgb = colourer.Rgb + 3 * PointIndex(outExtent, outExtent[0], j, k);
      run(0, rowLength);
    }
  });
}
