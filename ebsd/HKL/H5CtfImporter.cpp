#include "ebsd/HKL/H5CtfImporter.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceWriting.h"
#include "ebsd/HKL/CtfPhase.h"
#include "ebsd/HKL/LaueGroupStrings.h"

using Orvex::H5ScopedId;
using Orvex::H5Utilities;
using namespace H5SliceWriting;

namespace
{
std::string headerValueMessage(const std::string& value, const std::string& name)
{
  return "H5CtfImporter Error: Could not write Ctf Header value '" + value +
         "' to the HDF5 file with data set name '" + name + "'\n";
}

std::string dataArrayMessage(const std::string& name)
{
  return "H5CtfImporter Error: Could not write Ctf Data array for '" + name +
         "' to the HDF5 file with data set name '" + name + "'\n";
}

std::string readErrorMessage(int code)
{
  switch(code)
  {
  case -200:
    return "H5CtfImporter Error: There was no data in the file.";
  case -100:
    return "H5CtfImporter Error: The Ctf file could not be opened.";
  default:
    return "H5CtfImporter Error: Unknown error.";
  }
}

// The data columns in the order of the layout.
const std::vector<std::string>& dataColumns()
{
  static const std::vector<std::string> columns = {
      Ebsd::Ctf::Phase,  Ebsd::Ctf::X,      Ebsd::Ctf::Y,      Ebsd::Ctf::BandCount,
      Ebsd::Ctf::Error,  Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3,
      Ebsd::Ctf::MeanAngularDeviation, Ebsd::Ctf::BandContrast, Ebsd::Ctf::BandSlope};
  return columns;
}

// XCells x YCells, the points of every column; 0 when either is not
// positive.
size_t pointCount(CtfReader& reader)
{
  const int cols = reader.getXCells();
  const int rows = reader.getYCells();
  return cols > 0 && rows > 0 ? static_cast<size_t>(cols) * static_cast<size_t>(rows) : 0;
}
} // namespace

void H5CtfImporter::getDims(int& x, int& y)
{
  x = m_XDim;
  y = m_YDim;
}

void H5CtfImporter::getResolution(float& x, float& y)
{
  x = m_XRes;
  y = m_YRes;
}

int H5CtfImporter::importFile(hid_t fileId, int z, const std::string& filePath)
{
  // The reader, writer and HDF5 messages of the import go to this importer's sink.
  const Orvex::ScopedMessageSink messages(getMessageSink());
  resetState();

  CtfReader reader;
  reader.setFileName(filePath);
  reader.setNumThreads(getNumThreads());
  // The data columns go into the file while the scan is parsed; the rest of
  // the slice is written after the read, in the order it always was.
  const std::vector<std::string>& columns = dataColumns();
  SliceDataStreamer streamer(reader, columns, [&reader] { return pointCount(reader); });
  if(getWriteWhileReading())
  {
    streamer.start(fileId, z);
  }
  const int readResult = reader.readFile();
  const size_t columnsWritten = streamer.finish(readResult >= 0);
  if(readResult < 0)
  {
    return readFailed(readResult, readErrorMessage(readResult));
  }
  freeReaderColumns(reader, columns, columnsWritten);

  H5ScopedId sliceGroup;
  H5ScopedId headerGroup;
  if(!createSliceAndHeader(fileId, z, sliceGroup, headerGroup))
  {
    return -1;
  }

  const hid_t header = headerGroup.get();
  auto writeHeader = [&](const std::string& name, const auto& value) {
    if(writeValue(header, name, value) < 0)
    {
      progressMessage(headerValueMessage(valueText(value), name), 100);
      return false;
    }
    return true;
  };

  if(!writeHeader(Ebsd::Ctf::Prj, reader.getPrj()) || !writeHeader(Ebsd::Ctf::Author, reader.getAuthor()) ||
     !writeHeader(Ebsd::Ctf::JobMode, reader.getJobMode()))
  {
    return -1;
  }
  if(!writeHeader(Ebsd::Ctf::XCells, reader.getXCells()))
  {
    return -1;
  }
  m_XDim = reader.getXCells();
  if(!writeHeader(Ebsd::Ctf::YCells, reader.getYCells()))
  {
    return -1;
  }
  m_YDim = reader.getYCells();
  if(!writeHeader(Ebsd::Ctf::XStep, reader.getXStep()))
  {
    return -1;
  }
  m_XRes = reader.getXStep();
  if(!writeHeader(Ebsd::Ctf::YStep, reader.getYStep()))
  {
    return -1;
  }
  m_YRes = reader.getYStep();
  if(!writeHeader(Ebsd::Ctf::AcqE1, reader.getAcqE1()) || !writeHeader(Ebsd::Ctf::AcqE2, reader.getAcqE2()) ||
     !writeHeader(Ebsd::Ctf::AcqE3, reader.getAcqE3()) || !writeHeader(Ebsd::Ctf::Euler, reader.getEuler()) ||
     !writeHeader(Ebsd::Ctf::Mag, reader.getMag()) || !writeHeader(Ebsd::Ctf::Coverage, reader.getCoverage()) ||
     !writeHeader(Ebsd::Ctf::Device, reader.getDevice()) || !writeHeader(Ebsd::Ctf::KV, reader.getKV()) ||
     !writeHeader(Ebsd::Ctf::TiltAngle, reader.getTiltAngle()) ||
     !writeHeader(Ebsd::Ctf::TiltAxis, reader.getTiltAxis()))
  {
    return -1;
  }

  {
    H5ScopedId phasesGroup = createGroup(header, Ebsd::H5::Phases);
    if(!phasesGroup.valid())
    {
      const std::string message =
          "H5CtfImporter Error: The 'Header' Group for the Phases could not be created." + k_HDF5Hint;
      progressMessage(message, 100);
      setErrorMessage(message);
      setErrorCondition(-600);
      return -1;
    }
    writePhaseData(reader, phasesGroup.get());
  }

  writeValue(header, Ebsd::H5::OriginalHeader, reader.getOriginalHeader());
  writeValue(header, Ebsd::H5::OriginalFile, filePath);
  headerGroup.close();

  H5ScopedId dataGroup;
  if(!createDataGroup(sliceGroup.get(), z, dataGroup))
  {
    return -1;
  }
  streamer.keepData();

  // The reader holds XCells x YCells points; never write more than it
  // allocated.
  const size_t count = pointCount(reader);
  if(count == 0 || count != reader.getNumberOfElements())
  {
    progressMessage(dataArrayMessage(Ebsd::Ctf::Phase), 100);
    return -1;
  }
  // The columns the streamer could not write, if any.
  if(const std::string* failed = writeReaderColumns(dataGroup.get(), reader, columns, count, columnsWritten))
  {
    progressMessage(dataArrayMessage(*failed), 100);
    return -1;
  }
  dataGroup.close();
  return sliceGroup.close();
}

