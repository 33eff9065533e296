/*
 * Writes one vtkPolyData into a group of an HDF5 file, from a single process or from several MPI
 * ranks. ProcessRequest asks the pipeline for one piece per rank, WritingRanks detects whether
 * that happened, and WriteData either writes directly or gathers the pieces on rank 0 first.
 * WritePolyData then checks the settings and opens or creates the file, and WritePolyDataTo fills
 * the group through the base class routines. The outcome travels in the error code, which the
 * ranks of a joint write share at the end.
 */
#include "vtkH5PolyDataWriter.h"
#include "Server/Messages/AlgorithmMessages.h" // the HDF5 helpers' messages

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "vtkH5DataLayout.h"

#include "vtkAlgorithm.h"
#include "vtkAppendPolyData.h"
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkErrorCode.h"
#include "vtkFieldData.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkMultiProcessController.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"
#include "vtkStreamingDemandDrivenPipeline.h"

#include <vector>

vtkStandardNewMacro(vtkH5PolyDataWriter);

//------------------------------------------------------------------------------
vtkH5PolyDataWriter::vtkH5PolyDataWriter() = default;

vtkH5PolyDataWriter::~vtkH5PolyDataWriter()
{
  // Both strings are copies owned by their setters, and setting null releases them.
  this->SetFileName(nullptr);
  this->SetHDFPath(nullptr);
}

//------------------------------------------------------------------------------
void vtkH5PolyDataWriter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkH5PolyDataWriter::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkPolyData");
  return 1;
}

//------------------------------------------------------------------------------
vtkPolyData* vtkH5PolyDataWriter::GetInput()
{
  return vtkPolyData::SafeDownCast(this->Superclass::GetInput());
}

vtkPolyData* vtkH5PolyDataWriter::GetInput(int port)
{
  return vtkPolyData::SafeDownCast(this->Superclass::GetInput(port));
}

//------------------------------------------------------------------------------
vtkTypeBool vtkH5PolyDataWriter::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  if (request->Has(vtkStreamingDemandDrivenPipeline::REQUEST_UPDATE_EXTENT()))
  {
    // Under MPI each rank asks for its own piece; WriteData then gathers
    // them on rank 0. (An input that cannot be split gives rank 0 all of it
    // and the others nothing.)
    vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
    vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
    if (controller != nullptr && controller->GetNumberOfProcesses() > 1 && inInfo != nullptr)
    {
      // With 4 ranks, rank 2 asks for piece 2 of 4. WritingRanks later reads the number of pieces
      // back to recognise a joint write.
      inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER(), controller->GetLocalProcessId());
      inInfo->Set(
        vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES(), controller->GetNumberOfProcesses());
      // Ghost cells are copies of cells owned by another piece; with ghost levels they could end
      // up twice in the appended output.
      inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS(), 0);
    }
    // The request ends here, so the superclass does not handle the update extent.
    return 1;
  }
  return this->Superclass::ProcessRequest(request, inputVector, outputVector);
}

//------------------------------------------------------------------------------
int vtkH5PolyDataWriter::WritingRanks()
{
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  const int ranks = controller != nullptr ? controller->GetNumberOfProcesses() : 1;
  if (ranks <= 1)
  {
    return 1;
  }
  // The ranks write together when the pipeline asks each of them for its
  // piece of as many pieces as there are ranks (a ParaView server, pvbatch);
  // a rank that runs the writer by itself asks for the whole input.
  vtkInformation* inInfo = this->GetInputInformation(0, 0);
  const int pieces = inInfo != nullptr && inInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES())
    ? inInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES())
    : 1;
  // With 4 ranks, a request for 4 pieces gives 4 and leads to the gather. A request for 1 piece
  // gives 1, so a rank writing alone does not enter a collective call that the others will not
  // join.
  return pieces == ranks ? ranks : 1;
}

