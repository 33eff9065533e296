// Scan.grains, Volume.grains and orvex.misorientation: EbsdGrains over the
// columns of a scan or a volume, its results as numpy arrays (the per-point
// arrays without a copy).
#include "python/Grains.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <pybind11/stl.h>

#include "common/EbsdSymmetry.h"
#include "common/ParallelFor.h"
#include "ebsd/ScanPhases.h"
#include "python/Colors.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;
using IntArray = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;
using ByteArray = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>;

// A numpy array that owns a vector's memory.
template <typename T>
py::array owning(std::vector<T>&& values, const std::vector<ptrdiff_t>& shape)
{
  // The vector moves to the heap because its memory must outlive this call. The capsule becomes
  // the array's base and deletes the vector when the last array over it goes. The shape's extents
  // must multiply to the vector's size, since numpy will read as many elements as the shape says.
  auto* held = new std::vector<T>(std::move(values));
  py::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(shape, held->data(), owner);
}

// The one-dimensional case of owning, for tables with one entry per grain or boundary element. The
// length is read before the vector is moved away.
template <typename T>
py::array flat(std::vector<T>&& values)
{
  const std::vector<ptrdiff_t> shape{static_cast<ptrdiff_t>(values.size())};
  return owning(std::move(values), shape);
}

// Returns the column itself when it is float32 in C order and a converted copy otherwise. The
// caller must hold the result for as long as a map points into its data.
FloatArray column(const char* who, const py::dict& columns, const char* name, const std::vector<ptrdiff_t>& shape)
{
  if(!columns.contains(name))
  {
    throw py::value_error(std::string(who) + ": the map has no orientation columns (no \"" + name + "\" column)");
  }
  FloatArray a = FloatArray::ensure(columns[name]);
  // A failed conversion yields a null array, so that test has to come before the shape is read.
  // The shape must match exactly, not just in the number of points.
  if(!a || std::vector<ptrdiff_t>(a.shape(), a.shape() + a.ndim()) != shape)
  {
    throw py::value_error(std::string(who) + ": the column \"" + name + "\" does not have the map's shape");
  }
  return a;
}

py::dict summaryDict(const EbsdGrains::Summary& s)
{
  py::dict lengths;
  // Runs over every type code, so a type without any boundary still gets an entry and callers can
  // look up each name without testing for it.
  for(int t = 0; t < EbsdGrains::BoundaryTypeCount; ++t)
  {
    lengths[py::str(EbsdGrains::BoundaryTypeName(t))] = s.boundaryLength[t];
  }
  py::dict d;
  d["points"] = s.points;
  d["grains"] = s.grains;
  d["points_in_grains"] = s.inGrains;
  d["removed_points"] = s.removedPoints;
  d["excluded_points"] = s.excludedPoints;
  d["mean_diameter_um"] = s.meanDiameter;
  d["area_weighted_mean_diameter_um"] = s.areaWeightedDiameter;
  d["boundary_length_um"] = lengths;
  d["sigma3_share"] = s.sigma3Share;
  return d;
}

