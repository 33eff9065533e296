/*
 * Reads one stored slice back into header entries, phases and data columns. The four public read
 * methods hand this object to readSlice or readSliceIn, with a flag that says whether the columns
 * are wanted as well as the header. readHeader has to run before readData, because the cell counts
 * it stores decide the size of the columns. Phases are collected in m_Phases, and failures come
 * back as negative codes.
 */
#include "ebsd/HKL/H5CtfReader.h"

#include <iostream>

#include "H5Support/H5Utilities.h"
#include "ebsd/CtfHeaderEntry.h"
#include "ebsd/CtfStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceReading.h"

using Orvex::H5ScopedId;
using Orvex::H5Utilities;
using namespace H5SliceReading;

namespace
{
const char* const k_ReaderName = "H5CtfReader";

// Handed as a callback to HeaderValues and readRequired, so its signature has to stay what they
// accept. readHeader also calls it directly for the two lattice lists, with an empty value.
void printValueReadError(const std::string& value, const std::string& name)
{
  Orvex::reportError() << "H5CtfReader Error: Could not read Ctf Header value '" << value
                       << "' from the HDF5 file with data set name '" << name << "'";
}
} // namespace

H5CtfReader::~H5CtfReader() = default;

int H5CtfReader::readFile()
{
  setNumberOfPointsRead(0); // also when the slice or its header cannot be read
  return readSlice(*this, k_ReaderName, true);
}

// Does not reset the number of points read, unlike readFile, since no columns are asked for.
int H5CtfReader::readHeaderOnly()
{
  return readSlice(*this, k_ReaderName, false);
}

int H5CtfReader::readFileIn(hid_t fileId)
{
  // Reset before anything can fail, so a slice that cannot be read does not keep the count of an
  // earlier one.
  setNumberOfPointsRead(0);
  return readSliceIn(fileId, *this, k_ReaderName, true);
}

int H5CtfReader::readHeaderOnlyIn(hid_t fileId)
{
  return readSliceIn(fileId, *this, k_ReaderName, false);
}

int H5CtfReader::readHeader(hid_t sliceGroup)
{
  H5ScopedId header = openGroup(sliceGroup, Ebsd::H5::Header);
  if(!header.valid())
  {
    reportError() << "H5CtfReader Error: Could not open 'Header' Group";
    return -1;
  }
  const hid_t gid = header.get();

  // The names read here are the ones H5CtfImporter::writeHeaderBeforePhases stores, so the two
  // lists need to be changed together.
  HeaderValues<CtfHeaderEntry<float>, CtfHeaderEntry<int>, CtfStringHeaderEntry> values(gid, *this, &printValueReadError);
  values.readString(Ebsd::Ctf::Prj);
  values.readString(Ebsd::Ctf::Author);
  values.readString(Ebsd::Ctf::JobMode);
  values.readInt(Ebsd::Ctf::XCells);
  values.readInt(Ebsd::Ctf::YCells);
  values.readFloat(Ebsd::Ctf::XStep);
  values.readFloat(Ebsd::Ctf::YStep);
  values.readFloat(Ebsd::Ctf::AcqE1);
  values.readFloat(Ebsd::Ctf::AcqE2);
  values.readFloat(Ebsd::Ctf::AcqE3);
  values.readString(Ebsd::Ctf::Euler);
  values.readInt(Ebsd::Ctf::Mag);
  values.readInt(Ebsd::Ctf::Coverage);
  values.readInt(Ebsd::Ctf::Device);
  values.readInt(Ebsd::Ctf::KV);
  values.readFloat(Ebsd::Ctf::TiltAngle);
  values.readFloat(Ebsd::Ctf::TiltAxis);
  // The single reads are not checked where they are made; ok() answers for them together.
  if(!values.ok())
  {
    return -1;
  }

  H5ScopedId phasesGroup;
  std::vector<std::string> phaseNames;
  if(!openPhaseGroups(gid, k_ReaderName, phasesGroup, phaseNames))
  {
    return -1;
  }

  // Cleared only once the header values and the list of phase groups have been read. A failure
  // before this point keeps the phases of the previous read, while one inside the loop leaves the
  // phases completed so far.
  m_Phases.clear();
  for(const std::string& phaseName : phaseNames)
  {
    H5ScopedId phaseGroup = openGroup(phasesGroup.get(), phaseName);
    if(!phaseGroup.valid())
    {
      reportError() << "H5CtfReader Error: Could not open phase group '" << phaseName << "'";
      return -1;
    }
    const hid_t pid = phaseGroup.get();
    const std::vector<std::string> datasets = childNames(pid, H5Utilities::Datasets);
    CtfPhase::Pointer phase = CtfPhase::New();
    int phaseIndex = 0;
    // Group "2" gives phase index 2. A name that is not a number does not fail the slice: its
    // index is set to 0, whatever the failed conversion left in the variable.
    if(!EbsdStringUtils::stringToNum(phaseIndex, phaseName))
    {
      phaseIndex = 0;
    }
    phase->setPhaseIndex(phaseIndex);

    std::vector<float> dimensions;
    std::vector<float> angles;
    std::string name;
    std::string internal1;
    std::string internal2;
    std::string comment;
    int laueGroup = 0;
    int spaceGroup = 0;
    // Only a negative result refuses the slice here, whereas the values fetched with readRequired
    // below must all be readable.
    if(readOptionalVector(pid, datasets, Ebsd::Ctf::LatticeDimensions, dimensions) < 0)
    {
      printValueReadError("", Ebsd::Ctf::LatticeDimensions);
      return -1;
    }
    if(readOptionalVector(pid, datasets, Ebsd::Ctf::LatticeAngles, angles) < 0)
    {
      printValueReadError("", Ebsd::Ctf::LatticeAngles);
      return -1;
    }
    const auto report = &printValueReadError;
    if(!readRequired(pid, Ebsd::Ctf::PhaseName, name, report) ||
       !readRequired(pid, Ebsd::Ctf::LaueGroup, laueGroup, report) ||
       !readRequired(pid, Ebsd::Ctf::SpaceGroup, spaceGroup, report) ||
       !readRequired(pid, Ebsd::Ctf::Internal1, internal1, report) ||
       !readRequired(pid, Ebsd::Ctf::Internal2, internal2, report) ||
       !readRequired(pid, Ebsd::Ctf::Comment, comment, report))
    {
      return -1;
    }
    // The phase is filled and added after its last read succeeded, so m_Phases does not receive a
    // half-read phase.
    phase->setLatticeDimensions(dimensions);
    phase->setLatticeAngles(angles);
    phase->setPhaseName(name);
    // The importer stores the Laue group as the int of its enumerator, and the same number leads
    // back to it here. The "Name" attribute beside it is not read.
    phase->setLaueGroup(static_cast<Ebsd::Ctf::LaueGroupTable>(static_cast<uint32_t>(laueGroup)));
    phase->setSpaceGroup(spaceGroup);
    phase->setInternal1(internal1);
    phase->setInternal2(internal2);
    phase->setComment(comment);
    m_Phases.push_back(phase);
  }
  phasesGroup.close();

  std::string originalHeader;
  // The result is not checked, so a slice whose original header cannot be read still loads.
  readValue(gid, Ebsd::H5::OriginalHeader, originalHeader);
  setOriginalHeader(originalHeader);
  return header.close();
}

