#pragma once
// What the two scan sources (vtkAngReader, vtkCtfReader) share: the scan
// origin to reader options table, the published pipeline information, the
// piece of the scan a pass produces, and the blocks made from reader columns
// (taken over from the reader when the pass produces the whole scan, copied
// once otherwise).
//
// The output contract: a vtkMultiBlockDataSet of vtkImageData blocks, one per
// column, each with one float point-data array "Data" (the active scalars),
// origin (0, 0, 0), spacing (XStep, YStep, 1) and the pass's extent; block
// names in the block metadata; one unnamed vtkIntArray in the multi-block's
// field data telling the angle unit (1 radians, 2 degrees). That is the
// "Blocks" layout; EbsdOutputLayout turns it into the "Image" layout (one
// image, one named point array per column).

#include "vtkAlgorithm.h"                      // CAN_HANDLE_PIECE_REQUEST
#include "vtkCompositeDataSet.h"               // NAME key of block metadata
#include "vtkFieldData.h"                      // angle-unit marker
#include "vtkFloatArray.h"                     // block scalars
#include "vtkImageData.h"                      // blocks
#include "vtkInformation.h"                    // pipeline keys
#include "vtkMultiProcessController.h"         // ranks that share a read
#include "Server/ScanSource/EbsdRankGather.h"  // their exchange
#include "vtkIntArray.h"                       // angle-unit marker
#include "vtkMultiBlockDataSet.h"              // output
#include "vtkNew.h"                            // marker array
#include "vtkPointData.h"                      // block scalars
#include "vtkSmartPointer.h"                   // block ownership
#include "vtkStreamingDemandDrivenPipeline.h"  // extent and piece keys
#include "vtkTimerLog.h"                       // timed reads

#include "Server/Messages/AlgorithmMessages.h" // the readers' messages
#include "common/MessageSink.h"  // the readers' messages
#include "ebsd/EbsdConstants.h" // Ebsd::NumType of reader columns, block names
#include "ebsd/EbsdReader.h"    // freeReleasedArray of adopted columns
#include "ebsd/EbsdScanOrigin.h" // reader options of each scan origin
#include "Server/Threading/ThreadBudget.h" // threads of the data pass

#include <algorithm> // std::copy, std::equal, std::fill, std::min
#include <cstddef>   // size_t
#include <cstring>   // std::strcmp, std::strlen, std::memcpy
#include <new>       // placement new, std::launder
#include <string>
#include <vector>

