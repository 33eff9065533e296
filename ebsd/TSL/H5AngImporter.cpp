#include "ebsd/TSL/H5AngImporter.h"

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceWriting.h"
#include "ebsd/TSL/HKLFamilyH5.h"

using Orvex::H5ScopedId;
using Orvex::H5Utilities;
using namespace H5SliceWriting;

namespace
{
std::string headerValueMessage(const std::string& value, const std::string& name)
{
  return "H5AngImporter Error: Could not write Ang Header value '" + value +
         "' to the HDF5 file with data set name '" + name + "'\n";
}

std::string dataArrayMessage(const std::string& name)
{
  return "H5AngImporter Error: Could not write Ang Data array for '" + name +
         "' to the HDF5 file with data set name '" + name + "'\n";
}

std::string readErrorMessage(int code)
{
  switch(code)
  {
  case -400:
    return "H5AngImporter Error: HexGrid Files are not currently supported.";
  case -300:
    return "H5AngImporter Error: Grid was NOT set in the header.";
  case -200:
    return "H5AngImporter Error: There was no data in the file.";
  case -100:
    return "H5AngImporter Error: The Ang file could not be opened.";
  default:
    return "H5AngImporter Error: Unknown error.";
  }
}

// The data columns in the order of the layout.
const std::vector<std::string>& dataColumns()
{
  static const std::vector<std::string> columns = {
      Ebsd::Ang::Phi1,         Ebsd::Ang::Phi,          Ebsd::Ang::Phi2,      Ebsd::Ang::XPosition,
      Ebsd::Ang::YPosition,    Ebsd::Ang::ImageQuality, Ebsd::Ang::ConfidenceIndex,
      Ebsd::Ang::PhaseData,    Ebsd::Ang::SEMSignal,    Ebsd::Ang::Fit};
  return columns;
}

// The points of every column: those of the scan's image (a hexagonal grid
// is stored as its square image); 0 when the header gives no usable grid.
size_t pointCount(const AngReader& reader)
{
  const AngGridSize grid = reader.getGridSize();
  return grid.usable() ? static_cast<size_t>(grid.imagePoints()) : 0;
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

int H5AngImporter::importFile(hid_t fileId, int z, const std::string& filePath)
{
  // The reader, writer and HDF5 messages of the import go to this importer's sink.
  const Orvex::ScopedMessageSink messages(getMessageSink());
  resetState();

  AngReader reader;
  reader.setFileName(filePath);
  // A volume holds square slices: a hexagonal scan is stored as its square
  // image, and the slice header gives that image's grid.
  reader.setHexGridAsSquare(true);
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

  if(!writeHeader(Ebsd::Ang::TEMPIXPerUM, reader.getTEMpixPerum()) ||
     !writeHeader(Ebsd::Ang::XStar, reader.getXStar()) || !writeHeader(Ebsd::Ang::YStar, reader.getYStar()) ||
     !writeHeader(Ebsd::Ang::ZStar, reader.getZStar()) ||
     !writeHeader(Ebsd::Ang::WorkingDistance, reader.getWorkingDistance()))
  {
    return -1;
  }

  {
    H5ScopedId phasesGroup = createGroup(header, Ebsd::H5::Phases);
    if(phasesGroup.valid())
    {
      // Phase failures are reported by their own messages; the import goes on.
      writePhaseData(reader, phasesGroup.get());
    }
    else
    {
      progressMessage("H5AngImporter Error: The 'Phases' Group for Z index " + EbsdStringUtils::numToString(z) +
                          " could not be created." +
                          k_HDF5Hint,
                      100);
    }
  }

  const AngGridSize grid = reader.getGridSize();
  if(!writeHeader(Ebsd::Ang::Grid, grid.hexagonal ? Ebsd::Ang::SquareGrid : reader.getGrid()))
  {
    return -1;
  }
  const float xStep = grid.hexagonal ? static_cast<float>(grid.imageXStep(reader.getXStep())) : reader.getXStep();
  if(!writeHeader(Ebsd::Ang::XStep, xStep))
  {
    return -1;
  }
  m_XRes = xStep;
  if(!writeHeader(Ebsd::Ang::YStep, reader.getYStep()))
  {
    return -1;
  }
  m_YRes = reader.getYStep();
  const int oddCols = grid.hexagonal ? grid.imageCols : reader.getNumOddCols();
  const int evenCols = grid.hexagonal ? grid.imageCols : reader.getNumEvenCols();
  if(!writeHeader(Ebsd::Ang::NColsOdd, oddCols) || !writeHeader(Ebsd::Ang::NColsEven, evenCols))
  {
    return -1;
  }
  m_XDim = evenCols;
  if(!writeHeader(Ebsd::Ang::NRows, reader.getNumRows()))
  {
    return -1;
  }
  m_YDim = reader.getNumRows();
  if(!writeHeader(Ebsd::Ang::Operator, reader.getOIMOperator()) ||
     !writeHeader(Ebsd::Ang::SampleId, reader.getSampleID()) || !writeHeader(Ebsd::Ang::ScanId, reader.getScanID()))
  {
    return -1;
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

  // The reader holds the image's points; never write more than it
  // allocated.
  const size_t count = pointCount(reader);
  if(count == 0 || count != reader.getNumberOfElements())
  {
    progressMessage(dataArrayMessage(Ebsd::Ang::Phi1), 100);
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

int H5AngImporter::writePhaseData(AngReader& reader, hid_t phasesGroup)
{
  herr_t status = 0;
  for(const AngPhase::Pointer& phase : reader.getPhaseVector())
  {
    H5ScopedId phaseGroup = createGroup(phasesGroup, EbsdStringUtils::numToString(phase->getPhaseIndex()));
    if(!phaseGroup.valid())
    {
      progressMessage(headerValueMessage(valueText(phase->getPhaseIndex()), Ebsd::Ang::Phase), 100);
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
    if(!writePhaseValue(Ebsd::Ang::Phase, phase->getPhaseIndex()) ||
       !writePhaseValue(Ebsd::Ang::MaterialName, phase->getMaterialName()) ||
       !writePhaseValue(Ebsd::Ang::Formula, phase->getFormula()) ||
       !writePhaseValue(Ebsd::Ang::Info, phase->getInfo()) ||
       !writePhaseValue(Ebsd::Ang::Symmetry, static_cast<int>(phase->getSymmetry())))
    {
      return -1;
    }
    if(writeNonEmptyVector(group, Ebsd::Ang::LatticeConstants, phase->getLatticeConstants()) < 0)
    {
      progressMessage(dataArrayMessage(Ebsd::Ang::LatticeConstants), 100);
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
    if(writeNonEmptyVector(group, Ebsd::Ang::Categories, phase->getCategories()) < 0)
    {
      progressMessage(dataArrayMessage(Ebsd::Ang::Categories), 100);
      return -1;
    }
    status = phaseGroup.close();
  }
  return status;
}

int H5AngImporter::writeHKLFamilies(AngPhase* phase, hid_t familiesGroup)
{
  // Every family is attempted; a failure of any of them is the result.
  herr_t status = -1;
  bool failed = false;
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
