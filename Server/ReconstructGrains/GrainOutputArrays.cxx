#include "GrainOutputArrays.h"

#include "Server/Threading/ThreadBudget.h" // the pass's threads

#include "vtkImageData.h"  // index to physical coordinates
#include "vtkMatrix3x3.h"  // its direction

#include <algorithm>

namespace GrainOutputArrays
{
// Points a thread takes at least: below that starting threads costs more
// than the copy.
constexpr vtkIdType MinPoints = 1 << 16;
constexpr vtkIdType MinElements = 1 << 13;

void PointArrays(const EbsdGrains::Result& result, const std::vector<float>& grainGos,
  const std::vector<unsigned char>& grainColour, int32_t* ids, float* kam, float* grod, float* gos,
  unsigned char* rgb)
{
  const int32_t* idIn = result.ids.data();
  const float* kamIn = result.kam.data();
  const float* grodIn = result.grod.data();
  const float* gosOf = grainGos.data();
  const unsigned char* colourOf = grainColour.data();
  ThreadBudget::For(0, static_cast<vtkIdType>(result.ids.size()), MinPoints, [&](vtkIdType begin, vtkIdType end) {
    std::copy(idIn + begin, idIn + end, ids + begin);
    std::copy(kamIn + begin, kamIn + end, kam + begin);
    std::copy(grodIn + begin, grodIn + end, grod + begin);
    for (vtkIdType p = begin; p < end; ++p)
    {
      const size_t id = static_cast<size_t>(idIn[p] > 0 ? idIn[p] : 0);
      gos[p] = gosOf[id];
      const unsigned char* c = colourOf + 3 * id;
      unsigned char* out = rgb + 3 * p;
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
    }
  });
}

void BoundaryCells(const EbsdGrains::Boundaries& b, vtkImageData* image, const int first[3], size_t nx, size_t ny,
  bool volume, double* points, vtkIdType* offsets, vtkIdType* connectivity, float* misorientation, int* type,
  int* grainA, int* grainB)
{
  const vtkIdType elements = static_cast<vtkIdType>(b.size());
  offsets[elements] = elements * static_cast<vtkIdType>(volume ? 4 : 2);
  if (elements == 0)
  {
    return; // a rank of no elements may hold no image
  }
  // The image's own transform (origin, spacing, direction), as its
  // TransformContinuousIndexToPhysicalPoint applies it; the static form
  // is a pure function, safe on every thread.
  const double* origin = image->GetOrigin();
  const double* spacing = image->GetSpacing();
  const double* direction = image->GetDirectionMatrix()->GetData();
  const int corners = volume ? 4 : 2;
  ThreadBudget::For(0, elements, MinElements, [&](vtkIdType begin, vtkIdType end) {
    const double signs[4][2] = { { -0.5, -0.5 }, { 0.5, -0.5 }, { 0.5, 0.5 }, { -0.5, 0.5 } };
    for (vtkIdType e = begin; e < end; ++e)
    {
      const size_t u = static_cast<size_t>(e);
      const size_t p = b.point[u];
      const double index[3] = { static_cast<double>(first[0] + static_cast<int>(p % nx)),
        static_cast<double>(first[1] + static_cast<int>((p / nx) % ny)),
        static_cast<double>(first[2] + static_cast<int>(p / (nx * ny))) };
      const int axis = b.axis[u];
      // The two axes of the shared edge or face.
      const int s = axis == 0 ? 1 : 0;
      const int t = axis == 2 ? 1 : 2;
      for (int c = 0; c < corners; ++c)
      {
        double at[3] = { index[0], index[1], index[2] };
        at[axis] += 0.5;
        if (volume)
        {
          at[s] += signs[c][0];
          at[t] += signs[c][1];
        }
        else
        {
          at[s] += c == 0 ? -0.5 : 0.5;
        }
        const vtkIdType id = e * corners + c;
        vtkImageData::TransformContinuousIndexToPhysicalPoint(
          at[0], at[1], at[2], origin, spacing, direction, points + 3 * id);
        connectivity[id] = id;
      }
      offsets[e] = e * corners;
      misorientation[e] = b.misorientation[u];
      type[e] = b.type[u];
      grainA[e] = b.grainA[u];
      grainB[e] = b.grainB[u];
    }
  });
}
} // namespace GrainOutputArrays
