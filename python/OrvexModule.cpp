// The Python module orvex: the library's scan readers, volume loading and
// colour keys for numpy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <vector>

#include "common/EbsdLaueGroup.h"
#include "ebsd/EbsdLibVersion.h"
#include "python/Colors.h"
#include "python/Errors.h"
#include "python/Grains.h"
#include "python/ScanRead.h"
#include "python/StackImport.h"
#include "python/VolumeRead.h"

namespace py = pybind11;
using namespace OrvexPython;

namespace
{
// The raw string runs up to the next )doc", so quotes and brackets inside need no escaping, but
// that closing sequence itself must not appear in the text. The same holds for the other
// docstrings below. This one becomes the module's __doc__.
const char* ModuleDoc = R"doc(Orvex: EBSD scans (TSL .ang, HKL .ctf) and .h5ebsd volumes for numpy.

    scan = orvex.read("scan.ang")                 # header, phases, columns as numpy arrays
    rgb = orvex.ipf_colors(scan.columns["Phi1"], scan.columns["Phi"], scan.columns["Phi2"])
    orvex.write_png("ipf.png", rgb)

The columns are the reader's own memory, handed over without a copy; they are
freed when the last array over them goes. Reader failures raise ReadError,
reader messages on a file that was read (such as a truncated file) are
ReadWarning warnings.
)doc";

// Nothing ties this text to the binding of read below: the argument names and defaults given here
// repeat the py::arg list there (threads 0, orientation "none", hex_as_square False, scan None).
// Change both together.
const char* ReadDoc = R"doc(Read a scan with the library's reader: TSL .ang, HKL .ctf, Oxford .cpr (with
the .crc beside it) and .h5oina, EDAX OIM .h5 (the extension decides, any case;
an .h5 file by its layout). The Oxford files read as a .ctf does (its column
names, angles in degrees, phase 0 unindexed), the EDAX file as a .ang does.

Arguments:
    path:        the scan file, a str or os.PathLike.
    threads:     threads that parse the data lines; 0 (the default) uses every
                 CPU the process may run on, 1 reads on the calling thread. The values do
                 not depend on it. The GIL is released while the file is read.
    orientation: the corner the scan is turned from, as the ParaView sources'
                 Orientation setting: "none" (the data as in the file, the
                 default), "upper-right" (the sources' default), "upper-left",
                 "lower-left" or "lower-right". Positions ("X Position",
                 "Y Position") stay in file order.
    hex_as_square: a hexagonal .ang grid (GRID: HexGrid) is read as the file
                 holds it by default: its points flat in file order, rows of
                 alternating length, not reoriented. True reads its square
                 image instead (every point kept, none interpolated: each
                 square point takes the values of the nearest point of its
                 row, spacing XSTEP / 2), as the ParaView source shows it;
                 the orientation then applies.
    scan:        the scan to read of a file that holds several (an EDAX .h5:
                 "Scan 2"; an .h5oina: its map group); None (the default)
                 reads the first.

Returns a Scan: format, header, phases, shape, grid, num_points, points_read,
columns (numpy arrays under the library's column names, without a copy),
indexed, phase_laue and messages. A file that ends early is read: points_read
is then below num_points, the missing points are 0 and a ReadWarning carries
the reader's report. Every message of the read is in Scan.messages; those of
level "warning" or "error" are also issued as one ReadWarning.

Raises:
    ReadError:  the reader refused the file (its code and message are
                attributes of the exception). For a file that is missing or
                cannot be read (a folder, a FIFO, no permission) it is a
                FileReadError, also an OSError with errno and filename, and
                where nothing is there a FileMissingError, also a
                FileNotFoundError.
    ValueError: an unknown extension, orientation, or a negative thread count.
)doc";

// The attribute names follow the class_<Scan> binding. A field exposed there needs its entry here
// too, because the short texts given to def_readonly reach the user only through help on the
// single property.
const char* ScanDoc = R"doc(A scan read by orvex.read.

Attributes:
    path:        the file read.
    format:      "ang", "ctf", "cpr", "h5oina" or "edax-h5".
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
    shape:       (rows, cols) of the scan grid (a hexagonal grid as the file
                 holds it: cols is the longer row; as a square image: its
                 width).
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
    indexed:     bool array of the columns' shape: the points the instrument
                 indexed, by the library's rule (.ctf: phase value not 0;
                 .ang: confidence index not below 0 and not all three angles
                 at the "not indexed" value 4 pi).
    messages:    list of (level, text) of every message of the read, level
                 "info", "warning" or "error".
    phase_laue:  list: phase_laue[v] is the Laue group (numbers as for
                 ipf_colors, 0 unknown) of the phase that the phase value v
                 names (.ctf: 1 the first phase line, 0 unindexed; .ang: the
                 phase block of index v, and 0 the only phase of a
                 single-phase file).
)doc";

