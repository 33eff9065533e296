#include "ebsd/HKL/H5CtfReader.h"

#include <iostream>

#include "H5Support/H5Utilities.h"
#include "ebsd/CtfHeaderEntry.h"
#include "ebsd/CtfStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceReading.h"
#include "ebsd/H5SliceWriting.h"

using Orvex::H5ScopedId;
using Orvex::H5Utilities;
using namespace H5SliceReading;

namespace
{
const char* const k_ReaderName = "H5CtfReader";

void printValueReadError(const std::string& value, const std::string& name)
{
  std::cout << "H5CtfReader Error: Could not read Ctf Header value '" << value
            << "' from the HDF5 file with data set name '" << name << "'" << std::endl;
}
} // namespace

H5CtfReader::~H5CtfReader() = default;

int H5CtfReader::readFile()
{
  if(m_HDF5Path.empty())
  {
    std::cout << "H5CtfReader Error: HDF5 Path is empty." << std::endl;
    return -1;
  }
  hid_t fileId = H5Utilities::openFile(getFileName(), true);
  if(fileId < 0)
  {
    std::cout << "H5CtfReader Error: Could not open HDF5 file '" << getFileName() << "'" << std::endl;
    return -1;
  }
  H5ScopedId sliceGroup = openGroup(fileId, m_HDF5Path);
  if(!sliceGroup.valid())
  {
    std::cout << "H5CtfReader Error: Could not open path '" << m_HDF5Path << "'" << std::endl;
    H5Utilities::closeFile(fileId);
    return -1;
  }
  int result = readHeader(sliceGroup.get());
  if(result >= 0)
  {
    result = readData(sliceGroup.get());
  }
  sliceGroup.close();
  const herr_t closed = H5Utilities::closeFile(fileId);
  if(result < 0)
  {
    return result;
  }
  if(getRotateSlice() || getReorderArray() || getAlignEulers())
  {
    transformData();
  }
  return closed < 0 ? closed : 0;
}

int H5CtfReader::readHeaderOnly()
{
  if(m_HDF5Path.empty())
  {
    std::cout << "H5CtfReader Error: HDF5 Path is empty." << std::endl;
    return -1;
  }
  hid_t fileId = H5Utilities::openFile(getFileName(), true);
  if(fileId < 0)
  {
    std::cout << "H5CtfReader Error: Could not open HDF5 file '" << getFileName() << "'" << std::endl;
    return -1;
  }
  H5ScopedId sliceGroup = openGroup(fileId, m_HDF5Path);
  if(!sliceGroup.valid())
  {
    std::cout << "H5CtfReader Error: Could not open path '" << m_HDF5Path << "'" << std::endl;
    H5Utilities::closeFile(fileId);
    return -1;
  }
  const int result = readHeader(sliceGroup.get());
  sliceGroup.close();
  H5Utilities::closeFile(fileId);
  return result;
}

