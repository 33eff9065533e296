// The Python module orvex: the library's scan readers, volume loading and
// colour keys for numpy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ebsd/EbsdLibVersion.h"
#include "python/Colors.h"
#include "python/Errors.h"
#include "python/ScanRead.h"

namespace py = pybind11;
using namespace OrvexPython;

namespace
{
const char* ModuleDoc = R"doc(Orvex: EBSD scans (TSL .ang, HKL .ctf) and .h5ebsd volumes for numpy.

    scan = orvex.read("scan.ang")                 # header, phases, columns as numpy arrays
    rgb = orvex.ipf_colors(scan.columns["Phi1"], scan.columns["Phi"], scan.columns["Phi2"])
    orvex.write_png("ipf.png", rgb)

The columns are the reader's own memory, handed over without a copy; they are
freed when the last array over them goes. Reader failures raise ReadError,
reader messages on a file that was read (such as a truncated file) are
ReadWarning warnings.
)doc";

const char* ReadDoc = R"doc(Read a TSL .ang or HKL .ctf scan (the extension decides, any case) with the
library's reader.

Arguments:
    path:        the scan file.
    threads:     threads that parse the data lines; 0 (the default) uses every
                 hardware thread, 1 reads on the calling thread. The values do
                 not depend on it. The GIL is released while the file is read.
    orientation: the corner the scan is turned from, as the ParaView sources'
                 Orientation setting: "none" (the data as in the file, the
                 default), "upper-right" (the sources' default), "upper-left",
                 "lower-left" or "lower-right". Positions ("X Position",
                 "Y Position") stay in file order.

Returns a Scan: format, header, phases, shape, grid, num_points, points_read
and columns (numpy arrays under the library's column names, without a copy).
A file that ends early is read: points_read is then below num_points, the
missing points are 0 and a ReadWarning carries the reader's report.

Raises:
    ReadError:  the reader refused the file (its code and message are
                attributes of the exception), or the file is not a regular file.
    ValueError: an unknown extension, orientation, or a negative thread count.
)doc";

const char* ScanDoc = R"doc(A scan read by orvex.read.

Attributes:
    path:        the file read.
    format:      "ang" or "ctf".
    header:      dict of every header entry of the reader, key -> value; numbers
                 as int or float (the shortest decimal of the stored 32-bit
                 float), text with the blanks around it removed. Entries that
                 the file lacks hold 0 or "".
    phases:      list of one dict per phase with every phase field, under the
                 keys the library names them by (.ang: index, MaterialName,
                 Formula, Info, Symmetry, CrystalStructure, LatticeConstants,
                 NumberFamilies, hklFamilies, Categories; .ctf: index,
                 LatticeDimensions, LatticeAngles, PhaseName, LaueGroup,
                 LaueGroupName, CrystalStructure, SpaceGroup, Internal1,
                 Internal2, Comment).
    shape:       (rows, cols) of the scan grid.
    grid:        "square" or "hexagonal".
    num_points:  points the reader holds (rows x cols for a square grid).
    points_read: points taken from the file (below num_points when it ended early).
    columns:     dict of numpy arrays under the library's column names (.ang:
                 "Phi1", "Phi", "Phi2" in radians, "Image Quality",
                 "Confidence Index", "PhaseData" (int32), "X Position",
                 "Y Position", "SEM Signal" and "Fit" when the file has them;
                 .ctf: "PhaseData", "X Position", "Y Position", "BandCount",
                 "Error", "Phi1", "Phi", "Phi2" in degrees,
                 "MeanAngularDeviation", "BandContrast", "BandSlope"). float32
                 unless marked int32; shape (rows, cols) when the points fill
                 that grid, otherwise flat in file order. Each array's base is
                 a capsule that owns the reader's memory.
)doc";
} // namespace

PYBIND11_MODULE(orvex, m)
{
  m.doc() = ModuleDoc;
  m.attr("__version__") = Ebsd::LibVersion();
  addErrorClasses(m);

  py::class_<Scan>(m, "Scan", ScanDoc)
      .def_readonly("path", &Scan::path, "The file read.")
      .def_readonly("format", &Scan::format, "\"ang\" or \"ctf\".")
      .def_readonly("grid", &Scan::grid, "\"square\" or \"hexagonal\".")
      .def_readonly("header", &Scan::header, "Header entries: key -> int, float or str.")
      .def_readonly("phases", &Scan::phases, "One dict per phase with every phase field.")
      .def_property_readonly(
          "shape", [](const Scan& s) { return py::make_tuple(s.rows, s.cols); }, "(rows, cols) of the grid.")
      .def_readonly("num_points", &Scan::numPoints, "Points the reader holds.")
      .def_readonly("points_read", &Scan::pointsRead, "Points taken from the file.")
      .def_readonly("columns", &Scan::columns, "Column name -> numpy array over the reader's memory.")
      .def("__repr__", [](const Scan& s) {
        return "<orvex.Scan " + s.format + " " + std::to_string(s.rows) + " x " + std::to_string(s.cols) + ", " +
               std::to_string(s.pointsRead) + " of " + std::to_string(s.numPoints) + " points read, " +
               std::to_string(py::len(s.columns)) + " columns: " + s.path + ">";
      });

  m.def("read", &OrvexPython::read, ReadDoc, py::arg("path"), py::arg("threads") = 0,
        py::arg("orientation") = "none");

  addColorFunctions(m);
}
