/*
 * Groups the points of an orientation image into grains and publishes the result as four outputs:
 * the image with per-point grain arrays, the boundary cells, a grain table and the grain surfaces.
 * RequestUpdateExtent decides between one process reading the whole image and MPI ranks reading a
 * piece each, and leaves that choice in InPieces for RequestData. There ReadHeld checks the input
 * and points a map at its arrays, and the reconstruction fills one PieceResult in either mode. The
 * outputs are then built from that result in port order, the surfaces last because in pieces they
 * first need the ids gathered on rank 0.
 */
#include "vtkReconstructGrains.h"

#include "common/EbsdGrainPieces.h"   // the reconstruction in pieces under MPI
#include "common/EbsdGrains.h"        // the reconstruction
#include "common/EbsdLaueColoring.h"  // the grains' colours under their phase's key
#include "common/EbsdLaueGroup.h"     // crystal frames
#include "Server/ScanSource/EbsdArrayRanges.h" // range cache of the output's arrays
#include "Server/ScanSource/EbsdScanPhases.h"  // phases published by the sources
#include "Server/ScanSource/EbsdRankGather.h"  // the ranks' all-gathers
#include "Server/ScanSource/EbsdScanArrays.h"  // angle unit, integer arrays, names without case
#include "Server/Threading/ThreadBudget.h"     // threads of the pass
#include "GrainOutputArrays.h"                 // output arrays on the pass's threads
#include "vtkGrainSurfaces.h"                  // output 3

#include "vtkCellArray.h"          // boundary cells
#include "vtkCellData.h"           // boundary arrays
#include "vtkDataArray.h"          // input arrays
#include "vtkDoubleArray.h"        // table columns
#include "vtkFieldData.h"          // angle-unit marker, type names
#include "vtkFloatArray.h"         // KAM, GROD, GOS, misorientation
#include "vtkImageData.h"          // input and output 0
#include "vtkInformation.h"        // pipeline keys
#include "vtkInformationVector.h"  // pipeline keys
#include "vtkIntArray.h"           // ids, types
#include "vtkMatrix3x3.h"          // the image's direction
#include "vtkMultiBlockDataSet.h"  // output 3
#include "vtkMultiProcessController.h" // ranks that reconstruct together
#include "vtkObjectFactory.h"      // vtkStandardNewMacro
#include "vtkPointData.h"          // point arrays
#include "vtkPoints.h"             // boundary points
#include "vtkPolyData.h"           // output 1
#include "vtkStreamingDemandDrivenPipeline.h" // extent keys
#include "vtkStringArray.h"        // phase names, neighbours
#include "vtkTable.h"              // output 2
#include "vtkTypeUInt64Array.h"    // point counts
#include "vtkUnsignedCharArray.h"  // colours, edge flags

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

vtkStandardNewMacro(vtkReconstructGrains);

