#pragma once
// orvex.read_volume and the Volume object it returns.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "ebsd/ScanPhases.h"

namespace OrvexPython
{
struct Volume
{
  std::string path;
  std::string format;       // "ang" or "ctf"
  std::string manufacturer; // "TSL" or "HKL"
  std::pair<int, int> zRange{0, -1};
  std::array<float, 3> resolution{0.0f, 0.0f, 0.0f};
  pybind11::tuple shape;    // (z, y, x)
  pybind11::dict columns;
  pybind11::object goodVoxels = pybind11::none();
  pybind11::list phases;
  pybind11::list phaseLaue;
  pybind11::object indexed = pybind11::none();
  pybind11::list messages; // (level, text) of every message of the load
  ScanPhases phaseInfo; // the phases, for Volume.grains
};

// zRange: the slices to load (file indices, both included), all when empty;
// filters: "COLUMN>VALUE" texts or (column, operator, value) tuples;
// columnNames: the columns to load, all when empty.
Volume readVolume(const std::string& path, const std::optional<std::pair<int, int>>& zRange,
                  const pybind11::iterable& filters, const std::optional<std::vector<std::string>>& columnNames);
} // namespace OrvexPython