// Turns the list of grain records into columns: index g means the same grain in every array and in
// both lists. The columns are then stored under the names that the library gives, in the library's
// order.
py::dict tableDict(const EbsdGrains::Map& map, const std::vector<EbsdGrains::Grain>& grains)
{
  const size_t n = grains.size();
  const bool volume = map.is3D();
  std::vector<int32_t> id(n), phase(n);
  std::vector<uint64_t> points(n);
  std::vector<double> area(n), diameter(n), cx(n), cy(n), cz(n), e1(n), e2(n), e3(n), gos(n);
  // Bytes instead of vector<bool>, which packs its elements and has no data() to build a numpy
  // array on. The column becomes bool further down.
  std::vector<uint8_t> edge(n);
  py::list names, neighbours;
  for(size_t g = 0; g < n; ++g)
  {
    const EbsdGrains::Grain& x = grains[g];
    id[g] = x.id;
    phase[g] = x.phase;
    points[g] = x.points;
    area[g] = x.area;
    diameter[g] = x.diameter;
    cx[g] = x.centroid[0];
    cy[g] = x.centroid[1];
    cz[g] = x.centroid[2];
    e1[g] = x.meanEuler[0];
    e2[g] = x.meanEuler[1];
    e3[g] = x.meanEuler[2];
    gos[g] = x.gos;
    edge[g] = x.edge ? 1 : 0;
    // The phase value is the index into the names. With 3 names, phase 2 takes the last one, while
    // 3 and -1 give an empty string. The sign is tested first, because a negative value cast to
    // size_t would turn into a huge index.
    const std::string name =
        x.phase >= 0 && static_cast<size_t>(x.phase) < map.nameOfValue.size() ? map.nameOfValue[static_cast<size_t>(x.phase)] : "";
    names.append(name);
    // Without a base object the array copies the ids, so it stays valid after the grain records
    // are gone. Grains have different numbers of neighbours, hence a list of arrays and not one
    // two-dimensional array.
    neighbours.append(py::array_t<int32_t>(static_cast<ptrdiff_t>(x.neighbours.size()), x.neighbours.data()));
  }
  // The k-th name goes with the k-th assignment below, so those lines must stay in the order of
  // TableColumns. Swapping two of them would file values under the wrong name without any error.
  const std::vector<std::string> keys = EbsdGrains::TableColumns(volume);
  py::object numpyArray = py::module_::import("numpy").attr("array");
  py::dict t;
  size_t k = 0;
  t[py::str(keys[k++])] = flat(std::move(id));
  t[py::str(keys[k++])] = flat(std::move(phase));
  // The dtype "U" lets numpy size the strings to the longest name. It also keeps the column a
  // string array when there are no grains, where an empty list alone would become float64.
  t[py::str(keys[k++])] = numpyArray(names, py::arg("dtype") = "U");
  t[py::str(keys[k++])] = flat(std::move(points));
  t[py::str(keys[k++])] = flat(std::move(area));
  t[py::str(keys[k++])] = flat(std::move(diameter));
  t[py::str(keys[k++])] = flat(std::move(cx));
  t[py::str(keys[k++])] = flat(std::move(cy));
  // A scan has no z column among its names. Storing cz regardless would move every later column to
  // the wrong name.
  if(volume)
  {
    t[py::str(keys[k++])] = flat(std::move(cz));
  }
  t[py::str(keys[k++])] = flat(std::move(e1));
  t[py::str(keys[k++])] = flat(std::move(e2));
  t[py::str(keys[k++])] = flat(std::move(e3));
  t[py::str(keys[k++])] = flat(std::move(gos));
  t[py::str(keys[k++])] = py::array_t<uint8_t>(flat(std::move(edge))).attr("astype")("bool");
  t[py::str(keys[k++])] = neighbours;
  return t;
}

// The elements' places in µm: in 2D both ends of the shared edge, in 3D the
// face centre and its normal axis.
py::dict boundaryDict(const EbsdGrains::Map& map, EbsdGrains::Boundaries&& b)
{
  // Read before the vectors of b are moved into arrays one by one; b is used up when this function
  // returns.
  const size_t n = b.size();
  const size_t nx = static_cast<size_t>(map.nx), ny = static_cast<size_t>(map.ny);
  py::dict d;
  if(map.is3D())
  {
    std::vector<double> x(n), y(n), z(n);
    for(size_t e = 0; e < n; ++e)
    {
      // Undoes the flat index p = i + nx * (j + ny * k). With nx = 4 and ny = 3, p = 17 gives i =
      // 1, j = 4 % 3 = 1 and k = 17 / 12 = 1.
      const size_t p = b.point[e];
      const double c[3] = {static_cast<double>(p % nx), static_cast<double>((p / nx) % ny),
                           static_cast<double>(p / (nx * ny))};
      // Points sit at whole multiples of the step, so the face towards the next point lies half a
      // step further along the element's axis and at the point's own place on the other two. For
      // the point (1, 1, 1) and axis 0 the centre is at 1.5, 1 and 1 steps.
      x[e] = (c[0] + (b.axis[e] == 0 ? 0.5 : 0.0)) * map.xStep;
      y[e] = (c[1] + (b.axis[e] == 1 ? 0.5 : 0.0)) * map.yStep;
      z[e] = (c[2] + (b.axis[e] == 2 ? 0.5 : 0.0)) * map.zStep;
    }
    d["x"] = flat(std::move(x));
    d["y"] = flat(std::move(y));
    d["z"] = flat(std::move(z));
    d["axis"] = flat(std::move(b.axis));
  }
  else
  {
    std::vector<double> x0(n), y0(n), x1(n), y1(n);
    for(size_t e = 0; e < n; ++e)
    {
      // The two-dimensional form of the same index: with nx = 4, p = 9 gives i = 1 and j = 2.
      const double i = static_cast<double>(b.point[e] % nx), j = static_cast<double>(b.point[e] / nx);
      // Axis 0 means that the neighbour lies in x, so the shared edge runs along y. For i = 1 and
      // j = 2 it stands at x = 1.5 steps and reaches from y = 1.5 to y = 2.5 steps.
      if(b.axis[e] == 0)
      {
        x0[e] = x1[e] = (i + 0.5) * map.xStep;
        y0[e] = (j - 0.5) * map.yStep;
        y1[e] = (j + 0.5) * map.yStep;
      }
      else
      {
        // The neighbour lies in y, so the edge runs along x: for i = 1 and j = 2 it lies at y =
        // 2.5 steps and reaches from x = 0.5 to x = 1.5 steps.
        y0[e] = y1[e] = (j + 0.5) * map.yStep;
        x0[e] = (i - 0.5) * map.xStep;
        x1[e] = (i + 0.5) * map.xStep;
      }
    }
    d["x0"] = flat(std::move(x0));
    d["y0"] = flat(std::move(y0));
    d["x1"] = flat(std::move(x1));
    d["y1"] = flat(std::move(y1));
  }
  // Flat point indices as int64, numpy's index type.
  d["point"] = flat(std::vector<int64_t>(b.point.begin(), b.point.end()));
  // The indices were copied for the change of type, not moved. Assigning an empty vector gives
  // their memory back now, where clear() would keep the capacity.
  b.point = std::vector<uint64_t>();
  // From here on the vectors are handed over without a copy, and each is empty in b afterwards.
  d["grain_a"] = flat(std::move(b.grainA));
  d["grain_b"] = flat(std::move(b.grainB));
  d["misorientation"] = flat(std::move(b.misorientation));
  d["type"] = flat(std::move(b.type));
  return d;
}