namespace
{
using EbsdScanArrays::InDegrees;
using EbsdScanArrays::IsIntegral;

// SetNumberOfTuples allocates without setting values, so whoever asks for an array here must write
// every tuple of it before it is published.
template <typename Array>
vtkSmartPointer<Array> NewArray(const char* name, int components, vtkIdType tuples)
{
  auto array = vtkSmartPointer<Array>::New();
  array->SetName(name);
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  return array;
}

// The image a rank holds, as the library reads it.
struct HeldImage
{
  // The map holds raw pointers into the input's arrays and possibly into phaseValues below. The
  // HeldImage and the input must therefore outlive each use of the map, and a copy of the struct
  // would still point at the first one's phaseValues.
  EbsdGrains::Map map;
  EbsdGrains::Piece piece;      // its place in the whole image (under MPI)
  std::vector<int> phaseValues; // phase values that were not int32
};

// Reads the input into held; empty when it can be reconstructed, otherwise
// what is wrong. In pieces, a rank whose piece has no points needs nothing
// but the whole image's grid; the others hold whole rows (whole layers of a
// volume) of it.
std::string ReadHeld(vtkDataObject* inputObject, const int whole[6], bool inPieces, HeldImage& held)
{
  // The cast gives null both for no input and for a data set of another type; the message below
  // tells the two apart.
  vtkImageData* input = vtkImageData::SafeDownCast(inputObject);
  if (!input)
  {
    return std::string("Reconstruct Grains needs an image (the \"Image\" output layout of a scan or volume source, "
                       "or the Inverse Pole Figure output of it); the input is a ") +
      (inputObject ? inputObject->GetClassName() : "nothing") + ".";
  }
  const int* extent = input->GetExtent();
  const vtkIdType count = input->GetNumberOfPoints();
  EbsdGrains::Map& map = held.map;
  EbsdGrains::Piece& piece = held.piece;
  const double* spacing = input->GetSpacing();
  // A spacing of zero or less is replaced by 1, so the steps handed to the reconstruction are
  // positive.
  map.xStep = spacing[0] > 0.0 ? spacing[0] : 1.0;
  map.yStep = spacing[1] > 0.0 ? spacing[1] : 1.0;
  map.zStep = spacing[2] > 0.0 ? spacing[2] : 1.0;
  map.nx = extent[1] - extent[0] + 1;
  map.ny = extent[3] - extent[2] + 1;
  map.nz = extent[5] - extent[4] + 1;
  if (inPieces)
  {
    // The piece describes the whole image's grid, while map.nx, ny and nz describe what this rank
    // holds. Later code must pick the one that fits the indices it works with.
    piece.nx = whole[1] - whole[0] + 1;
    piece.ny = whole[3] - whole[2] + 1;
    piece.nz = whole[5] - whole[4] + 1;
    // An image of 100 x 50 x 20 points is split along z into layers; one of 100 x 50 x 1 has a
    // single layer and is split along y into rows.
    const int axis = piece.nz > 1 ? 2 : 1; // the whole image's units: layers or rows
    if (count <= 0)
    {
      // An empty piece keeps the whole image's size across the split and gets 0 along it: a 100 x
      // 50 x 20 image gives 100 x 50 x 0, a 100 x 50 x 1 image gives 100 x 0 x 1. Returning here
      // skips the array checks, which a rank without points need not pass.
      map.nx = piece.nx;
      map.ny = axis == 2 ? piece.ny : 0;
      map.nz = axis == 2 ? 0 : 1;
      return std::string();
    }
    for (int a = 0; a < 3; ++a)
    {
      // Across the split the piece must span the full extent, because ownership and the gathering
      // of ids count in whole units. With x running over 0..99, a piece holding x 0..49 is
      // refused.
      if (a != axis && (extent[2 * a] != whole[2 * a] || extent[2 * a + 1] != whole[2 * a + 1]))
      {
        return "The image's piece on this rank is not made of whole " + std::string(axis == 2 ? "layers" : "rows") +
          " of the image: Reconstruct Grains splits the image by them.";
      }
    }
    // Units are counted from the start of the whole extent, not from index 0. If the rows run over
    // 10..109 and this rank holds 60..84, heldFirst is 50 and heldUnits is 25.
    piece.heldFirst = extent[2 * axis] - whole[2 * axis];
    piece.heldUnits = extent[2 * axis + 1] - extent[2 * axis] + 1;
  }

  // The Euler angles.
  vtkPointData* points = input->GetPointData();
  vtkDataArray* angles[3];
  vtkDataArray* bad = nullptr;
  // On success the three angle arrays are set; for NotFloat, bad is the array that the message
  // names.
  switch (EbsdScanArrays::FindAngleArrays(points, count, angles, bad))
  {
    case EbsdScanArrays::AngleArrays::Missing:
      return "The input image has no point arrays Phi1, Phi and Phi2 (the Euler angles of each point): "
             "apply Reconstruct Grains to the \"Image\" output layout of a scan or volume source.";
    case EbsdScanArrays::AngleArrays::NotFloat:
      return std::string("Point array \"") + bad->GetName() + "\" does not hold one 32-bit float per point.";
    case EbsdScanArrays::AngleArrays::Found:
      break;
  }

  // The phases.
  EbsdScanPhases::Phases phases;
  if (!EbsdScanPhases::Read(input, phases))
  {
    return "The input carries no phases in its field data (\"Phase Names\", \"Laue Group Of Phase "
           "Value\", ...): apply Reconstruct Grains to the output of a scan or volume source, or to "
           "its Inverse Pole Figure output.";
  }
  // The name of the phase array comes from the field data just read, so Read has to succeed before
  // this lookup.
  vtkDataArray* values = points->GetArray(phases.PhaseBlock.c_str());
  if (!values || !IsIntegral(values) || values->GetNumberOfComponents() != 1 ||
    values->GetNumberOfTuples() != count)
  {
    return "The phase array \"" + phases.PhaseBlock + "\" is missing or does not hold one integer per point.";
  }
  const int* phasePointer = nullptr;
  // An int array is used in place without a copy. Other integer types are converted into
  // held.phaseValues, which is resized once before its pointer is taken, since a later resize
  // could move the buffer.
  if (values->GetDataType() == VTK_INT)
  {
    phasePointer = static_cast<const int*>(values->GetVoidPointer(0));
  }
  else
  {
    held.phaseValues.resize(static_cast<size_t>(count));
    for (vtkIdType n = 0; n < count; ++n)
    {
      held.phaseValues[static_cast<size_t>(n)] = static_cast<int>(values->GetTuple1(n));
    }
    phasePointer = held.phaseValues.data();
  }
  vtkDataArray* indexed = points->GetArray(EbsdScanPhases::IndexedBlockName());
  // The indexed flags are optional: an array that is absent or has another type or length is
  // ignored, and the map then gets a null pointer instead of an error.
  const bool haveIndexed = indexed && indexed->GetDataType() == VTK_UNSIGNED_CHAR &&
    indexed->GetNumberOfComponents() == 1 && indexed->GetNumberOfTuples() == count;

  // The cast to float is valid because the NotFloat case above has already returned for arrays of
  // another type.
  map.phi1 = static_cast<const float*>(angles[0]->GetVoidPointer(0));
  map.phi = static_cast<const float*>(angles[1]->GetVoidPointer(0));
  map.phi2 = static_cast<const float*>(angles[2]->GetVoidPointer(0));
  // The angles are passed on in the unit they came in; only this flag, read from the field data,
  // tells the reconstruction which unit that is.
  map.degrees = InDegrees(input->GetFieldData());
  map.phases = phasePointer;
  map.indexed = haveIndexed ? static_cast<const unsigned char*>(indexed->GetVoidPointer(0)) : nullptr;
  map.laueOfValue = phases.LaueOfValue;
  map.nameOfValue = phases.NameOfValue;
  // Frame 1 selects the x axis along a*; any other value falls back to x along a. The grain
  // colours later use the same map.frame, so that they agree with the reconstruction.
  map.frame = phases.Frame == 1 ? EbsdLaueGroup::Frame::XAlongAStar : EbsdLaueGroup::Frame::XAlongA;
  // This also catches a map whose own point count differs from the image's, since the pointers
  // above are valid for count points only.
  if (count <= 0 || map.count() != static_cast<size_t>(count))
  {
    return "The input image holds no points to reconstruct.";
  }
  return std::string();
}


// Joins the ids with single spaces and none at the ends: {3, 7, 12} gives "3 7 12", and a grain
// without neighbours gives an empty string.
std::string NeighbourList(const std::vector<int32_t>& ids)
{
  std::string s;
  for (int32_t id : ids)
  {
    s += (s.empty() ? "" : " ") + std::to_string(id);
  }
  return s;
}

// Output 3 from the ids of the image points of `extent` (the input's, or the
// whole image's under MPI); false after an error.
bool MakeSurfaces(vtkAlgorithm* self, vtkImageData* input, const int extent[6], const int32_t* ids,
  const std::vector<EbsdGrains::Grain>& grains, int iterations, vtkMultiBlockDataSet* output)
{
  vtkGrainSurfaces::Volume volume;
  for (int a = 0; a < 3; ++a)
  {
    // Extents include both ends, hence the 1: an extent of 5..14 holds 10 points.
    volume.dims[a] = extent[2 * a + 1] - extent[2 * a] + 1;
    volume.spacing[a] = input->GetSpacing()[a];
  }
  // Point (i, j, k) of the ids is the image's point of index extent start + (i, j, k).
  const double first[3] = { static_cast<double>(extent[0]), static_cast<double>(extent[2]),
    static_cast<double>(extent[4]) };
  // The volume's indices start at 0 whereas the image's start at the extent, so the origin is
  // moved to the first point, with the image's direction taken into account. With an image origin
  // of 0, a spacing of 0.5, no rotation and an extent starting at 10, it becomes 5.
  input->TransformContinuousIndexToPhysicalPoint(first, volume.origin);
  const double* direction = input->GetDirectionMatrix()->GetData();
  std::copy(direction, direction + 9, volume.direction);
  volume.ids = ids;
  // Build reports fractions from 0 to 1, which are mapped onto the last tenth of the filter's
  // progress: 0.5 shows as 0.95. An abort request makes the callback return false, and Build then
  // stops.
  const std::string problem = vtkGrainSurfaces::Build(volume, grains, iterations,
    static_cast<unsigned>(ThreadBudget::PassThreads()), output, [self](double done) {
      self->UpdateProgress(0.9 + 0.1 * done);
      return !self->CheckAbort();
    });
  if (!problem.empty())
  {
    vtkErrorWithObjectMacro(self, "Grain Surfaces: " << problem << ".");
    // Build already leaves its output empty on failure; the error is reported here, so the caller
    // just returns 0.
    output->Initialize();
    return false;
  }
  return true;
}

// The whole image's ids on rank 0 (empty on the others), from every rank's
// own units of its piece.
std::vector<int32_t> WholeIdsOnRankZero(
  vtkMultiProcessController* controller, const EbsdGrains::PieceResult& piece, const EbsdGrains::Piece& held)
{
  // The gathers below are collective: each rank has to enter this function and make the calls in
  // the same order, or the others wait for it.
  const int ranks = controller->GetNumberOfProcesses();
  const vtkIdType unit = static_cast<vtkIdType>(piece.unitSize);
  // A rank may hold units that it does not own, so its own ids start part-way into its array. With
  // unit 100, heldFirst 49, ownFirst 50 and ownLast 75, skip is 100, length is 2500, and the ids
  // land at offset 5000 of the whole image.
  const vtkIdType skip = (piece.ownFirst - held.heldFirst) * unit;
  const vtkIdType length = (piece.ownLast - piece.ownFirst) * unit;
  std::vector<vtkIdType> lengths(static_cast<size_t>(ranks)), offsets(static_cast<size_t>(ranks));
  controller->AllGather(&length, lengths.data(), 1);
  std::vector<vtkIdType> firsts(static_cast<size_t>(ranks));
  const vtkIdType mine = piece.ownFirst * unit;
  controller->AllGather(&mine, firsts.data(), 1);
  vtkIdType total = 0;
  for (int r = 0; r < ranks; ++r)
  {
    // Each rank's ids go to their true position in the whole image, so the result does not depend
    // on the order in which units are spread over the ranks.
    offsets[static_cast<size_t>(r)] = firsts[static_cast<size_t>(r)];
    total += lengths[static_cast<size_t>(r)];
  }
  const bool root = controller->GetLocalProcessId() == 0;
  // At least one element is allocated, on the other ranks too, so that data() gives GatherV a real
  // address even where nothing is received.
  std::vector<int32_t> whole(root ? static_cast<size_t>(std::max<vtkIdType>(total, 1)) : 1);
  int32_t none = 0;
  // A rank that owns nothing still takes part in the gather; it sends zero values from a dummy, as
  // its ids may be empty.
  const int32_t* send = length > 0 ? piece.result.ids.data() + skip : &none;
  controller->GatherV(send, whole.data(), length, lengths.data(), offsets.data(), 0);
  if (!root)
  {
    whole.clear();
  }
  return whole;
}
} // namespace

