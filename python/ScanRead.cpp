// orvex.read: a .ang or .ctf scan into a Scan object whose columns are numpy
// arrays over the reader's own memory.
#include "python/ScanRead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "common/EbsdLaueGroup.h"
#include "ebsd/AngHeaderEntry.h"
#include "ebsd/AngStringHeaderEntry.h"
#include "ebsd/CtfHeaderEntry.h"
#include "ebsd/CtfStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdScanOrigin.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/LaueGroupStrings.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngReader.h"
#include "python/ColumnArray.h"
#include "python/Errors.h"
#include "python/ReaderMessages.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
// A float as the Python float of its shortest decimal (0.1f is 0.1, not
// 0.10000000149011612), so that header values read as the file wrote them.
py::float_ shortestFloat(float v)
{
  char text[32];
  std::to_chars_result r = std::to_chars(text, text + sizeof(text) - 1, v);
  *r.ptr = '\0';
  return py::float_(std::strtod(text, nullptr));
}

template <typename T>
py::list floatList(const std::vector<T>& values)
{
  py::list list;
  for(T v : values)
  {
    list.append(shortestFloat(static_cast<float>(v)));
  }
  return list;
}

// Header text values keep the blanks and line end the file put around them;
// Python users get the value itself.
std::string trimmed(const std::string& s)
{
  const char* space = " \t\r\n";
  const size_t first = s.find_first_not_of(space);
  if(first == std::string::npos)
  {
    return std::string();
  }
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::string lowerExtension(const std::string& path)
{
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

const char* crystalStructureName(unsigned code)
{
  switch(code)
  {
  case Ebsd::Hexagonal:
    return "Hexagonal";
  case Ebsd::Cubic:
    return "Cubic";
  default:
    return "Unknown";
  }
}

// Every entry of the reader's header map, numbers as numbers.
template <typename FloatEntry, typename IntEntry, typename StringEntry>
py::dict headerDict(const EbsdReader& reader)
{
  py::dict header;
  for(const auto& item : reader.getHeaderMap())
  {
    const EbsdHeaderEntry::Pointer& entry = item.second;
    if(auto f = std::dynamic_pointer_cast<FloatEntry>(entry))
    {
      header[py::str(item.first)] = shortestFloat(f->getValue());
    }
    else if(auto i = std::dynamic_pointer_cast<IntEntry>(entry))
    {
      header[py::str(item.first)] = py::int_(i->getValue());
    }
    else if(auto s = std::dynamic_pointer_cast<StringEntry>(entry))
    {
      header[py::str(item.first)] = py::str(trimmed(s->getValue()));
    }
  }
  return header;
}

} // namespace

py::list phaseList(const std::vector<AngPhase::Pointer>& list)
{
  py::list phases;
  for(const AngPhase::Pointer& phase : list)
  {
    py::dict p;
    p["index"] = phase->getPhaseIndex();
    p[py::str(Ebsd::Ang::MaterialName)] = trimmed(phase->getMaterialName());
    p[py::str(Ebsd::Ang::Formula)] = trimmed(phase->getFormula());
    p[py::str(Ebsd::Ang::Info)] = trimmed(phase->getInfo());
    p[py::str(Ebsd::Ang::Symmetry)] = static_cast<uint32_t>(phase->getSymmetry());
    const int laue = EbsdLaueGroup::FromAngSymmetry(phase->getSymmetry());
    p["LaueGroup"] = laue;
    p["LaueSymbol"] = EbsdLaueGroup::Symbol(laue);
    p["CrystalStructure"] = crystalStructureName(phase->determineCrystalStructure());
    p[py::str(Ebsd::Ang::LatticeConstants)] = floatList(phase->getLatticeConstants());
    p[py::str(Ebsd::Ang::NumberFamilies)] = phase->getNumberFamilies();
    py::list families;
    for(const HKLFamily::Pointer& f : phase->getHKLFamilies())
    {
      py::dict family;
      family["h"] = f->h;
      family["k"] = f->k;
      family["l"] = f->l;
      family["s1"] = f->s1;
      family["diffractionIntensity"] = shortestFloat(f->diffractionIntensity);
      family["s2"] = f->s2;
      families.append(family);
    }
    p[py::str(Ebsd::Ang::HKLFamilies)] = families;
    p[py::str(Ebsd::Ang::Categories)] = py::cast(phase->getCategories());
    phases.append(p);
  }
  return phases;
}

py::list phaseList(const std::vector<CtfPhase::Pointer>& list)
{
  py::list phases;
  Ebsd::Ctf::LaueGroupStrings laueNames;
  for(const CtfPhase::Pointer& phase : list)
  {
    py::dict p;
    p["index"] = phase->getPhaseIndex();
    p[py::str(Ebsd::Ctf::LatticeDimensions)] = floatList(phase->getLatticeDimensions());
    p[py::str(Ebsd::Ctf::LatticeAngles)] = floatList(phase->getLatticeAngles());
    p[py::str(Ebsd::Ctf::PhaseName)] = trimmed(phase->getPhaseName());
    p[py::str(Ebsd::Ctf::LaueGroup)] = static_cast<uint32_t>(phase->getLaueGroup());
    p["LaueGroupName"] = laueNames.getString(phase->getLaueGroup());
    p["LaueSymbol"] = EbsdLaueGroup::Symbol(EbsdLaueGroup::FromCtfLaueGroup(phase->getLaueGroup()));
    p["CrystalStructure"] = crystalStructureName(phase->determineCrystalStructure());
    p[py::str(Ebsd::Ctf::SpaceGroup)] = phase->getSpaceGroup();
    p[py::str(Ebsd::Ctf::Internal1)] = trimmed(phase->getInternal1());
    p[py::str(Ebsd::Ctf::Internal2)] = trimmed(phase->getInternal2());
    p[py::str(Ebsd::Ctf::Comment)] = trimmed(phase->getComment());
    phases.append(p);
  }
  return phases;
}

namespace
{
// The shape of the reader's columns: (rows, cols) when the points fill that
// grid, otherwise flat in file order.
std::vector<ptrdiff_t> columnShape(EbsdReader& reader)
{
  const size_t n = reader.getNumberOfElements();
  const size_t rows = static_cast<size_t>(std::max(reader.getYDimension(), 0));
  const size_t cols = static_cast<size_t>(std::max(reader.getXDimension(), 0));
  if(rows * cols == n)
  {
    return {static_cast<ptrdiff_t>(rows), static_cast<ptrdiff_t>(cols)};
  }
  return {static_cast<ptrdiff_t>(n)};
}

// The indexed flag of every point by the library's rule of the format.
py::array_t<bool> indexedPoints(AngReader& reader)
{
  py::array_t<bool> indexed(columnShape(reader));
  ScanPhases::MarkIndexedAng(reader.getConfidenceIndexPointer(), reader.getPhi1Pointer(), reader.getPhiPointer(),
                             reader.getPhi2Pointer(), reader.getNumberOfElements(),
                             reinterpret_cast<unsigned char*>(indexed.mutable_data()));
  return indexed;
}

py::array_t<bool> indexedPoints(CtfReader& reader)
{
  py::array_t<bool> indexed(columnShape(reader));
  ScanPhases::MarkIndexedCtf(reader.getPhasePointer(), reader.getNumberOfElements(),
                             reinterpret_cast<unsigned char*>(indexed.mutable_data()));
  return indexed;
}

// Every column the reader holds, taken over as numpy arrays of columnShape.
template <typename Reader>
py::dict takeColumns(Reader& reader, const std::vector<std::string>& names)
{
  const std::vector<ptrdiff_t> shape = columnShape(reader);
  py::dict columns;
  for(const std::string& name : names)
  {
    const Ebsd::NumType type = reader.getPointerType(name);
    void* data = reader.releasePointerByName(name);
    if(data == nullptr)
    {
      continue;
    }
    py::capsule owner = adoptColumn(data);
    columns[py::str(name)] = columnArray(data, type, shape, owner);
  }
  return columns;
}

Ebsd::ScanOrigin originFromName(const std::string& name)
{
  struct Named
  {
    const char* name;
    Ebsd::ScanOrigin origin;
  };
  static const Named Origins[] = {{"none", Ebsd::ScanOrigin::AsInFile},
                                  {"upper-right", Ebsd::ScanOrigin::UpperRight},
                                  {"upper-left", Ebsd::ScanOrigin::UpperLeft},
                                  {"lower-left", Ebsd::ScanOrigin::LowerLeft},
                                  {"lower-right", Ebsd::ScanOrigin::LowerRight}};
  std::string known;
  for(const Named& o : Origins)
  {
    if(name == o.name)
    {
      return o.origin;
    }
    known += (known.empty() ? "\"" : ", \"") + std::string(o.name) + "\"";
  }
  throw py::value_error("orvex.read: unknown orientation \"" + name + "\" (expected one of " + known + ")");
}

// Reads path with Reader on threads threads, with the GIL released and the
// reader's messages collected. Refusal raises ReadError; other messages of a
// successful read become one ReadWarning.
template <typename Reader>
void readScan(Reader& reader, const std::string& path, const char* format, int threads, Ebsd::ScanOrigin origin)
{
  reader.setFileName(path);
  reader.setNumThreads(threads);
  Ebsd::applyOrigin(reader, origin);
  int code = 0;
  std::string messages;
  {
    py::gil_scoped_release release;
    ReaderMessages capture;
    code = reader.readFile();
    messages = capture.text();
  }
  if(code < 0)
  {
    throwReadError(path, format, code, messages);
  }
  if(!messages.empty())
  {
    warnRead(path, messages);
  }
}

template <typename Reader>
Scan describe(Reader& reader, const std::string& path, const char* format, py::dict header, py::list phases,
              const std::vector<std::string>& columnNames, const std::string& grid)
{
  Scan scan;
  scan.path = path;
  scan.format = format;
  scan.grid = grid;
  scan.header = std::move(header);
  scan.phases = std::move(phases);
  scan.rows = reader.getYDimension();
  scan.cols = reader.getXDimension();
  scan.numPoints = reader.getNumberOfElements();
  scan.pointsRead = reader.getNumberOfPointsRead();
  scan.phaseLaue = py::cast(ScanPhases::Of(reader).getLaueGroupTable());
  scan.indexed = indexedPoints(reader);
  scan.columns = takeColumns(reader, columnNames);
  return scan;
}
} // namespace

Scan read(const std::string& path, int threads, const std::string& orientation)
{
  if(threads < 0)
  {
    throw py::value_error("orvex.read: threads must be 0 (every hardware thread) or more, not " +
                          std::to_string(threads));
  }
  const Ebsd::ScanOrigin origin = originFromName(orientation);
  const std::string ext = lowerExtension(path);
  // Only regular files go to a reader: opening a FIFO blocks until someone
  // writes to it, and a device may never end.
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if(std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
  {
    throwReadError(path, ext.empty() ? "scan" : ext.c_str() + 1, -100, path + " is not a regular file");
  }
  if(ext == ".ang")
  {
    AngReader reader;
    readScan(reader, path, "ang", threads, origin);
    const std::string grid = trimmed(reader.getGrid()) == Ebsd::Ang::HexGrid ? "hexagonal" : "square";
    return describe(reader, path, "ang",
                    headerDict<AngHeaderEntry<float>, AngHeaderEntry<int>, AngStringHeaderEntry>(reader),
                    phaseList(reader.getPhaseVector()), AngFields().getFieldNames(), grid);
  }
  if(ext == ".ctf")
  {
    CtfReader reader;
    readScan(reader, path, "ctf", threads, origin);
    return describe(reader, path, "ctf",
                    headerDict<CtfHeaderEntry<float>, CtfHeaderEntry<int>, CtfStringHeaderEntry>(reader),
                    phaseList(reader.getPhaseVector()), CtfFields().getFieldNames(), "square");
  }
  throw py::value_error("orvex.read: " + path + ": unknown file type (expected .ang or .ctf)");
}
} // namespace OrvexPython