//------------------------------------------------------------------------------
void vtkH5PolyDataWriter::WriteData()
{
  // Clears the result of an earlier write, so that a code found afterwards belongs to this one.
  this->SetErrorCode(vtkErrorCode::NoError);
  // A named local object, so that it stays in place until WriteData returns and covers the HDF5
  // work on both paths below.
  const Orvex::ScopedMessageSink messages(AlgorithmMessages::Of(this));
  if (this->WritingRanks() == 1)
  {
    // The input may be null here; WritePolyData reports that case.
    this->WritePolyData(this->GetInput());
    return;
  }
  // Under MPI every rank holds a piece and one file is written: rank 0
  // gathers the pieces, writes them as one poly data and tells the others
  // how it went (HDF5 here is serial; two ranks writing one file would
  // corrupt it).
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  // A rank without input takes part with an empty piece. Gather is collective, so a rank that
  // returned early would leave the others waiting.
  vtkNew<vtkPolyData> piece;
  if (vtkPolyData* input = this->GetInput())
  {
    piece->ShallowCopy(input);
  }
  std::vector<vtkSmartPointer<vtkDataObject>> pieces;
  const int gathered = controller->Gather(piece, pieces, 0);
  int errorCode = vtkErrorCode::NoError;
  if (controller->GetLocalProcessId() == 0)
  {
    vtkNew<vtkAppendPolyData> append;
    for (const vtkSmartPointer<vtkDataObject>& received : pieces)
    {
      auto* polyData = vtkPolyData::SafeDownCast(received);
      // Empty pieces are left out, so that the number of input connections tells below whether
      // there is anything to append.
      if (polyData != nullptr && (polyData->GetNumberOfPoints() > 0 || polyData->GetNumberOfCells() > 0))
      {
        append->AddInputData(polyData);
      }
    }
    if (gathered == 0)
    {
      vtkErrorMacro(<< "The pieces of the other ranks could not be gathered: nothing written to "
                    << (this->FileName != nullptr ? this->FileName : "the file") << ".");
      this->SetErrorCode(vtkErrorCode::UnknownError);
    }
    else if (append->GetNumberOfInputConnections(0) == 0)
    {
      this->WritePolyData(piece); // every piece is empty: so is the data object
    }
    else
    {
      append->Update();
      this->WritePolyData(append->GetOutput());
    }
    // The code is taken after the write, so it covers a failed gather as well as failures inside
    // WritePolyData.
    errorCode = static_cast<int>(this->GetErrorCode());
  }
  // Also collective: the ranks that wrote nothing arrive here straight after the gather and take
  // over the result of rank 0. A return added above this line on one rank would block the others.
  controller->Broadcast(&errorCode, 1, 0);
  this->SetErrorCode(static_cast<unsigned long>(errorCode));
}

//------------------------------------------------------------------------------
void vtkH5PolyDataWriter::WritePolyData(vtkPolyData* input)
{
  if (input == nullptr)
  {
    vtkErrorMacro(<< "No poly data to write.");
    this->SetErrorCode(vtkErrorCode::UnknownError);
    return;
  }
  // The settings are checked before the file is opened, so a missing name or path leaves an
  // existing file untouched.
  if (this->FileName == nullptr || this->FileName[0] == '\0')
  {
    vtkErrorMacro(<< "No FileName set: nothing written.");
    this->SetErrorCode(vtkErrorCode::NoFileNameError);
    return;
  }
  if (this->HDFPath == nullptr || this->HDFPath[0] == '\0')
  {
    vtkErrorMacro(<< "No HDFPath set: nothing written.");
    this->SetErrorCode(vtkErrorCode::UnknownError);
    return;
  }

  Orvex::H5ScopedFile file;
  if (this->AppendData == 1)
  {
    file = Orvex::H5ScopedFile::open(this->FileName, false);
  }
  // True when AppendData is not 1, and also when the open above failed, for instance because there
  // is no such file yet.
  if (!file.valid())
  {
    file = Orvex::H5ScopedFile::create(this->FileName);
  }
  const hid_t fileId = file.get();
  if (!file.valid())
  {
    vtkErrorMacro(<< "Could not open or create the file " << this->FileName);
    this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
    return;
  }

  bool failed = !this->WritePolyDataTo(fileId, this->HDFPath, input);
  // HDF5 may hold data back until the file is closed, so a full disk can show up as late as here.
  // Closing explicitly makes that status available; leaving it to the destructor would lose it.
  // The group opened by WritePolyDataTo has been released by then.
  if (file.close() < 0)
  {
    vtkErrorMacro(<< "The file " << this->FileName
                  << " could not be written in full (is the disk full?); it is incomplete.");
    failed = true;
  }
  if (failed)
  {
    this->SetErrorCode(vtkErrorCode::UnknownError);
  }
}

