// orvex.ipf_colors: the inverse pole figure colours of numpy arrays of
// orientations, through the library's batch colouring (the filter's).
#include "python/Colors.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "common/EbsdColoringBatch.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// Below this many points per thread, starting threads costs more than it
// saves.
constexpr size_t MinPointsPerThread = 1 << 16;

// Calls fn(first, last) over ranges that cover [0, count), on up to threads
// threads (0: every hardware thread).
template <typename Fn>
void forEachRange(size_t count, int threads, const Fn& fn)
{
  size_t workers = threads > 0 ? static_cast<size_t>(threads) : std::max(1u, std::thread::hardware_concurrency());
  workers = std::max<size_t>(1, std::min(workers, count / MinPointsPerThread));
  if(workers == 1)
  {
    fn(size_t(0), count);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  const size_t step = (count + workers - 1) / workers;
  for(size_t w = 1; w < workers; ++w)
  {
    const size_t first = std::min(count, w * step);
    const size_t last = std::min(count, first + step);
    pool.emplace_back([&fn, first, last]() { fn(first, last); });
  }
  fn(size_t(0), std::min(count, step));
  for(std::thread& t : pool)
  {
    t.join();
  }
}

std::vector<ptrdiff_t> shapeOf(const py::array& a)
{
  return std::vector<ptrdiff_t>(a.shape(), a.shape() + a.ndim());
}

bool degreesOf(const std::string& frame, std::optional<bool> degrees)
{
  if(frame != "ang" && frame != "ctf")
  {
    throw py::value_error("orvex.ipf_colors: frame must be \"ang\" or \"ctf\", not \"" + frame + "\"");
  }
  return degrees.value_or(frame == "ctf");
}

py::array_t<uint8_t> ipfColors(const FloatArray& phi1, const FloatArray& phi, const FloatArray& phi2,
                               std::array<float, 3> direction, const std::string& frame, std::optional<bool> degrees,
                               int threads)
{
  const std::vector<ptrdiff_t> shape = shapeOf(phi1);
  if(shapeOf(phi) != shape || shapeOf(phi2) != shape)
  {
    throw py::value_error("orvex.ipf_colors: phi1, Phi and phi2 must have one shape");
  }
  if(threads < 0)
  {
    throw py::value_error("orvex.ipf_colors: threads must be 0 (every hardware thread) or more");
  }
  const bool inDegrees = degreesOf(frame, degrees);
  std::vector<ptrdiff_t> outShape = shape;
  outShape.push_back(3);
  py::array_t<uint8_t> rgb(outShape);
  const size_t count = static_cast<size_t>(phi1.size());
  const float* a = phi1.data();
  const float* b = phi.data();
  const float* c = phi2.data();
  uint8_t* out = rgb.mutable_data();
  {
    py::gil_scoped_release release;
    forEachRange(count, threads, [&](size_t first, size_t last) {
      EbsdColoringBatch::GenerateIPFColors(a + first, b + first, c + first, last - first, direction.data(),
                                           inDegrees, nullptr, out + 3 * first);
    });
  }
  return rgb;
}

const char* IpfColorsDoc = R"doc(The inverse pole figure colour of every orientation, byte for byte the
colours of the Inverse Pole Figure filter (the library's batch colouring).

Arguments:
    phi1, Phi, phi2: Bunge Euler angles, array-likes of one shape (converted to
                     float32 when they are not).
    direction:       the sample direction (x, y, z): (0, 0, 1) ND, the default;
                     (1, 0, 0) RD; (0, 1, 0) TD.
    frame:           "ang" or "ctf": the vendor whose file the angles come from.
    degrees:         True when the angles are in degrees; None (the default)
                     takes the unit of the frame's files (.ang radians, .ctf
                     degrees).
    threads:         0 (the default) colours large arrays on every hardware
                     thread, 1 on the calling thread; the colours do not
                     depend on it. The GIL is released meanwhile.

Returns a uint8 array of shape phi1.shape + (3,): red, green, blue.
)doc";
} // namespace

void addColorFunctions(py::module_& m)
{
  m.def("ipf_colors", &ipfColors, IpfColorsDoc, py::arg("phi1"), py::arg("Phi"), py::arg("phi2"),
        py::arg_v("direction", std::array<float, 3>{0.0f, 0.0f, 1.0f}, "(0.0, 0.0, 1.0)"), py::arg("frame") = "ang",
        py::arg("degrees") = std::nullopt, py::arg("threads") = 0);
}
} // namespace OrvexPython
