/*
 * Serves a .ang scan to the VTK pipeline in two passes, each with a library reader of its own from
 * NewScanReader. The information pass reads the header, keeps its values in the members and
 * publishes extent, spacing and phases. The data pass derives the rows to read from those kept
 * values, reads them and fills the output. CurrentFileName lets the information pass return early
 * for an unchanged name, and InformationFailed carries a header failure over to the data pass.
 * CopyHeaderValues has to come before the extent and spacing are computed, since both derive from
 * the members it sets.
 */
#include "vtkAngReader.h"

#include "Server/ScanSource/EbsdArrayRanges.h" // range cache of the output's arrays
#include "Server/ScanSource/EbsdOutputLayout.h" // the output's layout
#include "Server/ScanSource/EbsdScanPhases.h" // phases and indexed points of the output
#include "Server/ScanSource/EbsdScanSource.h" // blocks, extents, origin options
#include "ebsd/EbsdConstants.h"               // block names
#include "ebsd/ScanPhases.h"                   // phases, Laue groups, indexed points
#include "ebsd/TSL/AngGrid.h"                 // the grid of the header
#include "ebsd/TSL/AngReader.h"               // the .ang reader

#include "vtkInformation.h"       // pipeline keys
#include "vtkInformationVector.h" // pipeline keys
#include "vtkObjectFactory.h"     // vtkStandardNewMacro

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

vtkStandardNewMacro(vtkAngReader);

using EbsdScanSource::AssignText;
using EbsdScanSource::SameText;

namespace
{
// The grid of the header values the source keeps.
AngGridSize GridOf(const char* grid, int numOddCols, int numEvenCols, int numRows)
{
  // Grid is null until a header has been read; it is passed on as empty text.
  return angGridSize(grid ? grid : "", numOddCols, numEvenCols, numRows);
}
}

//------------------------------------------------------------------------------
vtkAngReader::vtkAngReader()
{
  this->SetNumberOfInputPorts(0);
  this->SetNumberOfOutputPorts(1);
}

vtkAngReader::~vtkAngReader()
{
  // The string setters of VTK allocate with new[], so this object owns these texts and frees them
  // with delete[].
  for (char** text : { &this->FileName, &this->CurrentFileName, &this->Grid, &this->OIMOperator,
         &this->SampleID, &this->ScanID })
  {
    delete[] * text;
    *text = nullptr;
  }
}

//------------------------------------------------------------------------------
void vtkAngReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Filename: " << (this->FileName ? this->FileName : "(none)") << "\n";
}

//------------------------------------------------------------------------------
int vtkAngReader::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), EbsdOutputLayout::DataTypeName());
  return 1;
}

//------------------------------------------------------------------------------
int vtkAngReader::RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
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
void vtkAngReader::CopyHeaderValues(const Reader& reader)
{
  // The members are assigned directly: the Set macros would call Modified() and make the pipeline
  // run the source again after its own pass.
  this->TEMpixPerum = reader.getTEMpixPerum();
  this->XStar = reader.getXStar();
  this->YStar = reader.getYStar();
  this->ZStar = reader.getZStar();
  this->WorkingDistance = reader.getWorkingDistance();
  AssignText(this->Grid, reader.getGrid());
  this->XStep = reader.getXStep();
  this->YStep = reader.getYStep();
  this->NumOddCols = reader.getNumOddCols();
  this->NumEvenCols = reader.getNumEvenCols();
  this->NumRows = reader.getNumRows();
  AssignText(this->OIMOperator, reader.getOIMOperator());
  AssignText(this->SampleID, reader.getSampleID());
  AssignText(this->ScanID, reader.getScanID());
}

//------------------------------------------------------------------------------
int vtkAngReader::SetPipelineWholeExtent(int extent[6])
{
  // Zeroed before any return, so the extent is defined even on failure; RequestData compares it
  // later without testing for that.
  std::fill(extent, extent + 6, 0);
  const AngGridSize grid = GridOf(this->Grid, this->NumOddCols, this->NumEvenCols, this->NumRows);
  if (grid.code == AngGridSize::NoRows)
  {
    return -200;
  }
  if (grid.usable())
  {
    // Extents are inclusive, hence the minus one. A hexagonal scan of 100 odd and 99 even columns
    // makes an image of max(199, 198) = 199 columns, so x runs from 0 to 198.
    extent[1] = grid.imageCols - 1;
    extent[3] = grid.rows - 1;
  }
  return 1;
}

