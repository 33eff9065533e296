// orvex grains SCAN|VOLUME: grain reconstruction of a scan (any format openScan reads) or an
// .h5ebsd volume (EbsdGrains): the number of grains, removed points, mean
// diameters, boundary length per type and the twin share; --csv the grain
// table, --json all of it, --png the map of grains (in the IPF colour of their
// mean orientation), KAM or GROD; --write-grains the grain surfaces of a
// volume as a grain file (.h5ti).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/EbsdGrains.h"
#include "common/EbsdLaueColoring.h"
#include "common/PngWriter.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/ScanFile.h"
#include "ebsd/ScanPhases.h"
#include "tools/orvex/Command.h"
#include "tools/orvex/GrainFiles.h"
#include "tools/orvex/KeyText.h"

namespace orvex
{
namespace
{
using Json = nlohmann::ordered_json;

// Reconstructs the grains of a scan or volume and reports them as text or JSON, and on request as
// a CSV table, a PNG map or a grain file. runGrains refuses bad arguments and output targets,
// fills an Input through readScan or readVolume, runs EbsdGrains::Reconstruct on its map and
// passes the result to the writers. The map holds plain pointers into columns that the Input owns,
// so the Input must outlive every use of the map. In the per-point ids 0 means no grain, and id n
// belongs to entry n - 1 of the grain list.
struct GrainsArgs
{
  std::string input;
  double threshold = 10.0;
  size_t minSize = 1;
  bool allPoints = false;
  int kamOrder = 1;
  double kamThreshold = 0.0;     // used when kamThresholdGiven
  // Set by the option's callback. It tells an explicit 0, which is refused, from an option left
  // out, which falls back to the misorientation threshold.
  bool kamThresholdGiven = false;
  double subGrainThreshold = 2.0;
  bool json = false;
  std::string csv;
  std::string png;
  std::string grainFile;
  int smoothing = 20;
  std::string map = "grains";
  // Empty for the default span of the map, otherwise two values, low before high.
  std::vector<double> range;
  int z = 0;
  int threads = 0;
};

// The input's columns, whichever reader read them, and the grain map over
// them.
struct Input
{
  Ebsd::OpenedScan scan;              // a scan as read, which owns its columns
  std::vector<float> phi1, phi, phi2; // a volume's columns
  std::vector<int> phases;
  // The mask for scans and volumes alike; unlike the angle columns, a scan's mask is copied here
  // so that it can be resized.
  std::vector<unsigned char> indexed;
  ScanPhases phaseInfo;
  // Points into the members above or into the opened scan. Resizing one of those vectors after the
  // pointers are set would leave the map reading freed memory.
  EbsdGrains::Map map;
  std::string kind; // "ang", "ctf", "h5ebsd"
};

// Reads a scan (openScan: every format of its table; a hexagonal grid as its
// square image); an empty string or what went wrong.
std::string readScan(const std::string& path, int threads, Input& in)
{
  Ebsd::ScanOpenOptions options;
  options.threads = threads;
  options.hexGridAsSquare = true;
  in.scan = Ebsd::openScan(path, options);
  if(!in.scan.ok())
  {
    // The reader's own text is preferred; the numeric code is shown when it gave none.
    return in.scan.problem().empty() ? "the " + in.scan.formatName() + " reader rejected the file (code " +
                                           std::to_string(in.scan.code()) + ")"
                                     : in.scan.problem();
  }
  const Ebsd::ScanGeometry& geometry = in.scan.geometry();
  in.map.nx = in.scan.width();
  in.map.ny = in.scan.height();
  in.map.nz = 1;
  // No copy is made: these pointers stay valid as long as in.scan does, and the vectors phi1, phi
  // and phi2 of the Input stay empty for a scan.
  in.map.phi1 = in.scan.phi1();
  in.map.phi = in.scan.phi();
  in.map.phi2 = in.scan.phi2();
  in.map.phases = in.scan.phaseValues();
  in.map.degrees = in.scan.angleColumns().degrees;
  // The map is read through bare pointers that carry no length, so the columns must hold at least
  // as many points as the grid claims.
  if(in.map.nx <= 0 || in.map.ny <= 0 || in.scan.numberOfPoints() < in.map.count())
  {
    return "the scan holds no grid of points (" + std::to_string(in.map.nx) + " x " + std::to_string(in.map.ny) + ")";
  }
  // Points the file did not supply are not indexed (openScan's mask).
  in.indexed = in.scan.indexedPoints();
  // Brings the mask to the grid's size: missing entries become 0, not indexed, and surplus ones
  // are cut. It has to happen before data() is taken, since resizing can move the buffer.
  in.indexed.resize(in.map.count(), 0);
  in.map.indexed = in.indexed.data();
  // True when the columns hold the square image of a hexagonal grid. The image has its own point
  // spacing, so its steps replace those of the original grid.
  const bool image = geometry.hexagonal && geometry.imageWidth == geometry.width;
  const double xStep = image ? geometry.imageXStep : geometry.xStep;
  const double yStep = image ? geometry.imageYStep : geometry.yStep;
  // A step that is zero, negative or not a number becomes 1, so lengths and areas then count in
  // points.
  in.map.xStep = xStep > 0.0 ? xStep : 1.0;
  in.map.yStep = yStep > 0.0 ? yStep : 1.0;
  in.scan.phases().describe(in.map);
  return {};
}

// Loads the volume's slices into the Input's own vectors and points the map at them. The order is
// fixed: sizes first, then the vectors, then the request that holds their addresses, then the
// load. Returns an empty string on success, otherwise the reason.
std::string readVolume(const std::string& path, Input& in)
{
  H5EbsdVolumeReader::Pointer reader = H5EbsdVolumeReader::NewForFile(path);
  if(reader == nullptr)
  {
    return "not a readable .h5ebsd volume";
  }
  int x = 0, y = 0, z = 0;
  reader->getDims(x, y, z);
  // Starts at zero so that a resolution left unset is caught by the tests for a positive step
  // further down.
  float res[3] = {0.0f, 0.0f, 0.0f};
  reader->getResolution(res[0], res[1], res[2]);
  const bool ang = std::dynamic_pointer_cast<H5AngVolumeReader>(reader) != nullptr;
  if(x <= 0 || y <= 0 || reader->getZEnd() < reader->getZStart())
  {
    return "the volume has no voxels";
  }
  // Both ends count, so slices 3 to 12 make 10 layers. Each factor is widened before multiplying,
  // because 2000 x 2000 x 600 points is 2.4 billion, more than a 32-bit int holds.
  const size_t n = static_cast<size_t>(x) * static_cast<size_t>(y) *
                   static_cast<size_t>(reader->getZEnd() - reader->getZStart() + 1);
  in.phi1.resize(n);
  in.phi.resize(n);
  in.phi2.resize(n);
  in.phases.resize(n);
  std::vector<float> ci;
  H5EbsdColumnRequest request;
  request.zStart = reader->getZStart();
  request.zEnd = reader->getZEnd();
  request.xPoints = x; // the layers the arrays were made for
  request.yPoints = y;
  // Columns and arrays pair up by position: the fourth buffer holds int phases, the others float.
  // A new column has to be added to both lists in the same place.
  request.columns = {Ebsd::Ang::Phi1, Ebsd::Ang::Phi, Ebsd::Ang::Phi2, Ebsd::Ang::PhaseData};
  request.arrays = {in.phi1.data(), in.phi.data(), in.phi2.data(), in.phases.data()};
  // The confidence index is requested for ang volumes alone, where the mask depends on it. For the
  // other volumes the mask comes from the phase column.
  if(ang)
  {
    ci.resize(n);
    request.columns.push_back(Ebsd::Ang::ConfidenceIndex);
    request.arrays.push_back(ci.data());
  }
  if(reader->loadColumns(request) < 0)
  {
    return "the volume's slices could not be loaded";
  }
  in.indexed.resize(n);
  if(ang)
  {
    // Can run only after loadColumns, since it judges the loaded values.
    ScanPhases::MarkIndexedAng(ci.data(), in.phi1.data(), in.phi.data(), in.phi2.data(), n, in.indexed.data());
    if(auto a = std::dynamic_pointer_cast<H5AngVolumeReader>(reader))
    {
      in.phaseInfo = ScanPhases::FromAng(a->getPhases());
    }
  }
  else
  {
    ScanPhases::MarkIndexedCtf(in.phases.data(), n, in.indexed.data());
    // Set in this branch alone; an ang volume keeps the map's default unit for its angles.
    in.map.degrees = true;
    if(auto c = std::dynamic_pointer_cast<H5CtfVolumeReader>(reader))
    {
      in.phaseInfo = ScanPhases::FromCtf(c->getPhases());
    }
  }
  in.map.nx = x;
  in.map.ny = y;
  // Recovers the number of layers from the point count. The division leaves no remainder, as n was
  // built from the same x and y.
  in.map.nz = static_cast<int64_t>(n / (static_cast<size_t>(x) * static_cast<size_t>(y)));
  in.map.xStep = res[0] > 0.0f ? res[0] : 1.0;
  in.map.yStep = res[1] > 0.0f ? res[1] : 1.0;
  in.map.zStep = res[2] > 0.0f ? res[2] : 1.0;
  in.map.phi1 = in.phi1.data();
  in.map.phi = in.phi.data();
  in.map.phi2 = in.phi2.data();
  in.map.phases = in.phases.data();
  in.map.indexed = in.indexed.data();
  in.phaseInfo.describe(in.map);
  return {};
}

// The phase value is itself the index into the names. A negative value or one past the end gives
// an empty name instead of a read outside the vector.
std::string phaseName(const EbsdGrains::Map& map, int value)
{
  return value >= 0 && static_cast<size_t>(value) < map.nameOfValue.size() ? map.nameOfValue[static_cast<size_t>(value)]
                                                                            : std::string();
}

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string csvField(const std::string& s)
{
  if(s.find_first_of(",\"\r\n") == std::string::npos)
  {
    return s;
  }
  std::string out = "\"";
  for(char c : s)
  {
    // A quote inside the field is doubled, so a"b is written as "a""b".
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return out + "\"";
}

// Nine significant digits are enough to restore a float exactly. Infinities are written as "nan"
// too, so the table has one spelling for a missing number.
std::string number(double v)
{
  if(!std::isfinite(v))
  {
    return "nan";
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", v);
  return text;
}

// Ids separated by spaces, such as 3 7 12, so that the list stays one CSV field without quotes.
std::string neighbourList(const std::vector<int32_t>& ids)
{
  std::string s;
  for(int32_t id : ids)
  {
    s += (s.empty() ? "" : " ") + std::to_string(id);
  }
  return s;
}

// The grain table as CSV, written to a temporary file renamed into place.
bool writeCsv(const std::string& path, const EbsdGrains::Map& map, const EbsdGrains::Result& r, std::string& error)
{
  // Beside the target, so the rename stays in one directory. If writing fails, a table already at
  // the path is left as it was.
  const std::string temporary = path + ".part";
  {
    // Lives in its own block so that the file is closed before it is renamed.
    std::ofstream out(temporary, std::ios::binary);
    if(!out)
    {
      error = path + ": cannot be written";
      return false;
    }
    // The names fix the column order, and the row output below must follow it. The third centroid
    // coordinate appears in both places for 3D maps alone.
    const std::vector<std::string> names = EbsdGrains::TableColumns(map.is3D());
    for(size_t c = 0; c < names.size(); ++c)
    {
      out << (c ? "," : "") << names[c];
    }
    out << "\n";
    for(const EbsdGrains::Grain& g : r.grains)
    {
      out << g.id << "," << g.phase << "," << csvField(phaseName(map, g.phase)) << "," << g.points << ","
          << number(g.area) << "," << number(g.diameter) << "," << number(g.centroid[0]) << ","
          << number(g.centroid[1]) << ",";
      if(map.is3D())
      {
        out << number(g.centroid[2]) << ",";
      }
      out << number(g.meanEuler[0]) << "," << number(g.meanEuler[1]) << "," << number(g.meanEuler[2]) << ","
          << number(g.gos) << "," << (g.edge ? 1 : 0) << "," << neighbourList(g.neighbours) << "\n";
    }
    // Pushes buffered text out before the stream is tested; otherwise a full disk could go
    // unnoticed until the stream closes.
    out.flush();
    if(!out)
    {
      error = path + ": writing failed";
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if(ec)
  {
    // The message is taken before the removal, which overwrites ec with its own outcome.
    error = path + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

// Boundary lengths are keyed by type name, so a type added to the library appears here without a
// change. The ordered JSON type keeps the keys in the order written.
Json summaryJson(const EbsdGrains::Summary& s)
{
  Json lengths = Json::object();
  for(int t = 0; t < EbsdGrains::BoundaryTypeCount; ++t)
  {
    lengths[EbsdGrains::BoundaryTypeName(t)] = s.boundaryLength[t];
  }
  return Json{{"points", s.points},
              {"grains", s.grains},
              {"points_in_grains", s.inGrains},
              {"removed_points", s.removedPoints},
              {"excluded_points", s.excludedPoints},
              {"mean_diameter_um", s.meanDiameter},
              {"area_weighted_mean_diameter_um", s.areaWeightedDiameter},
              {"boundary_length_um", lengths},
              {"sigma3_share", s.sigma3Share}};
}

// Stores the table by column: entry i of every array belongs to the same grain. Numbers that are
// not finite come out as null when dumped, where the CSV says nan.
Json tableJson(const EbsdGrains::Map& map, const EbsdGrains::Result& r)
{
  const std::vector<std::string> names = EbsdGrains::TableColumns(map.is3D());
  Json table = Json::object();
  for(const std::string& n : names)
  {
    // Creates the columns up front, so a result without grains still lists them as empty arrays.
    table[n] = Json::array();
  }
  for(const EbsdGrains::Grain& g : r.grains)
  {
    // Walks through the names in step with the values pushed. The pushes must keep the order of
    // TableColumns, or values land under the wrong heading; the 3D coordinate moves the later ones
    // along by one.
    size_t c = 0;
    table[names[c++]].push_back(g.id);
    table[names[c++]].push_back(g.phase);
    table[names[c++]].push_back(phaseName(map, g.phase));
    table[names[c++]].push_back(g.points);
    table[names[c++]].push_back(g.area);
    table[names[c++]].push_back(g.diameter);
    table[names[c++]].push_back(g.centroid[0]);
    table[names[c++]].push_back(g.centroid[1]);
    if(map.is3D())
    {
      table[names[c++]].push_back(g.centroid[2]);
    }
    table[names[c++]].push_back(g.meanEuler[0]);
    table[names[c++]].push_back(g.meanEuler[1]);
    table[names[c++]].push_back(g.meanEuler[2]);
    table[names[c++]].push_back(g.gos);
    table[names[c++]].push_back(g.edge);
    table[names[c++]].push_back(g.neighbours);
  }
  return table;
}

// A perceptually uniform colour map (viridis, linear between nine of its
// colours), value 0..1.
void colourOf(double t, unsigned char* rgb)
{
  static const unsigned char Stops[9][3] = {{68, 1, 84},    {71, 44, 122},  {59, 81, 139},  {44, 113, 142}, {33, 144, 141},
                                            {39, 173, 129}, {92, 200, 99}, {170, 220, 50}, {253, 231, 37}};
  // Values outside 0 to 1 take the end colours. The factor 8 is the number of segments between the
  // nine stops.
  t = std::min(1.0, std::max(0.0, t)) * 8.0;
  // Capped at 7 so that k + 1 stays inside the table: t = 1 uses the last segment with f = 1. For
  // t = 0.3 the scaled value is 2.4, so k = 2, f = 0.4 and red is 59 + 0.4 * (44 - 59) = 53.
  const int k = std::min(7, static_cast<int>(t));
  const double f = t - k;
  for(int c = 0; c < 3; ++c)
  {
    rgb[c] = static_cast<unsigned char>(std::lround(Stops[k][c] + f * (Stops[k + 1][c] - Stops[k][c])));
  }
}

// The picture of slice z: one pixel per point.
Picture drawMap(const EbsdGrains::Map& map, const EbsdGrains::Result& r, const std::string& kind, double lo, double hi,
                int z)
{
  const int w = static_cast<int>(map.nx);
  const int h = static_cast<int>(map.ny);
  // Starts out white, so points that the loop skips need no colour of their own.
  Picture picture(w, h, 255);
  const size_t layer = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Index of the slice's first point; layers lie one after another. z must be a valid slice, which
  // runGrains checks before it calls.
  const size_t base = layer * static_cast<size_t>(z);
  std::vector<unsigned char> grainColour(3 * r.grains.size());
  if(kind == "grains")
  {
    for(size_t g = 0; g < r.grains.size(); ++g)
    {
      const EbsdGrains::Grain& grain = r.grains[g];
      // Computed once per grain and looked up per pixel later. The vector 0, 0, 1 is the sample
      // normal, the direction the colours refer to.
      EbsdLaueColoring::GenerateIPFColor<float, float>(
          grain.laueGroup, map.frame, static_cast<float>(grain.meanEuler[0]), static_cast<float>(grain.meanEuler[1]),
          static_cast<float>(grain.meanEuler[2]), 0.0f, 0.0f, 1.0f, &grainColour[3 * g], true);
    }
  }
  for(int j = 0; j < h; ++j)
  {
    for(int i = 0; i < w; ++i)
    {
      const size_t p = base + static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i);
      unsigned char* out = &picture.rgb[3 * (static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i))];
      const int32_t id = r.ids[p];
      if(id == 0)
      {
        continue; // white
      }
      if(kind == "grains")
      {
        // Black next to a grain or phase boundary (a neighbour in another grain).
        bool edge = false;
        // A neighbour outside the picture counts as 0, like a point in no grain. The test below
        // ignores 0, so neither the rim of the map nor a gap draws a black line.
        const int32_t left = i > 0 ? r.ids[p - 1] : 0;
        const int32_t right = i + 1 < w ? r.ids[p + 1] : 0;
        const int32_t up = j > 0 ? r.ids[p - static_cast<size_t>(w)] : 0;
        const int32_t down = j + 1 < h ? r.ids[p + static_cast<size_t>(w)] : 0;
        for(int32_t other : {left, right, up, down})
        {
          edge = edge || (other != 0 && other != id);
        }
        // Both sides of a boundary see each other, so the black line is two points wide.
        // Neighbours in the slices above and below are not looked at.
        if(edge)
        {
          out[0] = out[1] = out[2] = 0;
        }
        else
        {
          // Ids start at 1, the colour table at 0.
          std::copy_n(&grainColour[3 * static_cast<size_t>(id - 1)], 3, out);
        }
      }
      else
      {
        const float v = kind == "kam" ? r.kam[p] : r.grod[p];
        // A point without a finite value stays white, the same as one in no grain.
        if(std::isfinite(v))
        {
          // Needs hi above lo, which the defaults and the check of --range ensure. On a span of 0
          // to 5, a value of 2.5 gives 0.5, the middle colour.
          colourOf((v - lo) / (hi - lo), out);
        }
      }
    }
  }
  return picture;
}

// The map with a colour bar and its numbers to the right.
Picture withBar(const Picture& map, const std::string& title, double lo, double hi, std::string& warning)
{
  // The bar follows the map's height within 100 to 400 pixels, and the font follows the bar: 240
  // rows give a 240 pixel bar and size 15, while 100 would give 6 and is raised to 11.
  const int barHeight = std::max(100, std::min(400, map.height));
  const int fontSize = std::max(11, barHeight / 16);
  KeyText text(fontSize);
  if(!text.ok())
  {
    warning = text.problem() + ": the bar is drawn without numbers";
  }
  const int gap = fontSize;
  const int barWidth = std::max(12, fontSize);
  std::vector<std::string> labels;
  for(int k = 0; k <= 4; ++k)
  {
    std::ostringstream s;
    // Five labels at the quarters of the span, with three significant digits: 0 to 5 gives 0,
    // 1.25, 2.5, 3.75 and 5.
    s << std::setprecision(3) << lo + (hi - lo) * k / 4.0;
    labels.push_back(s.str());
  }
  // The right column is as wide as the title or as the bar with its longest label, whichever is
  // wider.
  int labelWidth = text.width(title);
  for(const std::string& l : labels)
  {
    labelWidth = std::max(labelWidth, barWidth + gap / 2 + text.width(l));
  }
  const int top = gap + text.lineHeight() + gap / 2;
  // A map lower than the bar does not cut it off: the height is then taken from title, bar and
  // margins, and the space below the map stays white.
  Picture picture(map.width + 2 * gap + labelWidth + gap, std::max(map.height, top + barHeight + gap + text.lineHeight()),
                  255);
  picture.paste(map.rgb.data(), map.width, map.height, 0, 0);
  const int left = map.width + 2 * gap;
  text.draw(picture, left, gap, title);
  for(int y = 0; y < barHeight; ++y)
  {
    unsigned char rgb[3];
    // The top row has the colour of hi and the bottom row that of lo. The bar is at least 100 rows
    // high, so the divisor cannot be 0.
    colourOf(1.0 - static_cast<double>(y) / (barHeight - 1), rgb);
    for(int x = 0; x < barWidth; ++x)
    {
      std::copy_n(rgb, 3, &picture.rgb[3 * (static_cast<size_t>(top + y) * static_cast<size_t>(picture.width) +
                                            static_cast<size_t>(left + x))]);
    }
  }
  for(int k = 0; k <= 4; ++k)
  {
    // Counts down from the top, so label 4, the high end, meets the first row and label 0 the
    // last. The text is then moved up by half a line to centre it on its row.
    const int y = top + (barHeight - 1) * (4 - k) / 4;
    text.draw(picture, left + barWidth + gap / 2, y - text.lineHeight() / 2, labels[static_cast<size_t>(k)]);
  }
  return picture;
}

// Goes from cheap checks to costly work: arguments, output targets, reading, reconstruction,
// files, and the printed report last. Any failure returns at once, so a report on standard output
// means that the requested files were written.
int runGrains(const GrainsArgs& args)
{
  const char* const name = "orvex grains: ";
  const bool volume = Ebsd::lowerCaseExtension(args.input) == "h5ebsd";
  if(!volume && Ebsd::scanFormatOf(args.input) == nullptr)
  {
    std::cerr << name << args.input << ": unknown file type (expected " << Ebsd::knownScanExtensions()
              << " or .h5ebsd)" << std::endl;
    return ExitUsage;
  }
  // Written as a negated comparison so that a NaN is refused too. Equal ends would make the colour
  // scaling divide by zero.
  if(!args.range.empty() && (args.range.size() != 2 || !(args.range[0] < args.range[1])))
  {
    std::cerr << name << "--range LO HI needs LO below HI" << std::endl;
    return ExitUsage;
  }
  if(!args.grainFile.empty() && !volume)
  {
    std::cerr << name << "--write-grains needs a volume (.h5ebsd): a scan's grains have no surfaces" << std::endl;
    return ExitUsage;
  }
  if(!args.grainFile.empty() && !canWriteGrainFiles())
  {
    // Called with an empty map and result just for its message, which tells why grain files cannot
    // be written.
    std::cerr << name << "--write-grains: " << writeGrainFile(args.grainFile, {}, {}, 0, 0) << std::endl;
    return ExitUsage;
  }
  // The library reads a KAM threshold not above 0 as "the threshold": a
  // user who writes one gets an error instead.
  if(args.kamThresholdGiven && !(args.kamThreshold > 0.0 && args.kamThreshold <= 180.0))
  {
    std::cerr << name << "--kam-threshold " << args.kamThreshold
              << ": the KAM threshold must be above 0 and at most 180 degrees" << std::endl;
    return ExitUsage;
  }
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(args.input, ec);
  if(!std::filesystem::is_regular_file(st))
  {
    std::cerr << name << args.input << (std::filesystem::exists(st) ? ": not a regular file" : ": no such file")
              << std::endl;
    return ExitRejected;
  }
  // Before the read: an output that is the input itself, or a FIFO, device
  // or folder, is refused and left as it is.
  const struct
  {
    // References to strings in args, which outlive this array. An empty path means that the output
    // was not asked for and is skipped by the loop.
    const std::string& path;
    const char* what;
  } outputs[] = {{args.csv, "a table"}, {args.png, "a picture"}, {args.grainFile, "a grain file"}};
  for(const auto& output : outputs)
  {
    std::string refused;
    if(!output.path.empty() && !PngWriter::CheckTarget(output.path, args.input, refused, output.what))
    {
      std::cerr << name << refused << std::endl;
      return ExitRejected;
    }
  }
  Input in;
  const std::string problem = volume ? readVolume(args.input, in) : readScan(args.input, args.threads, in);
  if(!problem.empty())
  {
    std::cerr << name << args.input << ": " << problem << std::endl;
    return ExitRejected;
  }
  EbsdGrains::Options options;
  options.threshold = args.threshold;
  options.minSize = args.minSize;
  options.allPoints = args.allPoints;
  options.kamOrder = args.kamOrder;
  options.subGrainThreshold = args.subGrainThreshold;
  // Left at the library's default unless the user gave a value.
  if(args.kamThresholdGiven)
  {
    options.kamThreshold = args.kamThreshold;
  }
  // The option's range of 0 to 4096 rules out a negative number, which this cast would turn into a
  // huge one.
  options.threads = static_cast<unsigned>(args.threads);
  // Threshold, minimum size, KAM order and sub-grain threshold carry no range check on their
  // options, so they reach this call as typed.
  const std::string invalid = EbsdGrains::Validate(in.map, options);
  if(!invalid.empty())
  {
    std::cerr << name << args.input << ": " << invalid << std::endl;
    return ExitUsage;
  }
  // The number of slices is known only after reading, but the test still comes before the costly
  // reconstruction. Without --png the slice number has no effect and is not checked.
  if(!args.png.empty() && (args.z < 0 || args.z >= in.map.nz))
  {
    std::cerr << name << "--z " << args.z << " is not a slice of the volume (0 to " << in.map.nz - 1 << ")"
              << std::endl;
    return ExitUsage;
  }
  const EbsdGrains::Result result = EbsdGrains::Reconstruct(in.map, options);
  const EbsdGrains::Summary& s = result.summary;

  if(!args.csv.empty())
  {
    std::string error;
    if(!writeCsv(args.csv, in.map, result, error))
    {
      std::cerr << name << error << std::endl;
      return ExitRejected;
    }
  }
  if(!args.png.empty())
  {
    // Also protects drawMap, which narrows both sizes to int.
    if(in.map.nx > PngWriter::MaxDimension || in.map.ny > PngWriter::MaxDimension)
    {
      std::cerr << name << args.input << ": a map of " << in.map.nx << " x " << in.map.ny
                << " points is larger than a PNG picture can be" << std::endl;
      return ExitRejected;
    }
    // Default spans in degrees: 5 for kam, 15 for grod. The grains map ignores them.
    double lo = 0.0, hi = args.map == "kam" ? 5.0 : 15.0;
    if(!args.range.empty())
    {
      lo = args.range[0];
      hi = args.range[1];
    }
    Picture picture = drawMap(in.map, result, args.map, lo, hi, args.z);
    // Grain colours show directions, not amounts, so that map gets no bar.
    if(args.map != "grains")
    {
      std::string warning;
      picture = withBar(picture, args.map == "kam" ? "KAM (degrees)" : "GROD (degrees)", lo, hi, warning);
      if(!warning.empty())
      {
        std::cerr << name << warning << std::endl;
      }
    }
    std::string error;
    if(!PngWriter::WriteRgb(args.png, picture.rgb.data(), picture.width, picture.height, error,
                            PngWriter::DefaultCompression, args.input))
    {
      std::cerr << name << error << std::endl;
      return ExitRejected;
    }
  }

  // Last of the three files. If it fails, a table and picture already written stay, but no report
  // is printed.
  if(!args.grainFile.empty())
  {
    const std::string error = writeGrainFile(args.grainFile, in.map, result, args.smoothing, args.threads);
    if(!error.empty())
    {
      std::cerr << name << args.grainFile << ": " << error << std::endl;
      return ExitRejected;
    }
  }

  const double twinLength = s.boundaryLength[EbsdGrains::TwinSigma3];
  if(args.json)
  {
    // Reports the KAM threshold in effect: a value not above 0 stands for the misorientation
    // threshold, so that one is printed instead.
    Json out{{"file", args.input},
             {"dims", {in.map.nx, in.map.ny, in.map.nz}},
             {"steps", {in.map.xStep, in.map.yStep, in.map.zStep}},
             {"threshold", options.threshold},
             {"min_size", options.minSize},
             {"all_points", options.allPoints},
             {"kam_order", options.kamOrder},
             {"kam_threshold", options.kamThreshold > 0.0 ? options.kamThreshold : options.threshold},
             {"subgrain_threshold", options.subGrainThreshold},
             {"summary", summaryJson(s)},
             {"grains", tableJson(in.map, result)}};
    std::cout << out.dump(2) << std::endl;
    return ExitSuccess;
  }
  // Boundaries are lines in a single layer and faces in a volume, so the same figures are lengths
  // in one case and areas in the other.
  const char* unit = in.map.is3D() ? " um2" : " um";
  std::cout << args.input << ": " << in.map.nx << " x " << in.map.ny;
  if(in.map.is3D())
  {
    std::cout << " x " << in.map.nz;
  }
  std::cout << " points, threshold " << options.threshold << " deg, minimum size " << options.minSize << "\n"
            << "Grains:            " << s.grains << "\n"
            << "Removed points:    " << s.removedPoints << " (in components below the minimum size)\n"
            << "Excluded points:   " << s.excludedPoints << " (not indexed)\n"
            << "Mean " << (in.map.is3D() ? "ESD" : "ECD") << ":          " << s.meanDiameter << " um (area-weighted "
            << s.areaWeightedDiameter << " um)\n"
            << "Boundary " << (in.map.is3D() ? "area" : "length") << ":\n";
  for(int t = 0; t < EbsdGrains::BoundaryTypeCount; ++t)
  {
    // Padded by characters (the names are UTF-8).
    const std::string label = std::string(EbsdGrains::BoundaryTypeName(t)) + ":";
    size_t characters = 0;
    for(unsigned char ch : label)
    {
      // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are not
      // counted. A Greek capital sigma, two bytes long, thus counts as one.
      characters += (ch & 0xC0) != 0x80 ? 1 : 0;
    }
    // Fills the label up to 14 characters, so one of 9 gets 5 spaces. A label of 14 or more still
    // gets one space before its number.
    std::cout << "  " << label << std::string(characters < 14 ? 14 - characters : 1, ' ') << s.boundaryLength[t]
              << unit << "\n";
  }
  // The share is a fraction, so 0.25 prints as 25 %.
  std::cout << "Twin share:        " << 100.0 * s.sigma3Share << " % of the high-angle and twin length ("
            << twinLength << unit << ")" << std::endl;
  return ExitSuccess;
}
} // namespace

void addGrainsCommand(CLI::App& app, int& status)
{
  // Outlives this function through the copies held by the callbacks, because CLI11 fills the
  // fields later, while parsing.
  auto args = std::make_shared<GrainsArgs>();
  CLI::App* cmd = app.add_subcommand(
      "grains",
      "Reconstruct the grains of a scan (.ang, .ctf, .cpr, .h5oina, EDAX .h5; a hexagonal grid as its square image) or an .h5ebsd volume: "
      "edge neighbours of one phase, both indexed, join when their misorientation under the phase's Laue group is "
      "at most the threshold; grains are the connected groups, numbered by their first point. Prints the number of "
      "grains, removed points, mean equivalent diameters, boundary length per type and the twin share. Exit 1 "
      "when the input cannot be read or an output not written, 2 for wrong arguments.");
  cmd->add_option("INPUT", args->input, "Scan (.ang, .ctf, ...) or volume (.h5ebsd)")->required();
  cmd->add_option("--threshold", args->threshold, "Misorientation threshold in degrees (above 0, at most 180)")
      ->capture_default_str();
  cmd->add_option("--min-size", args->minSize, "Smallest grain in points; smaller groups are in no grain")
      ->capture_default_str();
  cmd->add_flag("--all-points", args->allPoints, "Every point takes part, indexed or not");
  cmd->add_option("--kam-order", args->kamOrder, "KAM kernel order (neighbours up to this many steps)")
      ->capture_default_str();
  cmd->add_option("--kam-threshold", args->kamThreshold,
                  "KAM counts neighbours up to this misorientation in degrees (above 0, at most 180; default: "
                  "--threshold)")
      ->each([args](const std::string&) { args->kamThresholdGiven = true; });
  cmd->add_option("--subgrain-threshold", args->subGrainThreshold,
                  "Pairs inside a grain at or above this misorientation in degrees are sub-grain boundaries (above 0, "
                  "at most 180)")
      ->capture_default_str();
  cmd->add_flag("--json", args->json, "Print the summary and the grain table as JSON");
  cmd->add_option("--csv", args->csv, "Write the grain table (one row per grain) to this CSV file");
  cmd->add_option("--png", args->png, "Draw the map (a volume: its slice --z) to this PNG file");
  cmd->add_option("--map", args->map,
                  "What --png draws: grains (IPF colour, ND, of each grain's mean orientation; boundaries black; no "
                  "grain white), kam (0-5 deg) or grod (0-15 deg)")
      ->check(CLI::IsMember({"grains", "kam", "grod"}))
      ->capture_default_str();
  // Makes the parser ask for two values; that the first is below the second is checked in
  // runGrains.
  cmd->add_option("--range", args->range, "LO HI: the degrees the kam or grod colours span")->expected(2);
  cmd->add_option("--z", args->z, "The slice of a volume --png draws")->capture_default_str();
  cmd->add_option("--write-grains", args->grainFile,
                  "Write the grain surfaces of a volume to this grain file (.h5ti; one closed, smoothed surface per "
                  "grain with its mean orientation and neighbours, as ParaView's grain file reader opens it)");
  cmd->add_option("--surface-smoothing", args->smoothing,
                  "Smoothing iterations of the --write-grains surfaces (0: on the voxel faces)")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  cmd->add_option("--threads", args->threads, "Threads (0: every core)")
      ->check(CLI::Range(0, 4096))
      ->capture_default_str();
  cmd->callback([args, &status]() { status = runGrains(*args); });
}
} // namespace orvex