// Scan.ipf_colors and Volume.ipf_colors share this text, so it must stay true for both. That is
// why it speaks of the columns' shape: a scan of (200, 300) gives (200, 300, 3), a volume of (10,
// 200, 300) gives (10, 200, 300, 3).
const char* MapColorsDoc = R"doc(The inverse pole figure map with the Inverse Pole Figure filter's defaults:
each point coloured with the key of its phase's Laue group, points that are
not indexed in unindexed_color. A uint8 array of the columns' shape + (3,):
orvex.ipf_colors with the columns "Phi1", "Phi", "Phi2" and "PhaseData", the
phase table (phase_laue), the indexed flags and the frame of the format.

Arguments:
    direction:       the sample direction, (0, 0, 1) ND by default.
    cubic:           True colours every point with the cubic key (the filter's
                     "Cubic" crystal symmetry).
    mask_unindexed:  False colours the unindexed points too.
    unindexed_color: (r, g, b) of the points that are not indexed (black).
    threads:         as for orvex.ipf_colors.
)doc";

// Both ends of z_range count, so (5, 9) means five slices, not four as a Python range would. Names
// and defaults repeat the py::arg list of read_volume below and have to change with it.
const char* ReadVolumeDoc = R"doc(Load columns of a slice range of an .h5ebsd volume (written by
`orvex import`) with the library's volume loading, as 3D arrays.

Arguments:
    path:    the .h5ebsd file, a str or os.PathLike.
    z_range: (first, last): the slices to load, as the file numbers them,
             both included; None (the default) loads every slice.
    filters: quality filters; a voxel is good when every filter passes it.
             Each is a text "COLUMN<VALUE", "COLUMN>VALUE" or "COLUMN=VALUE"
             (as `orvex volume --filter` takes it, e.g. "Confidence Index>0.1")
             or a tuple (column, operator, value).
    columns: the names of the columns to load (the library's column names);
             None (the default) loads every column of the slices.

Each slice is read as the file's RotateSlice and ReorderArray flags say and
centred in its layer; layer k holds slice first + k when the file stacks low
to high, slice last - k when high to low. Values are the slices' own (a .ang
phase 0 stays 0); voxels no slice covers are 0. The GIL is released while the
file is read.

Returns a Volume (format, manufacturer, shape (z, y, x), z_range, resolution,
columns, good_voxels, phases, phase_laue, messages).

Raises:
    ReadError:  the library refused the file or a slice (code and message as
                attributes); for a file that is missing or cannot be read a
                FileReadError (an OSError) or FileMissingError (a
                FileNotFoundError), as for orvex.read.
    ValueError: a z_range outside the file's slices, an unknown column or a
                filter that cannot be read.
)doc";

// Mind the two orders: shape runs z, y, x as numpy indexes the arrays, while resolution runs x, y,
// z. Entry 0 of one therefore belongs with entry 2 of the other, and Volume.grains relies on
// exactly this.
const char* VolumeDoc = R"doc(A volume loaded by orvex.read_volume.

Attributes:
    path:         the file read.
    format:       "ang" or "ctf": the kind of scans the volume was made of.
    manufacturer: "TSL" or "HKL", as the file says.
    shape:        (z, y, x): slices loaded, Max Y Points, Max X Points.
    z_range:      (first, last) slice numbers loaded, both included.
    resolution:   (x, y, z) spacing as the file gives it.
    columns:      dict of numpy arrays of shape `shape` under the library's
                  column names (float32; "PhaseData" and the other integer
                  columns int32); .ang angles in radians, .ctf in degrees.
    good_voxels:  bool array of `shape` where every filter passes the voxel,
                  or None when no filter was given.
    phases:       the phases of the first slice, as Scan.phases.
    phase_laue:   Laue group by phase value, as Scan.phase_laue.
    indexed:      bool array of `shape`: the voxels the instrument indexed, by
                  the library's rule of the format, from the columns loaded
                  (a test whose column was not loaded passes every voxel).
    messages:     (level, text) of every message of the load; those of level
                  "warning" or "error" were also issued as one ReadWarning.
)doc";
// The arguments of Scan.ipf_colors and Volume.ipf_colors.
// The arguments of Scan.grains and Volume.grains.
#define GRAIN_ARGS                                                                                                   \
  py::arg("threshold") = 10.0, py::arg("min_size") = static_cast<size_t>(1), py::arg("all_points") = false,          \
      py::arg("kam_order") = 1, py::arg("threads") = 0, py::arg("kam_threshold") = py::none(),                     \
      py::arg("subgrain_threshold") = 2.0
