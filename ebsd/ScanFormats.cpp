// The table of scan formats that openScan and the stack importer choose
// from: one ScanFormat per file format (ScanFile.h).
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "ebsd/EbsdConstants.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CprReader.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/H5CtfImporter.h"
#include "ebsd/HKL/H5OinaReader.h"
#include "ebsd/ScanFile.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngGrid.h"
#include "ebsd/TSL/AngReader.h"
#include "ebsd/TSL/EdaxH5Reader.h"
#include "ebsd/TSL/H5AngImporter.h"

namespace Ebsd
{
namespace
{
// The columns of names, with the reader's type of each (a column the reader
// does not hold is listed too; its data are null).
std::vector<ScanColumn> columnsOf(EbsdReader& reader, const std::vector<std::string>& names)
{
  // One entry per name, in the order of names. The type is asked of the reader for each name and
  // travels with it, since releaseColumn later hands the data back as an untyped pointer.
  std::vector<ScanColumn> columns;
  for(const std::string& name : names)
  {
    columns.push_back({name, reader.getPointerType(name)});
  }
  return columns;
}

// Why the header of a .ang scan gives no usable grid.
std::string angGridProblem(const AngGridSize& grid, AngReader& reader)
{
  // Meant for a grid whose usable() is false. Two codes have their own text and whatever remains
  // falls through to the column counts, so a usable grid passed here would get that text too. With
  // counts 5 and 9 and hexagonal false it reads "NCOLS_ODD 5 and NCOLS_EVEN 9 make no square
  // grid".
  if(grid.code == AngGridSize::NoRows)
  {
    return "NROWS is missing or not positive";
  }
  if(grid.code == AngGridSize::UnknownGrid)
  {
    return "GRID is neither SqrGrid nor HexGrid";
  }
  return "NCOLS_ODD " + std::to_string(reader.getNumOddCols()) + " and NCOLS_EVEN " +
         std::to_string(reader.getNumEvenCols()) + " make no " + (grid.hexagonal ? "hexagonal" : "square") + " grid";
}

// Holds no data, so one const object can serve all scans. The methods that take an EbsdReader cast
// it without a check: the reader must come from newReader of this format or of a format derived
// from it.
class AngFormat : public ScanFormat
{
public:
  const char* name() const override { return "ang"; }
  std::vector<std::string> extensions() const override { return {Ebsd::Ang::FileExt}; }

  std::unique_ptr<EbsdReader> newReader(const ScanOpenOptions& options) const override
  {
    auto reader = std::make_unique<AngReader>();
    // Set before the reader is handed out, so that the choice is in place before anything is read.
    reader->setHexGridAsSquare(options.hexGridAsSquare);
    return reader;
  }

  void describe(EbsdReader& base, ScanGeometry& geometry, std::vector<ScanColumn>& columns,
                ScanAngleColumns& angles) const override
  {
    AngReader& reader = static_cast<AngReader&>(base);
    geometry.width = reader.getXDimension();
    geometry.height = reader.getYDimension();
    geometry.xStep = reader.getXStep();
    geometry.yStep = reader.getYStep();
    // The fields above are the reader's own numbers. The image fields are filled only for a usable
    // grid; otherwise gridProblem carries the reason, and importScanStack refuses the scan because
    // of it.
    const AngGridSize grid = reader.getGridSize();
    if(grid.usable())
    {
      geometry.hexagonal = grid.hexagonal;
      geometry.oddCols = grid.oddCols;
      geometry.evenCols = grid.evenCols;
      geometry.imageWidth = grid.imageCols;
      geometry.imageHeight = grid.rows;
      // Only the x step is converted by the grid: the image has as many rows as the scan
      // (imageHeight is grid.rows), so the y step carries over unchanged.
      geometry.imageXStep = static_cast<float>(grid.imageXStep(reader.getXStep()));
      geometry.imageYStep = reader.getYStep();
    }
    else
    {
      geometry.gridProblem = angGridProblem(grid, reader);
    }
    columns = columnsOf(reader, reader.getColumnNames());
    angles = {Ebsd::Ang::Phi1, Ebsd::Ang::Phi, Ebsd::Ang::Phi2, Ebsd::Ang::PhaseData, false};
  }

  // The cast selects the overload of ScanPhases::Of, and with it the .ang rules for phase values
  // and crystal frame.
  ScanPhases phases(EbsdReader& reader) const override { return ScanPhases::Of(static_cast<AngReader&>(reader)); }

