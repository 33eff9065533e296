// orvex.read: a .ang or .ctf scan into a Scan object whose columns are numpy
// arrays over the reader's own memory.
#include "python/ScanRead.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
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
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/LaueGroupStrings.h"
#include "ebsd/ScanFile.h"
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
  // One byte of the buffer is held back for the terminator, because to_chars writes none and
  // strtod needs it.
  std::to_chars_result r = std::to_chars(text, text + sizeof(text) - 1, v);
  *r.ptr = '\0';
  // The shortest text is parsed again as a double. 0.1f gives "0.1" and so the double 0.1, where a
  // plain cast would keep the float's rounding error.
  return py::float_(std::strtod(text, nullptr));
}

// Each value is narrowed to float before it is turned into text, so a vector of doubles comes out
// with float precision only.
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

// Every entry of the reader's header map, numbers as numbers.
template <typename FloatEntry, typename IntEntry, typename StringEntry>
py::dict headerDict(const EbsdReader& reader)
{
  // The caller names the three entry classes because the .ang and .ctf readers each have their
  // own.
  py::dict header;
  for(const auto& item : reader.getHeaderMap())
  {
    const EbsdHeaderEntry::Pointer& entry = item.second;
    // The casts are tried in turn and the first that fits decides the Python type. An entry that
    // is none of the three classes is left out of the dict without a message.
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
      header[py::str(item.first)] = py::str(EbsdStringUtils::trimmed(s->getValue()));
    }
  }
  return header;
}

} // namespace