// The position in the tuple is the code stored in boundaries["type"], so the names must stay in
// code order.
py::tuple boundaryTypeNames()
{
  py::list names;
  for(int t = 0; t < EbsdGrains::BoundaryTypeCount; ++t)
  {
    names.append(EbsdGrains::BoundaryTypeName(t));
  }
  return py::tuple(names);
}

// orvex.misorientation over arrays of Euler angles (..., 3).
py::array_t<double> misorientation(const py::array_t<double, py::array::c_style | py::array::forcecast>& a,
                                   const py::array_t<double, py::array::c_style | py::array::forcecast>& b,
                                   const std::variant<std::string, IntArray>& laueArg, std::optional<bool> degrees,
                                   const std::string& frame, int threads)
{
  const char* who = "orvex.misorientation";
  // A symbol is one group for all; numbers are one or one per orientation.
  IntArray laue;
  if(const std::string* symbol = std::get_if<std::string>(&laueArg))
  {
    // A symbol becomes an array of one number, so the checks and the loop below need no separate
    // case for it.
    laue = IntArray(std::vector<ptrdiff_t>{1});
    *laue.mutable_data() = laueOf(LaueArg(*symbol), who);
  }
  else
  {
    laue = std::get<IntArray>(laueArg);
  }
  auto shapeOf = [](const py::array& x) { return std::vector<ptrdiff_t>(x.shape(), x.shape() + x.ndim()); };
  // The number of axes is tested before the last extent is read, because a zero-dimensional array
  // has no last axis.
  if(a.ndim() < 1 || a.shape(a.ndim() - 1) != 3 || b.ndim() < 1 || b.shape(b.ndim() - 1) != 3)
  {
    throw py::value_error(std::string(who) + ": euler_a and euler_b must have a last axis of 3 (phi1, Phi, phi2)");
  }
  // Only the numbers of orientations count, not the leading axes: shapes (10, 3) and (2, 5, 3)
  // both hold 10 and may be paired, in flat order.
  const size_t na = static_cast<size_t>(a.size() / 3), nb = static_cast<size_t>(b.size() / 3);
  if(na != nb && na != 1 && nb != 1)
  {
    throw py::value_error(std::string(who) + ": euler_a and euler_b must hold as many orientations, or one of them one");
  }
  const size_t n = std::max(na, nb);
  const size_t nl = static_cast<size_t>(laue.size());
  // The group numbers are matched by flat index as well; a single number serves every pair.
  if(nl != 1 && nl != n)
  {
    throw py::value_error(std::string(who) + ": laue must be one group or one per orientation");
  }
  if(threads < 0)
  {
    throw py::value_error(std::string(who) + ": threads must be 0 (every core) or more");
  }
  const EbsdLaueGroup::Frame f = frameOf(frame);
  const double* pa = a.data();
  const double* pb = b.data();
  const int32_t* pl = laue.data();
  // Degrees unless every finite angle lies within +-4 pi (and a little).
  bool inDegrees = false;
  if(degrees.has_value())
  {
    inDegrees = *degrees;
  }
  else
  {
    // One decision covers both inputs: a single angle of 90 in either array makes all of them
    // degrees. NaN and infinite values have no say. Angles in degrees that all happen to be small,
    // such as 5, are read as radians, so a caller with such data has to pass degrees.
    for(const double* p : {pa, pb})
    {
      const size_t count = 3 * (p == pa ? na : nb);
      for(size_t k = 0; k < count; ++k)
      {
        inDegrees = inDegrees || (std::isfinite(p[k]) && std::fabs(p[k]) > 12.6);
      }
    }
  }
  const double scale = inDegrees ? EbsdSymmetry::ToRadians : 1.0;
  // The result takes the leading axes of the input with more orientations, and those of euler_a
  // when the counts are equal: (1, 3) against (2, 5, 3) gives (2, 5). Two single triples of shape
  // (3,) give a zero-dimensional array.
  std::vector<ptrdiff_t> shape = shapeOf(na >= nb ? a : b);
  shape.pop_back();
  py::array_t<double> out(shape);
  double* result = out.mutable_data();
  {
    // The loop uses only the raw pointers fetched above, so it can run without the GIL. Each k
    // writes its own element of result, and the threads need no lock.
    py::gil_scoped_release release;
    Orvex::parallelFor(n, static_cast<unsigned>(threads), 4096, [&](size_t first, size_t last) {
      for(size_t k = first; k < last; ++k)
      {
        // An input with a single orientation stays at index 0 while k runs over the other one.
        const double* x = pa + 3 * (na == 1 ? 0 : k);
        const double* y = pb + 3 * (nb == 1 ? 0 : k);
        // The angles are scaled into local copies because pa and pb may point into the caller's
        // own arrays, which must not change.
        const double ra[3] = {x[0] * scale, x[1] * scale, x[2] * scale};
        const double rb[3] = {y[0] * scale, y[1] * scale, y[2] * scale};
        result[k] = EbsdGrains::Misorientation(pl[nl == 1 ? 0 : k], f, ra, rb);
      }
    });
  }
  return out;
}