//------------------------------------------------------------------------------
vtkReconstructGrains::vtkReconstructGrains()
{
  // The port count is repeated in FillOutputPortInformation, RequestDataObject, RequestInformation
  // and the piece search in RequestData, which all have to change with it.
  this->SetNumberOfOutputPorts(4);
}

vtkReconstructGrains::~vtkReconstructGrains() = default;

const char* vtkReconstructGrains::GrainIds()
{
  return "GrainIds";
}

const char* vtkReconstructGrains::GrainOrientationColoring()
{
  return "Grain Orientation Coloring";
}

//------------------------------------------------------------------------------
void vtkReconstructGrains::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "MisorientationThreshold: " << this->MisorientationThreshold << "\n"
     << indent << "MinimumGrainSize: " << this->MinimumGrainSize << "\n"
     << indent << "IncludeUnindexedPoints: " << this->IncludeUnindexedPoints << "\n"
     << indent << "KAMKernelOrder: " << this->KAMKernelOrder << "\n"
     << indent << "SubGrainThreshold: " << this->SubGrainThreshold << "\n"
     << indent << "SampleReferenceDirection: " << this->SampleReferenceDirection << "\n"
     << indent << "SurfaceSmoothingIterations: " << this->SurfaceSmoothingIterations << "\n";
}

