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
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/LaueGroupStrings.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/AngFields.h"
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
  // std::to_chars writes no terminator, so one byte of the buffer is held back for the zero that
  // strtod needs.
  char text[32];
  std::to_chars_result r = std::to_chars(text, text + sizeof(text) - 1, v);
  *r.ptr = '\0';
  // Parsing the short text as a double is what drops the float's noise: 0.1f becomes the text 0.1,
  // and that becomes the double nearest to 0.1.
  return py::float_(std::strtod(text, nullptr));
}

// Each value passes through float first, so a vector of a wider type also comes out with the short
// decimals of single precision.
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

// The extension keeps its dot and is empty when the path has none: "Scan.ANG" gives ".ang", "scan"
// gives "".
std::string lowerExtension(const std::string& path)
{
  std::string ext = std::filesystem::path(path).extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char holding a non-ASCII byte can have.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Every entry of the reader's header map, numbers as numbers.
template <typename FloatEntry, typename IntEntry, typename StringEntry>
py::dict headerDict(const EbsdReader& reader)
{
  // The value type of an entry is known only at run time, so each one is tried against the three
  // entry classes the caller names for its format. An entry that is none of them gets no key.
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
      header[py::str(item.first)] = py::str(EbsdStringUtils::trimmed(s->getValue()));
    }
  }
  return header;
}

} // namespace

// Fields of the phase use the names in Ebsd::Ang as keys, while values derived here, such as the
// Laue group and the crystal structure, use literal keys. Text fields are trimmed, and floats go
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
    // The symbol is looked up from this same number, so LaueGroup and LaueSymbol cannot disagree.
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

py::list phaseList(const std::vector<CtfPhase::Pointer>& list)
{
  py::list phases;
  // One name table serves the whole loop.
  Ebsd::Ctf::LaueGroupStrings laueNames;
  for(const CtfPhase::Pointer& phase : list)
  {
    py::dict p;
    p["index"] = phase->getPhaseIndex();
    p[py::str(Ebsd::Ctf::LatticeDimensions)] = floatList(phase->getLatticeDimensions());
    p[py::str(Ebsd::Ctf::LatticeAngles)] = floatList(phase->getLatticeAngles());
    p[py::str(Ebsd::Ctf::PhaseName)] = EbsdStringUtils::trimmed(phase->getPhaseName());
    // This is the phase's own group number, unconverted. EbsdLaueGroup::Symbol takes another
    // numbering, which is why the symbol below goes through FromCtfLaueGroup first.
    p[py::str(Ebsd::Ctf::LaueGroup)] = static_cast<uint32_t>(phase->getLaueGroup());
    p["LaueGroupName"] = laueNames.getString(phase->getLaueGroup());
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
  // Negative dimensions are clamped to 0 before the cast, which would otherwise turn them into
  // huge unsigned values.
  const size_t rows = static_cast<size_t>(std::max(reader.getYDimension(), 0));
  const size_t cols = static_cast<size_t>(std::max(reader.getXDimension(), 0));
  // With 3 rows and 4 columns, 12 points give the shape (3, 4), but 11 points give the flat shape
  // (11), since a partly filled grid cannot be viewed as a 2D array.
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
  // The flags are written straight into the numpy buffer, one byte per point, which is why the
  // bool data is passed as unsigned char. The rule reads the confidence index and the three angles
  // from the reader, so the reader must still hold those columns.
  ScanPhases::MarkIndexedAng(reader.getConfidenceIndexPointer(), reader.getPhi1Pointer(), reader.getPhiPointer(),
                             reader.getPhi2Pointer(), reader.getNumberOfElements(),
                             reinterpret_cast<unsigned char*>(indexed.mutable_data()));
  return indexed;
}

// For .ctf the phase column alone decides, and it too must still be in the reader.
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
  // One shape is worked out up front and shared by all columns, so they line up with each other
  // and with the indexed flags.
  const std::vector<ptrdiff_t> shape = columnShape(reader);
  py::dict columns;
  for(const std::string& name : names)
  {
    // The type is asked for while the reader still holds the column. After the release, the data
    // is a bare pointer that says nothing of its element type.
    const Ebsd::NumType type = reader.getPointerType(name);
    void* data = reader.releasePointerByName(name);
    // A field name without data is left out, so the dict can have fewer keys than names.
    if(data == nullptr)
    {
      continue;
    }
    // From the release on, the reader no longer owns the memory. The capsule takes it over and is
    // handed to the array as its owner, so the data is not copied and can outlive the reader.
    py::capsule owner = adoptColumn(data);
    columns[py::str(name)] = columnArray(data, type, shape, owner);
  }
  return columns;
}

Ebsd::ScanOrigin originFromName(const std::string& name)
{
  Ebsd::ScanOrigin origin = Ebsd::ScanOrigin::AsInFile;
  if(Ebsd::scanOriginFromName(name, origin))
  {
    return origin;
  }
  // The error lists the accepted names from the same table, so a new entry there shows up without
  // a change here. Two names a and b would be joined as "a", "b".
  std::string known;
  for(const Ebsd::NamedScanOrigin& o : Ebsd::ScanOriginNames)
  {
    known += (known.empty() ? "\"" : ", \"") + std::string(o.name) + "\"";
  }
  throw py::value_error("orvex.read: unknown orientation \"" + name + "\" (expected one of " + known + ")");
}