namespace EbsdScanSource
{
// Equal texts, null equal to null only.
inline bool SameText(const char* a, const char* b)
{
  return (!a && !b) || (a && b && std::strcmp(a, b) == 0);
}

// Replaces a text member (new[]-allocated, as the VTK string macros keep
// them) only when the text differs, without Modified(): the passes record
// header values and the file name this way. Null clears the member.
inline void AssignText(char*& member, const char* value)
{
  if (SameText(member, value))
  {
    return;
  }
  delete[] member;
  member = nullptr;
  if (value)
  {
    const size_t length = std::strlen(value);
    member = new char[length + 1];
    std::memcpy(member, value, length + 1);
  }
}

inline void AssignText(char*& member, const std::string& value)
{
  AssignText(member, value.c_str());
}

// The three EbsdReader options a scan origin sets.
struct ReaderOptions
{
  bool RotateSlice = false;
  bool ReorderArray = false;
  bool AlignEulers = false;
};

// The first origin setting equal to 1, in the order UpperRight, UpperLeft,
// LowerLeft, LowerRight, decides; none of them leaves the data as in the file.
inline ReaderOptions OptionsFromOrigin(int upperRight, int upperLeft, int lowerLeft, int lowerRight)
{
  Ebsd::ScanOrigin origin = Ebsd::ScanOrigin::AsInFile;
  if (upperRight == 1)
  {
    origin = Ebsd::ScanOrigin::UpperRight;
  }
  else if (upperLeft == 1)
  {
    origin = Ebsd::ScanOrigin::UpperLeft;
  }
  else if (lowerLeft == 1)
  {
    origin = Ebsd::ScanOrigin::LowerLeft;
  }
  else if (lowerRight == 1)
  {
    origin = Ebsd::ScanOrigin::LowerRight;
  }
  const Ebsd::OrientationOptions options = Ebsd::optionsForOrigin(origin);
  return { options.rotateSlice, options.reorderArray, options.alignEulers };
}

template <typename Reader>
void ApplyOptions(Reader& reader, const ReaderOptions& options)
{
  reader.setRotateSlice(options.RotateSlice);
  reader.setReorderArray(options.ReorderArray);
  reader.setAlignEulers(options.AlignEulers);
}

// The reads of a scan source as events of VTK's timer log (ParaView's Timer
// Log, where the host marks each algorithm's execution too), so that what a
// pass spends besides reading can be told apart. A mark costs next to
// nothing; with logging off it records nothing.
constexpr const char* ReadHeaderEvent = "Scan source: read the header";
constexpr const char* ReadFileEvent = "Scan source: read the file";

// read() (the reader's readHeaderOnly or readFile) between a start and an
// end mark of `event`; its result.
template <typename Read>
int TimedRead(const char* event, Read&& read)
{
  vtkTimerLog::MarkStartEvent(event);
  const int result = read();
  vtkTimerLog::MarkEndEvent(event);
  return result;
}

// The share of a data pass's progress that the reading of the file takes; the
// reorientation and the copying into blocks take the rest.
constexpr double ReadProgressShare = 0.75;

// Lets the reader's data loop move the algorithm's progress from 0 to
// ReadProgressShare while it parses the file.
template <typename Reader>
void ReportReadProgress(Reader& reader, vtkAlgorithm* algorithm)
{
  reader.setProgressCallback([algorithm](double fraction) { algorithm->UpdateProgress(ReadProgressShare * fraction); });
}

// The library's messages as the algorithm's VTK messages (errors, warnings,
// debug text): AlgorithmMessages::Of.
inline Orvex::MessageSink MessagesOf(vtkAlgorithm* algorithm)
{
  return AlgorithmMessages::Of(algorithm);
}

// Sends the reader's messages there.
template <typename Reader>
void ReportMessages(Reader& reader, vtkAlgorithm* algorithm)
{
  reader.setMessageSink(MessagesOf(algorithm));
}

// The data pass parses on as many threads as a pass of this process may use
// (the host's SMP settings; under MPI the rank's share of the machine). The
// values do not depend on the number.
template <typename Reader>
void UseThreads(Reader& reader)
{
  reader.setNumThreads(ThreadBudget::PassThreads());
}

// Publishes whole extent, origin and spacing, and says that the source
// produces any piece that is asked of it.
inline void PublishInformation(
  vtkInformation* outInfo, const int wholeExtent[6], const double origin[3], const double spacing[3])
{
  outInfo->Set(vtkDataObject::ORIGIN(), origin, 3);
  outInfo->Set(vtkDataObject::SPACING(), spacing, 3);
  outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), wholeExtent, 6);
  outInfo->Set(vtkAlgorithm::CAN_HANDLE_PIECE_REQUEST(), 1);
}

// The same for a scan: origin (0, 0, 0) and spacing (xStep, yStep, 1).
inline void PublishInformation(vtkInformation* outInfo, const int wholeExtent[6], double xStep, double yStep)
{
  const double origin[3] = { 0.0, 0.0, 0.0 };
  const double spacing[3] = { xStep, yStep, 1.0 };
  PublishInformation(outInfo, wholeExtent, origin, spacing);
}

inline bool IsEmpty(const int extent[6])
{
  return extent[0] > extent[1] || extent[2] > extent[3] || extent[4] > extent[5];
}