  std::vector<unsigned char> indexedPoints(EbsdReader& reader) const override
  {
    // The mask is worked out from the reader's columns, so take it after reading and before
    // releaseColumn. Once the confidence index has been released, for example, a negative one can
    // no longer mark its point as unindexed.
    return ScanPhases::IndexedPoints(static_cast<AngReader&>(reader));
  }

  void* releaseColumn(EbsdReader& reader, const std::string& name) const override
  {
    return static_cast<AngReader&>(reader).releasePointerByName(name);
  }

  std::unique_ptr<EbsdImporter> newImporter() const override
  {
    return std::unique_ptr<EbsdImporter>(new Importer());
  }
  // importScanStack stores this in the volume's root values. EdaxH5Format inherits it, so its
  // volumes name the same manufacturer as those made from .ang files.
  std::string manufacturer() const override { return Ebsd::Ang::Manufacturer; }

private:
  // Adds nothing to H5AngImporter, so the readers it imports with are that class's default ones.
  class Importer : public H5AngImporter
  {
  };
};

// EDAX OIM .h5: read as a .ang is (the reader is an AngReader), imported as
// .ang slices. Of the .h5 files it claims those with its layout.
class EdaxH5Format : public AngFormat
{
public:
  const char* name() const override { return "edax-h5"; }
  std::vector<std::string> extensions() const override { return {"h5"}; }
  bool claimsFile(const std::string& path, const std::string& /*head*/) const override
  {
    // Decided from the file at path; head is not looked at. The test is needed because the .h5oina
    // format lists the extension "h5" as well.
    return EdaxH5Reader::isEdaxFile(path);
  }

  std::unique_ptr<EbsdReader> newReader(const ScanOpenOptions& options) const override
  {
    auto reader = std::make_unique<EdaxH5Reader>();
    reader->setHexGridAsSquare(options.hexGridAsSquare);
    // Handed on even when it is empty, unlike in OxfordFormat, where setScan skips an empty name.
    reader->setScanName(options.scanName);
    return reader;
  }

  std::unique_ptr<EbsdImporter> newImporter() const override
  {
    return std::unique_ptr<EbsdImporter>(new Importer());
  }

private:
  class Importer : public H5AngImporter
  {
  protected:
    // The importer makes its own readers and does not go through EdaxH5Format::newReader. Without
    // this override it would read the .h5 slices with the default reader of H5AngImporter.
    std::unique_ptr<EbsdReader> newReader() const override
    {
      auto reader = std::make_unique<EdaxH5Reader>();
      reader->setHexGridAsSquare(true); // slices are square, as for .ang
      return reader;
    }
  };
};

// The counterpart of AngFormat for CtfReader, with the same unchecked casts, and the base of
// OxfordFormat. It has no hexagonal case: the image has the size and steps of the scan itself.
class CtfFormat : public ScanFormat
{
public:
  const char* name() const override { return "ctf"; }
  std::vector<std::string> extensions() const override { return {Ebsd::Ctf::FileExt}; }

  std::unique_ptr<EbsdReader> newReader(const ScanOpenOptions& /*options*/) const override
  {
    return std::make_unique<CtfReader>();
  }

  void describe(EbsdReader& base, ScanGeometry& geometry, std::vector<ScanColumn>& columns,
                ScanAngleColumns& angles) const override
  {
    CtfReader& reader = static_cast<CtfReader&>(base);
    geometry.width = reader.getXCells();
    geometry.height = reader.getYCells();
    geometry.xStep = reader.getXStep();
    geometry.yStep = reader.getYStep();
    geometry.imageWidth = geometry.width;
    geometry.imageHeight = geometry.height;
    geometry.imageXStep = geometry.xStep;
    geometry.imageYStep = geometry.yStep;
    // The sizes are copied before this test, so a bad header leaves them as read, such as 0 x 200.
    // A caller has to look at gridProblem and not rely on the sizes alone.
    if(geometry.width <= 0 || geometry.height <= 0)
    {
      geometry.gridProblem = "XCells or YCells is missing or not positive";
    }
    // The names come from the CtfFields list and not from the reader, as they do for .ang, so the
    // list does not depend on which columns this scan has.
    columns = columnsOf(reader, CtfFields().getFieldNames());
    angles = {Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3, Ebsd::Ctf::Phase, true};
  }

