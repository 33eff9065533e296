/*
 * Supplies the .ang specific steps of an import run by EbsdImporter: which reader to use, which
 * columns to store, and how the header and phases are written. The reader made by newReader is the
 * one the other hooks cast back to AngReader, so the two must stay in step. A hexagonal scan is
 * treated as its square image throughout, which keeps the point count, the header's grid and the
 * stored columns in agreement. Writing the header also records the grid that getDims and
 * getResolution return, so those two are meaningful only after a slice has been written.
 */
#include "ebsd/TSL/H5AngImporter.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceWriting.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/TSL/HKLFamilyH5.h"

using Orvex::H5ScopedId;
using Orvex::H5Utilities;
using namespace H5SliceWriting;

namespace
{
// The data columns in the order of the layout.
const std::vector<std::string>& angColumns()
{
  // Built once on the first call and kept for the life of the program, so the reference handed out
  // by dataColumns stays valid.
  static const std::vector<std::string> columns = {
      Ebsd::Ang::Phi1,         Ebsd::Ang::Phi,          Ebsd::Ang::Phi2,      Ebsd::Ang::XPosition,
      Ebsd::Ang::YPosition,    Ebsd::Ang::ImageQuality, Ebsd::Ang::ConfidenceIndex,
      Ebsd::Ang::PhaseData,    Ebsd::Ang::SEMSignal,    Ebsd::Ang::Fit};
  return columns;
}
} // namespace

void H5AngImporter::getDims(int& x, int& y)
{
  x = m_XDim;
  y = m_YDim;
}

void H5AngImporter::getResolution(float& x, float& y)
{
  x = m_XRes;
  y = m_YRes;
}

// The static casts to AngReader in the other hooks are unchecked and rely on the type made here; a
// different reader type must still derive from AngReader.
std::unique_ptr<EbsdReader> H5AngImporter::newReader() const
{
  auto reader = std::make_unique<AngReader>();
  // A volume holds square slices: a hexagonal scan is stored as its square
  // image, and the slice header gives that image's grid.
  reader->setHexGridAsSquare(true);
  return reader;
}

const std::vector<std::string>& H5AngImporter::dataColumns() const
{
  return angColumns();
}

std::vector<std::string> H5AngImporter::extraDataColumns(EbsdReader& reader) const
{
  return static_cast<AngReader&>(reader).getExtraColumnNames();
}

size_t H5AngImporter::pointCount(EbsdReader& reader) const
{
  // The points of the scan's image (a hexagonal grid is stored as its
  // square image); 0 when the header gives no usable grid.
  const AngGridSize grid = static_cast<AngReader&>(reader).getGridSize();
  return grid.usable() ? static_cast<size_t>(grid.imagePoints()) : 0;
}

void* H5AngImporter::releaseColumn(EbsdReader& reader, const std::string& name) const
{
  return static_cast<AngReader&>(reader).releasePointerByName(name);
}

// The && chain stops at the first value that cannot be written, so the values after it are absent
// from the header when the result is false.
bool H5AngImporter::writeHeaderBeforePhases(EbsdReader& reader, hid_t header)
{
  auto& ang = static_cast<AngReader&>(reader);
  return writeHeaderValue(header, Ebsd::Ang::TEMPIXPerUM, ang.getTEMpixPerum()) &&
         writeHeaderValue(header, Ebsd::Ang::XStar, ang.getXStar()) &&
         writeHeaderValue(header, Ebsd::Ang::YStar, ang.getYStar()) &&
         writeHeaderValue(header, Ebsd::Ang::ZStar, ang.getZStar()) &&
         writeHeaderValue(header, Ebsd::Ang::WorkingDistance, ang.getWorkingDistance());
}

// Each member behind getDims and getResolution is set only once its value is in the file. A
// failure part way therefore leaves the later members as the previous slice set them.
bool H5AngImporter::writeHeaderAfterPhases(EbsdReader& reader, hid_t header)
{
  auto& ang = static_cast<AngReader&>(reader);
  const AngGridSize grid = ang.getGridSize();
  // H5AngReader refuses a hexagonal GRID with -400, so the image of a hexagonal scan has to be
  // labelled as a square grid here.
  if(!writeHeaderValue(header, Ebsd::Ang::Grid, grid.hexagonal ? Ebsd::Ang::SquareGrid : ang.getGrid()))
  {
    return false;
  }
  // The image has points at half the file's column spacing: a hexagonal scan with XSTEP 0.5 is
  // stored with 0.25. YSTEP needs no such change because the image keeps the file's rows.
  const float xStep = grid.hexagonal ? static_cast<float>(grid.imageXStep(ang.getXStep())) : ang.getXStep();
  if(!writeHeaderValue(header, Ebsd::Ang::XStep, xStep))
  {
    return false;
  }
  m_XRes = xStep;
  if(!writeHeaderValue(header, Ebsd::Ang::YStep, ang.getYStep()))
  {
    return false;
  }
  m_YRes = ang.getYStep();
  // Both counts of a hexagonal scan become the image's width, since the slice reader refuses an
  // NCOLS_ODD that is given and differs from NCOLS_EVEN.
  const int oddCols = grid.hexagonal ? grid.imageCols : ang.getNumOddCols();
  const int evenCols = grid.hexagonal ? grid.imageCols : ang.getNumEvenCols();
  if(!writeHeaderValue(header, Ebsd::Ang::NColsOdd, oddCols) ||
     !writeHeaderValue(header, Ebsd::Ang::NColsEven, evenCols))
  {
    return false;
  }
  m_XDim = evenCols;
  if(!writeHeaderValue(header, Ebsd::Ang::NRows, ang.getNumRows()))
  {
    return false;
  }
  m_YDim = ang.getNumRows();
  return writeHeaderValue(header, Ebsd::Ang::Operator, ang.getOIMOperator()) &&
         writeHeaderValue(header, Ebsd::Ang::SampleId, ang.getSampleID()) &&
         writeHeaderValue(header, Ebsd::Ang::ScanId, ang.getScanID());
}

