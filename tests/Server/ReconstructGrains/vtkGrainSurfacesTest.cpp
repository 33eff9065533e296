// vtkGrainSurfaces on small labelled volumes made by hand and at random:
// every grain's surface is closed and manifold (no edge used by one triangle
// or by more than two, VTK's feature edges), with and without smoothing;
// without smoothing every point lies half-way between a voxel of its grain
// and one that is not, in the volume's coordinates (origin, spacing and
// direction); blocks are named after the ids and carry the orientation in
// radians and the neighbours; a stop and a table that is not 1..G give an
// error and no blocks.

#include "Server/ReconstructGrains/vtkGrainSurfaces.h"

#include "vtkCompositeDataSet.h"
#include "vtkFeatureEdges.h"
#include "vtkFieldData.h"
#include "vtkFloatArray.h"
#include "vtkInformation.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Labels
{
  int64_t nx, ny, nz;
  std::vector<int32_t> ids;
  int32_t at(int64_t i, int64_t j, int64_t k) const
  {
    const bool inside = i >= 0 && i < nx && j >= 0 && j < ny && k >= 0 && k < nz;
    return inside ? ids[static_cast<size_t>(i + nx * (j + ny * k))] : 0;
  }
};

std::vector<EbsdGrains::Grain> GrainsOf(int32_t count)
{
  std::vector<EbsdGrains::Grain> grains(static_cast<size_t>(count));
  for (int32_t g = 0; g < count; ++g)
  {
    grains[static_cast<size_t>(g)].id = g + 1;
    grains[static_cast<size_t>(g)].meanEuler[0] = 10.0 * (g + 1);
    grains[static_cast<size_t>(g)].meanEuler[1] = 45.0;
    grains[static_cast<size_t>(g)].meanEuler[2] = 300.0;
    grains[static_cast<size_t>(g)].neighbours = { g + 2, g + 5 };
  }
  return grains;
}

vtkIdType OpenEdges(vtkPolyData* surface)
{
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(surface);
  edges->BoundaryEdgesOn();
  edges->NonManifoldEdgesOn();
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->Update();
  return edges->GetOutput()->GetNumberOfCells();
}

// Each point, taken back to voxel indices, lies half-way along one axis
// between a voxel of grain `id` and one of another grain or outside.
void ExpectOnVoxelFaces(const vtkGrainSurfaces::Volume& v, const Labels& labels, int32_t id, vtkPolyData* surface,
  const std::string& what)
{
  for (vtkIdType p = 0; p < surface->GetNumberOfPoints(); ++p)
  {
    double x[3];
    surface->GetPoint(p, x);
    // index = D^T (x - origin) / spacing (D is a rotation).
    double index[3];
    for (int a = 0; a < 3; ++a)
    {
      double sum = 0.0;
      for (int r = 0; r < 3; ++r)
      {
        sum += v.direction[3 * r + a] * (x[r] - v.origin[r]);
      }
      index[a] = sum / v.spacing[a];
    }
    int halfAxis = -1, halves = 0;
    int64_t lo[3];
    for (int a = 0; a < 3; ++a)
    {
      const double f = index[a] - std::floor(index[a]);
      if (std::abs(f - 0.5) < 1e-4)
      {
        halfAxis = a;
        ++halves;
        lo[a] = static_cast<int64_t>(std::floor(index[a]));
      }
      else
      {
        ASSERT_LT(std::abs(index[a] - std::round(index[a])), 1e-4) << what << ": point " << p << " axis " << a;
        lo[a] = static_cast<int64_t>(std::llround(index[a]));
      }
    }
    ASSERT_EQ(halves, 1) << what << ": point " << p;
    int64_t hi[3] = { lo[0], lo[1], lo[2] };
    hi[halfAxis] += 1;
    const int32_t a = labels.at(lo[0], lo[1], lo[2]), b = labels.at(hi[0], hi[1], hi[2]);
    EXPECT_TRUE((a == id) != (b == id)) << what << ": point " << p << " between grains " << a << " and " << b;
  }
}