// One macro gives both classes the same defaults. pybind11 matches the names to the lambda's
// parameters by position: a wrong count fails to compile, but swapping cubic and mask_unindexed,
// both bool, would go unnoticed. arg_v supplies the text shown for the default in the signature. A
// direction or colour without exactly three entries, or a colour value outside 0 to 255, is
// refused with a TypeError before the lambda runs.
#define MAP_COLOR_ARGS                                                                                                \
  py::arg_v("direction", std::array<float, 3>{0.0f, 0.0f, 1.0f}, "(0.0, 0.0, 1.0)"), py::arg("cubic") = false,       \
      py::arg("mask_unindexed") = true, py::arg_v("unindexed_color", std::array<uint8_t, 3>{0, 0, 0}, "(0, 0, 0)"), \
      py::arg("threads") = 0
} // namespace

// The name orvex must equal the name of the built extension file, since the macro defines the
// entry point PyInit_orvex that Python looks for. The body runs at import, and an exception
// leaving it makes the import fail. Scan and Volume are registered ahead of the functions that
// return them, so that the generated signatures can show the Python class names.
PYBIND11_MODULE(orvex, m)
{
  m.doc() = ModuleDoc;
  // Taken from the library at import, so there is no second version number here to keep in step.
  m.attr("__version__") = Ebsd::LibVersion();
  addErrorClasses(m);

  // No py::init is given, so Python code cannot construct a Scan; it gets one from read.
  // def_readonly stops an attribute from being rebound, but columns is handed out as the Python
  // object the Scan holds. Replacing an entry of scan.columns therefore changes what the later
  // ipf_colors and grains calls work on.
  py::class_<Scan>(m, "Scan", ScanDoc)
      .def_readonly("path", &Scan::path, "The file read.")
      .def_readonly("format", &Scan::format, "\"ang\", \"ctf\", \"cpr\", \"h5oina\" or \"edax-h5\".")
      .def_readonly("grid", &Scan::grid, "\"square\" or \"hexagonal\".")
      .def_readonly("header", &Scan::header, "Header entries: key -> int, float or str.")
      .def_readonly("phases", &Scan::phases, "One dict per phase with every phase field.")
      .def_property_readonly(
          "shape", [](const Scan& s) { return py::make_tuple(s.rows, s.cols); }, "(rows, cols) of the grid.")
      .def_readonly("num_points", &Scan::numPoints, "Points the reader holds.")
      .def_readonly("points_read", &Scan::pointsRead, "Points taken from the file.")
      .def_readonly("columns", &Scan::columns, "Column name -> numpy array over the reader's memory.")
      .def_readonly("indexed", &Scan::indexed, "Bool per point: indexed by the instrument.")
      .def_readonly("phase_laue", &Scan::phaseLaue, "Laue group by phase value.")
      .def_readonly("messages", &Scan::messages, "(level, text) of every message of the read.")
      .def(
          "ipf_colors",
          [](const Scan& s, std::array<float, 3> direction, bool cubic, bool maskUnindexed,
             std::array<uint8_t, 3> unindexedColor, int threads) {
            // The crystal frame of the file's vendor (the Oxford files: the .ctf's).
            const char* frame = s.phaseInfo.getFrame() == EbsdLaueGroup::Frame::XAlongAStar ? "ctf" : "ang";
            // The frame is passed instead of s.format because format has more values than there
            // are frames: a "cpr" or "h5oina" scan has to arrive here as "ctf" or "ang". Each
            // point's colour also needs phaseLaue and indexed, which come from the same read and
            // so match the columns point for point.
            return mapColors(s.columns, s.phaseLaue, s.indexed, frame, direction, cubic, maskUnindexed,
                             unindexedColor, threads);
          },
          MapColorsDoc, MAP_COLOR_ARGS)
      .def(
          "grains",
          [](const Scan& s, double threshold, size_t minSize, bool allPoints, int kamOrder, int threads,
             const py::object& kamThreshold, double subGrainThreshold) {
            // reconstruct is given only rows and cols and takes the columns to fill that grid.
            // Hexagonal rows alternate in length: two rows of 100 and 99 points hold 199 values,
            // while the shape (2, 100) asks for 200. Such a scan has to be turned away before the
            // call.
            if(!s.onGrid)
            {
              // Reaches Python as a ValueError. The path is included so that a script working
              // through many scans shows which one was refused.
              throw py::value_error("Scan.grains: " + s.path +
                                    ": the points do not fill a square grid (a hexagonal grid: read it with "
                                    "hex_as_square=True)");
            }
            // Order x, y, z, while the shape passed below is rows then cols, that is y then x. A
            // step that is zero, negative or NaN fails the comparison and becomes 1.0, so
            // distances then count in points: xStep 0.5 with yStep 0 gives {0.5, 1.0, 1.0}. The
            // last entry is a placeholder, as a scan has a single layer.
            const double steps[3] = {s.xStep > 0 ? s.xStep : 1.0, s.yStep > 0 ? s.yStep : 1.0, 1.0};
            // phaseInfo is the C++ phase table, not the list of dicts that Python sees as phases.
            // kamThreshold stays a Python object because None is a valid value with its own
            // meaning in reconstruct. minSize is unsigned, so pybind11 refuses a negative min_size
            // with a TypeError before this code is reached.
            return reconstruct("Scan.grains", s.columns, s.indexed, s.phaseInfo, s.degrees, {s.rows, s.cols}, steps,
                               threshold, minSize, allPoints, kamOrder, threads, kamThreshold, subGrainThreshold);
          },
          GrainsMethodDoc, GRAIN_ARGS)
      .def("__repr__", [](const Scan& s) {
        // A file that ended early shows up here, for example "<orvex.Scan ang 200 x 300, 45000 of
        // 60000 points read, 10 columns: scan.ang>".
        return "<orvex.Scan " + s.format + " " + std::to_string(s.rows) + " x " + std::to_string(s.cols) + ", " +
               std::to_string(s.pointsRead) + " of " + std::to_string(s.numPoints) + " points read, " +
               std::to_string(py::len(s.columns)) + " columns: " + s.path + ">";
      });

  // The casters from pybind11/stl.h and stl/filesystem.h do the argument conversion: path takes a
  // str or an os.PathLike, and None for scan becomes an empty optional. Without those headers
  // these parameter types would not convert.
  m.def(
      "read",
      [](const std::filesystem::path& path, int threads, const std::string& orientation, bool hexAsSquare,
         const std::optional<std::string>& scan) {
        // The qualified name keeps this apart from the read of POSIX systems, which the using
        // directive above would otherwise put in the same overload set. No call guard is set on
        // the binding, so the GIL is held on entry and releasing it is up to the called function.
        return OrvexPython::read(path.string(), threads, orientation, hexAsSquare, scan);
      },
      ReadDoc, py::arg("path"), py::arg("threads") = 0, py::arg("orientation") = "none",
      py::arg("hex_as_square") = false, py::arg("scan") = py::none());

  // As with Scan there is no constructor, and instances come from read_volume. shape is stored as
  // a Python tuple and exposed as it is, whereas Scan builds its shape from two numbers at each
  // access.
  py::class_<Volume>(m, "Volume", VolumeDoc)
      .def_readonly("path", &Volume::path, "The file read.")
      .def_readonly("format", &Volume::format, "\"ang\" or \"ctf\".")
      .def_readonly("manufacturer", &Volume::manufacturer, "\"TSL\" or \"HKL\".")
      .def_readonly("shape", &Volume::shape, "(z, y, x) of the arrays.")
      .def_readonly("z_range", &Volume::zRange, "(first, last) slices loaded, both included.")
      .def_readonly("resolution", &Volume::resolution, "(x, y, z) spacing.")
      .def_readonly("columns", &Volume::columns, "Column name -> 3D numpy array (z, y, x).")
      .def_readonly("good_voxels", &Volume::goodVoxels, "Bool array (z, y, x) of the filters, or None.")
      .def_readonly("phases", &Volume::phases, "The phases of the first slice.")
      .def_readonly("phase_laue", &Volume::phaseLaue, "Laue group by phase value.")
      .def_readonly("indexed", &Volume::indexed, "Bool array (z, y, x): indexed by the instrument.")
      .def_readonly("messages", &Volume::messages, "(level, text) of every message of the load.")
      .def(
          "ipf_colors",
          [](const Volume& v, std::array<float, 3> direction, bool cubic, bool maskUnindexed,
             std::array<uint8_t, 3> unindexedColor, int threads) {
            // A volume's format is documented as "ang" or "ctf" only, so it serves directly as the
            // frame name; Scan has to derive it from its phase table.
            return mapColors(v.columns, v.phaseLaue, v.indexed, v.format, direction, cubic, maskUnindexed,
                             unindexedColor, threads);
          },
          MapColorsDoc, MAP_COLOR_ARGS)
      .def(
          "grains",
          [](const Volume& v, double threshold, size_t minSize, bool allPoints, int kamOrder, int threads,
             const py::object& kamThreshold, double subGrainThreshold) {
            // The entries of the tuple are Python integers and need a cast each. The order z, y, x
            // is kept, slowest axis first, as reconstruct expects. There is no grid check as in
            // Scan.grains, since a volume's columns are full 3D arrays of this shape.
            const std::vector<ptrdiff_t> shape{v.shape[0].cast<ptrdiff_t>(), v.shape[1].cast<ptrdiff_t>(),
                                               v.shape[2].cast<ptrdiff_t>()};
            double steps[3];
            for(int k = 0; k < 3; ++k)
            {
              // steps and resolution both run x, y, z, so k needs no reversal although shape runs
              // the other way. With shape (10, 200, 300) and resolution (0.25, 0.25, 0.5), the 300
              // points along x lie 0.25 apart and the 10 layers 0.5 apart. An entry that is zero,
              // negative or NaN becomes 1.0, as in Scan.grains.
              steps[k] = v.resolution[static_cast<size_t>(k)] > 0.0f ? v.resolution[static_cast<size_t>(k)] : 1.0;
            }
            // Volume has the angle unit only through its format: "ctf" columns are in degrees,
            // "ang" columns in radians. A wrong flag would scale every angle by about 57.3 and so
            // spoil all misorientations. Apart from this flag, the shape and the steps, the call
            // mirrors Scan.grains; keep the two in step when a parameter is added.
            return reconstruct("Volume.grains", v.columns, v.indexed, v.phaseInfo, v.format == "ctf", shape, steps,
                               threshold, minSize, allPoints, kamOrder, threads, kamThreshold, subGrainThreshold);
          },
          GrainsMethodDoc, GRAIN_ARGS)
      .def("__repr__", [](const Volume& v) {
        // py::repr prints the tuple in Python's own form, giving for example "<orvex.Volume ctf
        // (5, 200, 300), slices 5 to 9, 4 columns: vol.h5ebsd>".
        return "<orvex.Volume " + v.format + " " + py::repr(v.shape).cast<std::string>() + ", slices " +
               std::to_string(v.zRange.first) + " to " + std::to_string(v.zRange.second) + ", " +
               std::to_string(py::len(v.columns)) + " columns: " + v.path + ">";
      });
  // z_range must be a sequence of exactly two integers or None, otherwise pybind11 raises a
  // TypeError. columns refuses a bare string, so "Phi1" is an error and not a list of four
  // one-letter names. The default for filters is created once at import and shared by the calls
  // that omit it; a tuple cannot be altered between them.
  m.def(
      "read_volume",
      [](const std::filesystem::path& path, const std::optional<std::pair<int, int>>& zRange,
         const py::iterable& filters, const std::optional<std::vector<std::string>>& columns) {
        // None and an empty list stay distinct: None arrives as an optional without a value, [] as
        // a vector with no names. filters is passed on unconverted, because its items may be texts
        // or tuples.
        return OrvexPython::readVolume(path.string(), zRange, filters, columns);
      },
      ReadVolumeDoc, py::arg("path"), py::arg("z_range") = py::none(),
        py::arg_v("filters", py::tuple(), "()"), py::arg("columns") = py::none());

  addColorFunctions(m);
  // Registers the Grains class that both grains methods return. pybind11 looks a return type up
  // when the method is called, so it is enough that this happens before the import ends; without
  // it those calls would fail with a TypeError after doing all the work.
  addGrainFunctions(m);
  addImportFunctions(m);
}