// Works on the reader's own arrays and returns the names of the columns it affects, with the
// stored values described in `values`. The two have to be changed together with
// ScanPhases::StoreUnindexedAng.
std::vector<std::string> H5AngImporter::storeUnsuppliedAsUnindexed(EbsdReader& reader, const unsigned char* supplied,
                                                                   std::string& values)
{
  auto& ang = static_cast<AngReader&>(reader);
  ScanPhases::StoreUnindexedAng(ang.getConfidenceIndexPointer(), ang.getPhi1Pointer(), ang.getPhiPointer(),
                                ang.getPhi2Pointer(), ang.getNumberOfElements(), supplied);
  values = "Confidence Index -1, Euler angles 4 pi";
  return {Ebsd::Ang::Phi1, Ebsd::Ang::Phi, Ebsd::Ang::Phi2, Ebsd::Ang::ConfidenceIndex};
}

int H5AngImporter::writePhases(EbsdReader& reader, hid_t phasesGroup)
{
  return writePhaseData(static_cast<AngReader&>(reader), phasesGroup);
}

int H5AngImporter::writePhaseData(AngReader& reader, hid_t phasesGroup)
{
  // Stays 0 when the reader has no phases, so a scan without phases is not an error here.
  herr_t status = 0;
  for(const AngPhase::Pointer& phase : reader.getPhaseVector())
  {
    // The group is named by the phase's own index, not by its place in the vector: a single phase
    // with index 2 goes into group "2".
    H5ScopedId phaseGroup = createGroup(phasesGroup, EbsdStringUtils::numToString(phase->getPhaseIndex()));
    if(!phaseGroup.valid())
    {
      progressMessage(headerValueMessage(valueText(phase->getPhaseIndex()), Ebsd::Ang::Phase), 100);
      return -1;
    }
    const hid_t group = phaseGroup.get();
    // A generic lambda, so that integers and strings both reach writeHeaderValue with their own
    // type.
    auto writePhaseValue = [&](const std::string& name, const auto& value) {
      return writeHeaderValue(group, name, value);
    };
    // Symmetry is unsigned in AngPhase but stored as int; H5AngReader reads an int and casts it
    // back.
    if(!writePhaseValue(Ebsd::Ang::Phase, phase->getPhaseIndex()) ||
       !writePhaseValue(Ebsd::Ang::MaterialName, phase->getMaterialName()) ||
       !writePhaseValue(Ebsd::Ang::Formula, phase->getFormula()) ||
       !writePhaseValue(Ebsd::Ang::Info, phase->getInfo()) ||
       !writePhaseValue(Ebsd::Ang::Symmetry, static_cast<int>(phase->getSymmetry())))
    {
      return -1;
    }
    if(!writeListValue(group, Ebsd::Ang::LatticeConstants, phase->getLatticeConstants()))
    {
      return -1;
    }
    if(!writePhaseValue(Ebsd::Ang::NumberFamilies, phase->getNumberFamilies()))
    {
      return -1;
    }
    // NumberFamilies is the file's own count, not checked against its
    // "hklFamilies" lines: a phase that claims families but lists none gets
    // no group, and the phases after it are still written.
    if(phase->getNumberFamilies() > 0 && !phase->getHKLFamilies().empty())
    {
      H5ScopedId familiesGroup = createGroup(group, Ebsd::Ang::HKLFamilies);
      if(!familiesGroup.valid() || writeHKLFamilies(phase.get(), familiesGroup.get()) < 0)
      {
        progressMessage("H5AngImporter Error: Could not write Ang HKL Families to the HDF5 file with data set name '" +
                            Ebsd::Ang::HKLFamilies + "'\n",
                        100);
        return -1;
      }
    }
    if(!writeListValue(group, Ebsd::Ang::Categories, phase->getCategories()))
    {
      return -1;
    }
    status = phaseGroup.close();
  }
  return status;
}

// An empty list gives -1, because the status starts there and no write replaces it. writePhaseData
// therefore calls this only for a phase that lists families.
int H5AngImporter::writeHKLFamilies(AngPhase* phase, hid_t familiesGroup)
{
  // Every family is attempted; a failure of any of them is the result.
  herr_t status = -1;
  bool failed = false;
  // Counts from 0 to name the datasets "0", "1", ..., the names H5AngReader::readHKLFamilies looks
  // up.
  int counter = 0;
  for(const HKLFamily::Pointer& family : phase->getHKLFamilies())
  {
    HKLFamily_t record{};
    family->copyToStruct(&record);
    status = HKLFamilyH5::writeRecord(familiesGroup, EbsdStringUtils::numToString(counter), record);
    failed = failed || status < 0;
    ++counter;
  }
  return failed ? -1 : status;
}
