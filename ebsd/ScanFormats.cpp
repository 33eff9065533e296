// The table of scan formats that openScan and the stack importer choose
// from: one ScanFormat per file format (ScanFile.h).
#include <memory>
#include <string>
#include <vector>

#include "ebsd/EbsdConstants.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/H5CtfImporter.h"
#include "ebsd/ScanFile.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngGrid.h"
#include "ebsd/TSL/AngReader.h"
#include "ebsd/TSL/H5AngImporter.h"

namespace Ebsd
{
namespace
{
// The columns of names, with the reader's type of each (a column the reader
// does not hold is listed too; its data are null).
std::vector<ScanColumn> columnsOf(EbsdReader& reader, const std::vector<std::string>& names)
{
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

class AngFormat : public ScanFormat
{
public:
  const char* name() const override { return "ang"; }
  std::vector<std::string> extensions() const override { return {Ebsd::Ang::FileExt}; }

  std::unique_ptr<EbsdReader> newReader(const ScanOpenOptions& options) const override
  {
    auto reader = std::make_unique<AngReader>();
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
    const AngGridSize grid = reader.getGridSize();
    if(grid.usable())
    {
      geometry.hexagonal = grid.hexagonal;
      geometry.oddCols = grid.oddCols;
      geometry.evenCols = grid.evenCols;
      geometry.imageWidth = grid.imageCols;
      geometry.imageHeight = grid.rows;
      geometry.imageXStep = static_cast<float>(grid.imageXStep(reader.getXStep()));
      geometry.imageYStep = reader.getYStep();
    }
    else
    {
      geometry.gridProblem = angGridProblem(grid, reader);
    }
    columns = columnsOf(reader, AngFields().getFieldNames());
    angles = {Ebsd::Ang::Phi1, Ebsd::Ang::Phi, Ebsd::Ang::Phi2, Ebsd::Ang::PhaseData, false};
  }

  ScanPhases phases(EbsdReader& reader) const override { return ScanPhases::Of(static_cast<AngReader&>(reader)); }

  std::vector<unsigned char> indexedPoints(EbsdReader& reader) const override
  {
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
  std::string manufacturer() const override { return Ebsd::Ang::Manufacturer; }

private:
  class Importer : public H5AngImporter
  {
  };
};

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
    if(geometry.width <= 0 || geometry.height <= 0)
    {
      geometry.gridProblem = "XCells or YCells is missing or not positive";
    }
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
} // namespace

const std::vector<const ScanFormat*>& scanFormats()
{
  static const AngFormat ang;
  static const CtfFormat ctf;
  static const std::vector<const ScanFormat*> formats{&ang, &ctf};
  return formats;
}
} // namespace Ebsd