// Needs the cell counts from readHeader. The old columns are dropped first, and the stored sizes
// are checked before new ones are allocated, so a slice that does not fit its header is refused
// before it takes memory for its points.
int H5CtfReader::readData(hid_t sliceGroup)
{
  deletePointers();
  const int xCells = getXCells();
  const int yCells = getYCells();
  if(xCells <= 0 || yCells <= 0)
  {
    reportError() << "H5CtfReader Error: Slice '" << m_HDF5Path << "' has XCells " << xCells << " and YCells " << yCells
                  << "; both must be positive.";
    return -1;
  }
  // The product of two ints fits in 64 bits, so the comparison with the limit sees the true value:
  // 60000 x 60000 gives 3,600,000,000 and ends in -600 instead of wrapping round.
  const int64_t points = static_cast<int64_t>(xCells) * static_cast<int64_t>(yCells);
  if(points > k_MaxSlicePoints)
  {
    reportError() << "H5CtfReader Error: Slice '" << m_HDF5Path << "' claims " << points << " points, more than "
                  << k_MaxSlicePoints << ".";
    return -600;
  }
  const size_t count = static_cast<size_t>(points);

  H5ScopedId dataGroup = openGroup(sliceGroup, Ebsd::H5::Data);
  if(!dataGroup.valid())
  {
    reportError() << "H5CtfReader Error: Could not open 'Data' Group";
    return -1;
  }
  const hid_t did = dataGroup.get();
  const std::vector<std::string> stored = childNames(did, H5Utilities::Datasets);
  // The same names as in ctfColumns of H5CtfImporter.cpp, so a column added there has to be added
  // here, to the null check and to the reads below.
  const std::vector<std::string> columns = {
      Ebsd::Ctf::Phase,  Ebsd::Ctf::X,      Ebsd::Ctf::Y,      Ebsd::Ctf::BandCount,
      Ebsd::Ctf::Error,  Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3,
      Ebsd::Ctf::MeanAngularDeviation, Ebsd::Ctf::BandContrast, Ebsd::Ctf::BandSlope};
  const int sizes = checkColumnSizes(did, stored, columns, count, k_ReaderName, m_HDF5Path);
  if(sizes < 0)
  {
    // The code of checkColumnSizes is passed on unchanged, so callers can tell a size mismatch
    // from the -1 of other failures.
    return sizes;
  }

  initPointers(count);
  // A null pointer after initPointers means that column could not be allocated, and the reads
  // below would write through it.
  if(getPhasePointer() == nullptr || getXPointer() == nullptr || getYPointer() == nullptr ||
     getBandCountPointer() == nullptr || getErrorPointer() == nullptr || getEuler1Pointer() == nullptr ||
     getEuler2Pointer() == nullptr || getEuler3Pointer() == nullptr || getMeanAngularDeviationPointer() == nullptr ||
     getBandContrastPointer() == nullptr || getBandSlopePointer() == nullptr)
  {
    return -1;
  }
  // The chain stops at the first column that fails. The number of points read is then not set here
  // and stays at the 0 that readFile or readFileIn gave it.
  const bool allRead = readColumn(did, stored, Ebsd::Ctf::Phase, getPhasePointer(), count, k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::X, getXPointer(), count, k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::Y, getYPointer(), count, k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::BandCount, getBandCountPointer(), count, k_ReaderName,
                               m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::Error, getErrorPointer(), count, k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::Euler1, getEuler1Pointer(), count, k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::Euler2, getEuler2Pointer(), count, k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::Euler3, getEuler3Pointer(), count, k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::MeanAngularDeviation, getMeanAngularDeviationPointer(), count,
                               k_ReaderName, m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::BandContrast, getBandContrastPointer(), count, k_ReaderName,
                               m_HDF5Path) >= 0 &&
                    readColumn(did, stored, Ebsd::Ctf::BandSlope, getBandSlopePointer(), count, k_ReaderName,
                               m_HDF5Path) >= 0;
  if(!allRead)
  {
    return -1;
  }
  setNumberOfPointsRead(count); // every point of the slice's columns
  return dataGroup.close();
}
