// orvex info: the header entries, phases, grid, points and per-column
// statistics of a scan file, as text or as one JSON object.
//
// Every format is one row of the Formats table: a file extension and a
// function that reads the file and fills the summary. The summary is a JSON
// object with the keys format, header, phases, x_dim, y_dim, num_points,
// points_read and columns; the text output is rendered from the same object.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/ParallelFor.h"
#include "ebsd/AngHeaderEntry.h"
#include "ebsd/AngStringHeaderEntry.h"
#include "ebsd/CtfHeaderEntry.h"
#include "ebsd/CtfStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngGrid.h"
#include "ebsd/TSL/AngReader.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CprReader.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/H5OinaReader.h"
#include "ebsd/TSL/EdaxH5Reader.h"
#include "ebsd/HKL/LaueGroupStrings.h"
#include "ebsd/ScanFile.h"
#include "tools/orvex/Command.h"
#include "tools/orvex/JsonFloat.h"

namespace orvex
{
namespace
{
using Json = nlohmann::ordered_json;

Json doubleJson(double v)
{
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

template <typename T>
Json floatList(const std::vector<T>& values)
{
  Json list = Json::array();
  for(T v : values)
  {
    list.push_back(floatJson(static_cast<float>(v)));
  }
  return list;
}

// The value of a header entry as JSON (numbers as numbers), or null when the
// entry is of no known class.
template <typename FloatEntry, typename IntEntry, typename StringEntry>
Json entryJson(const EbsdHeaderEntry::Pointer& entry)
{
  if(auto f = std::dynamic_pointer_cast<FloatEntry>(entry))
  {
    return floatJson(f->getValue());
  }
  if(auto i = std::dynamic_pointer_cast<IntEntry>(entry))
  {
    return i->getValue();
  }
  if(auto s = std::dynamic_pointer_cast<StringEntry>(entry))
  {
    return EbsdStringUtils::trimmed(s->getValue());
  }
  return nullptr;
}

// Every header entry the reader holds: the keys in the order given, then any
// other entry of the reader's map.
template <typename FloatEntry, typename IntEntry, typename StringEntry>
Json headerJson(const EbsdReader& reader, const std::vector<std::string>& order)
{
  Json header = Json::object();
  for(const std::string& key : order)
  {
    if(EbsdHeaderEntry::Pointer entry = reader.getHeaderEntry(key))
    {
      header[key] = entryJson<FloatEntry, IntEntry, StringEntry>(entry);
    }
  }
  for(const auto& item : reader.getHeaderMap())
  {
    if(!header.contains(item.first))
    {
      header[item.first] = entryJson<FloatEntry, IntEntry, StringEntry>(item.second);
    }
  }
  return header;
}

// count, min, max and mean of a column, computed block by block: every
// block of StatsBlock points is folded in order on one thread (min and max
// seeded with the column's first value, the sum in double), and the block
// results are then folded in block order. The blocks do not depend on the
// number of threads, so neither do the figures; a column of one block is
// folded exactly as one loop over it would.
constexpr size_t StatsBlock = size_t(1) << 16;

template <typename T>
struct BlockStats
{
  T lo;
  T hi;
  double sum;
};

template <typename T>
BlockStats<T> foldBlock(const T* data, size_t first, size_t last)
{
  BlockStats<T> b{data[0], data[0], 0.0};
  for(size_t k = first; k < last; ++k)
  {
    const T v = data[k];
    b.lo = v < b.lo ? v : b.lo;
    b.hi = v > b.hi ? v : b.hi;
    b.sum += static_cast<double>(v);
  }
  return b;
}

// One column's blocks, filled by foldBlocks and summed up by statsJson.
struct ColumnStats
{
  Ebsd::NumType type = Ebsd::UnknownNumType;
  const void* data = nullptr;
  size_t count = 0;
  std::vector<BlockStats<float>> floats;
  std::vector<BlockStats<int32_t>> ints;

  size_t blocks() const { return data == nullptr ? 0 : (count + StatsBlock - 1) / StatsBlock; }
  void fold(size_t block)
  {
    const size_t first = block * StatsBlock;
    const size_t last = std::min(count, first + StatsBlock);
    if(type == Ebsd::Int32)
    {
      ints[block] = foldBlock(static_cast<const int32_t*>(data), first, last);
    }
    else
    {
      floats[block] = foldBlock(static_cast<const float*>(data), first, last);
    }
  }
};

template <typename T>
Json statsJson(const std::vector<BlockStats<T>>& blocks, size_t n)
{
  Json s = Json::object();
  if(blocks.empty())
  {
    s["count"] = 0;
    s["min"] = nullptr;
    s["max"] = nullptr;
    s["mean"] = nullptr;
    return s;
  }
  T lo = blocks[0].lo;
  T hi = blocks[0].hi;
  double sum = 0.0;
  for(const BlockStats<T>& b : blocks)
  {
    lo = b.lo < lo ? b.lo : lo;
    hi = b.hi > hi ? b.hi : hi;
    sum += b.sum;
  }
  s["count"] = n;
  if constexpr(std::is_floating_point<T>::value)
  {
    s["min"] = floatJson(static_cast<float>(lo));
    s["max"] = floatJson(static_cast<float>(hi));
  }
  else
  {
    s["min"] = lo;
    s["max"] = hi;
  }
  s["mean"] = doubleJson(sum / static_cast<double>(n));
  return s;
}

// Folds the blocks of every column on up to `threads` threads; each block
// holds its own result, so the figures do not depend on the threads.
void foldBlocks(std::vector<ColumnStats>& columns, int threads)
{
  std::vector<std::pair<size_t, size_t>> units; // (column, block)
  for(size_t c = 0; c < columns.size(); ++c)
  {
    for(size_t b = 0; b < columns[c].blocks(); ++b)
    {
      units.emplace_back(c, b);
    }
  }
  Orvex::parallelFor(units.size(), static_cast<unsigned>(std::max(0, threads)), 1, [&](size_t first, size_t last) {
    for(size_t u = first; u < last; ++u)
    {
      columns[units[u].first].fold(units[u].second);
    }
  });
}

// count, min, max and mean of every column over the points the reader holds,
// under the library's column names, on up to `threads` threads. A column
// the reader does not hold (the optional .ang columns of a shorter file) has
// count 0.
Json columnsJson(EbsdReader& reader, const std::vector<std::string>& names, int threads)
{
  const size_t n = reader.getNumberOfElements();
  std::vector<ColumnStats> stats(names.size());
  for(size_t c = 0; c < names.size(); ++c)
  {
    ColumnStats& column = stats[c];
    column.type = reader.getPointerType(names[c]);
    if(column.type == Ebsd::Int32 || column.type == Ebsd::Float)
    {
      column.data = reader.getPointerByName(names[c]);
      column.count = n;
    }
    if(column.type == Ebsd::Int32)
    {
      column.ints.resize(column.blocks());
    }
    else
    {
      column.floats.resize(column.blocks());
    }
  }
  foldBlocks(stats, threads);
  Json columns = Json::object();
  for(size_t c = 0; c < names.size(); ++c)
  {
    columns[names[c]] = stats[c].type == Ebsd::Int32 ? statsJson(stats[c].ints, n) : statsJson(stats[c].floats, n);
  }
  return columns;
}

Json summaryOf(const std::string& format, Json header, Json phases, const Ebsd::OpenedScan& scan, int threads)
{
  EbsdReader& reader = *scan.reader();
  std::vector<std::string> columnNames;
  for(const Ebsd::ScanColumn& column : scan.columns())
  {
    columnNames.push_back(column.name);
  }
  Json s = Json::object();
  s["format"] = format;
  s["header"] = std::move(header);
  s["phases"] = std::move(phases);
  s["x_dim"] = reader.getXDimension();
  s["y_dim"] = reader.getYDimension();
  s["num_points"] = reader.getNumberOfElements();
  s["points_read"] = reader.getNumberOfPointsRead();
  s["columns"] = columnsJson(reader, columnNames, threads);
  return s;
}

Json describeAng(const Ebsd::OpenedScan& scan, int threads)
{
  AngReader& reader = *scan.readerAs<AngReader>();
  Json header = headerJson<AngHeaderEntry<float>, AngHeaderEntry<int>, AngStringHeaderEntry>(
      reader, {Ebsd::Ang::TEMPIXPerUM, Ebsd::Ang::XStar, Ebsd::Ang::YStar, Ebsd::Ang::ZStar,
               Ebsd::Ang::WorkingDistance, Ebsd::Ang::Grid, Ebsd::Ang::XStep, Ebsd::Ang::YStep, Ebsd::Ang::ZStep,
               Ebsd::Ang::ZPos, Ebsd::Ang::ZMax, Ebsd::Ang::NColsOdd, Ebsd::Ang::NColsEven, Ebsd::Ang::NRows,
               Ebsd::Ang::Operator, Ebsd::Ang::SampleId, Ebsd::Ang::ScanId});
  Json phases = Json::array();
  for(const AngPhase::Pointer& phase : reader.getPhaseVector())
  {
    Json p = Json::object();
    p["index"] = phase->getPhaseIndex();
    p[Ebsd::Ang::MaterialName] = EbsdStringUtils::trimmed(phase->getMaterialName());
    p[Ebsd::Ang::Formula] = EbsdStringUtils::trimmed(phase->getFormula());
    p[Ebsd::Ang::Info] = EbsdStringUtils::trimmed(phase->getInfo());
    p[Ebsd::Ang::Symmetry] = static_cast<uint32_t>(phase->getSymmetry());
    p["CrystalStructure"] = Ebsd::crystalStructureName(phase->determineCrystalStructure());
    p[Ebsd::Ang::LatticeConstants] = floatList(phase->getLatticeConstants());
    p[Ebsd::Ang::NumberFamilies] = phase->getNumberFamilies();
    Json families = Json::array();
    for(const HKLFamily::Pointer& f : phase->getHKLFamilies())
    {
      families.push_back({{"h", f->h},
                          {"k", f->k},
                          {"l", f->l},
                          {"s1", f->s1},
                          {"diffractionIntensity", floatJson(f->diffractionIntensity)},
                          {"s2", f->s2}});
    }
    p[Ebsd::Ang::HKLFamilies] = families;
    p[Ebsd::Ang::Categories] = phase->getCategories();
    phases.push_back(p);
  }
  Json summary = summaryOf(scan.formatName(), header, phases, scan, threads);
  if(const EdaxH5Reader* edax = scan.readerAs<EdaxH5Reader>())
  {
    // The scan read of the file's scans, and where the file came from.
    summary["scan"] = edax->getScanRead();
    summary["scans"] = EdaxH5Reader::getScanNames(scan.path());
    summary["manufacturer"] = edax->getManufacturer();
    summary["version"] = edax->getVersion();
  }
  // A hexagonal grid: its rows, and the square image the scan source, the
  // importer and orvex ipf show it as (the columns above are the file's
  // points).
  const AngGridSize grid = reader.getGridSize();
  if(grid.usable() && grid.hexagonal)
  {
    summary["grid"] = {{"type", "hexagonal"},
                       {"ncols_odd", grid.oddCols},
                       {"ncols_even", grid.evenCols},
                       {"nrows", grid.rows},
                       {"square_x_dim", grid.imageCols},
                       {"square_y_dim", grid.rows},
                       {"square_x_step", floatJson(static_cast<float>(grid.imageXStep(reader.getXStep())))},
                       {"square_y_step", floatJson(reader.getYStep())}};
  }
  return summary;
}

Json describeCtf(const Ebsd::OpenedScan& scan, int threads)
{
  CtfReader& reader = *scan.readerAs<CtfReader>();
  Json header = headerJson<CtfHeaderEntry<float>, CtfHeaderEntry<int>, CtfStringHeaderEntry>(
      reader, {Ebsd::Ctf::ChannelTextFile, Ebsd::Ctf::Prj, Ebsd::Ctf::Author, Ebsd::Ctf::JobMode, Ebsd::Ctf::XCells,
               Ebsd::Ctf::YCells, Ebsd::Ctf::XStep, Ebsd::Ctf::YStep, Ebsd::Ctf::AcqE1, Ebsd::Ctf::AcqE2,
               Ebsd::Ctf::AcqE3, Ebsd::Ctf::Euler, Ebsd::Ctf::Mag, Ebsd::Ctf::Coverage, Ebsd::Ctf::Device,
               Ebsd::Ctf::KV, Ebsd::Ctf::TiltAngle, Ebsd::Ctf::TiltAxis, Ebsd::Ctf::NumPhases});
  Json phases = Json::array();
  Ebsd::Ctf::LaueGroupStrings laueNames;
  for(const CtfPhase::Pointer& phase : reader.getPhaseVector())
  {
    Json p = Json::object();
    p["index"] = phase->getPhaseIndex();
    p[Ebsd::Ctf::LatticeDimensions] = floatList(phase->getLatticeDimensions());
    p[Ebsd::Ctf::LatticeAngles] = floatList(phase->getLatticeAngles());
    p[Ebsd::Ctf::PhaseName] = EbsdStringUtils::trimmed(phase->getPhaseName());
    p[Ebsd::Ctf::LaueGroup] = static_cast<uint32_t>(phase->getLaueGroup());
    p["LaueGroupName"] = laueNames.getString(phase->getLaueGroup());
    p["CrystalStructure"] = Ebsd::crystalStructureName(phase->determineCrystalStructure());
    p[Ebsd::Ctf::SpaceGroup] = phase->getSpaceGroup();
    p[Ebsd::Ctf::Internal1] = EbsdStringUtils::trimmed(phase->getInternal1());
    p[Ebsd::Ctf::Internal2] = EbsdStringUtils::trimmed(phase->getInternal2());
    p[Ebsd::Ctf::Comment] = EbsdStringUtils::trimmed(phase->getComment());
    phases.push_back(p);
  }
  Json summary = summaryOf(scan.formatName(), header, phases, scan, threads);
  if(const H5OinaReader* oina = scan.readerAs<H5OinaReader>())
  {
    summary["scan"] = oina->getScanName();
    summary["format_version"] = oina->getFormatVersion();
  }
  if(const CprReader* cpr = scan.readerAs<CprReader>())
  {
    summary["crc_file"] = cpr->getCrcFileName();
    summary["field_codes"] = cpr->getFieldCodes();
  }
  return summary;
}

// The summary of each format by its name (ScanFormat::name); a format
// without a row here is summarised by its dimensions, points and columns.
struct InfoFormat
{
  const char* name;
  Json (*describe)(const Ebsd::OpenedScan& scan, int threads);
};

const InfoFormat Formats[] = {
    {"ang", describeAng},
    {"ctf", describeCtf},
    // The instruments' files: read by readers of the text formats' columns.
    {"cpr", describeCtf},
    {"h5oina", describeCtf},
    {"edax-h5", describeAng},
};

Json describe(const Ebsd::OpenedScan& scan, int threads)
{
  const std::string name = scan.formatName();
  for(const InfoFormat& f : Formats)
  {
    if(name == f.name)
    {
      return f.describe(scan, threads);
    }
  }
  return summaryOf(name, Json::object(), Json::array(), scan, threads);
}

// A value on one line of the text output: strings as they are, numbers and
// lists as JSON writes them (lists space-separated).
std::string textOf(const Json& value)
{
  if(value.is_string())
  {
    return value.get<std::string>();
  }
  if(value.is_array())
  {
    std::string s;
    for(const Json& v : value)
    {
      s += (s.empty() ? "" : " ") + textOf(v);
    }
    return s;
  }
  if(value.is_object())
  {
    std::string s;
    for(const auto& item : value.items())
    {
      s += (s.empty() ? "" : " ") + textOf(item.value());
    }
    return s;
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string statText(const Json& v)
{
  if(v.is_null())
  {
    return "-";
  }
  if(v.is_number_float())
  {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", v.get<double>());
    return text;
  }
  return v.dump();
}

void printText(const std::string& path, const Json& s, std::ostream& out)
{
  const size_t numPoints = s["num_points"].get<size_t>();
  const size_t read = s["points_read"].get<size_t>();
  out << "File:        " << path << "\n";
  out << "Format:      " << s["format"].get<std::string>() << "\n";
  out << "Dimensions:  " << s["x_dim"].dump() << " x " << s["y_dim"].dump() << "\n";
  if(s.contains("grid"))
  {
    const Json& g = s["grid"];
    out << "Grid:        hexagonal, " << g["nrows"].dump() << " rows of " << g["ncols_odd"].dump() << " and "
        << g["ncols_even"].dump() << " points; shown as a square grid of " << g["square_x_dim"].dump() << " x "
        << g["square_y_dim"].dump() << " points, steps " << statText(g["square_x_step"]) << " x "
        << statText(g["square_y_step"]) << "\n";
  }
  out << "Points held: " << numPoints << "\n";
  out << "Points read: " << read;
  if(read < numPoints)
  {
    // The points the file never supplied read as unindexed in every front
    // end (ScanPhases::MarkIndexed) and are stored so in an imported volume.
    out << " (truncated: the file supplied " << read << " of " << numPoints << " points; the other "
        << numPoints - read << " are unindexed)";
  }
  out << "\n\nHeader:\n";
  for(const auto& item : s["header"].items())
  {
    char key[64];
    std::snprintf(key, sizeof(key), "  %-20s ", item.key().c_str());
    out << key << textOf(item.value()) << "\n";
  }
  out << "\nPhases: " << s["phases"].size() << "\n";
  for(const Json& phase : s["phases"])
  {
    out << "  Phase " << phase["index"].dump() << "\n";
    for(const auto& item : phase.items())
    {
      if(item.key() == "index")
      {
        continue;
      }
      if(item.value().is_array() && !item.value().empty() && item.value().front().is_object())
      {
        for(const Json& row : item.value())
        {
          char key[64];
          std::snprintf(key, sizeof(key), "    %-20s ", item.key().c_str());
          out << key << textOf(row) << "\n";
        }
        continue;
      }
      char key[64];
      std::snprintf(key, sizeof(key), "    %-20s ", item.key().c_str());
      out << key << textOf(item.value()) << "\n";
    }
  }
  out << "\nColumns:\n";
  char line[256];
  std::snprintf(line, sizeof(line), "  %-22s %10s %14s %14s %14s\n", "Name", "Count", "Min", "Max", "Mean");
  out << line;
  for(const auto& item : s["columns"].items())
  {
    const Json& c = item.value();
    std::snprintf(line, sizeof(line), "  %-22s %10s %14s %14s %14s\n", item.key().c_str(), c["count"].dump().c_str(),
                  statText(c["min"]).c_str(), statText(c["max"]).c_str(), statText(c["mean"]).c_str());
    out << line;
  }
  out.flush();
}

struct InfoArgs
{
  std::string file;
  bool json = false;
  int threads = 1;
  std::string scanName;
};

int runInfo(const InfoArgs& args)
{
  if(Ebsd::lowerCaseExtension(args.file) == "h5ebsd")
  {
    return runH5EbsdInfo(args.file, args.json);
  }
  // The reader's messages go to standard error (main sets the sink), so
  // that standard output holds nothing but the summary.
  Ebsd::ScanOpenOptions options;
  options.threads = args.threads;
  options.hexGridAsSquare = false;
  options.scanName = args.scanName;
  const Ebsd::OpenedScan scan = Ebsd::openScan(args.file, options);
  switch(scan.status())
  {
  case Ebsd::OpenedScan::Status::UnknownType:
    std::cerr << "orvex info: " << args.file << ": unknown file type (expected " << Ebsd::knownScanExtensions()
              << " or .h5ebsd)" << std::endl;
    return ExitUsage;
  case Ebsd::OpenedScan::Status::NotRegularFile:
    std::cerr << "orvex info: " << args.file << ": " << scan.problem() << std::endl;
    return ExitRejected;
  case Ebsd::OpenedScan::Status::Rejected:
    std::cerr << "orvex info: " << args.file << ": the " << scan.formatName() << " reader rejected the file (code "
              << scan.code() << ")" << std::endl;
    return ExitRejected;
  case Ebsd::OpenedScan::Status::Read:
    break;
  }
  const Json summary = describe(scan, args.threads);
  if(args.json)
  {
    std::cout << summary.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
  }
  else
  {
    printText(args.file, summary, std::cout);
  }
  return ExitSuccess;
}
} // namespace

void addInfoCommand(CLI::App& app, int& status)
{
  auto args = std::make_shared<InfoArgs>();
  CLI::App* cmd = app.add_subcommand(
      "info", "Summarise a scan file (" + Ebsd::knownScanExtensions() +
                  "): header entries, phases, grid dimensions, points held and read, and count, min, max and mean "
                  "of every column; or an .h5ebsd volume: its volume values and the phases of its first slice. "
                  "Exit 1 when the reader rejects the file, 2 for an unknown file type.");
  cmd->add_option("FILE", args->file, "Scan file")->required();
  cmd->add_flag("--json", args->json,
                "Print one JSON object (keys format, header, phases, x_dim, y_dim, num_points, points_read, "
                "columns); the reader's messages go to standard error");
  addThreadsOption(cmd, args->threads);
  addScanNameOption(cmd, args->scanName);
  cmd->callback([args, &status]() { status = runInfo(*args); });
}

} // namespace orvex
