/*
 * Turns the poly-data blocks of a multi-block input into one grain file. WriteData decides who
 * writes: a single process goes straight to WriteGrains, while under MPI rank 0 gathers the blocks
 * of all ranks, joins the pieces of each grain and calls WriteGrains on the result. Collect checks
 * and numbers the blocks in both cases, so a joined input passes it twice. WriteGrains refuses bad
 * input before it touches the disk, then writes the grains, the index and finally renames the part
 * file. The error code carries the outcome, and the ranks share it at the end.
 */
#include "vtkH5TiGrainWriter.h"
#include "Server/Messages/AlgorithmMessages.h" // the HDF5 helpers' messages

#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"

#include "vtkAppendPolyData.h"
#include "vtkCompositeDataSet.h"
#include "vtkErrorCode.h"
#include "vtkFieldData.h"
#include "vtkInformation.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkMultiProcessController.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

vtkStandardNewMacro(vtkH5TiGrainWriter);

namespace
{
// The grains to write in block order, each with its pieces (one, or one per
// rank that held a part of it).
struct Grains
{
  // Keeps the block order, which the map would lose by sorting: blocks 12 and 3 are written as 12,
  // then 3.
  std::vector<int> Numbers;
  std::map<int, std::vector<vtkSmartPointer<vtkPolyData>>> Pieces;
};

// The number of a block: its name as a positive number ("7" or "/7"), 0 for
// another name, `place` without a name.
int GrainNumber(const char* name, unsigned place)
{
  // An unnamed block gets its place counted from 1, so the block at index 0 is grain 1.
  if (name == nullptr || name[0] == '\0')
  {
    return static_cast<int>(place + 1);
  }
  std::string text = name[0] == '/' ? name + 1 : name;
  // Nine digits at most keep the number below the int limit of 2147483647, so std::stoi cannot
  // overflow. Signs and blanks are refused too, while leading zeros pass: "007" is grain 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
  {
    return 0;
  }
  const int number = std::stoi(text);
  return number > 0 ? number : 0;
}

// Adds the non-empty poly-data blocks of `blocks` to `grains`; false with
// `error` for a block that cannot be a grain. `ownBlocks` is false for the
// blocks of another rank, whose numbers may repeat this rank's (pieces of
// one grain).
bool Collect(vtkMultiBlockDataSet* blocks, Grains& grains, bool ownBlocks, std::string& error)
{
  if (blocks == nullptr)
  {
    return true;
  }
  // Numbers met in this call only, so a repeat within one rank is an error while the same number
  // from another rank is not.
  std::map<int, bool> seen;
  for (unsigned b = 0; b < blocks->GetNumberOfBlocks(); ++b)
  {
    vtkDataObject* block = blocks->GetBlock(b);
    if (block == nullptr)
    {
      continue;
    }
    const char* name = blocks->HasMetaData(b) ? blocks->GetMetaData(b)->Get(vtkCompositeDataSet::NAME()) : nullptr;
    auto* surface = vtkPolyData::SafeDownCast(block);
    if (surface == nullptr)
    {
      error = "block " + std::to_string(b + 1) + (name ? std::string(" (\"") + name + "\")" : std::string()) +
        " is a " + block->GetClassName() + ", not the poly data of a grain";
      return false;
    }
    const int number = GrainNumber(name, b);
    // Only a named block can get here, since an unnamed one has a number of at least 1; the name
    // is therefore not null in the message.
    if (number == 0)
    {
      error = "block " + std::to_string(b + 1) + " is named \"" + name +
        "\": the grains of a grain file are named by their numbers";
      return false;
    }
    if (seen[number])
    {
      error = "two blocks are grain " + std::to_string(number);
      return false;
    }
    // Marked before the test for points, so an empty block still takes its number and a second
    // block of that number is refused.
    seen[number] = true;
    if (surface->GetNumberOfPoints() == 0)
    {
      continue;
    }
    auto& pieces = grains.Pieces[number];
    // The first piece with points fixes the grain's place in the order; later pieces only join it.
    if (pieces.empty())
    {
      grains.Numbers.push_back(number);
    }
    else if (ownBlocks)
    {
      error = "two blocks are grain " + std::to_string(number);
      return false;
    }
    pieces.push_back(surface);
  }
  return true;
}
} // namespace

