// orvex.ipf_colors, orvex.ipf_key and orvex.write_png: the library's colour
// keys (the filter's batch colouring, the legend's key pictures) and its PNG
// writer for numpy arrays.
#include "python/Colors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "common/EbsdColoringBatch.h"
#include "common/EbsdLaueGroup.h"
#include "common/EbsdLaueKeyImage.h"
#include "common/ParallelFor.h"
#include "common/PngWriter.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;
using IntArray = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;
// Flags and pixels are taken as they are or by a safe conversion (bool to
// bytes), never by a cast that would change values.
using ByteArray = py::array_t<uint8_t, py::array::c_style>;

// Below this many points per thread, starting threads costs more than it
// saves.
constexpr size_t MinPointsPerThread = 1 << 16;

// Copies the extents into a vector, so that two shapes compare with != and ipfColors can append an
// axis. A zero-dimensional array gives an empty vector.
std::vector<ptrdiff_t> shapeOf(const py::array& a)
{
  return std::vector<ptrdiff_t>(a.shape(), a.shape() + a.ndim());
}

// Nothing is broadcast: an array of shape (6,) is refused against (2, 3), although both hold 6
// points. ipfColors reads its inputs through raw pointers with one common index, so a shorter
// array that got past this test would be read beyond its end.
void requireShape(const py::array& a, const std::vector<ptrdiff_t>& shape, const char* name)
{
  if(shapeOf(a) != shape)
  {
    throw py::value_error(std::string("orvex.ipf_colors: ") + name + " must have the shape of phi1");
  }
}


// Works in two stages. With the GIL held it checks the arguments and gathers them in a request
// that borrows the memory of the arrays and the phase table; then it colours disjoint spans of
// points in parallel. The arguments must stay alive until the last span is done, which holds
// because they are the caller's references. mapColors calls it directly, so the checks here serve
// both ways in.
py::array_t<uint8_t> ipfColors(const FloatArray& phi1, const FloatArray& phi, const FloatArray& phi2,
                               const LaueArg& laue,
                               std::array<float, 3> direction, const std::string& frame,
                               const std::optional<IntArray>& phase, const std::optional<std::vector<int>>& phaseLaue,
                               const std::optional<ByteArray>& indexed, std::array<uint8_t, 3> unindexedColor,
                               std::optional<bool> degrees, int threads)
{
  const std::vector<ptrdiff_t> shape = shapeOf(phi1);
  requireShape(phi, shape, "Phi");
  requireShape(phi2, shape, "phi2");
  if(threads < 0)
  {
    throw py::value_error("orvex.ipf_colors: threads must be 0 (every hardware thread) or more");
  }
  // Both or neither: the block that fills the request reads phaseLaue whenever phase is set,
  // without testing it again.
  if(phase.has_value() != phaseLaue.has_value())
  {
    throw py::value_error("orvex.ipf_colors: phase and phase_laue go together (phase_laue[v] is the Laue group "
                          "of the points whose phase is v)");
  }
  EbsdIPFColoring request;
  request.frame = frameOf(frame);
  // An explicit value wins over the frame. Without one, "ctf" means degrees and "ang" radians, so
  // degrees=False with "ctf" still reads radians.
  request.degrees = degrees.value_or(frame == "ctf");
  std::copy(direction.begin(), direction.end(), request.direction);
  request.laueGroup = laueOf(laue, "orvex.ipf_colors");
  if(phase)
  {
    requireShape(*phase, shape, "phase");
    // These pointers borrow from the phase array and the table, and phaseCount gives the table's
    // length: a table of 3 entries covers the phase values 0, 1 and 2.
    request.phases = phase->data();
    request.laueOfPhase = phaseLaue->data();
    request.phaseCount = phaseLaue->size();
  }
  if(indexed)
  {
    requireShape(*indexed, shape, "indexed");
    request.indexed = indexed->data();
  }
  std::copy(unindexedColor.begin(), unindexedColor.end(), request.unindexedColor);

  // One axis of 3 channels is added at the end: input of shape (4, 5) gives (4, 5, 3), which is 60
  // bytes for 20 points.
  std::vector<ptrdiff_t> outShape = shape;
  outShape.push_back(3);
  py::array_t<uint8_t> rgb(outShape);
  // The product of all extents, so the colouring treats an array of any number of axes as one flat
  // run of points. The C order that FloatArray, IntArray and ByteArray enforce makes flat index k
  // the same point in each of them.
  const size_t count = static_cast<size_t>(phi1.size());
  request.phi1 = phi1.data();
  request.phi = phi.data();
  request.phi2 = phi2.data();
  uint8_t* out = rgb.mutable_data();
  {
    // The worker threads may touch no Python object from here on, which is why the data pointers
    // were fetched before. The GIL is taken back at the end of the block, also when an exception
    // leaves it, and so before rgb is handed out.
    py::gil_scoped_release release;
    // Each chunk writes only the bytes 3 * first to 3 * last - 1, so the chunks need no lock:
    // points 10 to 19 fill bytes 30 to 59. The cast of threads keeps its value because negative
    // numbers were refused above.
    Orvex::parallelFor(count, static_cast<unsigned>(threads), MinPointsPerThread, [&](size_t first, size_t last) {
      EbsdColoringBatch::GenerateIPFColors(request.span(first, last - first), out + 3 * first);
    });
  }
  return rgb;
}