TEST(GrainSurfaces, ClosedOnTheVoxelFacesAndSmoothed)
{
  std::mt19937 random(11);
  Labels blobs{ 12, 10, 8, {} };
  for (int64_t n = 0; n < 12 * 10 * 8; ++n)
  {
    blobs.ids.push_back(static_cast<int32_t>(random() % 5)); // 0 (no grain) and 1 .. 4
  }
  const struct
  {
    const char* what;
    Labels labels;
    int32_t grains;
  } cases[] = {
    { "one voxel", { 1, 1, 1, { 1 } }, 1 },
    { "a grain filling the volume", { 3, 3, 3, std::vector<int32_t>(27, 1) }, 1 },
    // Grain 1's voxels (0,0,0) and (1,1,0) are diagonal on the face z = 0,
    // joined through z = 1: an ambiguous face of the marching cubes.
    { "diagonal voxels on a face", { 2, 2, 2, { 1, 2, 2, 1, 1, 1, 2, 1 } }, 2 },
    { "a grain inside another", { 5, 5, 5, {} }, 2 },
    { "random labels with no-grain voxels", blobs, 4 },
  };
  for (const auto& c : cases)
  {
    Labels labels = c.labels;
    if (labels.ids.empty())
    {
      labels.ids.assign(125, 1);
      labels.ids[62] = 2; // the centre voxel
    }
    for (const bool rotated : { false, true })
    {
      vtkGrainSurfaces::Volume v;
      v.dims[0] = labels.nx;
      v.dims[1] = labels.ny;
      v.dims[2] = labels.nz;
      v.ids = labels.ids.data();
      if (rotated)
      {
        // A quarter turn about z, anisotropic steps, an origin off zero.
        const double d[9] = { 0, -1, 0, 1, 0, 0, 0, 0, 1 };
        std::copy(d, d + 9, v.direction);
        v.spacing[0] = 0.5;
        v.spacing[1] = 2.0;
        v.spacing[2] = 3.0;
        v.origin[0] = 10.0;
        v.origin[1] = -5.0;
        v.origin[2] = 1.0;
      }
      const std::vector<EbsdGrains::Grain> grains = GrainsOf(c.grains);
      for (const int iterations : { 0, 20 })
      {
        const std::string what = std::string(c.what) + (rotated ? ", rotated" : "") + ", smoothing " +
          std::to_string(iterations);
        vtkNew<vtkMultiBlockDataSet> out;
        ASSERT_EQ(vtkGrainSurfaces::Build(v, grains, iterations, 3, out), "") << what;
        ASSERT_EQ(out->GetNumberOfBlocks(), static_cast<unsigned>(c.grains)) << what;
        for (unsigned b = 0; b < out->GetNumberOfBlocks(); ++b)
        {
          const int32_t id = static_cast<int32_t>(b + 1);
          EXPECT_EQ(std::string(out->GetMetaData(b)->Get(vtkCompositeDataSet::NAME())), std::to_string(id));
          vtkPolyData* surface = vtkPolyData::SafeDownCast(out->GetBlock(b));
          ASSERT_NE(surface, nullptr) << what;
          ASSERT_GT(surface->GetNumberOfPolys(), 0) << what << ": grain " << id;
          EXPECT_EQ(surface->GetNumberOfCells(), surface->GetNumberOfPolys()) << what;
          EXPECT_EQ(OpenEdges(surface), 0) << what << ": grain " << id << " is not closed";
          auto* euler = vtkFloatArray::SafeDownCast(surface->GetFieldData()->GetArray("Euler_Angles"));
          ASSERT_NE(euler, nullptr) << what;
          ASSERT_EQ(euler->GetNumberOfValues(), 3) << what;
          EXPECT_FLOAT_EQ(euler->GetValue(0), static_cast<float>(10.0 * id * M_PI / 180.0));
          EXPECT_FLOAT_EQ(euler->GetValue(2), static_cast<float>(300.0 * M_PI / 180.0));
          auto* neighbours = vtkIntArray::SafeDownCast(surface->GetFieldData()->GetArray("Neighbor_Grain_ID_List"));
          ASSERT_NE(neighbours, nullptr) << what;
          ASSERT_EQ(neighbours->GetNumberOfValues(), 2) << what;
          EXPECT_EQ(neighbours->GetValue(0), id + 1);
          EXPECT_EQ(neighbours->GetValue(1), id + 4);
          if (iterations == 0)
          {
            ExpectOnVoxelFaces(v, labels, id, surface, what + ", grain " + std::to_string(id));
          }
        }
      }
    }
  }
}

TEST(GrainSurfaces, OneVoxelIsAnOctahedronOnItsFaceCentres)
{
  const int32_t id = 1;
  vtkGrainSurfaces::Volume v;
  v.dims[0] = v.dims[1] = v.dims[2] = 1;
  v.ids = &id;
  vtkNew<vtkMultiBlockDataSet> out;
  ASSERT_EQ(vtkGrainSurfaces::Build(v, GrainsOf(1), 0, 1, out), "");
  vtkPolyData* surface = vtkPolyData::SafeDownCast(out->GetBlock(0));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetNumberOfPoints(), 6);
  EXPECT_EQ(surface->GetNumberOfPolys(), 8);
  double bounds[6];
  surface->GetBounds(bounds);
  for (int a = 0; a < 3; ++a)
  {
    EXPECT_DOUBLE_EQ(bounds[2 * a], -0.5);
    EXPECT_DOUBLE_EQ(bounds[2 * a + 1], 0.5);
  }
}

TEST(GrainSurfaces, StopsAndBadTablesGiveAnErrorAndNoBlocks)
{
  std::vector<int32_t> ids(4 * 4 * 4);
  for (size_t n = 0; n < ids.size(); ++n)
  {
    ids[n] = static_cast<int32_t>(n % 8 + 1);
  }
  vtkGrainSurfaces::Volume v;
  v.dims[0] = v.dims[1] = v.dims[2] = 4;
  v.ids = ids.data();
  vtkNew<vtkMultiBlockDataSet> out;
  int calls = 0;
  const std::string stopped =
    vtkGrainSurfaces::Build(v, GrainsOf(8), 5, 2, out, [&calls](double) { return ++calls < 2; });
  EXPECT_NE(stopped.find("stopped"), std::string::npos) << stopped;
  EXPECT_EQ(out->GetNumberOfBlocks(), 0u);

  std::vector<EbsdGrains::Grain> wrong = GrainsOf(8);
  wrong[3].id = 7;
  const std::string refused = vtkGrainSurfaces::Build(v, wrong, 5, 2, out);
  EXPECT_NE(refused.find("grain 4 of the table has the id 7"), std::string::npos) << refused;
  EXPECT_EQ(out->GetNumberOfBlocks(), 0u);

  vtkGrainSurfaces::EmptyBlocks(GrainsOf(3), out);
  ASSERT_EQ(out->GetNumberOfBlocks(), 3u);
  EXPECT_EQ(std::string(out->GetMetaData(2u)->Get(vtkCompositeDataSet::NAME())), "3");
  EXPECT_EQ(vtkPolyData::SafeDownCast(out->GetBlock(2))->GetNumberOfPoints(), 0);
}
} // namespace