// Keys taken from the Ebsd::Ang constants carry the file's own fields. The literal keys hold the
// index and values worked out here, such as the Laue group. Texts are trimmed, and floats go
// through shortestFloat as in the header.
py::list phaseList(const std::vector<AngPhase::Pointer>& list)
{
  py::list phases;
  for(const AngPhase::Pointer& phase : list)
  {
    py::dict p;
    p["index"] = phase->getPhaseIndex();
    p[py::str(Ebsd::Ang::MaterialName)] = EbsdStringUtils::trimmed(phase->getMaterialName());
    p[py::str(Ebsd::Ang::Formula)] = EbsdStringUtils::trimmed(phase->getFormula());
    p[py::str(Ebsd::Ang::Info)] = EbsdStringUtils::trimmed(phase->getInfo());
    p[py::str(Ebsd::Ang::Symmetry)] = static_cast<uint32_t>(phase->getSymmetry());
    // The symmetry number is first mapped to the library's Laue group, and Symbol takes that
    // group, not the number from the file.
    const int laue = EbsdLaueGroup::FromAngSymmetry(phase->getSymmetry());
    p["LaueGroup"] = laue;
    p["LaueSymbol"] = EbsdLaueGroup::Symbol(laue);
    p["CrystalStructure"] = Ebsd::crystalStructureName(phase->determineCrystalStructure());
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

// The .ctf counterpart, with the same literal keys for the index, the Laue symbol and the crystal
// structure, so Python code can read those from either format. The LaueGroup key holds the file's
// own number here, whereas in the .ang dict it holds the library's group.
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
    p[py::str(Ebsd::Ctf::PhaseName)] = EbsdStringUtils::trimmed(phase->getPhaseName());
    p[py::str(Ebsd::Ctf::LaueGroup)] = static_cast<uint32_t>(phase->getLaueGroup());
    p["LaueGroupName"] = laueNames.getString(phase->getLaueGroup());
    // The .ctf numbering of Laue groups has to be converted before Symbol can be asked.
    p["LaueSymbol"] = EbsdLaueGroup::Symbol(EbsdLaueGroup::FromCtfLaueGroup(phase->getLaueGroup()));
    p["CrystalStructure"] = Ebsd::crystalStructureName(phase->determineCrystalStructure());
    p[py::str(Ebsd::Ctf::SpaceGroup)] = phase->getSpaceGroup();
    p[py::str(Ebsd::Ctf::Internal1)] = EbsdStringUtils::trimmed(phase->getInternal1());
    p[py::str(Ebsd::Ctf::Internal2)] = EbsdStringUtils::trimmed(phase->getInternal2());
    p[py::str(Ebsd::Ctf::Comment)] = EbsdStringUtils::trimmed(phase->getComment());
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
  // A negative dimension counts as 0. Cast directly to size_t it would become a huge number and
  // spoil the product below.
  const size_t rows = static_cast<size_t>(std::max(reader.getYDimension(), 0));
  const size_t cols = static_cast<size_t>(std::max(reader.getXDimension(), 0));
  // With 3 rows, 4 columns and 12 points the shape is (3, 4). With 11 points it is (11), since a
  // grid shape would claim an element that the memory does not have.
  if(rows * cols == n)
  {
    return {static_cast<ptrdiff_t>(rows), static_cast<ptrdiff_t>(cols)};
  }
  return {static_cast<ptrdiff_t>(n)};
}

// The indexed flag of every point by the library's rule (ScanFile.h).
py::array_t<bool> indexedPoints(const Ebsd::OpenedScan& opened)
{
  const std::vector<unsigned char> flags = opened.indexedPoints();
  py::array_t<bool> indexed(columnShape(*opened.reader()));
  // The flags are copied as bytes into the bool array with no bounds check, so there must be one
  // flag for each element of columnShape. Both follow the reader's number of points.
  std::copy(flags.begin(), flags.end(), reinterpret_cast<unsigned char*>(indexed.mutable_data()));
  return indexed;
}

// Every column the scan holds, taken over as numpy arrays of columnShape.
py::dict takeColumns(Ebsd::OpenedScan& opened)
{
  const std::vector<ptrdiff_t> shape = columnShape(*opened.reader());
  py::dict columns;
  for(const Ebsd::ScanColumn& column : opened.columns())
  {
    const Ebsd::NumType type = opened.columnType(column.name);
    void* data = opened.releaseColumn(column.name);
    // A column without data is skipped, so a key in the dict means that there is an array behind
    // it.
    if(data == nullptr)
    {
      continue;
    }
    // From releaseColumn on, the memory is no longer the scan's to free. The capsule takes it over
    // and goes into the array as its owner, so the data lives as long as Python holds the array.
    // Put nothing that can throw between the two calls.
    py::capsule owner = adoptColumn(data);
    columns[py::str(column.name)] = columnArray(data, type, shape, owner);
  }
  return columns;
}

// An unknown name raises ValueError with the accepted names listed from the library's own table,
// so a name added there shows up in the message by itself.
Ebsd::ScanOrigin originFromName(const std::string& name)
{
  Ebsd::ScanOrigin origin = Ebsd::ScanOrigin::AsInFile;
  if(Ebsd::scanOriginFromName(name, origin))
  {
    return origin;
  }
  std::string known;
  for(const Ebsd::NamedScanOrigin& o : Ebsd::ScanOriginNames)
  {
    known += (known.empty() ? "\"" : ", \"") + std::string(o.name) + "\"";
  }
  throw py::value_error("orvex.read: unknown orientation \"" + name + "\" (expected one of " + known + ")");
}

// Fills the Scan from the opened file. It empties the opened scan of its columns on the way, so
// whatever needs them there has to come before takeColumns.
Scan describe(Ebsd::OpenedScan& opened, py::dict header, py::list phases)
{
  EbsdReader& reader = *opened.reader();
  Scan scan;
  scan.path = opened.path();
  scan.format = opened.formatName();
  scan.grid = opened.geometry().hexagonal ? "hexagonal" : "square";
  scan.header = std::move(header);
  scan.phases = std::move(phases);
  scan.rows = reader.getYDimension();
  scan.cols = reader.getXDimension();
  scan.numPoints = reader.getNumberOfElements();
  scan.pointsRead = reader.getNumberOfPointsRead();
  scan.phaseLaue = py::cast(opened.phases().getLaueGroupTable());
  scan.phaseInfo = opened.phases();
  scan.degrees = opened.angleColumns().degrees;
  const Ebsd::ScanGeometry& geometry = opened.geometry();
  // True when a hexagonal scan was read as its square image, which shows in the columns having the
  // image's width and height. The steps must then be those of the image, not of the hexagonal
  // grid.
  const bool image = geometry.hexagonal && geometry.imageWidth == scan.cols && geometry.imageHeight == scan.rows;
  scan.xStep = image ? geometry.imageXStep : geometry.xStep;
  scan.yStep = image ? geometry.imageYStep : geometry.yStep;
  // Two conditions: the points fill rows times cols, and the grid is a square one. A hexagonal
  // grid read as it stands is off the grid even if its product happens to match.
  scan.onGrid = static_cast<size_t>(scan.rows) * static_cast<size_t>(std::max(scan.cols, 0)) == scan.numPoints &&
                (!geometry.hexagonal || image);
  // The flags are computed from the opened scan, so this must come before takeColumns releases its
  // columns.
  scan.indexed = indexedPoints(opened);
  scan.columns = takeColumns(opened);
  return scan;
}

// The messages of the read on the scan; warnings and errors also as one
// ReadWarning.
void finish(Scan& scan, const ReaderMessages& messages)
{
  py::list list;
  std::string warnings;
  for(const auto& m : messages.messages())
  {
    list.append(py::make_tuple(Orvex::messageLevelName(m.first), m.second));
    // Info messages stay in the list only, so a read that has nothing else raises no warning.
    if(m.first != Orvex::MessageLevel::Info)
    {
      warnings += (warnings.empty() ? "" : "\n") + m.second;
    }
  }
  scan.messages = list;
  if(!warnings.empty())
  {
    warnRead(scan.path, warnings);
  }
}
} // namespace