// The key names listed here come from summaryDict, boundaryDict and the library's TableColumns.
// This text does not follow them by itself when one is renamed.
const char* GrainsDoc = R"doc(The grains of a scan or a volume (Scan.grains, Volume.grains).

Attributes:
    ids:            int32 array of the map's shape: the grain of every point,
                    1..G in the order of each grain's first point (x fastest,
                    then y, then z); 0 for points in no grain.
    kam:            float32, degrees: the kernel average misorientation (NaN
                    where no neighbour counts or the point is in no grain).
    grod:           float32, degrees: misorientation to the grain's mean
                    orientation (NaN in no grain).
    table:          dict of numpy arrays, one entry per grain, under the
                    column names of `orvex grains --csv`: id, phase,
                    phase_name, points, area_um2 (volume_um3), diameter_um,
                    centroid_x_um, centroid_y_um (centroid_z_um), phi1_deg,
                    Phi_deg, phi2_deg (the mean orientation, Bunge), gos_deg,
                    edge (bool), neighbours (a list of int32 arrays of ids).
    boundaries:     dict of arrays, one entry per boundary element: in 2D the
                    shared edge's ends x0, y0, x1, y1 (µm), in 3D the face
                    centre x, y, z and its normal axis (0 x, 1 y, 2 z); point
                    (the element's lower point, flat index), grain_a (its
                    id), grain_b (the other point's), misorientation (degrees,
                    NaN for phase and unassigned elements) and type (codes
                    into boundary_types).
    boundary_types: the type names by code: ("high-angle", "low-angle",
                    "twin Σ3", "phase", "sub-grain", "unassigned").
    summary:        dict: points, grains, points_in_grains, removed_points,
                    excluded_points, mean_diameter_um,
                    area_weighted_mean_diameter_um, boundary_length_um (per
                    type; areas in a volume), sigma3_share.
)doc";

const char* MisorientationDoc = R"doc(Misorientation angles in degrees under a Laue group's symmetry.