//------------------------------------------------------------------------------
bool vtkH5PolyDataWriter::WritePolyDataTo(hid_t fileId, const char* path, vtkPolyData* input)
{
  bool failed = false;
  if (Orvex::H5Utilities::createGroupsFromPath(path, fileId) < 0)
  {
    vtkErrorMacro(<< "Could not create the group " << path << " in "
                  << (this->FileName != nullptr ? this->FileName : "the file"));
    failed = true;
  }
  // After a failed creation no open is attempted and the id is -1, which the test below treats as
  // a failure. The scoped id closes the group when the method returns, before the caller closes
  // the file.
  Orvex::H5ScopedId groupId(failed ? -1 : H5Gopen2(fileId, path, H5P_DEFAULT), H5Gclose);
  const hid_t group = groupId.get();
  if (group < 0 ||
    Orvex::H5Lite::writeStringAttribute(fileId, path, vtkH5DataLayout::DataObjectAttribute, vtkH5DataLayout::PolyDataType) < 0)
  {
    failed = true;
  }
  else
  {
    vtkFieldData* fieldData = input->GetFieldData();
    // Field data without tuples is skipped, so it creates no group.
    if (fieldData != nullptr && fieldData->GetNumberOfTuples() > 0 &&
      this->WriteFieldData(group, fieldData) == 0)
    {
      failed = true;
    }
    // The checks differ because the routines do: WriteFieldData returns 0 on failure, WritePoints
    // and WriteCells a negative number. From here on, `failed` makes the later steps drop out once
    // one has gone wrong.
    if (!failed && this->WritePoints(group, input->GetPoints()) < 0)
    {
      failed = true;
    }
    struct
    {
      const char* Name;
      vtkCellArray* Cells;
    } const cellSets[] = {
      { "VERTICES", input->GetVerts() },
      { "LINES", input->GetLines() },
      { "POLYGONS", input->GetPolys() },
      { "TRIANGLE_STRIPS", input->GetStrips() },
    };
    // The dataset names have to match the table in vtkH5PolyDataReader::loadPolyData. An empty
    // cell set passes through WriteCells without leaving a dataset.
    for (const auto& set : cellSets)
    {
      if (!failed && set.Cells != nullptr && this->WriteCells(group, set.Cells, set.Name) < 0)
      {
        failed = true;
      }
    }
    // The attribute groups report their own failures; both are written,
    // and a failure of either fails the write.
    if (!failed)
    {
      // The tuple count is the number of cells of the four sets together, since poly data keeps
      // one cell-data tuple per cell across vertices, lines, polygons and strips.
      const int cells = this->WriteDatasetArrays(group, input, input->GetCellData(),
        static_cast<int>(input->GetNumberOfCells()), vtkH5DataLayout::CellDataGroup);
      const int points = this->WriteDatasetArrays(group, input, input->GetPointData(),
        static_cast<int>(input->GetNumberOfPoints()), vtkH5DataLayout::PointDataGroup);
      failed = cells == 0 || points == 0;
    }
    if (failed)
    {
      vtkErrorMacro(<< "Error occured writing PolyData to HDF5 file.");
    }
  }
  // Parts written before a failure are not removed here, so a false result can leave a partly
  // filled group behind.
  return !failed;
}

//------------------------------------------------------------------------------
int vtkH5PolyDataWriter::writeVtkObjectIndex(std::vector<std::string>& paths)
{
  if (this->FileName == nullptr || this->FileName[0] == '\0')
  {
    vtkErrorMacro(<< "No FileName set: no object index written.");
    return -1;
  }
  // The file is opened and not created, so the index can be added only once a data object has been
  // written to it.
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(this->FileName, false);
  if (!file.valid())
  {
    return -1;
  }
  const int result = this->writeObjectIndex(file.get(), paths);
  const herr_t closed = file.close();
  // An index error takes precedence over a close error. If the index was written but closing
  // fails, the negative close status is returned, because the entries may not have reached the
  // disk.
  return result < 0 ? result : (closed < 0 ? closed : result);
}