  ScanPhases phases(EbsdReader& reader) const override { return ScanPhases::Of(static_cast<CtfReader&>(reader)); }

  std::vector<unsigned char> indexedPoints(EbsdReader& reader) const override
  {
    return ScanPhases::IndexedPoints(static_cast<CtfReader&>(reader));
  }

  void* releaseColumn(EbsdReader& reader, const std::string& name) const override
  {
    return static_cast<CtfReader&>(reader).releasePointerByName(name);
  }

  std::unique_ptr<EbsdImporter> newImporter() const override
  {
    return std::unique_ptr<EbsdImporter>(new Importer());
  }
  std::string manufacturer() const override { return Ebsd::Ctf::Manufacturer; }

private:
  class Importer : public H5CtfImporter
  {
  };
};

// The Oxford maps read as a .ctf is (their readers are CtfReaders) and
// imported as .ctf slices: the binary .cpr/.crc pair and .h5oina.
// An .h5oina map saved as .h5 is claimed by its layout.
template <typename Reader>
class OxfordFormat : public CtfFormat
{
public:
  // name is kept as a pointer and not copied, so it must outlive the format; scanFormats passes
  // string literals.
  OxfordFormat(const char* name, std::vector<std::string> extensions)
  : m_Name(name)
  , m_Extensions(std::move(extensions))
  {
  }
  const char* name() const override { return m_Name; }
  std::vector<std::string> extensions() const override { return m_Extensions; }
  bool claimsFile(const std::string& path, const std::string& head) const override
  {
    // The 0 is an int, so the claimsMap overload with the int parameter is the better match
    // wherever it exists. The one taking long needs a conversion and is used only when the first
    // drops out.
    return claimsMap(path, head, 0);
  }

  std::unique_ptr<EbsdReader> newReader(const ScanOpenOptions& options) const override
  {
    auto reader = std::make_unique<Reader>();
    // The same int and long choice as in claimsFile, here by whether the reader has a setScanName.
    setScan(*reader, options.scanName, 0);
    return reader;
  }

  std::unique_ptr<EbsdImporter> newImporter() const override
  {
    return std::unique_ptr<EbsdImporter>(new Importer());
  }

private:
  // The map of a file of several (an .h5oina's group); a .cpr holds one.
  template <typename R = Reader>
  static auto claimsMap(const std::string& path, const std::string&, int) -> decltype(R::isOinaFile(path))
  {
    // R repeats Reader as a parameter of the function itself, so a reader without isOinaFile
    // merely removes this overload. With Reader in the return type, instantiating the class would
    // fail to compile.
    return R::isOinaFile(path);
  }
  template <typename R = Reader>
  static bool claimsMap(const std::string&, const std::string&, long)
  {
    // For a reader without isOinaFile there is no layout to test, so any file asked about is
    // claimed.
    return true;
  }
  template <typename R>
  static auto setScan(R& reader, const std::string& scan, int) -> decltype(reader.setScanName(scan), void())
  {
    // An empty name means that none was asked for; the reader's own choice of map then stands.
    if(!scan.empty())
    {
      reader.setScanName(scan);
    }
  }
  // For a reader that has no setScanName: a scan name in the options is ignored without a message.
  template <typename R>
  static void setScan(R&, const std::string&, long)
  {
  }

  class Importer : public H5CtfImporter
  {
  protected:
    // Makes H5CtfImporter read the slices with Reader. No scan name reaches this reader, so a
    // stack takes the map that Reader picks by itself.
    std::unique_ptr<EbsdReader> newReader() const override { return std::make_unique<Reader>(); }
  };

  const char* m_Name;
  std::vector<std::string> m_Extensions;
};
} // namespace

// The formats are built on the first call and live until the program ends, so the pointers can be
// kept. There is one object per format, and importScanStack relies on that: it compares pointers
// to find out whether a stack mixes formats.
const std::vector<const ScanFormat*>& scanFormats()
{
  static const AngFormat ang;
  static const CtfFormat ctf;
  static const OxfordFormat<CprReader> cpr("cpr", {"cpr"});
  static const EdaxH5Format edax;
  static const OxfordFormat<H5OinaReader> oina("h5oina", {"h5oina", "h5"});
  // EDAX before .h5oina: a .h5 neither claims is refused by the EDAX reader.
  static const std::vector<const ScanFormat*> formats{&ang, &ctf, &cpr, &edax, &oina};
  return formats;
}
} // namespace Ebsd