Arguments:
    euler_a, euler_b: arrays of Bunge Euler angles, last axis (phi1, Phi,
                 phi2); as many orientations in each, or one in either.
    laue:        the Laue group, its symbol ("m-3m", "6/mmm"; an unknown
                 symbol is a ValueError) or its number as for ipf_colors
                 (1 -1 ... 11 m-3m; an unknown number: m-3m); numbers one for
                 all or one per orientation.
    degrees:     the angles' unit; None (the default) takes degrees when an
                 angle lies beyond 4 pi, radians otherwise.
    frame:       "ang" (x along a, the default) or "ctf" (x along a*): where
                 the two-fold axes of -3m lie.
    threads:     0 (every core, the default) or the number of threads.

Returns a float64 array of the orientations' shape without the last axis:
the smallest rotation angle of g_b g_a^-1 S over the group's rotations S.
)doc";
} // namespace

const char* const GrainsMethodDoc = R"doc(Reconstruct the grains with the library's rule: edge neighbours (4 in a
scan, 6 in a volume) of one phase value, both indexed, join when their
misorientation under the phase's Laue group is at most threshold degrees;
grains are the connected groups of joined points, numbered 1..G by first
point; groups of fewer than min_size points are in no grain (id 0).

Arguments:
    threshold:  degrees, above 0 and at most 180 (10).
    min_size:   the smallest grain in points, at least 1 (1).
    all_points: every point with finite angles takes part, indexed or not.
    kam_order:  the KAM kernel: neighbours up to this many steps (1 to 8).
    threads:    0 (every core, the default) or the number of threads; the
                results do not depend on it. The GIL is released.
    kam_threshold: KAM counts neighbours in the grain up to this
                misorientation, degrees above 0 and at most 180 (None: the
                threshold).
    subgrain_threshold: pairs inside a grain whose misorientation is at
                least this many degrees are "sub-grain" boundary elements;
                above 0 and at most 180 (2).

Returns a Grains object (ids, kam, grod, table, boundaries, summary).
Raises ValueError for options out of range or a map without orientation
columns.
)doc";