// A column the map needs, or a KeyError that says which.
py::handle mapColumn(const py::dict& columns, const char* name)
{
  if(!columns.contains(name))
  {
    // The Python error has to be set first, because error_already_set picks up the error that is
    // pending when it is constructed.
    PyErr_SetString(PyExc_KeyError, (std::string("the column \"") + name +
                                     "\" is needed for the map and was not loaded").c_str());
    throw py::error_already_set();
  }
  // The handle carries no reference of its own; the dict keeps the column alive while the caller
  // converts it.
  return columns[name];
}

// The picture is drawn into C++ memory without the GIL and copied into a numpy array afterwards,
// since creating the array needs the GIL.
py::array_t<uint8_t> ipfKey(const LaueArg& laueArg, int size)
{
  const int laue = laueOf(laueArg, "orvex.ipf_key");
  if(size < EbsdLaueKeyImage::MinSize || size > EbsdLaueKeyImage::MaxSize)
  {
    throw py::value_error("orvex.ipf_key: size must be " + std::to_string(EbsdLaueKeyImage::MinSize) + " to " +
                          std::to_string(EbsdLaueKeyImage::MaxSize) + ", not " + std::to_string(size));
  }
  EbsdKeyImage key;
  {
    py::gil_scoped_release release;
    key = EbsdLaueKeyImage::Draw(laue, size);
  }
  // Height comes first, as numpy orders rows before columns. The copy below takes its length from
  // key.rgb, so that buffer must hold exactly 3 bytes per pixel: a 256 x 256 key has 196608.
  py::array_t<uint8_t> rgb({static_cast<ptrdiff_t>(key.height), static_cast<ptrdiff_t>(key.width), ptrdiff_t(3)});
  std::memcpy(rgb.mutable_data(), key.rgb.data(), key.rgb.size());
  return rgb;
}

void writePng(const std::filesystem::path& fsPath, const py::array& picture)
{
  const std::string path = fsPath.string();
  // Tested on the array as it was passed: the conversion to ByteArray below would also accept
  // bool, whose 0 and 1 would come out as almost black pixels.
  if(!picture.dtype().is(py::dtype::of<uint8_t>()))
  {
    throw py::type_error("orvex.write_png: the picture must be uint8 RGB bytes, not " +
                         py::str(picture.dtype()).cast<std::string>() +
                         " (for values 0 to 1: (a * 255).astype(numpy.uint8))");
  }
  // A picture that is already in C order is used as it is; a strided view or a Fortran-ordered
  // array is copied into C order, because WriteRgb gets one bare pointer and expects the rows one
  // after the other.
  const ByteArray rgb = ByteArray::ensure(picture);
  if(rgb.ndim() != 3 || rgb.shape(2) != 3)
  {
    throw py::value_error("orvex.write_png: the picture must be an (height, width, 3) array of RGB bytes");
  }
  // The extents are tested as ptrdiff_t, before the casts to int below could cut them. The message
  // names width before height, so an array of shape (0, 5, 3) is reported as 5 x 0.
  if(rgb.shape(0) < 1 || rgb.shape(1) < 1 || rgb.shape(0) > PngWriter::MaxDimension ||
     rgb.shape(1) > PngWriter::MaxDimension)
  {
    throw py::value_error("orvex.write_png: a picture of 1 to " + std::to_string(PngWriter::MaxDimension) +
                          " pixels each way, not " + std::to_string(rgb.shape(1)) + " x " +
                          std::to_string(rgb.shape(0)));
  }
  // Declared outside the block so that the outcome survives it: the OSError can be raised only
  // once the GIL is held again.
  std::string error;
  bool written = false;
  {
    py::gil_scoped_release release;
    written = PngWriter::WriteRgb(path, rgb.data(), static_cast<int>(rgb.shape(1)), static_cast<int>(rgb.shape(0)),
                                  error);
  }
  if(!written)
  {
    PyErr_SetString(PyExc_OSError, ("orvex.write_png: " + error).c_str());
    throw py::error_already_set();
  }
}

