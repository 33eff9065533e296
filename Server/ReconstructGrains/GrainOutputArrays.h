#pragma once
// The per-point arrays of Reconstruct Grains' output 0 and the boundary
// cells of its output 1, written straight into the VTK arrays' storage on
// the pass's threads (ThreadBudget): at two million points one thread spends
// longer on these copies and on the boundary points than the threaded
// reconstruction itself.

#include "common/EbsdGrains.h" // Result, Boundaries

#include "vtkType.h" // vtkIdType

#include <cstdint>
#include <vector>

class vtkImageData;

namespace GrainOutputArrays
{
// ids, kam and grod: the result's per-point values; gos and rgb (3 bytes a
// point): those of the point's grain from grainGos and grainColour (entry 0
// for points in no grain, entry g for grain g). Every pointer holds the
// result's number of points.
void PointArrays(const EbsdGrains::Result& result, const std::vector<float>& grainGos,
  const std::vector<unsigned char>& grainColour, int32_t* ids, float* kam, float* grod, float* gos,
  unsigned char* rgb);

// The boundary elements' own points (2 a line in 2D, 4 a square in 3D, at
// the half-way plane between the pair's points, in the image's physical
// coordinates: its origin, spacing and direction), their cells' offsets
// (elements + 1) and connectivity, and the cell arrays. The element's lower
// point b.point[e] is a flat index of a block of nx x ny x ... points whose
// first point has the structured index first[0..2] in the image.
void BoundaryCells(const EbsdGrains::Boundaries& b, vtkImageData* image, const int first[3], size_t nx, size_t ny,
  bool volume, double* points, vtkIdType* offsets, vtkIdType* connectivity, float* misorientation, int* type,
  int* grainA, int* grainB);
} // namespace GrainOutputArrays
