// orvex info VOLUME.h5ebsd and orvex volume: the volume values of an .h5ebsd
// file with the phases of its first slice, and a whole-volume load with
// quality filters that counts the good voxels and the voxels per phase.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ebsd/EbsdConstants.h"
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/HKL/LaueGroupStrings.h"
#include "ebsd/QualityMetricFilter.h"
#include "tools/orvex/Command.h"
#include "tools/orvex/JsonFloat.h"

namespace orvex
{
namespace
{
using Json = nlohmann::ordered_json;

// Largest volume `orvex volume` loads: three float and one int array plus a
// mask per voxel, 17 bytes each.
constexpr uint64_t MaxVolumeVoxels = uint64_t(1) << 31;

// Turns the stacking order number stored in the volume into its name. A number other than the two
// known orders gives the unknown name instead of failing, so `orvex info` can still describe such
// a file, while runVolume refuses it with its own check.
std::string stackingName(int order)
{
  if(order == Ebsd::LowToHigh)
  {
    return Ebsd::StackingOrder::LowToHigh;
  }
  if(order == Ebsd::HighToLow)
  {
    return Ebsd::StackingOrder::HighToLow;
  }
  return Ebsd::StackingOrder::UnknownStackingOrder;
}

// Passes each value through floatJson, so that floats inside lists are written the same way as the
// single ones in the summary. An empty vector gives an empty list and not null, because the result
// starts as an array.
Json floatList(const std::vector<float>& values)
{
  Json list = Json::array();
  for(float v : values)
  {
    list.push_back(floatJson(v));
  }
  return list;
}

// The phases of the first slice, for the manufacturer's slice format.
Json firstSlicePhases(const std::string& path, const std::string& manufacturer)
{
  // Starts as an empty array: with a manufacturer that neither branch knows, the summary still
  // gets a "phases" list and printInfoText simply has nothing to loop over.
  Json phases = Json::array();
  if(manufacturer == Ebsd::Ang::Manufacturer)
  {
    H5AngVolumeReader::Pointer reader = H5AngVolumeReader::New();
    reader->setFileName(path);
    for(const AngPhase::Pointer& p : reader->getPhases())
    {
      // The two formats give different keys, and only "index" and "name" are common to both;
      // printInfoText relies on these two for either format. The families are given as a count,
      // not listed.
      phases.push_back({{"index", p->getPhaseIndex()},
                        {"name", p->getMaterialName()},
                        {"formula", p->getFormula()},
                        {"symmetry", static_cast<uint32_t>(p->getSymmetry())},
                        {"lattice_constants", floatList(p->getLatticeConstants())},
                        {"hkl_families", p->getHKLFamilies().size()}});
    }
  }
  else if(manufacturer == Ebsd::Ctf::Manufacturer)
  {
    H5CtfVolumeReader::Pointer reader = H5CtfVolumeReader::New();
    reader->setFileName(path);
    Ebsd::Ctf::LaueGroupStrings laue;
    for(const CtfPhase::Pointer& p : reader->getPhases())
    {
      phases.push_back({{"index", p->getPhaseIndex()},
                        {"name", p->getPhaseName()},
                        {"laue_group", static_cast<uint32_t>(p->getLaueGroup())},
                        {"laue_group_name", laue.getString(p->getLaueGroup())},
                        {"space_group", p->getSpaceGroup()},
                        {"lattice_dimensions", floatList(p->getLatticeDimensions())},
                        {"lattice_angles", floatList(p->getLatticeAngles())}});
    }
  }
  return phases;
}

// Reads the volume values; false after a message when the file is not a
// readable volume.
bool readInfo(H5EbsdVolumeInfo& info, const std::string& command, Json& summary)
{
  // A negative result is the failure. It is tested before the summary is touched, so a failed read
  // adds no keys to it.
  const int result = info.readVolumeInfo(); // its messages go to standard error
  if(result < 0)
  {
    std::cerr << "orvex " << command << ": " << info.getFileName() << " is not a readable .h5ebsd volume" << std::endl;
    return false;
  }
  int x = 0, y = 0, z = 0;
  float xr = 0, yr = 0, zr = 0;
  info.getDimsAndResolution(x, y, z, xr, yr, zr);
  // The JSON type keeps keys in the order they are inserted, so the order of these assignments is
  // the order of the printed object. The names are also a contract with printInfoText, which looks
  // them up again: rename a key in both places.
  summary["file"] = info.getFileName();
  summary["manufacturer"] = info.getManufacturer();
  summary["dims"] = {x, y, z};
  summary["resolution"] = {floatJson(xr), floatJson(yr), floatJson(zr)};
  summary["z_start"] = info.getZStart();
  summary["z_end"] = info.getZEnd();
  summary["stacking_order"] = info.getStackingOrder();
  summary["stacking_order_name"] = stackingName(info.getStackingOrder());
  summary["rotate_slice"] = info.getRotateSlice();
  summary["reorder_array"] = info.getReorderArray();
  summary["align_eulers"] = info.getAlignEulers();
  summary["num_phases"] = info.getNumPhases();
  return true;
}

// Needs a summary filled by readInfo and then given its "phases" list: looking up a missing key in
// a const Json is not checked and does not create it. Strings are fetched with get<std::string>()
// because streaming a Json string directly would print it with quotes.
void printInfoText(const Json& s)
{
  std::cout << "File:           " << s["file"].get<std::string>() << "\n"
            << "Manufacturer:   " << s["manufacturer"].get<std::string>() << "\n"
            << "Dimensions:     " << s["dims"][0] << " x " << s["dims"][1] << " x " << s["dims"][2] << "\n"
            << "Resolution:     " << s["resolution"][0] << " x " << s["resolution"][1] << " x "
            << s["resolution"][2] << "\n"
            << "Z range:        " << s["z_start"] << " to " << s["z_end"] << "\n"
            << "Stacking order: " << s["stacking_order"] << " (" << s["stacking_order_name"].get<std::string>()
            << ")\n"
            << "RotateSlice:    " << s["rotate_slice"] << "\n"
            << "ReorderArray:   " << s["reorder_array"] << "\n"
            << "AlignEulers:    " << s["align_eulers"] << "\n"
            << "Phases:         " << s["num_phases"] << "\n";
  for(const Json& p : s["phases"])
  {
    std::cout << "  Phase " << p["index"] << ": " << p["name"].get<std::string>() << "\n";
  }
  std::cout << std::flush;
}

// Filled by the command line parser before runVolume reads it; each entry of `filters` is still
// the text as typed.
struct VolumeArgs
{
  std::string file;
  std::vector<std::string> filters;
  bool json = false;
};

// Goes from cheap to costly: find the manufacturer, pick the matching reader, check the filters,
// check the dimensions, and only then allocate and load. A bad filter returns ExitUsage; trouble
// with the file, its size or memory returns ExitRejected.
int runVolume(const VolumeArgs& a)
{
  H5EbsdVolumeReader::Pointer reader;
  std::vector<QualityMetricFilter::Pointer> filters;
  Json filterList = Json::array();
  {
    // The manufacturer must be known before the right reader class can be created, so a plain info
    // object reads it first. The block ends its life before the large arrays are allocated.
    H5EbsdVolumeInfo::Pointer probe = H5EbsdVolumeInfo::New();
    probe->setFileName(a.file);
    // readInfo needs a summary to fill, but only its verdict matters here. A null Json becomes an
    // object at the first key assigned.
    Json ignored;
    if(!readInfo(*probe, "volume", ignored))
    {
      return ExitRejected;
    }
    const std::string manufacturer = probe->getManufacturer();
    if(manufacturer == Ebsd::Ang::Manufacturer)
    {
      reader = H5AngVolumeReader::New();
    }
    else if(manufacturer == Ebsd::Ctf::Manufacturer)
    {
      reader = H5CtfVolumeReader::New();
    }
    else
    {
      std::cerr << "orvex volume: " << a.file << " has the unknown manufacturer '" << manufacturer << "'" << std::endl;
      return ExitRejected;
    }
    reader->setFileName(a.file);
    // The format's columns and those the slices store beyond them (an .ang
    // scan's columns past the tenth).
    const std::vector<std::string> columns = reader->getColumnNames();

    // Filters are checked in the order given and the first bad one ends the command, before any
    // voxel memory is requested.
    for(const std::string& text : a.filters)
    {
      std::string reason;
      QualityMetricFilter::Pointer filter = QualityMetricFilter::FromText(text, reason);
      if(filter == nullptr)
      {
        std::cerr << "orvex volume: --filter \"" << text << "\": " << reason << std::endl;
        return ExitUsage;
      }
      // The name must match a column exactly, including case and spaces.
      if(std::find(columns.begin(), columns.end(), filter->getFieldName()) == columns.end())
      {
        std::cerr << "orvex volume: --filter \"" << text << "\": the slices have no column '" << filter->getFieldName()
                  << "'" << std::endl;
        return ExitUsage;
      }
      filters.push_back(filter);
      // Records the parsed parts and not the typed text, so the report shows what is applied:
      // "Confidence Index>0.1" becomes the column "Confidence Index", the operator ">" and the
      // value 0.1.
      filterList.push_back({{"column", filter->getFieldName()},
                            {"operator", filter->getFieldOperator()},
                            {"value", floatJson(filter->getFieldValue())}});
    }
  }

  // The volume reader's own values: checked against the slices, once.
  if(reader->readVolumeInfo() < 0)
  {
    std::cerr << "orvex volume: " << a.file << " is not a readable .h5ebsd volume" << std::endl;
    return ExitRejected;
  }
  int x = 0, y = 0, z = 0;
  reader->getDims(x, y, z);
  const int order = reader->getStackingOrder();
  // Must come before the conversion to unsigned below, where a negative dimension would turn into
  // a huge count.
  if(x <= 0 || y <= 0 || z <= 0)
  {
    std::cerr << "orvex volume: " << a.file << " has the dimensions " << x << " x " << y << " x " << z
              << "; nothing to load" << std::endl;
    return ExitRejected;
  }
  // Lets only the two known orders reach the cast to RefFrameZDir in the load call.
  if(order != Ebsd::LowToHigh && order != Ebsd::HighToLow)
  {
    std::cerr << "orvex volume: " << a.file << " has the unknown stacking order " << order << std::endl;
    return ExitRejected;
  }
  // Each factor is widened before multiplying: 2000 x 2000 x 1000 is 4,000,000,000, too large for
  // a 32-bit int, but here it is held exactly and then refused by the limit of 2,147,483,648. A
  // volume of exactly the limit passes.
  const uint64_t voxels = static_cast<uint64_t>(x) * static_cast<uint64_t>(y) * static_cast<uint64_t>(z);
  if(voxels > MaxVolumeVoxels)
  {
    std::cerr << "orvex volume: " << voxels << " voxels are more than the " << MaxVolumeVoxels << " this command loads"
              << std::endl;
    return ExitRejected;
  }
  const size_t n = static_cast<size_t>(voxels);
  // The nothrow form returns null instead of throwing, so one test after the five requests can
  // report the shortage; arrays already obtained are freed on return. Their contents are not
  // initialised.
  std::unique_ptr<float[]> e1(new(std::nothrow) float[n]);
  std::unique_ptr<float[]> e2(new(std::nothrow) float[n]);
  std::unique_ptr<float[]> e3(new(std::nothrow) float[n]);
  std::unique_ptr<int[]> phases(new(std::nothrow) int[n]);
  std::unique_ptr<bool[]> good(new(std::nothrow) bool[n]);
  if(!e1 || !e2 || !e3 || !phases || !good)
  {
    std::cerr << "orvex volume: not enough memory for " << n << " voxels" << std::endl;
    return ExitRejected;
  }
  // The load writes every voxel: those no slice covers are phase 0 and not
  // good; without filters, the good voxels are those the slices cover.

  const int result = reader->loadData(e1.get(), e2.get(), e3.get(), phases.get(), good.get(), x, y, z,
                                      static_cast<Ebsd::RefFrameZDir>(order), filters);
  // The arrays are counted only after a successful load, as they have no defined values before it.
  if(result < 0)
  {
    std::cerr << "orvex volume: the volume in " << a.file << " could not be loaded" << std::endl;
    return ExitRejected;
  }

  uint64_t goodCount = 0;
  std::map<int, std::pair<uint64_t, uint64_t>> perPhase; // phase -> (voxels, good voxels)
  for(size_t i = 0; i < n; ++i)
  {
    // A phase met for the first time starts at (0, 0), so no list of phases is needed beforehand.
    // Phases 1, 1, 0, 2 with good = yes, no, no, yes give 0: (1, 0), 1: (2, 1), 2: (1, 1) and a
    // goodCount of 2. The map also puts the phases in ascending order for both outputs.
    std::pair<uint64_t, uint64_t>& c = perPhase[phases[i]];
    ++c.first;
    if(good[i])
    {
      ++c.second;
      ++goodCount;
    }
  }
  if(a.json)
  {
    Json s = Json::object();
    s["file"] = a.file;
    s["dims"] = {x, y, z};
    s["voxels"] = voxels;
    s["filters"] = filterList;
    s["good_voxels"] = goodCount;
    Json list = Json::array();
    for(const auto& p : perPhase)
    {
      list.push_back({{"phase", p.first}, {"voxels", p.second.first}, {"good_voxels", p.second.second}});
    }
    s["phases"] = list;
    std::cout << s.dump(2) << std::endl;
    return ExitSuccess;
  }
  std::cout << "File:        " << a.file << "\n"
            << "Dimensions:  " << x << " x " << y << " x " << z << "\n"
            << "Voxels:      " << voxels << "\n";
  for(const Json& f : filterList)
  {
    std::cout << "Filter:      " << f["column"].get<std::string>() << " " << f["operator"].get<std::string>() << " "
              << f["value"] << "\n";
  }
  std::cout << "Good voxels: " << goodCount << "\n";
  for(const auto& p : perPhase)
  {
    std::cout << "  Phase " << p.first << ": " << p.second.first << " voxels, " << p.second.second << " good\n";
  }
  std::cout << std::flush;
  return ExitSuccess;
}
} // namespace

// "format" is set before readInfo and "phases" after it, which places them first and last in the
// object. The phases come from a separate reader that opens the file by its path, and both output
// forms are made from the same summary.
int runH5EbsdInfo(const std::string& path, bool json)
{
  H5EbsdVolumeInfo::Pointer info = H5EbsdVolumeInfo::New();
  info->setFileName(path);
  Json summary = Json::object();
  summary["format"] = "h5ebsd";
  if(!readInfo(*info, "info", summary))
  {
    return ExitRejected;
  }
  summary["phases"] = firstSlicePhases(path, info->getManufacturer());
  if(json)
  {
    std::cout << summary.dump(2) << std::endl;
  }
  else
  {
    printInfoText(summary);
  }
  return ExitSuccess;
}

// The parser writes into `args` after this function has returned, so the callback holds a shared
// pointer that keeps it alive. `status` is held by reference and must outlive the parsing.
void addVolumeCommand(CLI::App& app, int& status)
{
  auto args = std::make_shared<VolumeArgs>();
  CLI::App* cmd = app.add_subcommand("volume",
                                     "Load a whole .h5ebsd volume with quality filters and count the good voxels "
                                     "and the voxels of each phase.");
  cmd->add_option("VOLUME", args->file, "The .h5ebsd file")->required();
  // Bound to a vector, so several filters can be given; without any, the list stays empty and the
  // load runs unfiltered.
  cmd->add_option("--filter", args->filters,
                  "A quality filter such as \"Confidence Index>0.1\" (operators <, >, =); a voxel is good when "
                  "every filter passes it");
  cmd->add_flag("--json", args->json, "Print one JSON object");
  cmd->callback([args, &status]() { status = runVolume(*args); });
}

} // namespace orvex
