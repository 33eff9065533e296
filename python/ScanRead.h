#pragma once
// orvex.read and the Scan object it returns.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "ebsd/HKL/CtfPhase.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngPhase.h"

namespace OrvexPython
{
struct Scan
{
  std::string path;
  std::string format; // "ang" or "ctf"
  std::string grid;   // "square" or "hexagonal"
  pybind11::dict header;
  pybind11::list phases;
  int rows = 0;
  int cols = 0;
  size_t numPoints = 0;
  size_t pointsRead = 0;
  pybind11::dict columns;
  pybind11::array indexed;   // bool per point, the library's rule of the format
  pybind11::list phaseLaue;  // Laue group by phase value (the colouring's table)
  pybind11::list messages;   // (level, text) of every message of the read
  // What Scan.grains needs: the phases, the angles' unit, the steps of the
  // columns' grid and whether the columns lie on it.
  ScanPhases phaseInfo;
  bool degrees = false;
  double xStep = 1.0;
  double yStep = 1.0;
  bool onGrid = true;
};

// threads: 0 every hardware thread, otherwise that many; orientation: one of
// "none", "upper-right", "upper-left", "lower-left", "lower-right";
// hexAsSquare: a hexagonal .ang grid as its square image.
Scan read(const std::string& path, int threads, const std::string& orientation, bool hexAsSquare,
          const std::optional<std::string>& scanName);

// One dict per phase with every phase field (and the Laue group), as
// Scan.phases holds them.
pybind11::list phaseList(const std::vector<AngPhase::Pointer>& phases);
pybind11::list phaseList(const std::vector<CtfPhase::Pointer>& phases);
} // namespace OrvexPython