//------------------------------------------------------------------------------
vtkH5TiGrainWriter::vtkH5TiGrainWriter() = default;
vtkH5TiGrainWriter::~vtkH5TiGrainWriter() = default;

void vtkH5TiGrainWriter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

int vtkH5TiGrainWriter::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkMultiBlockDataSet");
  return 1;
}

//------------------------------------------------------------------------------
void vtkH5TiGrainWriter::WriteData()
{
  // A failure of an earlier write must not be taken for the outcome of this one.
  this->SetErrorCode(vtkErrorCode::NoError);
  auto* input = vtkMultiBlockDataSet::SafeDownCast(this->GetInputDataObject(0, 0));
  if (this->WritingRanks() == 1)
  {
    this->WriteGrains(input);
    return;
  }
  // Under MPI one file is written, by rank 0, from the blocks of all ranks
  // (HDF5 here is serial).
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  // A rank without input sends an empty multi-block, because the gather is collective and needs
  // every rank to take part.
  vtkNew<vtkMultiBlockDataSet> own;
  if (input != nullptr)
  {
    own->ShallowCopy(input);
  }
  std::vector<vtkSmartPointer<vtkDataObject>> gathered;
  const int received = controller->Gather(own, gathered, 0);
  int errorCode = vtkErrorCode::NoError;
  if (controller->GetLocalProcessId() == 0)
  {
    if (received == 0)
    {
      vtkErrorMacro(<< "The grains of the other ranks could not be gathered: nothing written to "
                    << (this->FileName != nullptr ? this->FileName : "the file") << ".");
      this->SetErrorCode(vtkErrorCode::UnknownError);
    }
    else
    {
      // The ranks' blocks as one multi-block: each grain's pieces joined.
      Grains grains;
      std::string error;
      // Only rank 0's own blocks are collected as own; a grain number that comes again from a
      // later rank adds a piece.
      for (size_t rank = 0; rank < gathered.size() && error.empty(); ++rank)
      {
        Collect(vtkMultiBlockDataSet::SafeDownCast(gathered[rank]), grains, rank == 0, error);
      }
      vtkNew<vtkMultiBlockDataSet> joined;
      for (int number : grains.Numbers)
      {
        const auto& pieces = grains.Pieces[number];
        vtkSmartPointer<vtkPolyData> grain = pieces.front();
        if (pieces.size() > 1)
        {
          vtkNew<vtkAppendPolyData> append;
          for (const auto& piece : pieces)
          {
            append->AddInputData(piece);
          }
          append->Update();
          // The joined surface is a new object holding the arrays, so it does not depend on the
          // append filter, which ends with this block.
          grain = vtkSmartPointer<vtkPolyData>::New();
          grain->ShallowCopy(append->GetOutput());
          // Field data describe the whole grain, so they are taken from the first piece instead of
          // being appended.
          grain->SetFieldData(pieces.front()->GetFieldData());
        }
        const unsigned block = joined->GetNumberOfBlocks();
        joined->SetBlock(block, grain);
        // The number goes into the block name because WriteGrains numbers the blocks again, and by
        // place alone grain 7 in the first block would become grain 1.
        joined->GetMetaData(block)->Set(vtkCompositeDataSet::NAME(), std::to_string(number).c_str());
      }
      if (!error.empty())
      {
        vtkErrorMacro(<< "Nothing written to " << (this->FileName != nullptr ? this->FileName : "the file")
                      << ": " << error << ".");
        this->SetErrorCode(vtkErrorCode::UnknownError);
      }
      else
      {
        this->WriteGrains(joined);
      }
    }
    errorCode = static_cast<int>(this->GetErrorCode());
  }
  // Every rank must reach this call. It gives the others rank 0's result, without which they would
  // report success after a failed write.
  controller->Broadcast(&errorCode, 1, 0);
  this->SetErrorCode(static_cast<unsigned long>(errorCode));
}