// Rows (axis 1; a volume: layers, axis 2) of piece `piece` of `pieces`: the
// cells between the rows of the whole extent are shared out in order, so
// neighbouring pieces share one row of points. A piece without cells gets an
// empty extent, except that a scan of one row is piece 0's. One piece is the
// whole scan.
inline void PieceExtent(const int whole[6], int piece, int pieces, int extent[6], int axis = 1)
{
  std::copy(whole, whole + 6, extent);
  if (pieces <= 1 || IsEmpty(whole))
  {
    return;
  }
  const int lo = 2 * axis;
  const int hi = lo + 1;
  const long long cellRows = static_cast<long long>(whole[hi]) - whole[lo];
  const long long first = cellRows * piece / pieces;
  const long long last = cellRows * (piece + 1) / pieces;
  const bool valid = piece >= 0 && piece < pieces;
  if (!valid || (cellRows > 0 && first == last) || (cellRows == 0 && piece != 0))
  {
    const int empty[6] = { 0, -1, 0, -1, 0, -1 };
    std::copy(empty, empty + 6, extent);
    return;
  }
  extent[lo] = static_cast<int>(whole[lo] + first);
  extent[hi] = static_cast<int>(whole[lo] + last);
}

// The extent a data pass produces: the rows of the requested piece (one
// piece: the whole extent), clipped to a requested update extent when there
// is a valid one. Under MPI the executive passes each rank's piece number
// together with the whole extent as update extent, so the piece decides.
// Pieces are split along `axis` (PieceExtent).
inline void PassExtent(vtkInformation* outInfo, const int whole[6], int extent[6], int axis = 1)
{
  int piece = 0;
  int pieces = 1;
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES()))
  {
    pieces = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES());
    piece = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER());
  }
  PieceExtent(whole, piece, pieces, extent, axis);
  if (IsEmpty(extent) || !outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT()))
  {
    return;
  }
  int requested[6];
  outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), requested);
  if (IsEmpty(requested))
  {
    return;
  }
  for (int a = 0; a < 3; ++a)
  {
    extent[2 * a] = std::max(requested[2 * a], extent[2 * a]);
    extent[2 * a + 1] = std::min(requested[2 * a + 1], extent[2 * a + 1]);
  }
  if (IsEmpty(extent))
  {
    // An extent empty on two axes would count a positive number of points.
    const int empty[6] = { 0, -1, 0, -1, 0, -1 };
    std::copy(empty, empty + 6, extent);
  }
}

// Asks the reader for the rows of the whole extent that a pass's extent
// covers, when they are not all of them (a piece under MPI): the reader then
// parses only their data lines and holds only them. An empty extent needs
// no data; the reader reads its first row only.
template <typename Reader>
void ReadOnlyRows(Reader& reader, const int whole[6], const int extent[6])
{
  if (IsEmpty(whole))
  {
    return;
  }
  if (IsEmpty(extent))
  {
    reader.setRowRange(0, 1);
    return;
  }
  const size_t first = static_cast<size_t>(extent[2] - whole[2]);
  const size_t rows = static_cast<size_t>(extent[3] - extent[2] + 1);
  if (first > 0 || rows < static_cast<size_t>(whole[3] - whole[2] + 1))
  {
    reader.setRowRange(first, rows);
  }
}