// Python shows this text as the function's help. It repeats the defaults set in addColorFunctions,
// so a changed default has to be changed here too.
const char* IpfColorsDoc = R"doc(The inverse pole figure colour of every orientation, byte for byte the
colours of the Inverse Pole Figure filter (the library's batch colouring),
with the colour key of each point's Laue group.

Arguments:
    phi1, Phi, phi2: Bunge Euler angles, array-likes of one shape (converted to
                     float32 when they are not).
    laue:            the Laue group of every point when phase is not given,
                     numbered as in .ctf files: 1 -1, 2 2/m, 3 mmm, 4 4/m,
                     5 4/mmm, 6 -3, 7 -3m, 8 6/m, 9 6/mmm, 10 m-3,
                     11 m-3m (the default, the cubic key), or its symbol
                     ("m-3m", "6/mmm", ...); any other number is unknown and
                     gets the cubic key, any other symbol is a ValueError.
                     phi1, Phi and phi2 are positional-only.
    direction:       the sample direction (x, y, z): (0, 0, 1) ND, the default;
                     (1, 0, 0) RD; (0, 1, 0) TD.
    frame:           "ang" or "ctf": the vendor whose file the angles come from.
                     It places the crystal x axis of trigonal and hexagonal
                     phases (along a in .ang files, along a* in .ctf files), so
                     the same orientation gets the same colour from both.
    phase:           per-point phase values (the "PhaseData" column), of
                     phi1's shape; with phase_laue.
    phase_laue:      phase_laue[v] is the Laue group of the points whose phase
                     value is v (Scan.phase_laue is this table for a scan);
                     values outside it get the cubic key.
    indexed:         per-point flags of phi1's shape (Scan.indexed); points
                     whose flag is 0 get unindexed_color.
    unindexed_color: (r, g, b) of the points that are not indexed (black).
    degrees:         True when the angles are in degrees; None (the default)
                     takes the unit of the frame's files (.ang radians, .ctf
                     degrees).
    threads:         0 (the default) colours large arrays on every CPU the
                     process may run on, 1 on the calling thread (fewer when
                     the system refuses a thread); the colours do not
                     depend on it. The GIL is released meanwhile.

Returns a uint8 array of shape phi1.shape + (3,): red, green, blue.
)doc";

// The size limits are written out in this text, while ipfKey tests MinSize and MaxSize of
// EbsdLaueKeyImage; keep the two in step.
const char* IpfKeyDoc = R"doc(The colour key of a Laue group as a picture: a (size, size, 3) uint8 array, the
group's sector (the cubic standard triangle for m-3m and m-3) in stereographic
projection, each pixel in the colour that ipf_colors gives the crystal
direction projecting there; white outside, the edge black. The main axis
(red) lies at the sector's centre, azimuth 0 (green) to the right. The same
picture as the filter's legend and `orvex ipf --key`.

Arguments:
    laue: the Laue group, its number or symbol as for ipf_colors (an unknown
          number: the cubic key).
    size: width and height in pixels, 16 to 4096.
)doc";

const char* WritePngDoc = R"doc(Write an (height, width, 3) uint8 array of RGB pixels (rows top to bottom)
as a PNG file, with the library's PNG writer (the one of `orvex ipf`). The
file is written under a temporary name and renamed onto path when complete,
so a failed write leaves no partial file.

path is a str or os.PathLike. A path that exists and is not a regular file
(a folder, a FIFO, a device) is refused and left as it is.

Raises OSError naming the file and the cause when it cannot be written or is refused,
TypeError for an array of another type than uint8 and ValueError for one of
another shape.
)doc";
} // namespace

