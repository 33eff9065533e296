#pragma once

// EbsdGrains: grain reconstruction of an orientation map (a 2D grid or a 3D
// volume of points, x fastest, then y, then z), with the kernel average
// misorientation, mean orientations, GROD / GOS, the grain table and the
// boundaries.
//
// The rule:
// - A point takes part when it is indexed (the map's mask) and its three
//   angles are finite; with allPoints every point with finite angles takes
//   part. Its symmetry is that of its phase value's Laue group
//   (EbsdSymmetry; an unknown group or a value without a phase takes m-3m).
// - Edge neighbours (x+-1, y+-1, z+-1) are joined when both take part, their
//   phase values are equal and their misorientation is at most the
//   threshold. Grains are the connected components of the joined pairs; a
//   component of fewer than minSize points is removed (id 0). Ids run 1..G
//   in the order of each grain's first point in point order, so they depend
//   neither on threads nor on how the map is split.
// - KAM of a point: the mean misorientation to its neighbours within kernel
//   order n (1 <= |dx|+|dy|+|dz| <= n) in the same grain whose
//   misorientation is at most the KAM threshold; NaN when there is none or the
//   point is in no grain.
// - Mean orientation of a grain: every point's orientation moved by the
//   symmetry rotation that brings it nearest to the grain's first point,
//   sign-aligned with that point's quaternion, summed (in fixed point, so the
//   sum does not depend on its order) and normalised. GROD: misorientation to
//   the grain's mean; GOS: the grain's mean GROD.
// - Boundary elements: every pair of edge neighbours not in the same grain,
//   at least one in a grain (types unassigned, phase, twin S3, high-angle,
//   low-angle), and pairs inside a grain whose misorientation is at least the
//   sub-grain threshold (type sub-grain). Each element is listed once, under
//   its lower point and the axis to the other, in point order.
//
// Everything runs on `threads` threads (0: every hardware thread) and gives
// the same result for every thread count. Memory beyond the inputs: the
// outputs (ids, KAM, GROD: 12 bytes a point), 4 bytes a point while the
// components are numbered, the boundary list and small per-grain tables.

#include "common/EbsdLaueGroup.h"
#include "common/EbsdSymmetry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace EbsdGrains
{
// Boundary types, in the order of their names.
enum BoundaryType : uint8_t
{
  HighAngle = 0,  // omega >= 15 degrees
  LowAngle = 1,   // omega below 15 degrees (only when the threshold is below 15)
  TwinSigma3 = 2, // m-3m, within 8.66 degrees of 60 degrees about [111]
  Phase = 3,      // the phases differ
  SubGrain = 4,   // inside one grain, omega >= the sub-grain threshold
  Unassigned = 5  // one side in no grain
};
constexpr int BoundaryTypeCount = 6;
// "high-angle", "low-angle", "twin \u03a33" (UTF-8), "phase", "sub-grain", "unassigned".
const char* BoundaryTypeName(int type);

// The map: its grid and per-point arrays (none is copied; they must outlive
// the call).
struct Map
{
  int64_t nx = 0, ny = 0, nz = 1;
  double xStep = 1.0, yStep = 1.0, zStep = 1.0;
  // Bunge Euler angles of every point: degrees when degrees is set, radians
  // otherwise.
  const float* phi1 = nullptr;
  const float* phi = nullptr;
  const float* phi2 = nullptr;
  bool degrees = false;
  // The phase value of every point; null: every point has value 0.
  const int* phases = nullptr;
  // Not null: point n is indexed when indexed[n] != 0; null: every point.
  const unsigned char* indexed = nullptr;
  // The Laue group (EbsdLaueGroup number) of each phase value 0..size-1;
  // other values, and 0 entries, are the unknown group (m-3m).
  std::vector<int> laueOfValue;
  // The phase name of each value (for the table); may be shorter.
  std::vector<std::string> nameOfValue;
  EbsdLaueGroup::Frame frame = EbsdLaueGroup::Frame::XAlongA;

  size_t count() const { return static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz); }
  bool is3D() const { return nz > 1; }
};

struct Options
{
  double threshold = 10.0;     // degrees, 0 < threshold <= 180
  size_t minSize = 1;          // points, at least 1
  bool allPoints = false;      // every point takes part, indexed or not
  int kamOrder = 1;            // kernel order n, 1..MaxKamOrder
  double kamThreshold = -1.0;  // degrees; not above 0: the threshold
  double subGrainThreshold = 2.0; // degrees, 0 < value <= 180
  unsigned threads = 0;        // 0: every hardware thread
};
constexpr int MaxKamOrder = 8;

struct Grain
{
  int32_t id = 0;
  int phase = 0;               // the phase value of its points
  int laueGroup = 0;           // the symmetry used (EbsdLaueGroup number, 11 for unknown)
  uint64_t points = 0;
  uint64_t firstPoint = 0;     // point index of its first point
  double area = 0.0;           // points x XStep x YStep (x ZStep in a volume)
  double diameter = 0.0;       // equivalent circle (sphere in a volume) diameter
  double centroid[3] = { 0.0, 0.0, 0.0 }; // mean (i XStep, j YStep, k ZStep)
  EbsdSymmetry::Quaternion mean; // mean orientation
  double meanEuler[3] = { 0.0, 0.0, 0.0 }; // Bunge, degrees
  double gos = 0.0;            // degrees
  bool edge = false;           // touches the map's edge
  std::vector<int32_t> neighbours; // ids of the grains it shares a boundary with, ascending
};

