/*
 * Loads one stored .ang slice back into the columns and header values of an AngReader. The four
 * public read methods hand this object to the shared slice functions, which differ in whether they
 * open the file themselves and whether the data is wanted. The header has to be read before the
 * data, because readData derives the grid and the expected point count from the header values.
 * Sizes are checked against that count before any array is allocated. Phases are collected in this
 * class's own vector, which each header read refills.
 */
#include "ebsd/TSL/H5AngReader.h"

#include <iostream>

#include "H5Support/H5Utilities.h"
#include "ebsd/AngHeaderEntry.h"
#include "ebsd/AngStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5SliceReading.h"
#include "ebsd/TSL/HKLFamilyH5.h"

using Orvex::H5ScopedId;
using Orvex::H5Utilities;
using namespace H5SliceReading;

namespace
{
const char* const k_ReaderName = "H5AngReader";

// A free function, so that its address can serve as the error callback of both HeaderValues and
// readRequired.
void printValueReadError(const std::string& value, const std::string& name)
{
  Orvex::reportError() << "H5AngReader Error: Could not read Ang Header value '" << value
                       << "' to the HDF5 file with data set name '" << name << "'\n";
}

void printVectorReadError(const std::string& name)
{
  Orvex::reportError() << "H5AngReader Error: Could not read Ang Header value  to the HDF5 file with data set name '" << name
                       << "'";
}
} // namespace

H5AngReader::~H5AngReader() = default;

int H5AngReader::readFile()
{
  setNumberOfPointsRead(0); // also when the slice or its header cannot be read
  return readSlice(*this, k_ReaderName, true);
}

int H5AngReader::readHeaderOnly()
{
  return readSlice(*this, k_ReaderName, false);
}

// The count is cleared first for the same reason as in readFile: a slice that fails must not show
// the points of the one read before it.
int H5AngReader::readFileIn(hid_t fileId)
{
  setNumberOfPointsRead(0);
  return readSliceIn(fileId, *this, k_ReaderName, true);
}

int H5AngReader::readHeaderOnlyIn(hid_t fileId)
{
  return readSliceIn(fileId, *this, k_ReaderName, false);
}

// Reads the plain values first, then the phases, then the original header text. Any failure up to
// the end of the phases returns -1, and phases already added stay in m_Phases, so the list is
// complete only on success.
int H5AngReader::readHeader(hid_t sliceGroup)
{
  H5ScopedId header = openGroup(sliceGroup, Ebsd::H5::Header);
  if(!header.valid())
  {
    reportError() << "H5AngReader Error: Could not open 'Header' Group";
    return -1;
  }
  const hid_t gid = header.get();

  // The three entry types serve float, integer and string values in that order. Failures are
  // gathered in the object and checked once, by ok() after the last value.
  HeaderValues<AngHeaderEntry<float>, AngHeaderEntry<int>, AngStringHeaderEntry> values(gid, *this, &printValueReadError);
  values.readFloat(Ebsd::Ang::TEMPIXPerUM);
  values.readFloat(Ebsd::Ang::XStar);
  values.readFloat(Ebsd::Ang::YStar);
  values.readFloat(Ebsd::Ang::ZStar);
  values.readFloat(Ebsd::Ang::WorkingDistance);
  values.readString(Ebsd::Ang::Grid);
  values.readFloat(Ebsd::Ang::XStep);
  values.readFloat(Ebsd::Ang::YStep);
  values.readInt(Ebsd::Ang::NColsOdd);
  values.readInt(Ebsd::Ang::NColsEven);
  values.readInt(Ebsd::Ang::NRows);
  values.readString(Ebsd::Ang::Operator);
  values.readString(Ebsd::Ang::SampleId);
  values.readString(Ebsd::Ang::ScanId);
  if(!values.ok())
  {
    return -1;
  }

  // phasesGroup must stay open through the loop below, since each phase group is opened relative
  // to it.
  H5ScopedId phasesGroup;
  std::vector<std::string> phaseNames;
  if(!openPhaseGroups(gid, k_ReaderName, phasesGroup, phaseNames))
  {
    return -1;
  }

  // Cleared so that reading another slice with the same object does not append to its phases. This
  // happens only once the phase groups are open; an earlier failure leaves the previous phases in
  // place.
  m_Phases.clear();
  for(const std::string& phaseName : phaseNames)
  {
    H5ScopedId phaseGroup = openGroup(phasesGroup.get(), phaseName);
    if(!phaseGroup.valid())
    {
      reportError() << "H5AngReader Error: Could not open phase group '" << phaseName << "'";
      return -1;
    }
    const hid_t pid = phaseGroup.get();
    // The names present in the group are passed to readOptionalVector, whose negative result alone
    // counts as an error.
    const std::vector<std::string> datasets = childNames(pid, H5Utilities::Datasets);
    AngPhase::Pointer phase = AngPhase::New();

    int phaseIndex = 0;
    int symmetry = 0;
    int numberFamilies = 0;
    std::string materialName;
    std::string formula;
    std::string info;
    std::vector<float> latticeConstants;
    std::vector<int> categories;
    const auto report = &printValueReadError;
    if(!readRequired(pid, Ebsd::Ang::Phase, phaseIndex, report) ||
       !readRequired(pid, Ebsd::Ang::MaterialName, materialName, report) ||
       !readRequired(pid, Ebsd::Ang::Formula, formula, report) || !readRequired(pid, Ebsd::Ang::Info, info, report) ||
       !readRequired(pid, Ebsd::Ang::Symmetry, symmetry, report))
    {
      return -1;
    }
    if(readOptionalVector(pid, datasets, Ebsd::Ang::LatticeConstants, latticeConstants) < 0)
    {
      printVectorReadError(Ebsd::Ang::LatticeConstants);
      return -1;
    }
    if(!readRequired(pid, Ebsd::Ang::NumberFamilies, numberFamilies, report))
    {
      return -1;
    }
    phase->setPhaseIndex(phaseIndex);
    phase->setMaterialName(materialName);
    phase->setFormula(formula);
    phase->setInfo(info);
    phase->setSymmetry(static_cast<uint32_t>(symmetry));
    phase->setLatticeConstants(latticeConstants);
    // Must be set before readHKLFamilies, which takes its number of records from the phase.
    phase->setNumberFamilies(numberFamilies);
    if(numberFamilies > 0)
    {
      // A missing group is accepted: the importer writes none for a phase that claims families but
      // lists none.
      H5ScopedId familiesGroup = openGroup(pid, Ebsd::Ang::HKLFamilies);
      if(familiesGroup.valid())
      {
        readHKLFamilies(familiesGroup.get(), phase);
      }
    }
    if(readOptionalVector(pid, datasets, Ebsd::Ang::Categories, categories) < 0)
    {
      printVectorReadError(Ebsd::Ang::Categories);
      return -1;
    }
    phase->setCategories(categories);
    m_Phases.push_back(phase);
  }
  phasesGroup.close();

  // The original header text is not required; the status of this read does not affect the result.
  std::string originalHeader;
  readValue(gid, Ebsd::H5::OriginalHeader, originalHeader);
  setOriginalHeader(originalHeader);
  return header.close();
}

