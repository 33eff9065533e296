/*
 * Reads a range of slices of an .h5ebsd volume and gives them as one stack of images or blocks.
 * The information pass drops the cached volume and reads the file again; the data pass reuses that
 * volume through ReadVolumeValues while the file name is unchanged. Both passes run SelectedRange
 * and Geometry, so the published extent and the filled one rest on the same slices. The data pass
 * maps layers to file slices by stacking order, lets the library load the columns straight into
 * the output's arrays, then adds phases, the indexed mask and slice numbers.
 */
#include "vtkH5EbsdVolumeReader.h"

#include "Server/ScanSource/EbsdArrayRanges.h" // range cache of the output's arrays
#include "Server/ScanSource/EbsdOutputLayout.h" // the output's layout
#include "Server/ScanSource/EbsdScanPhases.h" // phases and indexed points of the output
#include "Server/ScanSource/EbsdScanSource.h" // blocks, extents, pieces, published information
#include "common/EbsdLaueGroup.h"             // phase Laue group symbols
#include "common/MessageSink.h"              // the library's messages
#include "ebsd/EbsdConstants.h"               // block and column names
#include "ebsd/H5AngVolumeReader.h"           // .ang slices
#include "ebsd/H5CtfVolumeReader.h"           // .ctf slices
#include "ebsd/H5EbsdVolumeReader.h"          // loadColumns
#include "ebsd/ScanPhases.h"                  // phases of the first slice
#include "ebsd/TSL/AngFields.h"                // the ten .ang columns

#include "vtkCompositeDataSet.h"   // NAME key of block metadata
#include "vtkFieldData.h"          // angle-unit marker, slice indices
#include "vtkFloatArray.h"         // block scalars
#include "vtkImageData.h"          // blocks
#include "vtkInformation.h"        // pipeline keys
#include "vtkInformationVector.h"  // pipeline keys
#include "vtkIntArray.h"           // markers
#include "vtkMultiBlockDataSet.h"  // output
#include "vtkNew.h"                // arrays
#include "vtkObjectFactory.h"      // vtkStandardNewMacro
#include "vtkPointData.h"          // Good Voxels
#include "vtkStringArray.h"        // phases
#include "vtkUnsignedCharArray.h"  // Good Voxels

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

vtkStandardNewMacro(vtkH5EbsdVolumeReader);

namespace
{
std::string StackingName(int order)
{
  if (order == Ebsd::LowToHigh)
  {
    return Ebsd::StackingOrder::LowToHigh;
  }
  if (order == Ebsd::HighToLow)
  {
    return Ebsd::StackingOrder::HighToLow;
  }
  return Ebsd::StackingOrder::UnknownStackingOrder;
}
} // namespace

// What one reading of the file leaves for later calls. ReadVolumeValues fills it, and the data
// pass takes the volume, phases and stacking order from here instead of opening the file again.
struct vtkH5EbsdVolumeReader::Internals
{
  // The file whose volume values the members hold ("" before the first).
  std::string ReadFile;
  // True only after a reading that found a volume with at least one point in each direction; a
  // failed reading leaves it false, so the next call tries again.
  bool Valid = false;
  // Chooses the column set, the name of the phase column, the field data marker and the way
  // indexed points are found.
  bool Ang = true;
  int StackingOrder = 0;
  H5EbsdVolumeReader::Pointer Volume;
  ScanPhases Phases;
  vtkNew<vtkStringArray> PhaseTexts;
};

//------------------------------------------------------------------------------
vtkH5EbsdVolumeReader::vtkH5EbsdVolumeReader()
  : ZStart(INT_MIN)
  , ZEnd(INT_MAX)
  , Internal(new Internals)
{
  this->SetNumberOfInputPorts(0);
  this->SetNumberOfOutputPorts(1);
}

vtkH5EbsdVolumeReader::~vtkH5EbsdVolumeReader()
{
  // AssignText and the string setters own these texts as char arrays, so they are released here
  // with delete[].
  for (char** text : { &this->FileName, &this->StackingOrder, &this->Manufacturer })
  {
    delete[] * text;
    *text = nullptr;
  }
  delete this->Internal;
}

//------------------------------------------------------------------------------
void vtkH5EbsdVolumeReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Filename: " << (this->FileName ? this->FileName : "(none)") << "\n";
  os << indent << "ZStart: " << this->ZStart << "\n";
  os << indent << "ZEnd: " << this->ZEnd << "\n";
  for (const std::string& filter : this->QualityFilters)
  {
    os << indent << "QualityFilter: " << filter << "\n";
  }
}