// Reads path with Reader on threads threads, with the GIL released and the
// library's messages collected in messages. Refusal raises ReadError.
template <typename Reader>
void readScan(Reader& reader, ReaderMessages& messages, const std::string& path, const char* format, int threads,
              Ebsd::ScanOrigin origin)
{
  // All settings, the origin and the sink included, must be in place before readFile() runs.
  reader.setFileName(path);
  reader.setNumThreads(threads);
  reader.setMessageSink(messages.sink());
  Ebsd::applyOrigin(reader, origin);
  int code = 0;
  {
    // The block ends before the code is looked at, so the GIL is held again when an exception is
    // raised. Messages may arrive while it is released, because ReaderMessages touches only C++
    // data under its own mutex.
    py::gil_scoped_release release;
    code = reader.readFile();
  }
  // Only a negative code is a refusal. A read that succeeds with warnings goes on, and finish()
  // reports them.
  if(code < 0)
  {
    throwReadError(path, format, code, messages.text());
  }
}

template <typename Reader>
Scan describe(Reader& reader, const std::string& path, const char* format, py::dict header, py::list phases,
              const std::vector<std::string>& columnNames, bool hexagonal)
{
  Scan scan;
  scan.path = path;
  scan.format = format;
  scan.grid = hexagonal ? "hexagonal" : "square";
  scan.header = std::move(header);
  scan.phases = std::move(phases);
  scan.rows = reader.getYDimension();
  scan.cols = reader.getXDimension();
  scan.numPoints = reader.getNumberOfElements();
  scan.pointsRead = reader.getNumberOfPointsRead();
  // The Laue table and the indexed flags are taken from the reader before takeColumns(), which
  // empties it of its columns. Keep that order.
  scan.phaseLaue = py::cast(ScanPhases::Of(reader).getLaueGroupTable());
  scan.indexed = indexedPoints(reader);
  scan.columns = takeColumns(reader, columnNames);
  return scan;
}

// The messages of the read on the scan; warnings and errors also as one
// ReadWarning.
void finish(Scan& scan, const ReaderMessages& messages)
{
  py::list list;
  std::string warnings;
  // The list gets every message, the warning text only those that are not Info. Info "a", Warning
  // "b" and Error "c" give three tuples and a warning with b and c on separate lines.
  for(const auto& m : messages.messages())
  {
    list.append(py::make_tuple(Orvex::messageLevelName(m.first), m.second));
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

Scan read(const std::string& path, int threads, const std::string& orientation, bool hexAsSquare)
{
  // Bad arguments are refused before the file is touched.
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
  // The overload with an error code does not throw. A path that does not exist passes this check
  // and goes on to the extension branches. Symbolic links are followed, so a link to a regular
  // file is accepted.
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if(std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
  {
    // The format is the extension without its dot, or "scan" when there is none.
    throwReadError(path, ext.empty() ? "scan" : ext.c_str() + 1, -100, path + " is not a regular file");
  }
  // Declared before the reader, whose sink refers to it.
  ReaderMessages messages;
  if(ext == ".ang")
  {
    AngReader reader;
    reader.setHexGridAsSquare(hexAsSquare);
    readScan(reader, messages, path, "ang", threads, origin);
    // Whether the grid is hexagonal is asked after the read, when the header has been parsed.
    const bool hexagonal = reader.getGridSize().hexagonal;
    if(hexagonal && !hexAsSquare && origin != Ebsd::ScanOrigin::AsInFile)
    {
      // Sending this through the same sink puts it among the messages of the read, so finish()
      // lists it and raises it with the other warnings.
      messages.sink()(Orvex::MessageLevel::Warning,
                      "the hexagonal grid is read as the file holds it, which is not reoriented; "
                      "hex_as_square=True reads its square image, which the orientation applies to");
    }
    // The header and phase arguments are built before the body of describe() runs, and so before
    // the columns leave the reader.
    Scan scan = describe(reader, path, "ang",
                         headerDict<AngHeaderEntry<float>, AngHeaderEntry<int>, AngStringHeaderEntry>(reader),
                         phaseList(reader.getPhaseVector()), AngFields().getFieldNames(), hexagonal);
    // Comes after describe(), so messages sent while the scan was being described are included.
    finish(scan, messages);
    return scan;
  }
  if(ext == ".ctf")
  {
    CtfReader reader;
    readScan(reader, messages, path, "ctf", threads, origin);
    // A .ctf scan is always described as square, and hexAsSquare has no effect on it.
    Scan scan = describe(reader, path, "ctf",
                         headerDict<CtfHeaderEntry<float>, CtfHeaderEntry<int>, CtfStringHeaderEntry>(reader),
                         phaseList(reader.getPhaseVector()), CtfFields().getFieldNames(), false);
    finish(scan, messages);
    return scan;
  }
  // An unknown extension is a ValueError about the argument, not a ReadError, since no reader has
  // tried the file.
  throw py::value_error("orvex.read: " + path + ": unknown file type (expected .ang or .ctf)");
}
} // namespace OrvexPython