//------------------------------------------------------------------------------
int vtkReconstructGrains::FillInputPortInformation(int, vtkInformation* info)
{
  // Any data set may be connected, although only images can be processed: ReadHeld then rejects
  // the others with a message that says which input is needed.
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  return 1;
}

int vtkReconstructGrains::FillOutputPortInformation(int port, vtkInformation* info)
{
  const char* const types[4] = { "vtkImageData", "vtkPolyData", "vtkTable", "vtkMultiBlockDataSet" };
  // A port number outside 0..3 falls back to the type of output 0 instead of reading past the
  // array.
  info->Set(vtkDataObject::DATA_TYPE_NAME(), types[port < 0 || port > 3 ? 0 : port]);
  return 1;
}

//------------------------------------------------------------------------------
int vtkReconstructGrains::RequestDataObject(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  // An output object that already has the right type is kept, so downstream references to it stay
  // valid; a missing one or one of another type is replaced.
  for (int port = 0; port < 4; ++port)
  {
    vtkInformation* info = outputVector->GetInformationObject(port);
    vtkDataObject* current = info->Get(vtkDataObject::DATA_OBJECT());
    vtkSmartPointer<vtkDataObject> wanted;
    if (port == 0 && !vtkImageData::SafeDownCast(current))
    {
      wanted = vtkSmartPointer<vtkImageData>::New();
    }
    else if (port == 1 && !vtkPolyData::SafeDownCast(current))
    {
      wanted = vtkSmartPointer<vtkPolyData>::New();
    }
    else if (port == 2 && !vtkTable::SafeDownCast(current))
    {
      wanted = vtkSmartPointer<vtkTable>::New();
    }
    else if (port == 3 && !vtkMultiBlockDataSet::SafeDownCast(current))
    {
      wanted = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    }
    if (wanted)
    {
      info->Set(vtkDataObject::DATA_OBJECT(), wanted);
    }
  }
  return 1;
}