// Stops at the first unreadable record but still hands over those before it. With a count of 5 and
// record "3" unreadable, the phase receives families 0 to 2 and the result is negative.
int H5AngReader::readHKLFamilies(hid_t familiesGroup, const AngPhase::Pointer& phase)
{
  std::vector<HKLFamily::Pointer> families;
  herr_t status = 1;
  for(int i = 0; i < phase->getNumberFamilies(); ++i)
  {
    HKLFamily_t record{};
    status = HKLFamilyH5::readRecord(familiesGroup, std::to_string(i), record);
    if(status < 0)
    {
      reportError() << "H5AngReader Error: Could not read the HKLFamily data for family number " << i;
      break;
    }
    HKLFamily::Pointer family = HKLFamily::New();
    family->copyFromStruct(&record);
    families.push_back(family);
  }
  phase->setHKLFamilies(families);
  return status;
}

// Frees the old columns, then checks the grid, the point count and the stored sizes, and only then
// allocates and reads. Keep that order: a damaged header must not decide how much memory is
// requested.
int H5AngReader::readData(hid_t sliceGroup)
{
  deletePointers();
  // Ten fields make the reader hold SEM Signal and Fit as well, which the pointer check below
  // requires. The number is lowered at the end if either is not stored.
  setNumFields(10);
  const AngGridSize grid = getGridSize();
  if(grid.code == AngGridSize::NoRows)
  {
    reportError() << "H5AngReader Error: Slice '" << m_HDF5Path << "' has " << getNumRows() << " rows (NROWS).";
    return grid.code;
  }
  if(grid.code == AngGridSize::UnknownGrid)
  {
    return grid.code;
  }
  if(grid.hexagonal)
  {
    // The importer stores every slice on a square grid.
    reportError() << "Ang Files with Hex Grids Are NOT currently supported.";
    return -400;
  }
  // No rows, an unknown grid and a hexagonal grid are ruled out above, which leaves the column
  // counts to report.
  if(!grid.usable())
  {
    reportError() << "H5AngReader Error: Slice '" << m_HDF5Path << "' has unusable column counts NCOLS_ODD "
              << getNumOddCols() << ", NCOLS_EVEN " << getNumEvenCols() << ".";
    return grid.code;
  }
  const int64_t points = static_cast<int64_t>(grid.filePoints);
  // Tested on the 64-bit value, before the count is used for sizes or allocation.
  if(points > k_MaxSlicePoints)
  {
    reportError() << "H5AngReader Error: Slice '" << m_HDF5Path << "' claims " << points << " points, more than "
                  << k_MaxSlicePoints << ".";
    return -600;
  }
  const size_t count = static_cast<size_t>(points);

  H5ScopedId dataGroup = openGroup(sliceGroup, Ebsd::H5::Data);
  if(!dataGroup.valid())
  {
    reportError() << "H5AngReader Error: Could not open 'Data' Group";
    return -1;
  }
  const hid_t did = dataGroup.get();
  const std::vector<std::string> stored = childNames(did, H5Utilities::Datasets);
  const std::vector<std::string> columns = {Ebsd::Ang::Phi1,         Ebsd::Ang::Phi,
                                            Ebsd::Ang::Phi2,         Ebsd::Ang::ImageQuality,
                                            Ebsd::Ang::ConfidenceIndex, Ebsd::Ang::PhaseData,
                                            Ebsd::Ang::XPosition,    Ebsd::Ang::YPosition,
                                            Ebsd::Ang::Fit,          Ebsd::Ang::SEMSignal};
  // Every other data set is a column past the tenth (the importer stores
  // them under their names), read as float.
  std::vector<std::string> extra;
  for(const std::string& name : stored)
  {
    // Data sets beyond MaxExtraColumns are skipped without an error, which bounds the number of
    // arrays a file can ask for.
    if(!contains(columns, name) && extra.size() < static_cast<size_t>(MaxExtraColumns))
    {
      extra.push_back(name);
    }
  }
  // The extra columns are checked like the ten known ones. For a slice of 100 columns and 50 rows,
  // a stored column that does not hold 5000 values ends the read with -700.
  std::vector<std::string> checked = columns;
  checked.insert(checked.end(), extra.begin(), extra.end());
  const int sizes = checkColumnSizes(did, stored, checked, count, k_ReaderName, m_HDF5Path);
  if(sizes < 0)
  {
    return sizes;
  }

  // The names go in before the allocation, because the extra arrays are later looked up by name.
  setExtraColumnNames(extra);
  initPointers(count);
  if(getPhi1Pointer() == nullptr || getPhiPointer() == nullptr || getPhi2Pointer() == nullptr ||
     getImageQualityPointer() == nullptr || getConfidenceIndexPointer() == nullptr || getPhasePointer() == nullptr ||
     getXPosPointer() == nullptr || getYPosPointer() == nullptr || getSEMSignalPointer() == nullptr ||
     getFitPointer() == nullptr)
  {
    return -1;
  }

  struct FloatColumn
  {
    const std::string& name;
    float* data;
  };
  // Takes the array addresses, so it can be built only after initPointers has succeeded.
  const FloatColumn floats[] = {
      {Ebsd::Ang::Phi1, getPhi1Pointer()},
      {Ebsd::Ang::Phi, getPhiPointer()},
      {Ebsd::Ang::Phi2, getPhi2Pointer()},
      {Ebsd::Ang::ImageQuality, getImageQualityPointer()},
      {Ebsd::Ang::ConfidenceIndex, getConfidenceIndexPointer()},
      {Ebsd::Ang::XPosition, getXPosPointer()},
      {Ebsd::Ang::YPosition, getYPosPointer()},
      {Ebsd::Ang::Fit, getFitPointer()},
      {Ebsd::Ang::SEMSignal, getSEMSignalPointer()},
  };
  for(const FloatColumn& column : floats)
  {
    if(readColumn(did, stored, column.name, column.data, count, k_ReaderName, m_HDF5Path) < 0)
    {
      return -1;
    }
  }
  // Phase is read apart from the table, which holds float pointers only.
  if(readColumn(did, stored, Ebsd::Ang::PhaseData, getPhasePointer(), count, k_ReaderName, m_HDF5Path) < 0)
  {
    return -1;
  }
  for(const std::string& name : extra)
  {
    if(readColumn(did, stored, name, static_cast<float*>(getPointerByName(name)), count, k_ReaderName, m_HDF5Path) < 0)
    {
      return -1;
    }
  }
  // The SEM Signal test comes second so that 8 is the final number when both columns are missing.
  // Both tests wait until the reading is done, as the arrays were allocated for ten fields.
  if(!contains(stored, Ebsd::Ang::Fit))
  {
    setNumFields(9);
  }
  if(!contains(stored, Ebsd::Ang::SEMSignal))
  {
    setNumFields(8);
  }
  setNumberOfPointsRead(count); // every point of the slice's columns
  return dataGroup.close();
}