// Checks the options and columns, describes the map to the library through borrowed pointers,
// computes without the GIL and wraps the result for Python. The shape runs from the slowest axis
// to the fastest, as numpy has it, and must have at least one extent. The name in who opens the
// message of each error raised here.
Grains reconstruct(const char* who, const py::dict& columns, const py::object& indexed, const ScanPhases& phases,
                   bool degrees, const std::vector<ptrdiff_t>& shape, const double steps[3], double threshold,
                   size_t minSize, bool allPoints, int kamOrder, int threads, const py::object& kamThreshold,
                   double subGrainThreshold)
{
  if(threads < 0)
  {
    throw py::value_error(std::string(who) + ": threads must be 0 (every core) or more");
  }
  // The library reads a KAM threshold not above 0 as "the threshold": a
  // caller who passes one gets an error instead.
  double kam = -1.0;
  if(!kamThreshold.is_none())
  {
    kam = py::float_(kamThreshold).cast<double>();
    // Written as a negated range so that NaN, which fails every comparison, is refused too. None
    // skips this block and leaves -1, which the library takes as the main threshold.
    if(!(kam > 0.0 && kam <= 180.0))
    {
      throw py::value_error(std::string(who) + ": kam_threshold must be None or above 0 and at most 180 degrees (" +
                            py::repr(kamThreshold).cast<std::string>() + ")");
    }
  }
  // The map below stores only pointers into these arrays. They are named locals so that a
  // converted copy lives until the results are built.
  const FloatArray phi1 = column(who, columns, "Phi1", shape);
  const FloatArray phi = column(who, columns, "Phi", shape);
  const FloatArray phi2 = column(who, columns, "Phi2", shape);
  std::optional<IntArray> phase;
  // The phase column is optional: without it the map gets a null pointer. When it is there, it
  // must convert to int32 and have the map's shape.
  if(columns.contains("PhaseData"))
  {
    phase = IntArray::ensure(columns["PhaseData"]);
    if(!*phase || std::vector<ptrdiff_t>(phase->shape(), phase->shape() + phase->ndim()) != shape)
    {
      throw py::value_error(std::string(who) + ": the column \"PhaseData\" does not have the map's shape");
    }
  }
  std::optional<ByteArray> flags;
  if(!indexed.is_none())
  {
    // This ByteArray forces the cast, unlike the one for colours, so a flag of 0.5 would become 0.
    // Bool flags arrive as 0 and 1.
    flags = ByteArray::ensure(indexed);
    if(!*flags || std::vector<ptrdiff_t>(flags->shape(), flags->shape() + flags->ndim()) != shape)
    {
      throw py::value_error(std::string(who) + ": the indexed flags do not have the map's shape");
    }
  }
  EbsdGrains::Map map;
  // The extents are picked from the end, x being the last: shape (20, 100, 200) gives nx = 200, ny
  // = 100 and nz = 20. Axes that the shape lacks count as 1.
  map.nx = shape.back();
  map.ny = shape.size() >= 2 ? shape[shape.size() - 2] : 1;
  map.nz = shape.size() >= 3 ? shape[0] : 1;
  // The steps come in the order x, y, z, which is the reverse of the shape's order.
  map.xStep = steps[0];
  map.yStep = steps[1];
  map.zStep = steps[2];
  map.phi1 = phi1.data();
  map.phi = phi.data();
  map.phi2 = phi2.data();
  map.degrees = degrees;
  map.phases = phase ? phase->data() : nullptr;
  map.indexed = flags ? flags->data() : nullptr;
  // Nothing above sets map.nameOfValue, which tableDict reads for the phase names. Keep this call
  // ahead of Validate and Reconstruct, which take the finished map.
  phases.describe(map);
  EbsdGrains::Options options;
  options.threshold = threshold;
  options.minSize = minSize;
  options.allPoints = allPoints;
  options.kamOrder = kamOrder;
  options.kamThreshold = kam;
  options.subGrainThreshold = subGrainThreshold;
  options.threads = static_cast<unsigned>(threads);
  // The main threshold, the smallest size, the KAM order and the sub-grain threshold have not been
  // tested above. Validate answers with a text, empty when there is no objection, and the text
  // becomes the ValueError before any work starts.
  const std::string problem = EbsdGrains::Validate(map, options);
  if(!problem.empty())
  {
    throw py::value_error(std::string(who) + ": " + problem);
  }
  // Declared outside the block because the results are needed after the GIL is back; creating
  // numpy arrays requires it.
  EbsdGrains::Result r;
  {
    py::gil_scoped_release release;
    r = EbsdGrains::Reconstruct(map, options);
  }
  Grains g;
  // The three per-point vectors move into their arrays, so they are empty in r from here on. The
  // grains and the summary are only read.
  g.ids = owning(std::move(r.ids), shape);
  g.kam = owning(std::move(r.kam), shape);
  g.grod = owning(std::move(r.grod), shape);
  g.table = tableDict(map, r.grains);
  g.boundaries = boundaryDict(map, std::move(r.boundaries));
  g.summary = summaryDict(r.summary);
  return g;
}

void addGrainFunctions(py::module_& m)
{
  // No constructor is bound, so Python code gets a Grains object only from a reconstruction. The
  // read-only attributes cannot be assigned anew, but the contents of their arrays and dicts can
  // still be changed.
  py::class_<Grains>(m, "Grains", GrainsDoc)
      .def_readonly("ids", &Grains::ids, "int32 grain id of every point, 0 = no grain.")
      .def_readonly("kam", &Grains::kam, "float32 kernel average misorientation, degrees.")
      .def_readonly("grod", &Grains::grod, "float32 misorientation to the grain's mean, degrees.")
      .def_readonly("table", &Grains::table, "One entry per grain under the CSV's column names.")
      .def_readonly("boundaries", &Grains::boundaries, "One entry per boundary element.")
      .def_readonly("summary", &Grains::summary, "Counts, diameters, boundary length per type.")
      .def_property_readonly("boundary_types", [](const Grains&) { return boundaryTypeNames(); },
                             "Type names by code.")
      .def("__repr__", [](const Grains& g) {
        return "<orvex.Grains " + py::str(g.summary["grains"]).cast<std::string>() + " grains of " +
               py::str(g.summary["points"]).cast<std::string>() + " points>";
      });
  // The two angle arrays can be passed only by position. The laue argument has no default and must
  // be given.
  m.def("misorientation", &misorientation, MisorientationDoc, py::arg("euler_a"), py::arg("euler_b"),
        py::pos_only(), py::arg("laue"), py::arg("degrees") = py::none(), py::arg("frame") = "ang", py::arg("threads") = 0);
}
} // namespace OrvexPython