//------------------------------------------------------------------------------
void vtkH5EbsdVolumeReader::AddQualityFilter(const char* text)
{
  // The text is only stored here. It is parsed in RequestData, so a malformed filter is reported
  // by the data pass and not by this call. A null text is kept as an empty one.
  this->QualityFilters.emplace_back(text ? text : "");
  this->Modified();
}

void vtkH5EbsdVolumeReader::RemoveAllQualityFilters()
{
  // Clearing an already empty list leaves the modification time alone, so the pipeline does not
  // run again for nothing.
  if (!this->QualityFilters.empty())
  {
    this->QualityFilters.clear();
    this->Modified();
  }
}

const char* vtkH5EbsdVolumeReader::GetQualityFilter(int index) const
{
  // The pointer refers to the stored string and holds only until the filter list changes. An index
  // outside the list gives null.
  return index >= 0 && index < this->GetNumberOfQualityFilters()
    ? this->QualityFilters[static_cast<size_t>(index)].c_str()
    : nullptr;
}

vtkStringArray* vtkH5EbsdVolumeReader::GetPhases()
{
  // The same array object is returned throughout the reader's life; each new reading empties and
  // refills it. The reader keeps ownership.
  return this->Internal->PhaseTexts;
}

//------------------------------------------------------------------------------
int vtkH5EbsdVolumeReader::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), EbsdOutputLayout::DataTypeName());
  return 1;
}

//------------------------------------------------------------------------------
int vtkH5EbsdVolumeReader::RequestDataObject(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // Every information pass publishes the keys again: a new output needs
  // nothing more.
  EbsdOutputLayout::MakeOutput(outputVector, this->OutputLayout);
  return 1;
}

//------------------------------------------------------------------------------
bool vtkH5EbsdVolumeReader::ReadVolumeValues()
{
  Internals& in = *this->Internal;
  const std::string file = this->FileName ? this->FileName : "";
  // A data pass that follows a successful information pass on the same file ends here, with the
  // members still holding that file's values.
  if (in.Valid && file == in.ReadFile)
  {
    return true;
  }
  // Everything is reset before the first return that can fail, so after an error the getters show
  // zeros and no texts instead of the values of the file before.
  in.Valid = false;
  in.ReadFile = file;
  in.Volume = nullptr;
  in.Phases = ScanPhases();
  in.PhaseTexts->Initialize();
  std::fill(this->Dimensions, this->Dimensions + 3, 0);
  std::fill(this->Resolution, this->Resolution + 3, 0.0);
  std::fill(this->SliceRange, this->SliceRange + 2, 0);
  EbsdScanSource::AssignText(this->StackingOrder, nullptr);
  EbsdScanSource::AssignText(this->Manufacturer, nullptr);
  this->RotateSlice = this->ReorderArray = this->AlignEulers = 0;
  if (file.empty())
  {
    vtkErrorMacro("FileName must be specified");
    return false;
  }

  H5EbsdVolumeReader::Pointer volume = H5EbsdVolumeReader::NewForFile(file);
  if (!volume)
  {
    vtkErrorMacro("Error reading the .h5ebsd volume '" << file << "'");
    return false;
  }
  int x = 0, y = 0, z = 0;
  float xr = 0, yr = 0, zr = 0;
  volume->getDimsAndResolution(x, y, z, xr, yr, zr);
  this->Dimensions[0] = x;
  this->Dimensions[1] = y;
  this->Dimensions[2] = z;
  this->Resolution[0] = xr;
  this->Resolution[1] = yr;
  this->Resolution[2] = zr;
  this->SliceRange[0] = volume->getZStart();
  this->SliceRange[1] = volume->getZEnd();
  in.StackingOrder = volume->getStackingOrder();
  EbsdScanSource::AssignText(this->StackingOrder, StackingName(in.StackingOrder));
  EbsdScanSource::AssignText(this->Manufacturer, volume->getManufacturer());
  this->RotateSlice = volume->getRotateSlice() ? 1 : 0;
  this->ReorderArray = volume->getReorderArray() ? 1 : 0;
  this->AlignEulers = volume->getAlignEulers() ? 1 : 0;

  // The concrete type of the volume tells which format the slices have, and each format has its
  // own phase list to convert.
  if (auto ang = std::dynamic_pointer_cast<H5AngVolumeReader>(volume))
  {
    in.Ang = true;
    in.Phases = ScanPhases::FromAng(ang->getPhases());
  }
  else if (auto ctf = std::dynamic_pointer_cast<H5CtfVolumeReader>(volume))
  {
    in.Ang = false;
    in.Phases = ScanPhases::FromCtf(ctf->getPhases());
  }
  for (const ScanPhase& phase : in.Phases.getPhases())
  {
    // One line of text per phase: index 1 and name Nickel give "1 Nickel (", then the Laue group
    // symbol and ")".
    std::ostringstream text;
    text << phase.index << " " << phase.name << " (" << EbsdLaueGroup::Symbol(phase.laueGroup) << ")";
    in.PhaseTexts->InsertNextValue(text.str());
  }

  // An empty direction would give an extent ending at -1. The dimensions stay set for the message
  // and the getters, but Valid stays false and the volume is not kept.
  if (x <= 0 || y <= 0 || z <= 0)
  {
    vtkErrorMacro("The .h5ebsd volume '" << file << "' has " << x << " x " << y << " x " << z
                                         << " points: nothing to read");
    return false;
  }
  in.Volume = volume;
  in.Valid = true;
  return true;
}

