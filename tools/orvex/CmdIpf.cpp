// orvex ipf SCAN OUT.png: the inverse pole figure map of a scan
// as a PNG picture, one pixel per point in file order (the first data line at
// the top left), each point coloured with the key of its phase's Laue group
// and unindexed points masked, as the Inverse Pole Figure filter does by
// default; --key adds the key of each Laue group, labelled, to the right.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/EbsdColoringBatch.h"
#include "common/EbsdLaueGroup.h"
#include "common/EbsdLaueKeyImage.h"
#include "common/ParallelFor.h"
#include "common/PngWriter.h"
#include "ebsd/ScanFile.h"
#include "ebsd/ScanPhases.h"
#include "tools/orvex/Command.h"
#include "tools/orvex/KeyText.h"

namespace orvex
{
namespace
{
struct IpfArgs
{
  std::string scan;
  std::string scanName;
  std::string out;
  std::string direction = "nd";
  bool key = false;
  bool cubic = false;
  bool noMask = false;
  std::string unindexedColor = "0,0,0";
  int threads = 1;
};

// "R,G,B" with three integers 0..255.
bool parseColour(const std::string& text, unsigned char rgb[3])
{
  // Extraction with >> skips blanks before a number but get() does not, so "0, 128,255" passes
  // while "0 ,128,255" fails at the first separator. On failure rgb may already hold the leading
  // components, so callers must not use it.
  std::istringstream in(text);
  for(int k = 0; k < 3; ++k)
  {
    long value = -1;
    // A number too large for long also sets the stream's fail state, so it is refused here like a
    // non-number.
    if(!(in >> value) || value < 0 || value > 255)
    {
      return false;
    }
    rgb[k] = static_cast<unsigned char>(value);
    if(k < 2 && in.get() != ',')
    {
      return false;
    }
  }
  // Anything after the third number, even a blank or another comma, makes the text invalid.
  return in.peek() == std::char_traits<char>::eof();
}

// Colours the scan on up to `threads` threads into a width x height map;
// pixels without a point get the unindexed colour.
void colourMap(const Ebsd::OpenedScan& scan, const EbsdIPFColoring& request, int threads, Picture& map)
{
  const size_t pixels = static_cast<size_t>(scan.width()) * static_cast<size_t>(scan.height());
  const size_t count = std::min(scan.numberOfPoints(), pixels);
  map = Picture(scan.width(), scan.height(), 0);
  for(size_t n = count; n < pixels; ++n)
  {
    std::copy(request.unindexedColor, request.unindexedColor + 3, &map.rgb[3 * n]);
  }
  // 0 threads: every CPU the process may run on; ranges of at least 64k
  // points.
  Orvex::parallelFor(count, static_cast<unsigned>(std::max(0, threads)), 65536, [&](size_t begin, size_t end) {
    EbsdColoringBatch::GenerateIPFColors(request.span(begin, end - begin), map.rgb.data() + 3 * begin);
  });
}

// One key of the panel: its group and the names of the phases it colours.
struct PanelKey
{
  int group;
  std::string label;
};

// Phases of one Laue group share a key, with their names joined in the label. Groups appear in the
// order in which the phases first mention them, hence the separate order vector beside the map,
// which sorts by group number.
std::vector<PanelKey> panelKeys(const ScanPhases& phases, bool cubic)
{
  std::vector<PanelKey> keys;
  if(cubic)
  {
    keys.push_back({EbsdLaueGroup::CubicHigh, "m-3m (every phase: --cubic)"});
    return keys;
  }
  std::map<int, std::string> names;
  std::vector<int> order;
  for(const ScanPhase& p : phases.getPhases())
  {
    // All unrecognised group values collapse into Unknown, so they yield one key between them.
    const int group = EbsdLaueGroup::IsKnown(p.laueGroup) ? p.laueGroup : EbsdLaueGroup::Unknown;
    if(names.find(group) == names.end())
    {
      order.push_back(group);
      names[group] = p.name;
    }
    else
    {
      names[group] += ", " + p.name;
    }
  }
  if(order.empty())
  {
    keys.push_back({EbsdLaueGroup::CubicHigh, "m-3m (no phases in the file)"});
    return keys;
  }
  for(int group : order)
  {
    const std::string symbol =
        group == EbsdLaueGroup::Unknown ? std::string("unknown group: cubic key") : EbsdLaueGroup::Symbol(group);
    keys.push_back({group, names[group].empty() ? symbol : symbol + "  " + names[group]});
  }
  return keys;
}

// The map with the keys to its right: one block per key, its label above,
// the key picture with its corners labelled below.
Picture withKeys(const Picture& map, const std::vector<PanelKey>& keys, std::string& warning)
{
  // The key is half the map's height, held within 128 to 320 pixels. A map 400 rows high gives a
  // key of 200 and a font size of 200 / 11 = 18.
  const int keySize = std::max(128, std::min(320, map.height / 2));
  const int fontSize = std::max(12, keySize / 11);
  KeyText text(fontSize);
  KeyText small(std::max(10, fontSize - 2));
  if(!text.ok())
  {
    // A missing font is not an error: the caller prints the warning and still writes the picture.
    warning = text.problem() + ": the keys are drawn without labels";
  }
  const int gap = fontSize;
  const int pad = small.ok() ? small.lineHeight() + 2 : 4; // room for the corner labels
  // Room for the longest corner label beyond the right-hand corners.
  int panelWidth = keySize + 2 * pad + small.width("-12-10") / 2;
  for(const PanelKey& k : keys)
  {
    panelWidth = std::max(panelWidth, text.width(k.label));
  }
  // Each key picture without its blank rows above and below the sector.
  std::vector<EbsdKeyImage> images;
  std::vector<int> firstRow;
  int panelHeight = gap;
  for(const PanelKey& k : keys)
  {
    images.push_back(EbsdLaueKeyImage::Draw(k.group, keySize));
    const EbsdKeyImage& image = images.back();
    // These start values are crossed on purpose: if no row holds a non-white byte, last stays
    // below first and the whole image is kept.
    int first = image.height;
    int last = -1;
    for(int row = 0; row < image.height; ++row)
    {
      const unsigned char* p = &image.rgb[3 * static_cast<size_t>(row) * image.width];
      if(std::any_of(p, p + 3 * image.width, [](unsigned char c) { return c != 255; }))
      {
        first = std::min(first, row);
        last = row;
      }
    }
    if(last < first)
    {
      first = 0;
      last = image.height - 1;
    }
    firstRow.push_back(first);
    // Only the height is reduced; the pixel data still begins at the old top row. With ink in rows
    // 40 to 199 the height becomes 160, and firstRow must be used to offset both the pasted data
    // and the corners.
    images.back().height = last - first + 1;
    // This sum must match the step by which y advances in the drawing loop, otherwise the last
    // keys would not fit the picture.
    panelHeight += text.lineHeight() + images.back().height + 2 * pad + gap;
  }
  Picture picture(map.width + 2 * gap + panelWidth, std::max(map.height, panelHeight), 255);
  picture.paste(map.rgb.data(), map.width, map.height, 0, 0);
  int y = gap;
  const int left = map.width + gap;
  for(size_t i = 0; i < keys.size(); ++i)
  {
    const PanelKey& k = keys[i];
    EbsdKeyImage& image = images[i];
    text.draw(picture, left, y, k.label);
    const int keyTop = y + text.lineHeight() + pad;
    const int keyLeft = left + pad;
    picture.paste(image.rgb.data() + 3 * static_cast<size_t>(firstRow[i]) * image.width, image.width, image.height,
                  keyLeft, keyTop);
    for(EbsdKeyImage::Corner& c : image.corners)
    {
      // Corners were computed for the uncropped image, so they move up by the rows removed before
      // any label is placed.
      c.y -= firstRow[i];
    }
    // Corner labels pushed away from the middle of the sector.
    for(size_t corner = 0; corner < image.corners.size(); ++corner)
    {
      const EbsdKeyImage::Corner& c = image.corners[corner];
      double dx = 0.0;
      double dy = 0.0;
      if(image.outward(corner, dx, dy) < 1.0)
      {
        dx = 0.0;
        dy = -1.0; // the centre of a disc: above it
      }
      const int w = small.width(c.label);
      const int h = small.lineHeight();
      // The label's centre moves out by half its size plus 3 pixels. For a label 20 wide and dx =
      // 1 that is 13 pixels, which leaves 3 between the corner and the text.
      const double cx = keyLeft + c.x + dx * (w / 2.0 + 3.0);
      const double cy = keyTop + c.y + dy * (h / 2.0 + 3.0);
      small.draw(picture, static_cast<int>(cx - w / 2.0), static_cast<int>(cy - h / 2.0), c.label);
    }
    y += text.lineHeight() + image.height + 2 * pad + gap;
  }
  return picture;
}

int runIpf(const IpfArgs& args)
{
  const char* const name = "orvex ipf: ";
  unsigned char unindexed[3];
  if(!parseColour(args.unindexedColor, unindexed))
  {
    std::cerr << name << "--unindexed-color " << args.unindexedColor
              << ": expected R,G,B with three whole numbers from 0 to 255" << std::endl;
    return ExitUsage;
  }
  // Before the read: an output that is the scan itself, or a FIFO, device
  // or folder, is refused and left as it is.
  std::string refused;
  if(!PngWriter::CheckTarget(args.out, args.scan, refused))
  {
    std::cerr << name << refused << std::endl;
    return ExitRejected;
  }
  Ebsd::ScanOpenOptions options;
  options.threads = args.threads;
  // A hexagonal grid as its square image: rows of one length, every point kept.
  options.hexGridAsSquare = true;
  options.scanName = args.scanName;
  const Ebsd::OpenedScan scan = Ebsd::openScan(args.scan, options);
  switch(scan.status())
  {
  case Ebsd::OpenedScan::Status::UnknownType:
    std::cerr << name << args.scan << ": unknown file type (expected " << Ebsd::knownScanExtensions() << ")"
              << std::endl;
    return ExitUsage;
  case Ebsd::OpenedScan::Status::NotRegularFile:
    std::cerr << name << args.scan << ": " << scan.problem() << std::endl;
    return ExitRejected;
  case Ebsd::OpenedScan::Status::Rejected:
    std::cerr << name << args.scan << ": the " << scan.formatName() << " reader rejected the file (code "
              << scan.code() << ")" << std::endl;
    return ExitRejected;
  case Ebsd::OpenedScan::Status::Read:
    break;
  }
  const int width = scan.width();
  const int height = scan.height();
  if(width <= 0 || height <= 0 || scan.numberOfPoints() == 0 || !scan.phi1() || !scan.phi() || !scan.phi2())
  {
    std::cerr << name << args.scan << ": the scan holds no points (" << width << " x " << height << ")"
              << std::endl;
    return ExitRejected;
  }
  if(width > PngWriter::MaxDimension || height > PngWriter::MaxDimension)
  {
    std::cerr << name << args.scan << ": a map of " << width << " x " << height
              << " points is larger than a PNG picture can be" << std::endl;
    return ExitRejected;
  }
  const std::vector<unsigned char> indexed = args.noMask ? std::vector<unsigned char>() : scan.indexedPoints();

  EbsdIPFColoring request;
  request.phi1 = scan.phi1();
  request.phi = scan.phi();
  request.phi2 = scan.phi2();
  request.count = scan.numberOfPoints();
  request.degrees = scan.angleColumns().degrees;
  const float rd[3] = {1.0f, 0.0f, 0.0f};
  const float td[3] = {0.0f, 1.0f, 0.0f};
  const float nd[3] = {0.0f, 0.0f, 1.0f};
  const float* direction = args.direction == "rd" ? rd : (args.direction == "td" ? td : nd);
  std::copy(direction, direction + 3, request.direction);
  if(args.cubic)
  {
    request.laueGroup = EbsdLaueGroup::CubicHigh;
  }
  else
  {
    scan.phases().describe(request, scan.phaseValues());
  }
  request.indexed = indexed.empty() ? nullptr : indexed.data();
  std::copy(unindexed, unindexed + 3, request.unindexedColor);

  Picture map;
  colourMap(scan, request, args.threads, map);
  Picture picture;
  if(args.key)
  {
    std::string warning;
    picture = withKeys(map, panelKeys(scan.phases(), args.cubic), warning);
    if(!warning.empty())
    {
      std::cerr << name << warning << std::endl;
    }
  }
  else
  {
    picture = std::move(map);
  }
  std::string error;
  if(!PngWriter::WriteRgb(args.out, picture.rgb.data(), picture.width, picture.height, error,
                          PngWriter::DefaultCompression, args.scan))
  {
    std::cerr << name << error << std::endl;
    return ExitRejected;
  }
  return ExitSuccess;
}
} // namespace

void addIpfCommand(CLI::App& app, int& status)
{
  auto args = std::make_shared<IpfArgs>();
  CLI::App* cmd = app.add_subcommand(
      "ipf", "Write the inverse pole figure map of a scan (.ang, .ctf, .cpr, .h5oina, EDAX .h5) as a PNG picture: one pixel per point, "
             "pixel (i, j) the point j * width + i of the file (the first data line at the top left). Each point "
             "is coloured with the key of its phase's Laue group and unindexed points (.ctf phase 0; .ang "
             "confidence index below 0 or Euler angles at 4 pi) are masked, as the Inverse Pole Figure filter "
             "does by default. A hexagonal .ang grid is drawn as its square image. Exit 1 when the scan cannot be read or the picture not written, 2 for wrong "
             "arguments or an unknown file type.");
  cmd->add_option("SCAN", args->scan, "Scan file (" + Ebsd::knownScanExtensions() + ")")->required();
  addScanNameOption(cmd, args->scanName);
  cmd->add_option("OUT", args->out, "PNG file to write")->required();
  cmd->add_option("--direction", args->direction, "Sample direction: nd (normal, default), rd (rolling), td (transverse)")
      ->check(CLI::IsMember({"nd", "rd", "td"}))
      ->capture_default_str();
  cmd->add_flag("--key", args->key, "Add the colour key of each Laue group of the scan, labelled, to the right");
  cmd->add_flag("--cubic", args->cubic, "Colour every point with the cubic key, whatever its phase");
  cmd->add_flag("--no-mask", args->noMask, "Colour unindexed points like the others");
  cmd->add_option("--unindexed-color", args->unindexedColor, "Colour of unindexed points, R,G,B (default 0,0,0)");
  addThreadsOption(cmd, args->threads);
  cmd->callback([args, &status]() { status = runIpf(*args); });
}
} // namespace orvex
