#include "vtkCtfReader.h"

#include "Server/ScanSource/EbsdArrayRanges.h" // range cache of the output's arrays
#include "Server/ScanSource/EbsdOutputLayout.h" // the output's layout
#include "Server/ScanSource/EbsdScanPhases.h" // phases and indexed points of the output
#include "Server/ScanSource/EbsdScanSource.h" // blocks, extents, origin options
#include "ebsd/EbsdConstants.h"               // block names
#include "ebsd/ScanPhases.h"                   // phases, Laue groups, indexed points
#include "ebsd/HKL/CtfReader.h"               // the .ctf reader

#include "vtkInformation.h"       // pipeline keys
#include "vtkInformationVector.h" // pipeline keys
#include "vtkObjectFactory.h"     // vtkStandardNewMacro

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

vtkStandardNewMacro(vtkCtfReader);

using EbsdScanSource::AssignText;
using EbsdScanSource::SameText;

//------------------------------------------------------------------------------
vtkCtfReader::vtkCtfReader()
{
  this->SetNumberOfInputPorts(0);
  this->SetNumberOfOutputPorts(1);
}

vtkCtfReader::~vtkCtfReader()
{
  // Both strings come from the set-string macro or AssignText and belong to this object, so they
  // are released here.
  for (char** text : { &this->FileName, &this->CurrentFileName })
  {
    delete[] * text;
    *text = nullptr;
  }
}

//------------------------------------------------------------------------------
void vtkCtfReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Filename: " << (this->FileName ? this->FileName : "(none)") << "\n";
}

//------------------------------------------------------------------------------
int vtkCtfReader::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), EbsdOutputLayout::DataTypeName());
  return 1;
}

//------------------------------------------------------------------------------
int vtkCtfReader::RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  if (EbsdOutputLayout::MakeOutput(outputVector, this->OutputLayout))
  {
    // A new output carries none of the keys the information pass published:
    // the next one reads the header again and publishes them.
    AssignText(this->CurrentFileName, nullptr);
  }
  return 1;
}

//------------------------------------------------------------------------------
template <typename Reader>
void vtkCtfReader::CopyHeaderValues(const Reader& reader)
{
  // Called after a successful read in both passes. SetPipelineWholeExtent works from these
  // members, so an extent computed before this call still describes the previous header.
  this->XStep = reader.getXStep();
  this->YStep = reader.getYStep();
  this->NumOddCols = reader.getXCells();
  this->NumRows = reader.getYCells();
}

//------------------------------------------------------------------------------
CtfReader* vtkCtfReader::NewScanReader()
{
  return new CtfReader;
}

//------------------------------------------------------------------------------
// A missing or non-positive YCells gives the zero extent as a missing XCells
// does, never an inverted one.
int vtkCtfReader::SetPipelineWholeExtent(int extent[6])
{
  // Extents are inclusive point indices, hence the minus one: 200 columns and 100 rows give 0 to
  // 199, 0 to 99 and 0 to 0.
  std::fill(extent, extent + 6, 0);
  if (this->NumOddCols >= 1 && this->NumRows >= 1)
  {
    extent[1] = this->NumOddCols - 1;
    extent[3] = this->NumRows - 1;
  }
  return 1;
}

//------------------------------------------------------------------------------
int vtkCtfReader::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  if (SameText(this->FileName, this->CurrentFileName))
  {
    return 1;
  }
  const std::unique_ptr<CtfReader> scanReader(this->NewScanReader());
  CtfReader& reader = *scanReader;
  EbsdScanSource::ReportMessages(reader, this);
  reader.setFileName(this->FileName ? this->FileName : "");
  EbsdScanSource::ApplyOptions(reader,
    EbsdScanSource::OptionsFromOrigin(this->UpperRight, this->UpperLeft, this->LowerLeft, this->LowerRight));
  if (EbsdScanSource::TimedRead(
        EbsdScanSource::ReadHeaderEvent, [&reader] { return reader.readHeaderOnly(); }) < 0)
  {
    vtkErrorMacro("Error reading Ctf file header");
    this->InformationFailed = true;
    return EbsdScanSource::FailedInformation(outputVector->GetInformationObject(0));
  }
  this->CopyHeaderValues(reader);

  int extent[6];
  this->SetPipelineWholeExtent(extent);
  EbsdScanSource::PublishInformation(outputVector->GetInformationObject(0), extent, this->XStep, this->YStep);
  EbsdScanPhases::PublishInformation(outputVector->GetInformationObject(0), ScanPhases::Of(reader));
  // Recorded only now, so that a failed pass is tried again, and without
  // Modified(): a pass must not mark its own algorithm changed.
  AssignText(this->CurrentFileName, this->FileName);
  this->InformationFailed = false;
  return 1;
}