int H5CtfReader::readHeader(hid_t sliceGroup)
{
  H5ScopedId header = openGroup(sliceGroup, Ebsd::H5::Header);
  if(!header.valid())
  {
    std::cout << "H5CtfReader Error: Could not open 'Header' Group" << std::endl;
    return -1;
  }
  const hid_t gid = header.get();

  bool ok = true;
  auto readFloat = [&](const std::string& key) {
    float value = 0.0f;
    if(ok && readHeaderValue<CtfHeaderEntry<float>>(gid, key, *this, value) < 0)
    {
      printValueReadError(H5SliceWriting::valueText(value), key);
      ok = false;
    }
  };
  auto readInt = [&](const std::string& key) {
    int value = 0;
    if(ok && readHeaderValue<CtfHeaderEntry<int>>(gid, key, *this, value) < 0)
    {
      printValueReadError(H5SliceWriting::valueText(value), key);
      ok = false;
    }
  };
  auto readString = [&](const std::string& key) {
    std::string value;
    if(ok && readHeaderValue<CtfStringHeaderEntry>(gid, key, *this, value) < 0)
    {
      printValueReadError(value, key);
      ok = false;
    }
  };
  readString(Ebsd::Ctf::Prj);
  readString(Ebsd::Ctf::Author);
  readString(Ebsd::Ctf::JobMode);
  readInt(Ebsd::Ctf::XCells);
  readInt(Ebsd::Ctf::YCells);
  readFloat(Ebsd::Ctf::XStep);
  readFloat(Ebsd::Ctf::YStep);
  readFloat(Ebsd::Ctf::AcqE1);
  readFloat(Ebsd::Ctf::AcqE2);
  readFloat(Ebsd::Ctf::AcqE3);
  readString(Ebsd::Ctf::Euler);
  readInt(Ebsd::Ctf::Mag);
  readInt(Ebsd::Ctf::Coverage);
  readInt(Ebsd::Ctf::Device);
  readInt(Ebsd::Ctf::KV);
  readFloat(Ebsd::Ctf::TiltAngle);
  readFloat(Ebsd::Ctf::TiltAxis);
  if(!ok)
  {
    return -1;
  }

  H5ScopedId phasesGroup = openGroup(gid, Ebsd::H5::Phases);
  if(!phasesGroup.valid())
  {
    std::cout << "H5CtfReader Error: Could not open Header/Phases HDF Group. Is this an older file?" << std::endl;
    return -1;
  }
  const std::vector<std::string> phaseNames = childNames(phasesGroup.get(), H5Utilities::Groups);
  if(phaseNames.empty())
  {
    std::cout << "H5CtfReader Error: There were no Phase groups present in the HDF5 file" << std::endl;
    return -1;
  }

  m_Phases.clear();
  for(const std::string& phaseName : phaseNames)
  {
    H5ScopedId phaseGroup = openGroup(phasesGroup.get(), phaseName);
    if(!phaseGroup.valid())
    {
      std::cout << "H5CtfReader Error: Could not open phase group '" << phaseName << "'" << std::endl;
      return -1;
    }
    const hid_t pid = phaseGroup.get();
    const std::vector<std::string> datasets = childNames(pid, H5Utilities::Datasets);
    CtfPhase::Pointer phase = CtfPhase::New();
    int phaseIndex = 0;
    if(!EbsdStringUtils::stringToNum(phaseIndex, phaseName))
    {
      phaseIndex = 0;
    }
    phase->setPhaseIndex(phaseIndex);

    std::vector<float> dimensions;
    std::vector<float> angles;
    std::string text;
    int laueGroup = 0;
    int spaceGroup = 0;
    if(readOptionalVector(pid, datasets, Ebsd::Ctf::LatticeDimensions, dimensions) < 0)
    {
      printValueReadError("", Ebsd::Ctf::LatticeDimensions);
      return -1;
    }
    phase->setLatticeDimensions(dimensions);
    if(readOptionalVector(pid, datasets, Ebsd::Ctf::LatticeAngles, angles) < 0)
    {
      printValueReadError("", Ebsd::Ctf::LatticeAngles);
      return -1;
    }
    phase->setLatticeAngles(angles);
    if(readValue(pid, Ebsd::Ctf::PhaseName, text) < 0)
    {
      printValueReadError(text, Ebsd::Ctf::PhaseName);
      return -1;
    }
    phase->setPhaseName(text);
    if(readValue(pid, Ebsd::Ctf::LaueGroup, laueGroup) < 0)
    {
      printValueReadError(H5SliceWriting::valueText(laueGroup), Ebsd::Ctf::LaueGroup);
      return -1;
    }
    phase->setLaueGroup(static_cast<Ebsd::Ctf::LaueGroupTable>(static_cast<uint32_t>(laueGroup)));
    if(readValue(pid, Ebsd::Ctf::SpaceGroup, spaceGroup) < 0)
    {
      printValueReadError(H5SliceWriting::valueText(spaceGroup), Ebsd::Ctf::SpaceGroup);
      return -1;
    }
    phase->setSpaceGroup(spaceGroup);
    if(readValue(pid, Ebsd::Ctf::Internal1, text) < 0)
    {
      printValueReadError(text, Ebsd::Ctf::Internal1);
      return -1;
    }
    phase->setInternal1(text);
    if(readValue(pid, Ebsd::Ctf::Internal2, text) < 0)
    {
      printValueReadError(text, Ebsd::Ctf::Internal2);
      return -1;
    }
    phase->setInternal2(text);
    if(readValue(pid, Ebsd::Ctf::Comment, text) < 0)
    {
      printValueReadError(text, Ebsd::Ctf::Comment);
      return -1;
    }
    phase->setComment(text);
    m_Phases.push_back(phase);
  }
  phasesGroup.close();

  std::string originalHeader;
  readValue(gid, Ebsd::H5::OriginalHeader, originalHeader);
  setOriginalHeader(originalHeader);
  return header.close();
}

int H5CtfReader::readData(hid_t sliceGroup)
{
  deletePointers();
  const int xCells = getXCells();
  const int yCells = getYCells();
  if(xCells <= 0 || yCells <= 0)
  {
    std::cout << "H5CtfReader Error: Slice '" << m_HDF5Path << "' has XCells " << xCells << " and YCells " << yCells
              << "; both must be positive." << std::endl;
    return -1;
  }
  const int64_t points = static_cast<int64_t>(xCells) * static_cast<int64_t>(yCells);
  if(points > k_MaxSlicePoints)
  {
    std::cout << "H5CtfReader Error: Slice '" << m_HDF5Path << "' claims " << points << " points, more than "
              << k_MaxSlicePoints << "." << std::endl;
    return -600;
  }
  const size_t count = static_cast<size_t>(points);

  H5ScopedId dataGroup = openGroup(sliceGroup, Ebsd::H5::Data);
  if(!dataGroup.valid())
  {
    std::cout << "H5CtfReader Error: Could not open 'Data' Group" << std::endl;
    return -1;
  }
  const hid_t did = dataGroup.get();
  const std::vector<std::string> stored = childNames(did, H5Utilities::Datasets);
  const std::vector<std::string> columns = {
      Ebsd::Ctf::Phase,  Ebsd::Ctf::X,      Ebsd::Ctf::Y,      Ebsd::Ctf::BandCount,
      Ebsd::Ctf::Error,  Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3,
      Ebsd::Ctf::MeanAngularDeviation, Ebsd::Ctf::BandContrast, Ebsd::Ctf::BandSlope};
  const int sizes = checkColumnSizes(did, stored, columns, count, k_ReaderName, m_HDF5Path);
  if(sizes < 0)
  {
    return sizes;
  }

  initPointers(count);
  if(getPhasePointer() == nullptr || getXPointer() == nullptr || getYPointer() == nullptr ||
     getBandCountPointer() == nullptr || getErrorPointer() == nullptr || getEuler1Pointer() == nullptr ||
     getEuler2Pointer() == nullptr || getEuler3Pointer() == nullptr || getMeanAngularDeviationPointer() == nullptr ||
     getBandContrastPointer() == nullptr || getBandSlopePointer() == nullptr)
  {
    return -1;
  }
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
  return dataGroup.close();
}