// A number passes through unchecked, so a value such as 0 or 99 reaches the library as it is. Only
// a symbol can raise here.
int laueOf(const LaueArg& laue, const char* who)
{
  if(const int* number = std::get_if<int>(&laue))
  {
    return *number;
  }
  const std::string& symbol = std::get<std::string>(laue);
  const int group = EbsdLaueGroup::FromSymbol(symbol.c_str());
  if(group < 0)
  {
    // The list is built only for the error message. It runs from 1 to Count inclusive, because
    // group numbers start at 1, and takes the symbols from the library, so it follows that table.
    std::string known;
    for(int g = 1; g <= EbsdLaueGroup::Count; ++g)
    {
      known += std::string(g > 1 ? ", " : "") + EbsdLaueGroup::Symbol(g);
    }
    throw py::value_error(std::string(who) + ": unknown Laue group \"" + symbol + "\" (expected a number or one of " +
                          known + ")");
  }
  return group;
}

// The comparison is exact: "ANG" or ".ang" raises. The ipf_colors and misorientation functions
// both rely on this for checking their frame argument.
EbsdLaueGroup::Frame frameOf(const std::string& frame)
{
  if(frame == "ang")
  {
    return EbsdLaueGroup::Frame::XAlongA;
  }
  if(frame == "ctf")
  {
    return EbsdLaueGroup::Frame::XAlongAStar;
  }
  throw py::value_error("orvex: frame must be \"ang\" or \"ctf\", not \"" + frame + "\"");
}

py::object mapColors(const py::dict& columns, const py::list& phaseLaue, const py::object& indexed,
                     const std::string& frame, std::array<float, 3> direction, bool cubic, bool maskUnindexed,
                     std::array<uint8_t, 3> unindexedColor, int threads)
{
  // In this order, so that a missing column is named in the order of the arguments.
  const FloatArray phi1 = mapColumn(columns, "Phi1").cast<FloatArray>();
  // A column that is already float32 in C order is shared, any other is converted to a new array.
  // The named locals keep either kind alive while ipfColors reads it by pointer.
  const FloatArray phi = mapColumn(columns, "Phi").cast<FloatArray>();
  const FloatArray phi2 = mapColumn(columns, "Phi2").cast<FloatArray>();
  std::optional<IntArray> phase;
  std::optional<std::vector<int>> table;
  // With cubic set, phase and table both stay empty. That satisfies the both-or-neither test in
  // ipfColors, makes the PhaseData column unnecessary and leaves CubicHigh as the group of every
  // point.
  if(!cubic)
  {
    phase = mapColumn(columns, "PhaseData").cast<IntArray>();
    table = phaseLaue.cast<std::vector<int>>();
  }
  std::optional<ByteArray> flags;
  // The flags are converted only when masking is asked for, so indexed may be None otherwise.
  if(maskUnindexed)
  {
    flags = indexed.cast<ByteArray>();
  }
  // The unit is left unset, so ipfColors derives it from the frame.
  return ipfColors(phi1, phi, phi2, LaueArg(static_cast<int>(EbsdLaueGroup::CubicHigh)), direction, frame, phase, table, flags, unindexedColor,
                   std::nullopt, threads);
}

void addColorFunctions(py::module_& m)
{
  // The third argument of arg_v is the text that the signature shows for the default. It is not
  // derived from the value beside it, so both must be changed together.
  m.def("ipf_colors", &ipfColors, IpfColorsDoc, py::arg("phi1"), py::arg("Phi"), py::arg("phi2"), py::pos_only(),
        py::arg_v("laue", LaueArg(static_cast<int>(EbsdLaueGroup::CubicHigh)), "11"),
        py::arg_v("direction", std::array<float, 3>{0.0f, 0.0f, 1.0f}, "(0.0, 0.0, 1.0)"), py::arg("frame") = "ang",
        py::arg("phase") = py::none(), py::arg("phase_laue") = py::none(), py::arg("indexed") = py::none(),
        py::arg_v("unindexed_color", std::array<uint8_t, 3>{0, 0, 0}, "(0, 0, 0)"),
        py::arg("degrees") = py::none(), py::arg("threads") = 0);
  m.def("ipf_key", &ipfKey, IpfKeyDoc, py::arg_v("laue", LaueArg(static_cast<int>(EbsdLaueGroup::CubicHigh)), "11"),
        py::arg("size") = 256);
  m.def("write_png", &writePng, WritePngDoc, py::arg("path"), py::arg("rgb"));
}
} // namespace OrvexPython
