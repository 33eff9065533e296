#pragma once
// orvex.import_scans: an .h5ebsd volume from a stack of scans, by the
// library's stack importer (ebsd/ScanStackImport.h).

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace OrvexPython
{
// Adds import_scans to module m.
void addImportFunctions(pybind11::module_& m);
} // namespace OrvexPython
