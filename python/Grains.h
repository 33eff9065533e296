#pragma once
// Scan.grains, Volume.grains and orvex.misorientation: the library's grain
// reconstruction for numpy.

#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "common/EbsdGrains.h"

class ScanPhases;

namespace OrvexPython
{
// The result of Scan.grains / Volume.grains.
struct Grains
{
  pybind11::array ids;  // the map's shape, int32
  pybind11::array kam;  // float32, degrees
  pybind11::array grod; // float32, degrees
  pybind11::dict table;
  pybind11::dict boundaries;
  pybind11::dict summary;
};

// The grains of columns ("Phi1", "Phi", "Phi2", "PhaseData") of the given
// shape ((rows, cols) or (z, y, x)), indexed flags of that shape, the phases
// and the steps (x, y, z). who names the caller in messages. kamThreshold:
// None (the threshold) or degrees.
Grains reconstruct(const char* who, const pybind11::dict& columns, const pybind11::object& indexed,
                   const ScanPhases& phases, bool degrees, const std::vector<ptrdiff_t>& shape, const double steps[3],
                   double threshold, size_t minSize, bool allPoints, int kamOrder, int threads,
                   const pybind11::object& kamThreshold, double subGrainThreshold);

// Adds the Grains class and orvex.misorientation to the module.
void addGrainFunctions(pybind11::module_& m);

// The docstring of Scan.grains and Volume.grains.
extern const char* const GrainsMethodDoc;
} // namespace OrvexPython