//------------------------------------------------------------------------------
// Output 0 is the input's image; the other outputs have no extent.
int vtkReconstructGrains::RequestInformation(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  // The pipeline copies the input's whole extent to the outputs by default, which would make the
  // boundaries, table and surfaces look like structured data.
  for (int port = 1; port < 4; ++port)
  {
    vtkInformation* info = outputVector->GetInformationObject(port);
    info->Remove(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT());
    info->Remove(vtkDataObject::SPACING());
    info->Remove(vtkDataObject::ORIGIN());
  }
  if (inInfo && inInfo->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()))
  {
    outputVector->GetInformationObject(0)->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(),
      inInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()), 6);
  }
  return 1;
}

// The grains need every point's neighbours: the whole image in one process;
// under MPI, when every rank is asked for its piece (as ParaView asks), each
// rank's piece, the ranks then reconstructing together (EbsdGrainPieces).
int vtkReconstructGrains::RequestUpdateExtent(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  // The request names the output that started it; a missing or out-of-range port counts as output
  // 0, whose piece request is then the one that applies.
  int port = request->Has(vtkExecutive::FROM_OUTPUT_PORT()) ? request->Get(vtkExecutive::FROM_OUTPUT_PORT()) : 0;
  port = port >= 0 && port < outputVector->GetNumberOfInformationObjects() ? port : 0;
  vtkInformation* outInfo = outputVector->GetInformationObject(port);
  int piece = 0;
  int pieces = 1;
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES()) &&
    outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()))
  {
    pieces = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES());
    piece = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER());
  }
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  // Pieces are used only if there are as many as ranks and this rank is asked for the one with its
  // own number. With 4 ranks, rank 2 must be asked for piece 2 of 4; any other request makes the
  // process read the whole image. RequestData relies on this value, so it has to be set in the
  // same pass.
  this->InPieces = controller && controller->GetNumberOfProcesses() > 1 &&
    pieces == controller->GetNumberOfProcesses() && piece == controller->GetLocalProcessId();
  if (inInfo->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()))
  {
    inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(),
      inInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()), 6);
  }
  // Outside the MPI case the input is asked for piece 0 of 1, whatever piece was requested of this
  // filter, since a lone piece would cut grains at its borders.
  inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER(), this->InPieces ? piece : 0);
  inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_PIECES(), this->InPieces ? pieces : 1);
  inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_NUMBER_OF_GHOST_LEVELS(), 0);
  return 1;
}

