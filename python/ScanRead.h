#pragma once
// orvex.read and the Scan object it returns.

#include <cstddef>
#include <string>

#include <pybind11/pybind11.h>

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
};

// threads: 0 every hardware thread, otherwise that many; orientation: one of
// "none", "upper-right", "upper-left", "lower-left", "lower-right".
Scan read(const std::string& path, int threads, const std::string& orientation);
} // namespace OrvexPython
