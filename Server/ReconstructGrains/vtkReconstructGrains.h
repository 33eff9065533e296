#ifndef vtkReconstructGrains_h
#define vtkReconstructGrains_h

// vtkReconstructGrains: the grains of an EBSD scan or volume (EbsdGrains).
//
// Input: an image with the Euler angles as point arrays Phi1, Phi and Phi2
// (any letter case, one 32-bit float per point) and the phases in its field
// data (EbsdScanPhases): the "Image" layout of the scan and volume sources, or
// the IPF filter's output of it. The angle unit comes from the field data as
// for the IPF filter, the phase values from the array the field data name,
// the indexed flags from the "Indexed" point array.
//
// Outputs:
//  0 "Grains": the input image with every array it had plus "GrainIds"
//    (int32, 0 = no grain), "KAM", "GROD", "GOS" (float32, degrees; GOS is the
//    point's grain's) and "Grain Orientation Coloring" (3 unsigned chars: the
//    IPF colour of the grain's mean orientation under its phase's key for the
//    sample direction, black for no grain). None is made the active scalars.
//  1 "Boundaries": poly data in the image's coordinates, one cell per
//    boundary element: the line along the shared pixel edge in a scan, the
//    quad of the shared voxel face in a volume; cell arrays "Misorientation"
//    (float, degrees, NaN for phase and unassigned elements), "BoundaryType"
//    (int, EbsdGrains::BoundaryType), "GrainA", "GrainB" (int32); field data
//    "BoundaryType Names" (the type names in the order of their values).
//  2 "Grain Table": one row per grain, the library's columns
//    (EbsdGrains::TableColumns), neighbours as a blank-separated list.
//  3 "Grain Surfaces": of a volume, a multi-block with one block per grain,
//    named after its id: the grain's closed surface as triangles, smoothed
//    by SurfaceSmoothingIterations, with field data "Euler_Angles" (the
//    mean orientation, Bunge, radians) and "Neighbor_Grain_ID_List"
//    (vtkGrainSurfaces), as the grain files and Crystal Interface Coloring
//    take them. Empty for a scan; under several pieces made on piece 0
//    alone, from the whole image's ids (gathered from the ranks under MPI);
//    the other pieces hold the same blocks, empty.
//
// The reconstruction is the library's on the pass's threads (ThreadBudget).
// In one process the whole image is requested and reconstructed in one piece.
// Under MPI, when every rank is asked for its piece, each rank takes its
// piece of the image (whole rows, or layers of a volume) and the ranks
// reconstruct together (EbsdGrains::ReconstructPiece through the global
// controller's all-gathers): output 0 holds the rank's piece with the whole
// image's values, output 1 the boundary elements whose lower point the rank
// owns, output 2 the grains whose first point it owns, so that together the
// ranks' outputs equal one process's.

#include "OrvexReconstructGrainsModule.h" // export macro
#include "vtkDataObjectAlgorithm.h"

class ORVEXRECONSTRUCTGRAINS_EXPORT vtkReconstructGrains : public vtkDataObjectAlgorithm
{
public:
  static vtkReconstructGrains* New();
  vtkTypeMacro(vtkReconstructGrains, vtkDataObjectAlgorithm)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Names of the arrays of output 0.
  static const char* GrainIds();
  static const char* GrainOrientationColoring();

  // Neighbours further apart than this (degrees) are in different grains.
  // Default: 10.
  vtkSetMacro(MisorientationThreshold, double);
  vtkGetMacro(MisorientationThreshold, double);

  // Grains of fewer points are removed (id 0). Default: 1.
  vtkSetMacro(MinimumGrainSize, int);
  vtkGetMacro(MinimumGrainSize, int);

  // Let the points the instrument could not index take part. Default: off.
  vtkSetMacro(IncludeUnindexedPoints, bool);
  vtkGetMacro(IncludeUnindexedPoints, bool);

  // The kernel order of the KAM (1 .. 8). Default: 1.
  vtkSetMacro(KAMKernelOrder, int);
  vtkGetMacro(KAMKernelOrder, int);

  // Pairs inside a grain at least this far apart (degrees) are sub-grain
  // boundary elements. Default: 2.
  vtkSetMacro(SubGrainThreshold, double);
  vtkGetMacro(SubGrainThreshold, double);

  // The sample direction of the grain colours: 0 ND (z), 1 RD (x), 2 TD (y).
  enum Directions
  {
    NormalDirection = 0,
    RollingDirection = 1,
    TransverseDirection = 2
  };
  vtkSetClampMacro(SampleReferenceDirection, int, NormalDirection, TransverseDirection);
  vtkGetMacro(SampleReferenceDirection, int);

  // The smoothing iterations of the grain surfaces (0: on the voxel faces).
  // Default: 20.
  vtkSetClampMacro(SurfaceSmoothingIterations, int, 0, 1000);
  vtkGetMacro(SurfaceSmoothingIterations, int);

protected:
  vtkReconstructGrains();
  ~vtkReconstructGrains() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestDataObject(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestUpdateExtent(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  double MisorientationThreshold = 10.0;
  int MinimumGrainSize = 1;
  bool IncludeUnindexedPoints = false;
  int KAMKernelOrder = 1;
  double SubGrainThreshold = 2.0;
  int SampleReferenceDirection = NormalDirection;
  int SurfaceSmoothingIterations = 20;
  // This pass reconstructs with the other ranks (RequestUpdateExtent decides).
  bool InPieces = false;

private:
  vtkReconstructGrains(const vtkReconstructGrains&) = delete;
  void operator=(const vtkReconstructGrains&) = delete;
};

#endif