//------------------------------------------------------------------------------
int vtkReconstructGrains::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataObject* inputObject = vtkDataObject::GetData(inputVector[0], 0);
  vtkImageData* input = vtkImageData::SafeDownCast(inputObject);
  vtkImageData* grainsOut = vtkImageData::GetData(outputVector, 0);
  vtkPolyData* boundariesOut = vtkPolyData::GetData(outputVector, 1);
  vtkTable* tableOut = vtkTable::GetData(outputVector, 2);
  vtkMultiBlockDataSet* surfacesOut = vtkMultiBlockDataSet::GetData(outputVector, 3);
  if (!grainsOut || !boundariesOut || !tableOut || !surfacesOut)
  {
    vtkErrorMacro("The outputs are not of the expected types.");
    return 0;
  }
  // Empties all four outputs so that nothing of an earlier run remains after an error, and returns
  // 0 so that a caller can return its result directly.
  auto fail = [&](const std::string& message) {
    vtkErrorMacro("" << message);
    grainsOut->Initialize();
    boundariesOut->Initialize();
    tableOut->Initialize();
    surfacesOut->Initialize();
    return 0;
  };
  // From here on a null controller means that this process has the whole image; later choices of
  // extent and size test it rather than InPieces.
  vtkMultiProcessController* controller =
    this->InPieces ? vtkMultiProcessController::GetGlobalController() : nullptr;
  // Each end lies before its start, so the extent is empty until the pipeline supplies a real one.
  int whole[6] = { 0, -1, 0, -1, 0, -1 };
  vtkInformation* inInfo = inputVector[0]->GetInformationObject(0);
  if (inInfo->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()))
  {
    inInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), whole);
  }
  HeldImage held;
  std::string problem = ReadHeld(inputObject, whole, controller != nullptr, held);
  EbsdGrains::Options options;
  options.threshold = this->MisorientationThreshold;
  // A negative size is turned into 0 before the cast; converted directly, -1 would become the
  // largest size_t.
  options.minSize = this->MinimumGrainSize > 0 ? static_cast<size_t>(this->MinimumGrainSize) : 0;
  options.allPoints = this->IncludeUnindexedPoints;
  options.kamOrder = this->KAMKernelOrder;
  options.subGrainThreshold = this->SubGrainThreshold;
  options.threads = static_cast<unsigned>(ThreadBudget::PassThreads());
  EbsdGrains::Map& map = held.map;

  // Both branches fill this one structure, so the code for the outputs does not need to know how
  // the grains were made.
  EbsdGrains::PieceResult pieceResult;
  EbsdGrains::Result& result = pieceResult.result;
  if (!controller)
  {
    if (!problem.empty())
    {
      return fail(problem);
    }
    const std::string invalid = EbsdGrains::Validate(map, options);
    if (!invalid.empty())
    {
      return fail(invalid);
    }
    try
    {
      result = EbsdGrains::Reconstruct(map, options);
    }
    catch (const std::exception& e)
    {
      return fail(std::string("The reconstruction failed: ") + e.what());
    }
    // A single process owns all units. A 200 x 100 scan has 100 units of 200 points; a volume of
    // 200 x 100 x 50 has 50 units of 20000 points.
    pieceResult.ownFirst = 0;
    pieceResult.ownLast = map.is3D() ? map.nz : map.ny;
    pieceResult.unitSize = map.is3D() ? map.nx * map.ny : map.nx;
  }
  else
  {
    // Every rank makes the same gathers: a problem here (or an abort) is
    // sent to the others, and every rank then fails.
    if (problem.empty() && this->CheckAbort())
    {
      problem = "the pass was aborted";
    }
    // The problem travels with the piece instead of returning here: a rank that left early would
    // miss the gathers and leave the others waiting.
    held.piece.problem = problem;
    held.piece.index = controller->GetLocalProcessId();
    try
    {
      pieceResult = EbsdGrains::ReconstructPiece(map, options, held.piece,
        [controller](const std::vector<uint8_t>& mine) { return EbsdRankGather::AllGather(controller, mine); });
    }
    catch (const std::exception& e)
    {
      // The rank that had the problem reports its own message; the others report the one from the
      // exception.
      return fail(problem.empty() ? std::string("The reconstruction on ") +
            std::to_string(controller->GetNumberOfProcesses()) + " ranks failed: " + e.what()
                                  : problem);
    }
  }
  if (this->CheckAbort())
  {
    return fail("The reconstruction was aborted; the outputs are empty.");
  }
  this->UpdateProgress(0.8);
  const vtkIdType count = input ? input->GetNumberOfPoints() : 0;
  const int* extent = input ? input->GetExtent() : whole;

  // Output 0: the input with the grain arrays.
  auto ids = NewArray<vtkIntArray>(GrainIds(), 1, count);
  auto kam = NewArray<vtkFloatArray>("KAM", 1, count);
  auto grod = NewArray<vtkFloatArray>("GROD", 1, count);
  auto gos = NewArray<vtkFloatArray>("GOS", 1, count);
  auto colours = NewArray<vtkUnsignedCharArray>(GrainOrientationColoring(), 3, count);
  // Colours and GOS values are indexed by grain id, with entry 0 for points in no grain: black
  // here, NaN for the GOS below. The grain at index 1 has id 2 and fills bytes 6 to 8.
  std::vector<unsigned char> grainColour(3 * (result.grains.size() + 1), 0);
  const float direction[3] = { this->SampleReferenceDirection == RollingDirection ? 1.0f : 0.0f,
    this->SampleReferenceDirection == TransverseDirection ? 1.0f : 0.0f,
    this->SampleReferenceDirection == NormalDirection ? 1.0f : 0.0f };
  std::vector<float> grainGos(result.grains.size() + 1, std::nanf(""));
  for (size_t g = 0; g < result.grains.size(); ++g)
  {
    const EbsdGrains::Grain& grain = result.grains[g];
    EbsdLaueColoring::GenerateIPFColor<float, float>(grain.laueGroup, map.frame,
      static_cast<float>(grain.meanEuler[0]), static_cast<float>(grain.meanEuler[1]),
      static_cast<float>(grain.meanEuler[2]), direction[0], direction[1], direction[2], &grainColour[3 * (g + 1)],
      true);
    grainGos[g + 1] = static_cast<float>(grain.gos);
  }
  GrainOutputArrays::PointArrays(result, grainGos, grainColour, ids->GetPointer(0), kam->GetPointer(0),
    grod->GetPointer(0), gos->GetPointer(0), colours->GetPointer(0));
  // The copy shares the input's arrays without duplicating their values. It has to come before
  // AddArray, because it replaces the output's arrays; adding to the output afterwards leaves the
  // input unchanged.
  grainsOut->ShallowCopy(input);
  for (vtkDataArray* array : { static_cast<vtkDataArray*>(ids), static_cast<vtkDataArray*>(kam),
         static_cast<vtkDataArray*>(grod), static_cast<vtkDataArray*>(gos),
         static_cast<vtkDataArray*>(colours) })
  {
    grainsOut->GetPointData()->AddArray(array);
  }
  EbsdArrayRanges::Cache({ ids, kam, grod, gos, colours });

  // Output 1: the boundary elements, each its own two (2D) or four (3D)
  // points at the half-way planes between the pair's points.
  const EbsdGrains::Boundaries& b = result.boundaries;
  const vtkIdType elements = static_cast<vtkIdType>(b.size());
  // Under MPI the whole image decides: a rank that holds a single layer of a 40-layer volume would
  // otherwise produce lines and a 2D table while the others produce quads.
  const bool volume = controller ? held.piece.nz > 1 : map.is3D();
  const int corners = volume ? 4 : 2;
  vtkNew<vtkPoints> boundaryPoints;
  // BoundaryCells writes the coordinates through a double pointer, so the type has to be set
  // before the points are allocated.
  boundaryPoints->SetDataTypeToDouble();
  boundaryPoints->SetNumberOfPoints(elements * corners);
  vtkNew<vtkCellArray> cells;
  vtkNew<vtkIdTypeArray> offsets;
  vtkNew<vtkIdTypeArray> connectivity;
  // Cell k uses the connectivity from offsets[k] up to offsets[k + 1], so one extra entry closes
  // the last cell. Three line elements have the offsets 0, 2, 4, 6.
  offsets->SetNumberOfTuples(elements + 1);
  connectivity->SetNumberOfTuples(elements * corners);
  auto misorientation = NewArray<vtkFloatArray>("Misorientation", 1, elements);
  auto type = NewArray<vtkIntArray>("BoundaryType", 1, elements);
  auto grainA = NewArray<vtkIntArray>("GrainA", 1, elements);
  auto grainB = NewArray<vtkIntArray>("GrainB", 1, elements);
  // Element points are the whole map's (under MPI) or the input's indices.
  const int* origin = controller ? whole : extent;
  const int first[3] = { origin[0], origin[2], origin[4] };
  // The row and column counts must belong to the same grid as `first`: the whole image's in
  // pieces, the input's otherwise.
  GrainOutputArrays::BoundaryCells(b, input, first, static_cast<size_t>(controller ? held.piece.nx : map.nx),
    static_cast<size_t>(controller ? held.piece.ny : map.ny), volume,
    static_cast<double*>(boundaryPoints->GetVoidPointer(0)), offsets->GetPointer(0), connectivity->GetPointer(0),
    misorientation->GetPointer(0), type->GetPointer(0), grainA->GetPointer(0), grainB->GetPointer(0));
  cells->SetData(offsets, connectivity);
  boundariesOut->Initialize();
  boundariesOut->SetPoints(boundaryPoints);
  if (volume)
  {
    boundariesOut->SetPolys(cells);
  }
  else
  {
    boundariesOut->SetLines(cells);
  }
  for (vtkDataArray* array : { static_cast<vtkDataArray*>(misorientation), static_cast<vtkDataArray*>(type),
         static_cast<vtkDataArray*>(grainA), static_cast<vtkDataArray*>(grainB) })
  {
    boundariesOut->GetCellData()->AddArray(array);
  }
  EbsdArrayRanges::Cache({ misorientation, type, grainA, grainB });
  vtkNew<vtkStringArray> typeNames;
  typeNames->SetName("BoundaryType Names");
  for (int k = 0; k < EbsdGrains::BoundaryTypeCount; ++k)
  {
    // The names are added in order of type number, so that entry k of this array is the name of
    // type k.
    typeNames->InsertNextValue(EbsdGrains::BoundaryTypeName(k));
  }
  boundariesOut->GetFieldData()->AddArray(typeNames);

  // Output 2: the grain table.
  const std::vector<std::string> columns = EbsdGrains::TableColumns(volume);
  // Each grain once: on the rank that owns its first point.
  std::vector<const EbsdGrains::Grain*> rowGrains;
  for (const EbsdGrains::Grain& g : result.grains)
  {
    if (pieceResult.owns(g.firstPoint))
    {
      // Pointers are kept instead of copies, so result.grains must not change until the rows have
      // been written.
      rowGrains.push_back(&g);
    }
  }
  const vtkIdType rows = static_cast<vtkIdType>(rowGrains.size());
  // The code relies on the order of TableColumns: id, phase, phase name and point count, then 8 or
  // 9 numbers, then the edge flag and the neighbours. That makes 14 names for a scan and 15 for a
  // volume.
  auto id = NewArray<vtkIntArray>(columns[0].c_str(), 1, rows);
  auto phase = NewArray<vtkIntArray>(columns[1].c_str(), 1, rows);
  vtkNew<vtkStringArray> phaseName;
  phaseName->SetName(columns[2].c_str());
  phaseName->SetNumberOfValues(rows);
  auto pointCount = NewArray<vtkTypeUInt64Array>(columns[3].c_str(), 1, rows);
  size_t c = 4;
  std::vector<vtkSmartPointer<vtkDoubleArray>> numbers;
  // Area, diameter, two centroid coordinates, three mean angles and the GOS make 8; a volume adds
  // the third centroid coordinate.
  const size_t numberColumns = volume ? 9 : 8; // area .. gos
  for (size_t k = 0; k < numberColumns; ++k)
  {
    numbers.push_back(NewArray<vtkDoubleArray>(columns[c++].c_str(), 1, rows));
  }
  auto edge = NewArray<vtkUnsignedCharArray>(columns[c++].c_str(), 1, rows);
  vtkNew<vtkStringArray> neighbours;
  neighbours->SetName(columns[c++].c_str());
  neighbours->SetNumberOfValues(rows);
  for (vtkIdType r = 0; r < rows; ++r)
  {
    const EbsdGrains::Grain& g = *rowGrains[static_cast<size_t>(r)];
    id->SetValue(r, g.id);
    phase->SetValue(r, g.phase);
    // A phase value without an entry in the name list gives an empty name instead of an access
    // outside the list.
    phaseName->SetValue(r,
      g.phase >= 0 && static_cast<size_t>(g.phase) < map.nameOfValue.size()
        ? map.nameOfValue[static_cast<size_t>(g.phase)]
        : std::string());
    pointCount->SetValue(r, g.points);
    std::vector<double> row = { g.area, g.diameter, g.centroid[0], g.centroid[1] };
    if (volume)
    {
      // The z coordinate has to go in before the angles, so that the values stay in step with the
      // column names; the loop below reads exactly numberColumns of them.
      row.push_back(g.centroid[2]);
    }
    row.insert(row.end(), { g.meanEuler[0], g.meanEuler[1], g.meanEuler[2], g.gos });
    for (size_t k = 0; k < numberColumns; ++k)
    {
      numbers[k]->SetValue(r, row[k]);
    }
    edge->SetValue(r, g.edge ? 1 : 0);
    neighbours->SetValue(r, NeighbourList(g.neighbours));
  }
  tableOut->Initialize();
  tableOut->AddColumn(id);
  tableOut->AddColumn(phase);
  tableOut->AddColumn(phaseName);
  tableOut->AddColumn(pointCount);
  for (auto& column : numbers)
  {
    tableOut->AddColumn(column);
  }
  tableOut->AddColumn(edge);
  tableOut->AddColumn(neighbours);

  // Output 3: the grain surfaces of a volume (empty for a scan), made from
  // the whole image's ids on one rank or piece; the others hold the same
  // blocks, empty.
  surfacesOut->Initialize();
  if (volume && controller)
  {
    // Every rank sends its ids; rank 0 makes the surfaces of the whole image.
    const std::vector<int32_t> wholeIds = WholeIdsOnRankZero(controller, pieceResult, held.piece);
    // The other ranks take their blocks from result.grains, so the block structure matches rank
    // 0's only as long as that list holds the same grains on each rank.
    if (controller->GetLocalProcessId() != 0)
    {
      vtkGrainSurfaces::EmptyBlocks(result.grains, surfacesOut);
    }
    else if (!MakeSurfaces(this, input, whole, wholeIds.data(), result.grains, this->SurfaceSmoothingIterations,
               surfacesOut))
    {
      return 0;
    }
  }
  else if (volume)
  {
    // The piece is that of any output asked for one: a pass may be run for
    // output 0 while output 3 still holds the default request of piece 0.
    int piece = 0;
    for (int port = 0; port < 4; ++port)
    {
      vtkInformation* info = outputVector->GetInformationObject(port);
      if (info->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()))
      {
        // The largest piece number among the outputs counts: with output 0 asked for piece 2 and
        // output 3 still at piece 0, this process acts as piece 2.
        piece = std::max(piece, info->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER()));
      }
    }
    // In this mode each process has reconstructed the whole image, so the surfaces are built for
    // piece 0 only; otherwise each piece would deliver a full set of them.
    if (piece > 0)
    {
      vtkGrainSurfaces::EmptyBlocks(result.grains, surfacesOut);
    }
    else if (!MakeSurfaces(this, input, extent, result.ids.data(), result.grains, this->SurfaceSmoothingIterations,
               surfacesOut))
    {
      return 0;
    }
  }
  this->UpdateProgress(1.0);
  return 1;
}