// Arguments are checked first, so a wrong one raises ValueError before the file is touched. The
// scan is then opened without the GIL, its status turned into an exception where needed, and the
// Python objects built once the GIL is back.
Scan read(const std::string& path, int threads, const std::string& orientation, bool hexAsSquare,
          const std::optional<std::string>& scanName)
{
  if(threads < 0)
  {
    throw py::value_error("orvex.read: threads must be 0 (every hardware thread) or more, not " +
                          std::to_string(threads));
  }
  const Ebsd::ScanOrigin origin = originFromName(orientation);
  // Declared before the read, whose sink refers to it.
  ReaderMessages messages;
  Ebsd::ScanOpenOptions options;
  options.threads = threads;
  options.origin = origin;
  options.hexGridAsSquare = hexAsSquare;
  options.scanName = scanName.value_or(std::string());
  options.messages = messages.sink();
  Ebsd::OpenedScan opened;
  {
    // Other Python threads can run during the read. No Python object may be touched in this block;
    // messages are gathered in plain C++ storage under a mutex.
    py::gil_scoped_release release;
    opened = Ebsd::openScan(path, options);
  }
  // Only Read goes on. The cases that call throwReadError have no break and rely on it not
  // returning.
  switch(opened.status())
  {
  case Ebsd::OpenedScan::Status::UnknownType:
    throw py::value_error("orvex.read: " + path + ": unknown file type (expected " + Ebsd::knownScanExtensions() + ")");
  case Ebsd::OpenedScan::Status::NotRegularFile:
    throwReadError(path, opened.formatName(), opened.code(), path + " is not a regular file");
  case Ebsd::OpenedScan::Status::Rejected:
    throwReadError(path, opened.formatName(), opened.code(), messages.text());
  case Ebsd::OpenedScan::Status::Read:
    break;
  }
  py::dict header;
  py::list phases;
  if(AngReader* ang = opened.readerAs<AngReader>())
  {
    // The orientation was asked for but has no effect on a hexagonal grid kept as such, so the
    // caller is told instead of getting unrotated data silently.
    if(opened.geometry().hexagonal && !hexAsSquare && origin != Ebsd::ScanOrigin::AsInFile)
    {
      // Sent through the same sink as the reader's messages, so that finish puts it in the list
      // and in the ReadWarning. It must therefore come before finish.
      messages.sink()(Orvex::MessageLevel::Warning,
                      "the hexagonal grid is read as the file holds it, which is not reoriented; "
                      "hex_as_square=True reads its square image, which the orientation applies to");
    }
    header = headerDict<AngHeaderEntry<float>, AngHeaderEntry<int>, AngStringHeaderEntry>(*ang);
    phases = phaseList(ang->getPhaseVector());
  }
  else if(CtfReader* ctf = opened.readerAs<CtfReader>())
  {
    header = headerDict<CtfHeaderEntry<float>, CtfHeaderEntry<int>, CtfStringHeaderEntry>(*ctf);
    phases = phaseList(ctf->getPhaseVector());
  }
  // The header and phases are complete by now, and describe takes them over; they are empty or
  // unspecified afterwards.
  Scan scan = describe(opened, std::move(header), std::move(phases));
  finish(scan, messages);
  return scan;
}
} // namespace OrvexPython
