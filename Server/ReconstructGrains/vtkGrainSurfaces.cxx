/*
 * Turns a volume of integer grain labels into a multi-block data set with one triangle surface per
 * grain. Build checks its input, finds the voxel box of each grain in a single pass over the
 * volume, then lets threads extract and optionally smooth the surfaces from those boxes. The
 * threads share the volume and the boxes for reading, and each result goes into its own slot, so
 * the loop needs no lock. The output gets its blocks after the loop has ended, from one thread.
 * Failures come back as a message, and an empty string means success.
 */
#include "vtkGrainSurfaces.h"

#include "common/ParallelFor.h" // the threads of the grains

#include "vtkCellArray.h"                  // the triangles
#include "vtkCompositeDataSet.h"           // block names
#include "vtkDiscreteMarchingCubes.h"      // the surface of a label
#include "vtkFieldData.h"                  // orientation, neighbours
#include "vtkFloatArray.h"                 // Euler angles
#include "vtkImageData.h"                  // a grain's box of voxels
#include "vtkInformation.h"                // block names
#include "vtkIntArray.h"                   // neighbour ids
#include "vtkMultiBlockDataSet.h"          // the output
#include "vtkNew.h"
#include "vtkPointData.h"                  // the box's labels
#include "vtkPoints.h"                     // surface points
#include "vtkPolyData.h"                   // a grain's surface
#include "vtkSMPTools.h"                   // VTK's loops run sequentially inside ours
#include "vtkSmartPointer.h"
#include "vtkUnsignedCharArray.h"          // the box's labels
#include "vtkWindowedSincPolyDataFilter.h" // smoothing

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace vtkGrainSurfaces
{
const char* EulerAnglesName()
{
  return "Euler_Angles";
}

const char* NeighbourListName()
{
  return "Neighbor_Grain_ID_List";
}

namespace
{
constexpr double Pi = 3.14159265358979323846;

// The voxels a grain spans: lo .. hi (inclusive) on each axis.
struct Box
{
  // The limits start reversed, so the first voxel sets both ends through min and max, and a grain
  // without voxels keeps hi below lo. Testing axis 0 is enough in empty(), because GrainBoxes
  // updates the three axes together.
  int64_t lo[3] = { std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
    std::numeric_limits<int64_t>::max() };
  int64_t hi[3] = { -1, -1, -1 };
  bool empty() const { return hi[0] < lo[0]; }
};

std::vector<Box> GrainBoxes(const Volume& v, size_t grains)
{
  // One entry more than there are grains, so that an id is its own index; entry 0 stays empty.
  std::vector<Box> boxes(grains + 1);
  const int32_t* id = v.ids;
  for (int64_t k = 0; k < v.dims[2]; ++k)
  {
    for (int64_t j = 0; j < v.dims[1]; ++j)
    {
      // The pointer advances with i and is not reset per row, so the labels must lie without gaps,
      // x fastest, then y, then z.
      for (int64_t i = 0; i < v.dims[0]; ++i, ++id)
      {
        // Ids outside 1 .. grains have no entry in boxes, so this test also keeps the index below
        // in range.
        if (*id <= 0 || static_cast<size_t>(*id) > grains)
        {
          continue;
        }
        Box& b = boxes[static_cast<size_t>(*id)];
        const int64_t at[3] = { i, j, k };
        for (int a = 0; a < 3; ++a)
        {
          b.lo[a] = std::min(b.lo[a], at[a]);
          b.hi[a] = std::max(b.hi[a], at[a]);
        }
      }
    }
  }
  return boxes;
}

bool IsIdentity(const double d[9])
{
  for (int r = 0; r < 3; ++r)
  {
    for (int c = 0; c < 3; ++c)
    {
      // An exact comparison is enough: a matrix that is off by rounding is merely multiplied out
      // in GrainSurface.
      if (d[3 * r + c] != (r == c ? 1.0 : 0.0))
      {
        return false;
      }
    }
  }
  return true;
}

// The surface of grain `grain` over its box, padded by one voxel of no grain
// on every side, in the volume's coordinates.
vtkSmartPointer<vtkPolyData> GrainSurface(
  const Volume& v, const EbsdGrains::Grain& grain, const Box& box, int iterations)
{
  auto result = vtkSmartPointer<vtkPolyData>::New();
  if (!box.empty())
  {
    int n[3];
    for (int a = 0; a < 3; ++a)
    {
      // The span hi - lo + 1 plus one padding voxel at each end: a grain from 4 to 6 gets 5
      // points.
      n[a] = static_cast<int>(box.hi[a] - box.lo[a] + 3);
    }
    vtkNew<vtkImageData> image;
    image->SetDimensions(n);
    image->SetSpacing(v.spacing[0], v.spacing[1], v.spacing[2]);
    // The box's points in the volume's frame before its direction: the
    // direction and origin are applied to the surface's points.
    image->SetOrigin(static_cast<double>(box.lo[0] - 1) * v.spacing[0],
      static_cast<double>(box.lo[1] - 1) * v.spacing[1], static_cast<double>(box.lo[2] - 1) * v.spacing[2]);
    vtkNew<vtkUnsignedCharArray> inside;
    inside->SetName("Grain");
    // Widening the first factor makes the whole product vtkIdType; three ints could overflow for a
    // large box.
    const vtkIdType count = static_cast<vtkIdType>(n[0]) * n[1] * n[2];
    inside->SetNumberOfTuples(count);
    unsigned char* flag = inside->GetPointer(0);
    // The zeros left in the padding close the surface where a grain touches the edge of the
    // volume.
    std::fill(flag, flag + count, static_cast<unsigned char>(0));
    const int64_t nx = v.dims[0], nxy = v.dims[0] * v.dims[1];
    for (int64_t k = box.lo[2]; k <= box.hi[2]; ++k)
    {
      for (int64_t j = box.lo[1]; j <= box.hi[1]; ++j)
      {
        const int32_t* row = v.ids + k * nxy + j * nx;
        // The +1 terms step over the padding. With n = 5, 4, 3 the first row of the box starts at
        // (1 * 4 + 1) * 5 + 1 = 26.
        unsigned char* to = flag + ((k - box.lo[2] + 1) * n[1] + (j - box.lo[1] + 1)) * n[0] + 1;
        for (int64_t i = box.lo[0]; i <= box.hi[0]; ++i)
        {
          // Other grains that reach into the box count as outside, just like the padding.
          to[i - box.lo[0]] = row[i] == grain.id ? 1 : 0;
        }
      }
    }
    image->GetPointData()->SetScalars(inside);

    vtkNew<vtkDiscreteMarchingCubes> cubes;
    cubes->SetInputData(image);
    cubes->SetValue(0, 1.0);
    cubes->ComputeNormalsOff();
    cubes->ComputeGradientsOff();
    cubes->ComputeScalarsOff();
    cubes->Update();
    vtkPolyData* surface = cubes->GetOutput();
    // Declared outside the branch because surface may point to this filter's output, which must
    // live until the points and triangles are copied.
    vtkNew<vtkWindowedSincPolyDataFilter> smooth;
    if (iterations > 0 && surface->GetNumberOfPolys() > 0)
    {
      smooth->SetInputConnection(cubes->GetOutputPort());
      smooth->SetNumberOfIterations(iterations);
      smooth->SetPassBand(0.1);
      smooth->NormalizeCoordinatesOn();
      smooth->BoundarySmoothingOff();
      smooth->FeatureEdgeSmoothingOff();
      smooth->NonManifoldSmoothingOn();
      smooth->Update();
      surface = smooth->GetOutput();
    }

    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    points->SetNumberOfPoints(pointCount);
    const bool rotated = !IsIdentity(v.direction);
    for (vtkIdType p = 0; p < pointCount; ++p)
    {
      double x[3];
      surface->GetPoint(p, x);
      double y[3] = { x[0], x[1], x[2] };
      if (rotated)
      {
        for (int r = 0; r < 3; ++r)
        {
          // The direction is stored row by row. It acts on coordinates that already include
          // spacing and the box's offset, and the volume's origin is added afterwards, so the
          // origin itself is not rotated.
          y[r] = v.direction[3 * r] * x[0] + v.direction[3 * r + 1] * x[1] + v.direction[3 * r + 2] * x[2];
        }
      }
      points->SetPoint(p, v.origin[0] + y[0], v.origin[1] + y[1], v.origin[2] + y[2]);
    }
    result->SetPoints(points);
    vtkNew<vtkCellArray> triangles;
    // The points were copied in their order, so the triangles' point indices stay valid.
    triangles->DeepCopy(surface->GetPolys());
    result->SetPolys(triangles);
  }

  // The field arrays are added for a grain without voxels too, so its block differs just in having
  // no points or triangles.
  vtkNew<vtkFloatArray> euler;
  euler->SetName(EulerAnglesName());
  euler->SetNumberOfValues(3);
  for (int a = 0; a < 3; ++a)
  {
    // From degrees to radians: 90 becomes about 1.5708.
    euler->SetValue(a, static_cast<float>(grain.meanEuler[a] * Pi / 180.0));
  }
  vtkNew<vtkIntArray> neighbours;
  neighbours->SetName(NeighbourListName());
  neighbours->SetNumberOfValues(static_cast<vtkIdType>(grain.neighbours.size()));
  std::copy(grain.neighbours.begin(), grain.neighbours.end(), neighbours->GetPointer(0));
  result->GetFieldData()->AddArray(euler);
  result->GetFieldData()->AddArray(neighbours);
  return result;
}

void SetBlocks(const std::vector<EbsdGrains::Grain>& grains,
  const std::vector<vtkSmartPointer<vtkPolyData>>& surfaces, vtkMultiBlockDataSet* out)
{
  out->SetNumberOfBlocks(static_cast<unsigned>(grains.size()));
  for (size_t g = 0; g < grains.size(); ++g)
  {
    const unsigned block = static_cast<unsigned>(g);
    out->SetBlock(block, surfaces[g]);
    // The block index is zero-based while the name is the grain's id, so block 0 is named "1"
    // after Build's check.
    out->GetMetaData(block)->Set(vtkCompositeDataSet::NAME(), std::to_string(grains[g].id).c_str());
  }
}
} // namespace

std::string Build(const Volume& volume, const std::vector<EbsdGrains::Grain>& grains, int smoothingIterations,
  unsigned threads, vtkMultiBlockDataSet* out, const std::function<bool(double)>& progress)
{
  if (out == nullptr)
  {
    return "no output for the grain surfaces";
  }
  // Clearing first means that a failed or stopped run leaves no blocks of an earlier one.
  out->Initialize();
  for (int a = 0; a < 3; ++a)
  {
    // The margin of 2 leaves room for the padding, so the point counts in GrainSurface fit an int.
    if (volume.dims[a] <= 0 || volume.dims[a] > std::numeric_limits<int>::max() - 2)
    {
      return "the volume's dimensions cannot hold grain surfaces";
    }
  }
  if (volume.ids == nullptr && !grains.empty())
  {
    return "the volume has no grain ids";
  }
  for (size_t g = 0; g < grains.size(); ++g)
  {
    // Boxes are looked up by position plus one, so the table must run 1, 2, 3 without gaps. Ids 1,
    // 2, 4 are rejected at the third entry.
    if (grains[g].id != static_cast<int32_t>(g + 1))
    {
      return "grain " + std::to_string(g + 1) + " of the table has the id " + std::to_string(grains[g].id);
    }
  }

  std::vector<vtkSmartPointer<vtkPolyData>> surfaces(grains.size());
  try
  {
    const std::vector<Box> boxes = GrainBoxes(volume, grains.size());
    const int iterations = std::max(0, smoothingIterations);
    // About twenty groups, for progress and stopping between them.
    const size_t group = std::max<size_t>(1, (grains.size() + 19) / 20);
    bool stopped = false;
    std::string failure;
    // VTK's own threaded loops inside the filters run sequentially: the
    // grains already share the threads. Nothing leaves the scope by an
    // exception, so the backend is always put back.
    vtkSMPTools::LocalScope(vtkSMPTools::Config{ 1, "Sequential", false }, [&]() {
      try
      {
        for (size_t first = 0; first < grains.size() && !stopped; first += group)
        {
          // With 50 grains a group holds (50 + 19) / 20 = 3, and the seventeenth is cut from 51 to
          // 50.
          const size_t last = std::min(grains.size(), first + group);
          Orvex::parallelFor(last - first, threads, 1, [&](size_t begin, size_t end) {
            // begin and end count from the start of the group, hence the added first.
            for (size_t g = first + begin; g < first + end; ++g)
            {
              surfaces[g] = GrainSurface(volume, grains[g], boxes[g + 1], iterations);
            }
          });
          // Called between groups, outside the parallel loop; a false return keeps the next group
          // from starting.
          if (progress && !progress(static_cast<double>(last) / static_cast<double>(grains.size())))
          {
            stopped = true;
          }
        }
      }
      catch (const std::exception& e)
      {
        failure = e.what();
      }
    });
    if (!failure.empty())
    {
      return "the grain surfaces could not be made: " + failure;
    }
    if (stopped)
    {
      return "the grain surfaces were stopped before all " + std::to_string(grains.size()) + " were made";
    }
  }
  catch (const std::exception& e)
  {
    // Reached by what is thrown outside the scope, such as a failed allocation in GrainBoxes.
    return std::string("the grain surfaces could not be made: ") + e.what();
  }

  SetBlocks(grains, surfaces, out);
  return std::string();
}

// Gives the same block count and names as Build, but with empty surfaces that carry no field
// arrays. Each block gets an object of its own, so filling one later does not change the others.
void EmptyBlocks(const std::vector<EbsdGrains::Grain>& grains, vtkMultiBlockDataSet* out)
{
  std::vector<vtkSmartPointer<vtkPolyData>> empty(grains.size());
  for (auto& block : empty)
  {
    block = vtkSmartPointer<vtkPolyData>::New();
  }
  out->Initialize();
  SetBlocks(grains, empty, out);
}
} // namespace vtkGrainSurfaces