// The boundary elements, one entry per element in every array.
struct Boundaries
{
  std::vector<uint64_t> point;   // the lower point of the pair
  std::vector<uint8_t> axis;     // 0: the other point is point + 1, 1: + nx, 2: + nx ny
  std::vector<int32_t> grainA;   // the id of point
  std::vector<int32_t> grainB;   // the id of the other point
  std::vector<float> misorientation; // degrees, NaN for phase and unassigned elements
  std::vector<uint8_t> type;     // BoundaryType
  size_t size() const { return point.size(); }
};

struct Summary
{
  size_t points = 0;
  size_t grains = 0;
  size_t inGrains = 0;          // points with an id
  size_t removedPoints = 0;     // points that took part but were in components below the minimum size
  size_t excludedPoints = 0;    // points that took no part (not indexed, angles not finite)
  double meanDiameter = 0.0;    // mean of the grains' equivalent diameters
  double areaWeightedDiameter = 0.0; // sum of area x diameter / sum of area
  double boundaryLength[BoundaryTypeCount] = {}; // per type: length (area in a volume)
  // twin S3 length / (high-angle + twin S3 length); 0 without such boundaries.
  double sigma3Share = 0.0;
};

struct Result
{
  std::vector<int32_t> ids;     // per point, 0 = no grain
  std::vector<float> kam;       // per point, degrees
  std::vector<float> grod;      // per point, degrees
  std::vector<Grain> grains;    // grains[g - 1] is grain g
  Boundaries boundaries;
  Summary summary;
};

// The grain table's columns, in order (the CSV header of `orvex grains`, the
// keys of the Python table): id, phase, phase_name, points, area_um2 (a
// volume: volume_um3), diameter_um, centroid_x_um, centroid_y_um
// (centroid_z_um in a volume), phi1_deg, Phi_deg, phi2_deg, gos_deg, edge,
// neighbours.
std::vector<std::string> TableColumns(bool volume);

// Empty when the map and the options can be reconstructed, otherwise what
// is wrong (a sentence naming the problem).
std::string Validate(const Map& map, const Options& options);

// The whole reconstruction. Throws std::invalid_argument with Validate's
// text for a map or options it refuses.
Result Reconstruct(const Map& map, const Options& options);

// The first stage alone, for callers that merge pieces: per point the index
// of the first point (the smallest index) of its component of joined pairs,
// or NoLabel for points that take no part. Components of two pieces that
// meet are merged by joining their border pairs (Joined) and keeping the
// smaller label; NumberLabels then numbers them by first point.
constexpr uint32_t NoLabel = 0xFFFFFFFFu;
std::vector<uint32_t> Labels(const Map& map, const Options& options);
// Whether points p and q (edge neighbours) are joined by the rule.
bool Joined(const Map& map, const Options& options, size_t p, size_t q);
// The ids of flattened labels (labels[p] is its root, root <= p, or
// NoLabel): 1..G by first point, 0 for components below minSize and for
// NoLabel. grains receives G, removed the points of removed components,
// firstPoints (when not null) the first point of every grain.
std::vector<int32_t> NumberLabels(const std::vector<uint32_t>& labels, size_t minSize, unsigned threads,
  size_t& grains, size_t& removed, std::vector<uint64_t>* firstPoints = nullptr);

// The passes after the numbering, for callers that reconstruct a map in
// pieces (EbsdGrainPieces.h). The map is a window of a larger map: whole
// units (rows in 2D, layers in 3D) of it, of which the passes compute the
// units [first, last); the others are the neighbours they read.
struct Span
{
  int64_t first = 0, last = 0;   // units of the map
  int64_t unitOffset = 0;        // the whole map's unit of the map's unit 0
  int64_t wholeUnits = 0;        // units of the whole map
  bool volume = false;           // the whole map is 3D (a piece's map may have no units)
  // Called with this piece's per-grain integer sums; leaves the sums of
  // every piece in it (every piece calls it at the same two points).
  std::function<void(std::vector<int64_t>&)> sumOverPieces;
  // Called with this piece's grain pairs (a << 32 | b, a < b); leaves every
  // piece's in it.
  std::function<void(std::vector<uint64_t>&)> pairsOfPieces;
};
// The grains numbered over the whole map: the ids of every point of the map
// (the window), the whole map's first point of each grain, its orientation
// (PointOrientations) and its phase value.
struct Numbered
{
  std::vector<int32_t> ids;
  std::vector<uint64_t> firstPoints;
  std::vector<EbsdSymmetry::Quaternion> references;
  std::vector<int> phases;
};
// Means, GROD, GOS, KAM and boundaries of the span's points: the result's
// ids, KAM and GROD cover the map (KAM and GROD NaN outside the span), its
// boundaries the elements whose lower point is in the span (points as whole
// map indices), its grains every grain, its summary the grains and the
// boundary lengths (the point counts are the caller's).
Result Finish(const Map& map, const Options& options, const Span& span, Numbered numbered);
// The orientations of points of a map as the passes compute them.
std::vector<EbsdSymmetry::Quaternion> PointOrientations(
  const Map& map, const Options& options, const std::vector<uint64_t>& points);

// The misorientation in degrees of two orientations given as Bunge angles
// in radians, under a Laue group in a frame.
double Misorientation(int laueGroup, EbsdLaueGroup::Frame frame, const double a[3], const double b[3]);
} // namespace EbsdGrains