//------------------------------------------------------------------------------
AngReader* vtkAngReader::NewScanReader()
{
  // Both passes call this and hold the result in a unique_ptr, so an override must return a new
  // object on each call.
  return new AngReader;
}

//------------------------------------------------------------------------------
double vtkAngReader::ImageXStep() const
{
  // Must match the image width of SetPipelineWholeExtent: with XStep 1 and 100 odd columns, 199
  // points at 0.5 end at x = 99, where the hexagonal row ends.
  return GridOf(this->Grid, this->NumOddCols, this->NumEvenCols, this->NumRows).imageXStep(this->XStep);
}

//------------------------------------------------------------------------------
int vtkAngReader::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // Only the names are compared. A file rewritten under the same name passes here, and the data
  // pass finds a changed grid by comparing extents.
  if (SameText(this->FileName, this->CurrentFileName))
  {
    vtkDebugMacro(<< "The file has not changed: its header is not read again.");
    return 1;
  }
  const std::unique_ptr<AngReader> scanReader(this->NewScanReader());
  AngReader& reader = *scanReader;
  EbsdScanSource::ReportMessages(reader, this);
  reader.setFileName(this->FileName ? this->FileName : "");
  EbsdScanSource::ApplyOptions(reader,
    EbsdScanSource::OptionsFromOrigin(this->UpperRight, this->UpperLeft, this->LowerLeft, this->LowerRight));
  if (EbsdScanSource::TimedRead(
        EbsdScanSource::ReadHeaderEvent, [&reader] { return reader.readHeaderOnly(); }) < 0)
  {
    vtkErrorMacro("Error reading Ang file header");
    // RequestData tests this flag and gives up before it creates a reader.
    this->InformationFailed = true;
    return EbsdScanSource::FailedInformation(outputVector->GetInformationObject(0));
  }
  this->CopyHeaderValues(reader);

  int extent[6];
  // Works on the header values just copied, so a header without rows ends the pass here, before
  // anything is published.
  if (this->SetPipelineWholeExtent(extent) < 0)
  {
    vtkErrorMacro("Error setting the pipeline whole extent");
    this->InformationFailed = true;
    return EbsdScanSource::FailedInformation(outputVector->GetInformationObject(0));
  }
  EbsdScanSource::PublishInformation(outputVector->GetInformationObject(0), extent, this->ImageXStep(), this->YStep);
  EbsdScanPhases::PublishInformation(outputVector->GetInformationObject(0), ScanPhases::Of(reader));
  // Recorded only now, so that a failed pass is tried again, and without
  // Modified(): a pass must not mark its own algorithm changed.
  AssignText(this->CurrentFileName, this->FileName);
  this->InformationFailed = false;
  return 1;
}