// Under MPI, when this pass reads this rank's piece of as many pieces as
// there are ranks (as ParaView asks every rank for its piece at once), the
// reader shares its work with the other ranks' readers through the global
// controller (EbsdReader::setRankExchange: all-gathers inside readFile,
// which every rank makes the same number of times). Otherwise it reads
// alone.
//
// The exchange is a collective: every rank of a shared pass must make it as
// often as the others, or they wait for each other for ever. A data pass
// makes a SharedPass before anything that can end it early: the reader's
// readFile makes the exchange (EbsdReader::ExchangeRound, also when the read
// fails), and what the pass did not make (it ended before the read: an
// error, or a failed information pass, FailedInformation) the SharedPass
// makes with nothing when it ends, so the others go on without this rank's
// rows. Call Alone before a read that only this rank makes.
class SharedPass
{
public:
  explicit SharedPass(vtkInformation* outInfo)
  {
    vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
    if (!controller || controller->GetNumberOfProcesses() < 2 ||
      !outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES()) ||
      !outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()))
    {
      return;
    }
    const int ranks = controller->GetNumberOfProcesses();
    const int rank = controller->GetLocalProcessId();
    if (outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES()) != ranks ||
      outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()) != rank)
    {
      return;
    }
    this->Rank = static_cast<size_t>(rank);
    this->Ranks = static_cast<size_t>(ranks);
    this->Exchange = [controller](const std::vector<uint64_t>& mine) {
      return EbsdRankGather::AllGather(controller, mine);
    };
  }

  ~SharedPass()
  {
    while (this->Exchange && this->Made < EbsdReader::ExchangesPerRead)
    {
      ++this->Made;
      this->Exchange({});
    }
  }

  SharedPass(const SharedPass&) = delete;
  SharedPass& operator=(const SharedPass&) = delete;

  // Whether the pass shares its read with the other ranks.
  bool Shared() const { return static_cast<bool>(this->Exchange); }

  // Lets the reader's next readFile share its work through this pass (which
  // must outlive the reader's use of it); nothing when the pass is not
  // shared.
  template <typename Reader>
  void Share(Reader& reader)
  {
    if (!this->Exchange)
    {
      return;
    }
    reader.setRankExchange(this->Rank, this->Ranks, [this](const std::vector<uint64_t>& mine) {
      ++this->Made;
      return this->Exchange(mine);
    });
  }

private:
  EbsdReader::AllGather Exchange;
  size_t Rank = 0;
  size_t Ranks = 1;
  int Made = 0;
};

// What a failed information pass returns, once its error is reported: 0,
// which ends the update on this process. Under MPI 1 instead, with an empty
// whole extent: an update that ended on this rank alone would leave the
// others waiting in their data pass's exchange, so the data pass runs here
// too, makes the exchange with nothing (SharedPass) and fails.
inline int FailedInformation(vtkInformation* outInfo)
{
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  if (!controller || controller->GetNumberOfProcesses() < 2)
  {
    return 0;
  }
  const int empty[6] = { 0, -1, 0, -1, 0, -1 };
  PublishInformation(outInfo, empty, 1.0, 1.0);
  return 1;
}

// What a data pass that failed returns, once its error is reported: 0,
// which ends the update on this process. Under MPI 1 instead, with the
// output emptied: the filters after the source make collectives of their
// own (reductions, pieces gathered for a writer), and an update that ended
// on this rank alone would leave the others waiting in them; so every
// rank's update goes on, this rank's with no points.
inline int FailedData(vtkDataObject* output)
{
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  if (!controller || controller->GetNumberOfProcesses() < 2)
  {
    return 0;
  }
  if (output)
  {
    output->Initialize();
  }
  return 1;
}

template <typename Reader>
void Alone(Reader& reader)
{
  reader.setRankExchange(0, 1, typename Reader::AllGather());
}

// The extent the reader's columns hold: the rows of the whole extent that
// the last read held.
template <typename Reader>
void HeldExtent(const Reader& reader, const int whole[6], int held[6])
{
  std::copy(whole, whole + 6, held);
  if (IsEmpty(whole))
  {
    return;
  }
  held[2] = whole[2] + static_cast<int>(reader.getFirstRowHeld());
  held[3] = held[2] + static_cast<int>(reader.getNumberOfRowsHeld()) - 1;
}