//------------------------------------------------------------------------------
bool vtkH5EbsdVolumeReader::SelectedRange(int& first, int& last)
{
  // INT_MIN and INT_MAX, the constructor's values, stand for the file's own ends. With slices 1 to
  // 50, ZStart 10 and ZEnd left at INT_MAX, the range is 10 to 50.
  first = this->ZStart == INT_MIN ? this->SliceRange[0] : this->ZStart;
  last = this->ZEnd == INT_MAX ? this->SliceRange[1] : this->ZEnd;
  // Both ends are inclusive. A range that reaches outside the file is refused, not cut to fit, so
  // a wrong setting does not quietly give fewer slices.
  if (first < this->SliceRange[0] || last > this->SliceRange[1] || first > last)
  {
    vtkErrorMacro("ZStart " << first << " and ZEnd " << last << " are not a range of the slices "
                            << this->SliceRange[0] << " to " << this->SliceRange[1] << " of '"
                            << this->Internal->ReadFile << "'");
    return false;
  }
  return true;
}

namespace
{
// Whole extent, origin and spacing of the slices first to last: layer 0 at
// the height it has in the whole stack.
void Geometry(const int dims[3], const double resolution[3], const int fileRange[2], bool lowToHigh,
  int first, int last, int whole[6], double origin[3], double spacing[3])
{
  whole[0] = 0;
  whole[1] = dims[0] - 1;
  whole[2] = 0;
  whole[3] = dims[1] - 1;
  whole[4] = 0;
  // Extents count points from 0 and include their end: slices 10 to 20 become layers 0 to 10,
  // eleven in all.
  whole[5] = last - first;
  std::copy(resolution, resolution + 3, spacing);
  origin[0] = origin[1] = 0.0;
  // Counts the slices of the file that lie under layer 0. For slices 10 to 20 of 1 to 50 that is 9
  // when the stack runs low to high, and 50 - 20 = 30 otherwise, where slice 50 lies at the
  // bottom. With a z resolution of 0.5 the origin is 4.5 or 15.
  const int below = lowToHigh ? first - fileRange[0] : fileRange[1] - last;
  origin[2] = static_cast<double>(below) * resolution[2];
}

void ClearOutput(vtkInformationVector* outputVector)
{
  // Data of an earlier pass must not remain visible after a failed one.
  if (vtkDataObject* output = vtkDataObject::GetData(outputVector, 0))
  {
    output->Initialize();
  }
}
} // namespace

//------------------------------------------------------------------------------
int vtkH5EbsdVolumeReader::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // The library's messages (of the volume and its slice readers) go to the
  // output window as this source's.
  const Orvex::ScopedMessageSink messages(EbsdScanSource::MessagesOf(this));
  int first = 0, last = 0;
  // The file is read again on each pass: a file replaced under the same name
  // (a reload) gives its own dimensions, never the old ones.
  this->Internal->Valid = false;
  if (!this->ReadVolumeValues() || !this->SelectedRange(first, last))
  {
    ClearOutput(outputVector);
    return 0;
  }
  int whole[6];
  double origin[3], spacing[3];
  Geometry(this->Dimensions, this->Resolution, this->SliceRange,
    this->Internal->StackingOrder == Ebsd::LowToHigh, first, last, whole, origin, spacing);
  EbsdScanSource::PublishInformation(outputVector->GetInformationObject(0), whole, origin, spacing);
  EbsdScanPhases::PublishInformation(outputVector->GetInformationObject(0), this->Internal->Phases);
  return 1;
}