//------------------------------------------------------------------------------
int vtkCtfReader::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  // Made first: whatever ends this pass, its rank exchange is made.
  EbsdScanSource::SharedPass shared(outInfo);
  if (!this->FileName)
  {
    vtkDebugMacro("FileName must be specified");
    return 0;
  }
  vtkDataObject* output = vtkDataObject::GetData(outInfo);
  vtkSmartPointer<vtkMultiBlockDataSet> blocks = EbsdOutputLayout::PassBlocks(output);
  if (!blocks)
  {
    vtkDebugMacro("Could Not Downcast vtkMultiBlock");
    return 0;
  }
  if (this->InformationFailed)
  {
    vtkErrorMacro("No data read: the header of " << this->FileName << " could not be read");
    return EbsdScanSource::FailedData(output);
  }

  this->UpdateProgress(0.0);
  const std::unique_ptr<CtfReader> scanReader(this->NewScanReader());
  CtfReader& reader = *scanReader;
  EbsdScanSource::ReportMessages(reader, this);
  reader.setFileName(this->FileName);
  EbsdScanSource::ApplyOptions(reader,
    EbsdScanSource::OptionsFromOrigin(this->UpperRight, this->UpperLeft, this->LowerLeft, this->LowerRight));
  EbsdScanSource::ReportReadProgress(reader, this);
  EbsdScanSource::UseThreads(reader);
  // The rows of this pass's piece, from the grid the information pass found.
  int whole[6];
  int extent[6];
  this->SetPipelineWholeExtent(whole);
  EbsdScanSource::PassExtent(outInfo, whole, extent);
  EbsdScanSource::ReadOnlyRows(reader, whole, extent);
  shared.Share(reader);
  if (EbsdScanSource::TimedRead(EbsdScanSource::ReadFileEvent, [&reader] { return reader.readFile(); }) < 0)
  {
    vtkErrorMacro("Error reading CtfFile");
    return EbsdScanSource::FailedData(output);
  }
  const int informed[6] = { whole[0], whole[1], whole[2], whole[3], whole[4], whole[5] };
  this->CopyHeaderValues(reader);
  this->UpdateProgress(0.8);

  this->SetPipelineWholeExtent(whole);
  EbsdScanSource::PassExtent(outInfo, whole, extent);
  if (!std::equal(whole, whole + 6, informed) && reader.getNumberOfRowsHeld() < static_cast<size_t>(this->NumRows))
  {
    // The file changed since the information pass: the rows read are not
    // the piece's. Read it whole.
    reader.setRowRange(0, 0);
    EbsdScanSource::Alone(reader);
    if (EbsdScanSource::TimedRead(
          EbsdScanSource::ReadFileEvent, [&reader] { return reader.readFile(); }) < 0)
    {
      vtkErrorMacro("Error reading CtfFile");
      return EbsdScanSource::FailedData(output);
    }
  }
  int held[6];
  EbsdScanSource::HeldExtent(reader, whole, held);
  this->NumberOfLinesParsed = static_cast<vtkIdType>(reader.getNumberOfLinesParsed());

  const std::vector<EbsdScanSource::Column>& columns = EbsdScanSource::CtfColumns();
  // Taken before the blocks take the reader's columns over.
  const ScanPhases phases = ScanPhases::Of(reader);
  vtkSmartPointer<vtkImageData> indexedBlock =
    EbsdScanPhases::IndexedBlock(reader, extent, held, this->XStep, this->YStep);
  if (!indexedBlock ||
    !EbsdScanSource::FillOutput(blocks, extent, held, this->XStep, this->YStep, reader, columns, 2, this,
        EbsdOutputLayout::IsImage(output) ? Ebsd::Ctf::Phase : std::string()))
  {
    vtkErrorMacro("The blocks of " << this->FileName << " could not be allocated: no data");
    return EbsdScanSource::FailedData(output);
  }
  EbsdScanPhases::AddToOutput(blocks, phases, Ebsd::Ctf::Phase, indexedBlock);
  EbsdOutputLayout::Finish(blocks, output);
  EbsdArrayRanges::CachePointData(output);
  this->UpdateProgress(1.0);
  return 1;
}