//------------------------------------------------------------------------------
int vtkAngReader::RequestData(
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
  // Without a header the kept grid values may still be those of an earlier file, so no rows can be
  // chosen from them.
  if (this->InformationFailed)
  {
    vtkErrorMacro("No data read: the header of " << this->FileName << " could not be read");
    return EbsdScanSource::FailedData(output);
  }

  this->UpdateProgress(0.0);
  // The reader of the information pass is gone by now; this one is set up from the start, with the
  // same origin options, and parses the header again.
  const std::unique_ptr<AngReader> scanReader(this->NewScanReader());
  AngReader& reader = *scanReader;
  EbsdScanSource::ReportMessages(reader, this);
  reader.setFileName(this->FileName);
  EbsdScanSource::ApplyOptions(reader,
    EbsdScanSource::OptionsFromOrigin(this->UpperRight, this->UpperLeft, this->LowerLeft, this->LowerRight));
  EbsdScanSource::ReportReadProgress(reader, this);
  // The extents computed here count the columns of the square image, so the reader has to deliver
  // a hexagonal scan in that form.
  reader.setHexGridAsSquare(true);
  // SEM Signal and Fit are no blocks: the reader neither keeps nor parses them.
  reader.setNumFields(8);
  EbsdScanSource::UseThreads(reader);
  // The rows of this pass's piece, from the grid the information pass found.
  int whole[6];
  int extent[6];
  // When the kept header has no rows, no row range is set and extent stays unset; it is computed
  // again after the read.
  if (this->SetPipelineWholeExtent(whole) >= 0)
  {
    EbsdScanSource::PassExtent(outInfo, whole, extent);
    EbsdScanSource::ReadOnlyRows(reader, whole, extent);
    shared.Share(reader);
  }
  if (EbsdScanSource::TimedRead(EbsdScanSource::ReadFileEvent, [&reader] { return reader.readFile(); }) < 0)
  {
    vtkErrorMacro("Error reading AngFile");
    return EbsdScanSource::FailedData(output);
  }
  // Saved before the next call overwrites whole: this is the grid by which the rows were chosen.
  const int informed[6] = { whole[0], whole[1], whole[2], whole[3], whole[4], whole[5] };
  this->CopyHeaderValues(reader);
  this->UpdateProgress(0.8);

  if (this->SetPipelineWholeExtent(whole) < 0)
  {
    vtkErrorMacro("Error setting the pipeline whole extent");
    return EbsdScanSource::FailedData(output);
  }
  EbsdScanSource::PassExtent(outInfo, whole, extent);
  // Both conditions are needed. If 100 rows were announced, this piece read 50 and the file now
  // has 120, the extents differ and 50 < 120, so it is read again; a read that already holds all
  // 120 rows is kept.
  if (!std::equal(whole, whole + 6, informed) && reader.getNumberOfRowsHeld() < static_cast<size_t>(this->NumRows))
  {
    // The file changed since the information pass: the rows read are not
    // the piece's. Read it whole.
    reader.setRowRange(0, 0);
    EbsdScanSource::Alone(reader);
    if (EbsdScanSource::TimedRead(
          EbsdScanSource::ReadFileEvent, [&reader] { return reader.readFile(); }) < 0)
    {
      vtkErrorMacro("Error reading AngFile");
      return EbsdScanSource::FailedData(output);
    }
  }
  // The rows the reader holds can differ from the piece's, so both extents are handed on when the
  // blocks are filled.
  int held[6];
  EbsdScanSource::HeldExtent(reader, whole, held);
  this->NumberOfLinesParsed = static_cast<vtkIdType>(reader.getNumberOfLinesParsed());

  // The blocks of every scan, then one for each column past the file's
  // tenth, under its name.
  std::vector<EbsdScanSource::Column> columns = EbsdScanSource::AngColumns();
  // Appended after the fixed columns, with the file's name serving as both entries of the column.
  for (const std::string& name : reader.getExtraColumnNames())
  {
    columns.push_back({ name, name });
  }
  // Taken before the blocks take the reader's columns over.
  const ScanPhases phases = ScanPhases::Of(reader);
  // Built from the reader as well, so it too has to come before FillOutput.
  vtkSmartPointer<vtkImageData> indexedBlock =
    EbsdScanPhases::IndexedBlock(reader, extent, held, this->ImageXStep(), this->YStep);
  // A null indexedBlock skips FillOutput, and either failure ends the pass without data.
  if (!indexedBlock ||
    !EbsdScanSource::FillOutput(blocks, extent, held, this->ImageXStep(), this->YStep, reader, columns, 1, this,
        EbsdOutputLayout::IsImage(output) ? Ebsd::Ang::PhaseData : std::string()))
  {
    vtkErrorMacro("The blocks of " << this->FileName << " could not be allocated: no data");
    return EbsdScanSource::FailedData(output);
  }
  // The order matters: phases and the indexed block join the blocks first, Finish then brings the
  // blocks into the output's layout, and the ranges are cached on the finished arrays.
  EbsdScanPhases::AddToOutput(blocks, phases, Ebsd::Ang::Phase, indexedBlock);
  EbsdOutputLayout::Finish(blocks, output);
  EbsdArrayRanges::CachePointData(output);
  this->UpdateProgress(1.0);
  return 1;
}