//------------------------------------------------------------------------------
void vtkH5TiGrainWriter::WriteGrains(vtkMultiBlockDataSet* input)
{
  const Orvex::ScopedMessageSink messages(AlgorithmMessages::Of(this));
  // Failures are said in this writer's words, naming the file; HDF5's own
  // stack is not printed.
  Orvex::H5ErrorPrintingGuard quiet;
  if (this->FileName == nullptr || this->FileName[0] == '\0')
  {
    vtkErrorMacro(<< "No FileName set: nothing written.");
    this->SetErrorCode(vtkErrorCode::NoFileNameError);
    return;
  }
  const std::string target = this->FileName;
  Grains grains;
  std::string error;
  if (!Collect(input, grains, true, error))
  {
    vtkErrorMacro(<< "Nothing written to " << target << ": " << error << ".");
    this->SetErrorCode(vtkErrorCode::UnknownError);
    return;
  }
  if (grains.Numbers.empty())
  {
    vtkErrorMacro(<< "Nothing written to " << target
                  << ": the input holds no grain (the grain surfaces of a 2D scan are empty).");
    this->SetErrorCode(vtkErrorCode::UnknownError);
    return;
  }

  // Written beside the target and renamed into place when whole.
  const std::string part = target + ".part";
  std::error_code ec;
  // A part file left by an interrupted run is cleared away; that none exists is no error.
  std::filesystem::remove(part, ec);
  bool failed = false;
  {
    // The inner scope ends the file's life before the rename, so the part file is complete and
    // closed by then.
    Orvex::H5ScopedFile file = Orvex::H5ScopedFile::create(part);
    if (!file.valid())
    {
      const std::filesystem::path folder = std::filesystem::path(part).parent_path();
      const bool noFolder = !folder.empty() && !std::filesystem::is_directory(folder, ec);
      vtkErrorMacro(<< "Could not create the file " << part
                    << (noFolder ? " (its folder " + folder.string() + " does not exist)" : std::string())
                    << ": nothing written to " << target << ".");
      this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
      std::filesystem::remove(part, ec);
      return;
    }
    std::vector<std::string> paths;
    for (size_t g = 0; g < grains.Numbers.size() && !failed; ++g)
    {
      const std::string path = "/" + std::to_string(grains.Numbers[g]);
      // Each grain has exactly one piece here, since Collect was told that all blocks are own and
      // refuses repeats.
      failed = !this->WritePolyDataTo(file.get(), path.c_str(), grains.Pieces[grains.Numbers[g]].front());
      paths.push_back(path);
      // The divisor counts one step more than the grains, for the index: three grains report 0.25,
      // 0.5 and 0.75.
      this->UpdateProgress(static_cast<double>(g + 1) / static_cast<double>(grains.Numbers.size() + 1));
    }
    // The index comes last and only after every grain was written, so it lists no path that is
    // missing from the file.
    if (!failed && this->writeObjectIndex(file.get(), paths) < 0)
    {
      failed = true;
    }
    // Closing flushes buffered data, so a full disk may show only here; the result decides whether
    // the rename may happen.
    if (file.close() < 0)
    {
      vtkErrorMacro(<< "The file " << part << " could not be written in full (is the disk full?).");
      failed = true;
    }
  }
  if (!failed)
  {
    std::filesystem::rename(part, target, ec);
    if (ec)
    {
      vtkErrorMacro(<< "Could not rename " << part << " to " << target << ": " << ec.message() << ".");
      failed = true;
    }
  }
  if (failed)
  {
    // Only the part file is removed; whatever stood at the target is left alone.
    std::filesystem::remove(part, ec);
    vtkErrorMacro(<< "The grain file " << target << " was not written.");
    this->SetErrorCode(vtkErrorCode::UnknownError);
  }
}