//------------------------------------------------------------------------------
int vtkH5EbsdVolumeReader::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  const Orvex::ScopedMessageSink messages(EbsdScanSource::MessagesOf(this));
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkDataObject* output = vtkDataObject::GetData(outInfo);
  // The pass fills a multi-block in both layouts, and EbsdOutputLayout::Finish hands it to the
  // real output at the end. Errors before that point therefore empty the output itself, not only
  // the blocks.
  const vtkSmartPointer<vtkMultiBlockDataSet> blockOutput = EbsdOutputLayout::PassBlocks(output);
  if (!blockOutput)
  {
    vtkDebugMacro("Could Not Downcast vtkMultiBlock");
    return 0;
  }
  int first = 0, last = 0;
  // The range is checked again because this pass works from the current settings and needs first
  // and last for its own geometry.
  if (!this->ReadVolumeValues() || !this->SelectedRange(first, last))
  {
    output->Initialize();
    return 0;
  }
  Internals& in = *this->Internal;
  const bool lowToHigh = in.StackingOrder == Ebsd::LowToHigh;
  int whole[6];
  double origin[3], spacing[3];
  Geometry(this->Dimensions, this->Resolution, this->SliceRange, lowToHigh, first, last, whole,
    origin, spacing);
  int extent[6];
  EbsdScanSource::PassExtent(outInfo, whole, extent, 2);
  // The piece's layers must be whole layers of the volume: a request for a
  // part of a layer still reads and gives whole layers.
  if (!EbsdScanSource::IsEmpty(extent))
  {
    // Only the x and y bounds are replaced; the z bounds keep the layers asked for. An empty
    // extent is left as it is, because widening it would turn a piece without points into one with
    // some.
    std::copy(whole, whole + 4, extent);
  }

  // The blocks of every volume (those of the scan source), then, as the
  // scan source does, one for each column the .ang slices store past the
  // tenth, under its name.
  std::vector<EbsdScanSource::Column> blocks =
    in.Ang ? EbsdScanSource::AngColumns() : EbsdScanSource::CtfColumns();
  if (in.Ang)
  {
    const std::vector<std::string> ten = AngFields().getFieldNames();
    // Extra columns are found by name, so their order in the file decides only the order of the
    // added blocks.
    for (const std::string& name : in.Volume->getColumnNames())
    {
      if (std::find(ten.begin(), ten.end(), name) == ten.end())
      {
        blocks.push_back({ name, name });
      }
    }
  }
  const std::string phaseColumn = in.Ang ? Ebsd::Ang::PhaseData : Ebsd::Ctf::Phase;
  const bool empty = EbsdScanSource::IsEmpty(extent);
  // The cast comes first so that the whole product is formed in vtkIdType; a large volume can hold
  // more points than an int can count. For 100 x 50 points and extent layers 2 to 5 this gives
  // 20000.
  const vtkIdType points = empty
    ? 0
    : static_cast<vtkIdType>(this->Dimensions[0]) * this->Dimensions[1] * (extent[5] - extent[4] + 1);

  // One float array per block; int columns (the phase, band contrast) are
  // read as ints and turned into floats afterwards.
  std::vector<vtkSmartPointer<vtkFloatArray>> arrays;
  // One entry per block, left empty for float columns; the code below tells int columns from float
  // ones by that. The outer vector has its full size from the start and each entry is resized
  // once, before its address goes into the request, so those addresses stay valid during the load.
  std::vector<std::vector<int32_t>> ints(blocks.size());
  vtkNew<vtkUnsignedCharArray> good;
  H5EbsdColumnRequest request;
  // The layers published; the load refuses a file whose slices no longer fit.
  request.xPoints = this->Dimensions[0];
  request.yPoints = this->Dimensions[1];
  for (size_t b = 0; b < blocks.size(); ++b)
  {
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetNumberOfValues(points);
    arrays.push_back(array);
    // The request's columns and arrays run in parallel: entry b of one names the data written to
    // entry b of the other, so both must be appended in the same turn of the loop.
    request.columns.push_back(blocks[b].Field);
    if (in.Volume->getColumnType(blocks[b].Field) == Ebsd::Int32)
    {
      ints[b].resize(static_cast<size_t>(points));
      request.arrays.push_back(ints[b].data());
    }
    else
    {
      request.arrays.push_back(array->GetPointer(0));
    }
  }
  // Filters are parsed and checked against the slices' columns before anything is loaded, so one
  // bad filter stops the pass without the cost of reading.
  for (const std::string& text : this->QualityFilters)
  {
    std::string reason;
    QualityMetricFilter::Pointer filter = QualityMetricFilter::FromText(text, reason);
    const std::vector<std::string> names = in.Volume->getColumnNames();
    if (!filter)
    {
      vtkErrorMacro("Quality filter \"" << text << "\": " << reason);
      output->Initialize();
      return 0;
    }
    if (std::find(names.begin(), names.end(), filter->getFieldName()) == names.end())
    {
      vtkErrorMacro("Quality filter \"" << text << "\": the slices have no column '"
                                        << filter->getFieldName() << "'");
      output->Initialize();
      return 0;
    }
    request.filters.push_back(filter);
  }
  // The mask is requested and allocated only when there is a filter to fill it; without filters
  // the output has no "Good Voxels" array.
  if (!request.filters.empty())
  {
    good->SetName("Good Voxels");
    good->SetNumberOfValues(points);
    request.goodVoxels = good->GetPointer(0);
  }

  this->UpdateProgress(0.0);
  int loaded = 0;
  if (!empty)
  {
    // Turns layers into the file's slice numbers. For slices 10 to 20 and layers 0 to 3, a low to
    // high stack reads 10 to 13. Otherwise layer 0 is slice 20, and the same layers read 17 to 20.
    // The bounds swap in that case, which keeps zStart no greater than zEnd.
    request.zStart = lowToHigh ? first + extent[4] : last - extent[5];
    request.zEnd = lowToHigh ? first + extent[5] : last - extent[4];
    request.progress = [this](int done, int total) {
      // Loading takes the bar to 0.95 at most; the rest is left for building the output after it.
      this->UpdateProgress(0.95 * static_cast<double>(done) / static_cast<double>(total));
      // Returning false asks the load to stop, which comes back as -2 below.
      return !this->CheckAbort();
    };
    loaded = in.Volume->loadColumns(request);
  }
  // Tested before the general error check, because -2 is negative too and would otherwise be
  // reported as a read error.
  if (loaded == -2)
  {
    // Aborted between slices: a half volume is no result.
    vtkErrorMacro("The reading of '" << in.ReadFile << "' was aborted before its slices "
                                     << request.zStart << " to " << request.zEnd
                                     << " were all read; the output is empty.");
    output->Initialize();
    return 0;
  }
  if (loaded < 0)
  {
    vtkErrorMacro("Error reading the slices " << request.zStart << " to " << request.zEnd << " of '"
                                              << in.ReadFile << "'");
    output->Initialize();
    return 0;
  }

  // Reached only when the load succeeded or the piece is empty. An empty piece still gets its
  // blocks, names and field data, with arrays of no values, so the output has the same structure
  // for every piece.
  output->Initialize();
  blockOutput->Initialize();
  blockOutput->SetNumberOfBlocks(static_cast<unsigned int>(blocks.size()));
  // The image layout keeps the phase column's ints.
  const bool intPhase = EbsdOutputLayout::IsImage(output);
  for (size_t b = 0; b < blocks.size(); ++b)
  {
    vtkSmartPointer<vtkImageData> image = EbsdScanSource::GeometryImage(extent, origin, spacing);
    vtkSmartPointer<vtkDataArray> values = arrays[b];
    // Only the phase column in the image layout stays int. Other int columns, and the phase in the
    // block layout, are turned into floats in the array already made for them. Float columns need
    // neither step, since the load wrote into their arrays directly.
    if (intPhase && blocks[b].Field == phaseColumn && !ints[b].empty())
    {
      auto phaseValues = vtkSmartPointer<vtkIntArray>::New();
      phaseValues->SetNumberOfValues(points);
      std::copy(ints[b].begin(), ints[b].end(), phaseValues->GetPointer(0));
      values = phaseValues;
    }
    else if (!ints[b].empty())
    {
      std::transform(ints[b].begin(), ints[b].end(), arrays[b]->GetPointer(0),
        [](int32_t value) { return static_cast<float>(value); });
    }
    // The mask goes on the phase block alone, so it appears once in the output and not once per
    // column.
    if (blocks[b].Field == phaseColumn && !request.filters.empty())
    {
      image->GetPointData()->AddArray(good);
    }
    EbsdScanSource::SetDataScalars(image, values);
    const unsigned int index = static_cast<unsigned int>(b);
    blockOutput->SetBlock(index, image);
    blockOutput->GetMetaData(index)->Set(vtkCompositeDataSet::NAME(), blocks[b].Name.c_str());
  }
  vtkNew<vtkIntArray> marker;
  // The marker is 1 for .ang slices and 2 for .ctf slices. The array has no name, so it cannot be
  // looked up by one.
  marker->InsertNextValue(in.Ang ? 1 : 2);
  blockOutput->GetFieldData()->AddArray(marker);

  // The phases and the indexed points, as the scan sources give them.
  vtkNew<vtkUnsignedCharArray> indexedValues;
  // One byte per point, sized like the columns, so an empty piece gives an empty mask.
  indexedValues->SetNumberOfValues(points);
  unsigned char* indexed = indexedValues->GetPointer(0);
  if (in.Ang)
  {
    // Finds a column's loaded floats by its name in the file, and gives null when no block holds
    // that column.
    auto column = [&](const std::string& name) {
      for (size_t b = 0; b < blocks.size(); ++b)
      {
        if (blocks[b].Field == name)
        {
          return static_cast<const float*>(arrays[b]->GetPointer(0));
        }
      }
      return static_cast<const float*>(nullptr);
    };
    ScanPhases::MarkIndexedAng(column(Ebsd::Ang::ConfidenceIndex), column(Ebsd::Ang::Phi1),
      column(Ebsd::Ang::Phi), column(Ebsd::Ang::Phi2), static_cast<size_t>(points), indexed);
  }
  else
  {
    const size_t phaseIndex = static_cast<size_t>(std::find_if(blocks.begin(), blocks.end(),
      [&](const EbsdScanSource::Column& b) { return b.Field == phaseColumn; }) - blocks.begin());
    // The marks are taken from the column's ints, not from the converted floats, so this counts on
    // the .ctf phase being stored as an int column.
    ScanPhases::MarkIndexedCtf(ints[phaseIndex].data(), static_cast<size_t>(points), indexed);
  }
  // The mask gets an image of its own with the same extent, origin and spacing, so its points
  // coincide with those of the column blocks.
  vtkSmartPointer<vtkImageData> indexedBlock = EbsdScanSource::GeometryImage(extent, origin, spacing);
  EbsdScanSource::SetDataScalars(indexedBlock, indexedValues);
  // The column list must contain the phase column, since the result of the search is used without
  // a test. The lookup goes by Field, the name in the file, while the output is addressed by Name,
  // the block's name.
  const EbsdScanSource::Column& phaseBlock = *std::find_if(blocks.begin(), blocks.end(),
    [&](const EbsdScanSource::Column& b) { return b.Field == phaseColumn; });
  EbsdScanPhases::AddToOutput(blockOutput, in.Phases, phaseBlock.Name, indexedBlock);
  // The slices this pass read, as the file numbers them, in layer order.
  vtkNew<vtkIntArray> sliceIndices;
  sliceIndices->SetName("Slice Indices");
  // Layer 0 holds the highest slice here, so slices read as 17, 18, 19, 20 are listed as 20, 19,
  // 18, 17, and entry i then belongs to the i-th layer of this piece.
  if (!lowToHigh)
  {
    std::reverse(request.slicesRead.begin(), request.slicesRead.end());
  }
  for (int slice : request.slicesRead)
  {
    sliceIndices->InsertNextValue(slice);
  }
  blockOutput->GetFieldData()->AddArray(sliceIndices);
  // Comes after the last block and field array has been added, because this call carries the
  // blocks' content into the output.
  EbsdOutputLayout::Finish(blockOutput, output);
  // The ranges are taken from the finished output, once its arrays have their final values.
  EbsdArrayRanges::CachePointData(output);
  this->UpdateProgress(1.0);
  return 1;
}