// An image with the origin, spacing and extent, without point data.
inline vtkSmartPointer<vtkImageData> GeometryImage(
  const int extent[6], const double origin[3], const double spacing[3])
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetOrigin(origin[0], origin[1], origin[2]);
  image->SetSpacing(spacing[0], spacing[1], spacing[2]);
  image->SetExtent(const_cast<int*>(extent));
  return image;
}

// The same for a scan: origin (0, 0, 0), spacing (xStep, yStep, 1).
inline vtkSmartPointer<vtkImageData> GeometryImage(const int extent[6], double xStep, double yStep)
{
  const double origin[3] = { 0.0, 0.0, 0.0 };
  const double spacing[3] = { xStep, yStep, 1.0 };
  return GeometryImage(extent, origin, spacing);
}

// Makes values the image's scalars, named "Data" and active.
inline void SetDataScalars(vtkImageData* image, vtkDataArray* values)
{
  values->SetName("Data");
  image->GetPointData()->SetScalars(values);
}

// A float image: origin (0, 0, 0), spacing (xStep, yStep, 1), the extent, one
// component, scalars "Data" allocated and active.
inline vtkSmartPointer<vtkImageData> InitImageData(const int extent[6], double xStep, double yStep)
{
  auto image = GeometryImage(extent, xStep, yStep);
  image->AllocateScalars(VTK_FLOAT, 1);
  if (vtkDataArray* scalars = image->GetPointData()->GetScalars())
  {
    SetDataScalars(image, scalars);
  }
  return image;
}

// Turns an int column into a float column in its own storage (int and float
// have the same size and alignment): each value is read, then a float is made
// in its place. The one element-wise pass the phase column needs.
inline float* FloatsInPlace(int* values, size_t count)
{
  static_assert(sizeof(int) == sizeof(float) && alignof(int) == alignof(float),
    "an int column can hold the same number of floats");
  if (count == 0)
  {
    return reinterpret_cast<float*>(values); // no float is made, none is read
  }
  for (size_t i = 0; i < count; ++i)
  {
    const int value = values[i];
    ::new (static_cast<void*>(values + i)) float(static_cast<float>(value));
  }
  return std::launder(reinterpret_cast<float*>(values));
}

