#pragma once
// orvex.ipf_colors, orvex.ipf_key and orvex.write_png.

#include <pybind11/pybind11.h>

namespace OrvexPython
{
void addColorFunctions(pybind11::module_& m);
} // namespace OrvexPython
