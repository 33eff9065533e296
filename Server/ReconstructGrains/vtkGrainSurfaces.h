#ifndef vtkGrainSurfaces_h
#define vtkGrainSurfaces_h

// vtkGrainSurfaces: the closed surface of every grain of a labelled volume,
// for Reconstruct Grains' output "Grain Surfaces" and the grain files that
// `orvex grains --write-grains` writes.
//
// Each grain's surface comes from VTK's discrete marching cubes on the
// grain's own box of voxels, one voxel larger on every side than the grain,
// voxels outside the volume counting as no grain: so a grain that touches
// the volume's edge is closed there too. The surface runs half-way between
// the grain's voxel centres and those of the voxels around it. With
// smoothing iterations above 0, VTK's windowed-sinc filter then smooths it
// (that many iterations, pass band 0.1, coordinates normalised); 0 keeps
// the surface on the voxel faces.
//
// The grains are made on up to `threads` threads (Orvex::parallelFor), each
// grain's filters on one thread: VTK's own SMP loops run sequentially
// while they do.

#include "OrvexReconstructGrainsModule.h" // export macro
#include "common/EbsdGrains.h"            // the grains and their ids

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class vtkMultiBlockDataSet;
class vtkPolyData;

namespace vtkGrainSurfaces
{
// The default number of smoothing iterations.
constexpr int DefaultSmoothingIterations = 20;

// Names of the field data arrays of every grain's surface: the grain's
// mean orientation (Bunge phi1, Phi, phi2 in radians, float) and the ids of
// the grains it touches (int32, ascending), as the grain files store them.
const char* EulerAnglesName();
const char* NeighbourListName();

// A labelled volume: point (i, j, k) has the grain id ids[i + nx (j + ny k)]
// (0 = no grain) and lies at origin + direction (i sx, j sy, k sz).
struct Volume
{
  int64_t dims[3] = { 0, 0, 0 };
  double origin[3] = { 0.0, 0.0, 0.0 };
  double spacing[3] = { 1.0, 1.0, 1.0 };
  double direction[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 }; // row-major
  const int32_t* ids = nullptr;
};

// Fills `out` with one block per grain of `grains` (grains[g - 1] is grain
// g, as EbsdGrains::Result holds them), in that order, each named after the
// grain's id: its surface as triangles, with the field data above.
// `progress(fraction)` is called from the calling thread between groups of
// grains; when it returns false the work stops. Returns an empty string, or
// what went wrong (out is then empty).
ORVEXRECONSTRUCTGRAINS_EXPORT std::string Build(const Volume& volume,
  const std::vector<EbsdGrains::Grain>& grains, int smoothingIterations, unsigned threads,
  vtkMultiBlockDataSet* out, const std::function<bool(double)>& progress = {});

// Fills `out` with the blocks Build makes, each an empty poly data without
// field data: the structure that pieces other than the one holding the
// surfaces give, so that every piece has the same blocks.
ORVEXRECONSTRUCTGRAINS_EXPORT void EmptyBlocks(
  const std::vector<EbsdGrains::Grain>& grains, vtkMultiBlockDataSet* out);
} // namespace vtkGrainSurfaces

#endif