// Takes the reader's column `field` over as a float array of count values
// without copying it: the reader gives the column up and the array frees it
// with the reader's own free function. An int column is turned into floats
// in place. Null when the reader does not hold the column as float or int.
template <typename Reader>
vtkSmartPointer<vtkFloatArray> AdoptColumn(Reader& reader, const std::string& field, size_t count)
{
  const Ebsd::NumType type = reader.getPointerType(field);
  if (type != Ebsd::Float && type != Ebsd::Int32)
  {
    return nullptr;
  }
  void* data = reader.releasePointerByName(field);
  if (!data)
  {
    return nullptr;
  }
  float* values =
    type == Ebsd::Int32 ? FloatsInPlace(static_cast<int*>(data), count) : static_cast<float*>(data);
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetArray(values, static_cast<vtkIdType>(count), 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
  array->SetArrayFreeFunction(&EbsdReader::freeReleasedArray);
  return array;
}

// The same for the reader's int column `field`, kept as 32-bit ints.
template <typename Reader>
vtkSmartPointer<vtkIntArray> AdoptIntColumn(Reader& reader, const std::string& field, size_t count)
{
  if (reader.getPointerType(field) != Ebsd::Int32)
  {
    return nullptr;
  }
  void* data = reader.releasePointerByName(field);
  if (!data)
  {
    return nullptr;
  }
  auto array = vtkSmartPointer<vtkIntArray>::New();
  array->SetArray(static_cast<int*>(data), static_cast<vtkIdType>(count), 0,
    vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
  array->SetArrayFreeFunction(&EbsdReader::freeReleasedArray);
  return array;
}

// Copies the block's extent out of a reader column that holds `count` values
// of the whole extent, row after row, into the block's scalars of type Out.
// Values the column does not have (count smaller than the block, or no
// column) are `missing`: no read goes beyond count.
template <typename Out, typename T>
void CopyColumnAs(const T* column, size_t count, const int whole[6], vtkImageData* block, Out missing)
{
  Out* out = static_cast<Out*>(block->GetScalarPointer());
  const int* extent = block->GetExtent();
  const size_t wholeCols = static_cast<size_t>(whole[1] - whole[0] + 1);
  const size_t wholeRows = static_cast<size_t>(whole[3] - whole[2] + 1);
  const size_t cols = static_cast<size_t>(extent[1] - extent[0] + 1);
  for (int k = extent[4]; k <= extent[5]; ++k)
  {
    for (int j = extent[2]; j <= extent[3]; ++j)
    {
      const size_t start = (static_cast<size_t>(k - whole[4]) * wholeRows + static_cast<size_t>(j - whole[2])) * wholeCols +
        static_cast<size_t>(extent[0] - whole[0]);
      const size_t available = column && start < count ? std::min(cols, count - start) : 0;
      if (available > 0)
      {
        std::copy(column + start, column + start + available, out);
      }
      std::fill(out + available, out + cols, missing);
      out += cols;
    }
  }
}

// The same into float scalars, missing values 0.
template <typename T>
void CopyColumn(const T* column, size_t count, const int whole[6], vtkImageData* block)
{
  CopyColumnAs<float>(column, count, whole, block, 0.0f);
}

// One block of the output: its name and the reader column it is made of.
struct Column
{
  std::string Name;
  std::string Field;
};

// The blocks of a .ang source (the scan source, the volume source of TSL
// slices), in output order.
inline const std::vector<Column>& AngColumns()
{
  static const std::vector<Column> columns = {
    { Ebsd::Ang::Phi1, Ebsd::Ang::Phi1 },
    { Ebsd::Ang::Phi, Ebsd::Ang::Phi },
    { Ebsd::Ang::Phi2, Ebsd::Ang::Phi2 },
    { Ebsd::Ang::ImageQuality, Ebsd::Ang::ImageQuality },
    { Ebsd::Ang::ConfidenceIndex, Ebsd::Ang::ConfidenceIndex },
    { Ebsd::Ang::Phase, Ebsd::Ang::PhaseData },
    { Ebsd::Ang::XPosition, Ebsd::Ang::XPosition },
    { Ebsd::Ang::YPosition, Ebsd::Ang::YPosition },
  };
  return columns;
}

// The blocks of a .ctf source (the scan source, the volume source of HKL
// slices), in output order.
inline const std::vector<Column>& CtfColumns()
{
  static const std::vector<Column> columns = {
    { Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler1 },
    { Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler2 },
    { Ebsd::Ctf::Euler3, Ebsd::Ctf::Euler3 },
    { Ebsd::Ctf::MeanAngularDeviation, Ebsd::Ctf::MeanAngularDeviation },
    { Ebsd::Ctf::Phase, Ebsd::Ctf::Phase },
    { Ebsd::Ctf::X, Ebsd::Ctf::X },
    { Ebsd::Ctf::Y, Ebsd::Ctf::Y },
    { Ebsd::Ctf::BandContrast, Ebsd::Ctf::BandContrast },
  };
  return columns;
}

// A block of the pass's extent holding a copy of the reader's column `field`
// (count values of the whole extent, float or int; an int value is converted
// as it is copied; a column the reader does not hold gives zeros). Null when
// the block's scalar storage cannot be had.
// With asInt the block's scalars are 32-bit ints (the column's int values;
// a float column's values truncated).
template <typename Reader>
vtkSmartPointer<vtkImageData> CopiedBlock(Reader& reader, const std::string& field, size_t count,
  const int extent[6], const int whole[6], double xStep, double yStep, bool asInt = false)
{
  vtkSmartPointer<vtkImageData> block = GeometryImage(extent, xStep, yStep);
  block->AllocateScalars(asInt ? VTK_INT : VTK_FLOAT, 1);
  vtkDataArray* scalars = block->GetPointData()->GetScalars();
  if (!scalars || (!block->GetScalarPointer() && block->GetNumberOfPoints() > 0))
  {
    return nullptr;
  }
  SetDataScalars(block, scalars);
  void* column = reader.getPointerByName(field);
  const bool intColumn = reader.getPointerType(field) == Ebsd::Int32;
  if (asInt && intColumn)
  {
    CopyColumnAs<int>(static_cast<const int*>(column), count, whole, block, 0);
  }
  else if (asInt)
  {
    CopyColumnAs<int>(static_cast<const float*>(column), count, whole, block, 0);
  }
  else if (intColumn)
  {
    CopyColumn(static_cast<const int*>(column), count, whole, block);
  }
  else
  {
    CopyColumn(static_cast<const float*>(column), count, whole, block);
  }
  return block;
}

// Builds the output of a data pass: one block per column for the pass's
// extent, then the names and the angle-unit marker. `whole` is the extent
// the reader's columns hold (the whole scan, or the rows of a piece that the
// reader read alone: HeldExtent). When the pass produces that extent and the
// reader's columns hold exactly its points (the common case, a piece under
// MPI included) the blocks take the reader's columns over without a copy,
// the phase column turned into floats in place; otherwise (a sub-extent)
// each value is copied once out of the reader's column, which holds
// reader.getNumberOfElements() values of that extent. The column `intField`
// (when given: the phase column of the image layout) stays 32-bit ints.
// Reports progress from 0.8 to 1 on progress. Returns false, leaving the
// output as it was, when a block's scalar storage cannot be had.
template <typename Reader>
bool FillOutput(vtkMultiBlockDataSet* output, const int extent[6], const int whole[6],
  double xStep, double yStep, Reader& reader, const std::vector<Column>& columns, int angleUnit,
  vtkAlgorithm* progress, const std::string& intField = std::string())
{
  const size_t count = reader.getNumberOfElements();
  const bool wholeScan = count > 0 && std::equal(extent, extent + 6, whole) &&
    static_cast<size_t>(GeometryImage(extent, xStep, yStep)->GetNumberOfPoints()) == count;
  std::vector<vtkSmartPointer<vtkImageData>> blocks;
  for (size_t b = 0; b < columns.size(); ++b)
  {
    vtkSmartPointer<vtkImageData> block = GeometryImage(extent, xStep, yStep);
    const bool asInt = !intField.empty() && columns[b].Field == intField;
    vtkSmartPointer<vtkDataArray> adopted;
    if (wholeScan)
    {
      adopted = asInt ? vtkSmartPointer<vtkDataArray>(AdoptIntColumn(reader, columns[b].Field, count))
                      : vtkSmartPointer<vtkDataArray>(AdoptColumn(reader, columns[b].Field, count));
    }
    if (adopted)
    {
      SetDataScalars(block, adopted);
    }
    else
    {
      block = CopiedBlock(reader, columns[b].Field, count, extent, whole, xStep, yStep, asInt);
      if (!block)
      {
        return false;
      }
    }
    blocks.push_back(block);
    progress->UpdateProgress(0.8 + 0.2 * static_cast<double>(b + 1) / static_cast<double>(columns.size()));
  }
  output->Initialize();
  output->SetNumberOfBlocks(static_cast<unsigned int>(blocks.size()));
  for (unsigned int b = 0; b < blocks.size(); ++b)
  {
    output->SetBlock(b, blocks[b]);
    output->GetMetaData(b)->Set(vtkCompositeDataSet::NAME(), columns[b].Name.c_str());
  }
  vtkNew<vtkIntArray> marker;
  marker->InsertNextValue(angleUnit);
  output->GetFieldData()->AddArray(marker);
  return true;
}
} // namespace EbsdScanSource
