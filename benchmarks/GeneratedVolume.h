#pragma once
// A generated n x n x n volume of one cubic phase, as the grain
// reconstruction reads it: the sample-scan generator's slices, made one
// layer a thread.
#include <cstddef>
#include <vector>

#include "common/EbsdGrains.h"
#include "common/ParallelFor.h"
#include "tools/orvex/SampleScan.h"

struct GeneratedVolume
{
  std::vector<float> phi1, phi, phi2;
  std::vector<int> phases;
  EbsdGrains::Map map; // points into the columns above
  size_t count = 0;
};

// Fills `v` in place (its map points into its own columns).
inline void GenerateVolume(int n, int grainSize, GeneratedVolume& v)
{
  Orvex::SampleScan::Options o;
  o.cols = n;
  o.rows = n;
  o.slices = n;
  o.grainSize = grainSize;
  const size_t layer = static_cast<size_t>(n) * static_cast<size_t>(n);
  v.count = layer * static_cast<size_t>(n);
  v.phi1.assign(v.count, 0.0f);
  v.phi.assign(v.count, 0.0f);
  v.phi2.assign(v.count, 0.0f);
  v.phases.assign(v.count, 0);
  Orvex::parallelFor(static_cast<size_t>(n), 0, 1, [&](size_t first, size_t last) {
    for(size_t z = first; z < last; ++z)
    {
      Orvex::SampleScan::Options slice = o;
      slice.slice = static_cast<int>(z);
      const Orvex::SampleScan::Generator gen(slice);
      for(size_t p = 0; p < layer; ++p)
      {
        const Orvex::SampleScan::AngPoint a = gen.angPoint(p);
        v.phi1[z * layer + p] = a.phi1;
        v.phi[z * layer + p] = a.phi;
        v.phi2[z * layer + p] = a.phi2;
      }
    }
  });
  v.map = EbsdGrains::Map();
  v.map.nx = n;
  v.map.ny = n;
  v.map.nz = n;
  v.map.phi1 = v.phi1.data();
  v.map.phi = v.phi.data();
  v.map.phi2 = v.phi2.data();
  v.map.phases = v.phases.data();
  v.map.laueOfValue = {11};
}