int H5CtfImporter::writePhaseData(CtfReader& reader, hid_t phasesGroup)
{
  herr_t status = 0;
  Ebsd::Ctf::LaueGroupStrings laueNames;
  for(const CtfPhase::Pointer& phase : reader.getPhaseVector())
  {
    H5ScopedId phaseGroup = createGroup(phasesGroup, EbsdStringUtils::numToString(phase->getPhaseIndex()));
    if(!phaseGroup.valid())
    {
      progressMessage(headerValueMessage(valueText(phase->getPhaseIndex()), Ebsd::Ctf::NumPhases), 100);
      return -1;
    }
    const hid_t group = phaseGroup.get();
    auto writePhaseValue = [&](const std::string& name, const auto& value) {
      if(writeValue(group, name, value) < 0)
      {
        progressMessage(headerValueMessage(valueText(value), name), 100);
        return false;
      }
      return true;
    };
    if(writeNonEmptyVector(group, Ebsd::Ctf::LatticeDimensions, phase->getLatticeDimensions()) < 0)
    {
      progressMessage(dataArrayMessage(Ebsd::Ctf::LatticeDimensions), 100);
      return -1;
    }
    if(writeNonEmptyVector(group, Ebsd::Ctf::LatticeAngles, phase->getLatticeAngles()) < 0)
    {
      progressMessage(dataArrayMessage(Ebsd::Ctf::LatticeAngles), 100);
      return -1;
    }
    if(!writePhaseValue(Ebsd::Ctf::PhaseName, phase->getPhaseName()) ||
       !writePhaseValue(Ebsd::Ctf::LaueGroup, static_cast<int>(phase->getLaueGroup())))
    {
      return -1;
    }
    if(Orvex::H5Lite::writeStringAttribute(group, Ebsd::Ctf::LaueGroup, "Name",
                                           laueNames.getString(phase->getLaueGroup())) < 0)
    {
      progressMessage("H5CtfImporter Error: Could not write Ctf Attribute 'Name' to Dataset '" + Ebsd::Ctf::LaueGroup +
                          "'\n",
                      100);
      return -1;
    }
    if(!writePhaseValue(Ebsd::Ctf::SpaceGroup, phase->getSpaceGroup()) ||
       !writePhaseValue(Ebsd::Ctf::Internal1, phase->getInternal1()) ||
       !writePhaseValue(Ebsd::Ctf::Internal2, phase->getInternal2()) ||
       !writePhaseValue(Ebsd::Ctf::Comment, phase->getComment()))
    {
      return -1;
    }
    status = phaseGroup.close();
  }
  return status;
}
