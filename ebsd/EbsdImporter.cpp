/*
 * Imports one scan file as one slice, numbered z, of an HDF5 volume. importFile runs the whole
 * sequence: a format's reader parses the file while its data columns may already be streamed out,
 * then the header, the phases, the remaining columns and any extra columns follow. The steps that
 * differ between formats, such as newReader, dataColumns and writePhases, are called at fixed
 * points of that sequence. The count of columns already written ties the steps together, as it
 * decides what is patched, freed and still to be written. A failing step reports through the
 * importer's messages and ends the import with -1.
 */
#include "ebsd/EbsdImporter.h"

#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceWriting.h"

#include <algorithm>
#include <functional>
#include <utility>

using H5SliceWriting::k_HDF5Hint;
using Orvex::H5ScopedId;

namespace
{
// What a reader's result code means, for every code the readers return. An
// %s stands for the format ("Ang", "Ctf").
struct ReadResult
{
  int code;
  const char* text;
};
// Searched by code, so the order of the rows is free, but each code may appear only once: the
// search does not stop at a match, and a later row would win.
const ReadResult k_ReadResults[] = {
    {-100, "The %s file could not be opened."},
    {-200, "There was no data in the file."},
    {-300, "Grid was NOT set in the header."},
    {-400, "HexGrid Files are not currently supported."},
    {-500, "The column counts of the header do not describe the grid."},
    {-600, "The header gives more points than the file can hold."},
    {-1, "The dimensions in the header are not valid, or the memory for the points could not be allocated."},
};

// Gives a column of the reader up through the importer (the concrete
// readers each have their own releasePointerByName).
class ColumnSource
{
public:
  // The reader is held by reference and must outlive this object. The release step comes in as a
  // function because EbsdReader itself offers no release by name.
  ColumnSource(EbsdReader& reader, std::function<void*(const std::string&)> release)
  : m_Reader(reader)
  , m_Release(std::move(release))
  {
  }
  void* releasePointerByName(const std::string& name) { return m_Release(name); }
  Ebsd::NumType getPointerType(const std::string& name) { return m_Reader.getPointerType(name); }

private:
  EbsdReader& m_Reader;
  std::function<void*(const std::string&)> m_Release;
};
} // namespace

// Codes that are not in the table give "Unknown error.". With the format name "Ang", code -100
// ends in "Error: The Ang file could not be opened.".
std::string EbsdImporter::readResultMessage(int code) const
{
  std::string text = "Unknown error.";
  for(const ReadResult& result : k_ReadResults)
  {
    if(result.code == code)
    {
      text = result.text;
      // Only the first %s of a text is replaced, so a table text can hold one at most.
      const std::string::size_type format = text.find("%s");
      if(format != std::string::npos)
      {
        text.replace(format, 2, formatName());
      }
    }
  }
  return std::string(getNameOfClass()) + " Error: " + text;
}

std::string EbsdImporter::headerValueMessage(const std::string& value, const std::string& name) const
{
  return std::string(getNameOfClass()) + " Error: Could not write " + formatName() + " Header value '" + value +
         "' to the HDF5 file with data set name '" + name + "'\n";
}

std::string EbsdImporter::dataArrayMessage(const std::string& name) const
{
  return std::string(getNameOfClass()) + " Error: Could not write " + formatName() + " Data array for '" + name +
         "' to the HDF5 file with data set name '" + name + "'\n";
}

namespace
{
// Writes one value or list; false after its message went to the importer.
template <typename Write, typename Message>
bool writeOrReport(EbsdImporter& importer, Write write, Message message)
{
  // Zero and positive results both count as success, following HDF5's convention that only
  // negative values are errors.
  if(write() >= 0)
  {
    return true;
  }
  // message is a callable, so the text is put together only when a write has failed.
  importer.progressMessage(message(), 100);
  return false;
}
} // namespace

// The overloads report a failure through progressMessage but leave the error condition untouched.
// The caller has to stop on false itself.
bool EbsdImporter::writeHeaderValue(hid_t loc, const std::string& name, int value)
{
  return writeOrReport(
      *this, [&] { return H5SliceWriting::writeValue(loc, name, value); },
      [&] { return headerValueMessage(H5SliceWriting::valueText(value), name); });
}

bool EbsdImporter::writeHeaderValue(hid_t loc, const std::string& name, float value)
{
  return writeOrReport(
      *this, [&] { return H5SliceWriting::writeValue(loc, name, value); },
      [&] { return headerValueMessage(H5SliceWriting::valueText(value), name); });
}

bool EbsdImporter::writeHeaderValue(hid_t loc, const std::string& name, const std::string& value)
{
  return writeOrReport(
      *this, [&] { return H5SliceWriting::writeValue(loc, name, value); },
      [&] { return headerValueMessage(value, name); });
}

// Lists are reported with the data array message, which names the data set but not its values.
bool EbsdImporter::writeListValue(hid_t loc, const std::string& name, const std::vector<float>& values)
{
  return writeOrReport(
      *this, [&] { return H5SliceWriting::writeNonEmptyVector(loc, name, values); },
      [&] { return dataArrayMessage(name); });
}

bool EbsdImporter::writeListValue(hid_t loc, const std::string& name, const std::vector<int>& values)
{
  return writeOrReport(
      *this, [&] { return H5SliceWriting::writeNonEmptyVector(loc, name, values); },
      [&] { return dataArrayMessage(name); });
}

int EbsdImporter::importFile(hid_t fileId, int z, const std::string& filePath)
{
  // The reader, writer and HDF5 messages of the import go to this importer's sink.
  const Orvex::ScopedMessageSink messages(getMessageSink());
  // Clears the cancel flag and the error of an earlier import, so that one importer can take
  // several files in turn.
  resetState();

  std::unique_ptr<EbsdReader> readerPointer = newReader();
  EbsdReader& reader = *readerPointer;
  reader.setFileName(filePath);
  reader.setNumThreads(getNumThreads());
  // The data columns go into the file while the scan is parsed; the rest of
  // the slice is written after the read, in the layout's order.
  const std::vector<std::string>& columns = dataColumns();
  // The point count is handed over as a function because the reader has not parsed the header yet
  // at this point.
  H5SliceWriting::SliceDataStreamer streamer(reader, columns, [this, &reader] { return pointCount(reader); });
  if(getWriteWhileReading())
  {
    streamer.start(fileId, z);
  }
  const int readResult = reader.readFile();
  // finish runs before the result is checked, so the streamer is wound up after a failed read as
  // well. Its count covers the leading entries of columns: 3 means that columns[0] to columns[2]
  // are in the file.
  const size_t columnsWritten = streamer.finish(readResult >= 0);
  if(readResult < 0)
  {
    return readFailed(readResult, readResultMessage(readResult));
  }
  // Has to come before any column is released, since it changes the points in the reader's memory
  // and writes the streamed columns again from there.
  if(!storeUnsuppliedPoints(reader, fileId, z, filePath, columnsWritten))
  {
    return -1;
  }
  // Both source and its function refer to the local reader, which stays alive until importFile
  // returns.
  ColumnSource source(reader, [this, &reader](const std::string& name) { return releaseColumn(reader, name); });
  H5SliceWriting::freeReaderColumns(source, columns, columnsWritten);

  H5ScopedId sliceGroup;
  H5ScopedId headerGroup;
  if(!createSliceAndHeader(fileId, z, sliceGroup, headerGroup))
  {
    return -1;
  }
  const hid_t header = headerGroup.get();
  if(!writeHeaderBeforePhases(reader, header))
  {
    return -1;
  }
  {
    // The enclosing block closes the phases group before the header values that follow the phases
    // are written.
    H5ScopedId phasesGroup = H5SliceWriting::createGroup(header, Ebsd::H5::Phases);
    if(!phasesGroup.valid())
    {
      const std::string message = std::string(getNameOfClass()) + " Error: The 'Phases' Group for Z index " +
                                  EbsdStringUtils::numToString(z) + " could not be created." + k_HDF5Hint;
      progressMessage(message, 100);
      setErrorMessage(message);
      setErrorCondition(-600);
      return -1;
    }
    // A phase that cannot be written ends the import (its message is sent).
    if(writePhases(reader, phasesGroup.get()) < 0)
    {
      return -1;
    }
  }
  if(!writeHeaderAfterPhases(reader, header))
  {
    return -1;
  }
  const std::string& originalHeader = reader.getOriginalHeader();
  if(H5SliceWriting::writeValue(header, Ebsd::H5::OriginalHeader, originalHeader) < 0)
  {
    // The message gives the length of the original header instead of its text, which can run to
    // many lines.
    progressMessage(headerValueMessage("(" + EbsdStringUtils::numToString(static_cast<int>(originalHeader.size())) +
                                           " characters)",
                                       Ebsd::H5::OriginalHeader),
                    100);
    return -1;
  }
  if(!writeHeaderValue(header, Ebsd::H5::OriginalFile, filePath))
  {
    return -1;
  }
  headerGroup.close();

  H5ScopedId dataGroup;
  if(!createDataGroup(sliceGroup.get(), z, dataGroup))
  {
    return -1;
  }
  // Reached only when the header, the phases and the Data group are in place; each earlier failure
  // returns without this call.
  streamer.keepData();

  // The reader holds the header's count of points; never write more than it
  // allocated.
  const size_t count = pointCount(reader);
  // A scan without points is refused too. The message names the first column, so dataColumns()
  // must hold at least one name.
  if(count == 0 || count != reader.getNumberOfElements())
  {
    progressMessage(dataArrayMessage(columns.front()), 100);
    return -1;
  }
  // The columns the streamer could not write, if any.
  if(const std::string* failed =
         H5SliceWriting::writeReaderColumns(dataGroup.get(), source, columns, count, columnsWritten))
  {
    progressMessage(dataArrayMessage(*failed), 100);
    return -1;
  }
  // The streamer was given only the regular columns, so the extra ones are all written here.
  const std::vector<std::string> extra = extraDataColumns(reader);
  if(const std::string* failed = H5SliceWriting::writeReaderColumns(dataGroup.get(), source, extra, count))
  {
    progressMessage(dataArrayMessage(*failed), 100);
    return -1;
  }
  dataGroup.close();
  // On success the result is the status of closing the slice group; the failures above return -1.
  return sliceGroup.close();
}

// Finds the grid points for which the file held no data, has them stored as unindexed and corrects
// the columns that are already in the HDF5 file. False means that a column could not be rewritten.
bool EbsdImporter::storeUnsuppliedPoints(EbsdReader& reader, hid_t fileId, int z, const std::string& filePath,
                                         size_t columnsWritten)
{
  const size_t count = reader.getNumberOfElements();
  // Every flag starts at 1 and the reader sets those of the missing points to 0. With 100 grid
  // points and 97 supplied, three zeros remain and lacking is 3.
  std::vector<unsigned char> supplied(count, 1);
  reader.clearUnsuppliedPoints(supplied.data());
  const size_t lacking = static_cast<size_t>(std::count(supplied.begin(), supplied.end(), 0));
  if(lacking == 0)
  {
    return true;
  }
  std::string values;
  // Changes the values in the reader's memory and returns the names of the columns it touched;
  // values receives the text for the warning. Columns that are not in the file yet need nothing
  // more, as they are written later from this memory.
  const std::vector<std::string> changed = storeUnsuppliedAsUnindexed(reader, supplied.data(), values);
  reportWarning() << filePath << ": " << lacking << " of the " << count
                  << " points of the slice were not supplied by the file (it holds " << reader.getNumberOfPointsRead()
                  << " data points); they are stored as unindexed (" << values << ")";
  // The columns written while the scan was read hold the old values of
  // those points: they are written again.
  const std::vector<std::string>& columns = dataColumns();
  for(size_t i = 0; i < columnsWritten && i < columns.size(); ++i)
  {
    const std::string& name = columns[i];
    const void* data = reader.getPointerByName(name);
    // Skips columns the reader does not hold and those whose values did not change, which saves
    // rewriting a whole array for nothing.
    if(data == nullptr || std::find(changed.begin(), changed.end(), name) == changed.end())
    {
      continue;
    }
    // For z 12 and the column "Phi1" the path is "12/Data/Phi1", relative to the file.
    const std::string path = EbsdStringUtils::numToString(z) + "/" + Ebsd::H5::Data + "/" + name;
    // Everything but Int32 is written as float, so a streamed column of another type would need a
    // branch of its own here.
    const herr_t status = reader.getPointerType(name) == Ebsd::Int32
                              ? H5SliceWriting::overwriteArray(fileId, path, static_cast<const int*>(data), count)
                              : H5SliceWriting::overwriteArray(fileId, path, static_cast<const float*>(data), count);
    if(status < 0)
    {
      progressMessage(dataArrayMessage(name), 100);
      return false;
    }
  }
  return true;
}

void EbsdImporter::resetState()
{
  setCancel(false);
  setErrorCondition(0);
  setErrorMessage("");
}

// The reader's code survives only in the error condition. For a read result of -300, importFile
// returns -1 while the error condition is -300.
int EbsdImporter::readFailed(int code, const std::string& message)
{
  setErrorMessage(message);
  setErrorCondition(code);
  progressMessage(message, 100);
  return -1;
}

// On success both handles are open and belong to the caller. The slice group comes first because
// the header group is created inside it.
bool EbsdImporter::createSliceAndHeader(hid_t fileId, int z, Orvex::H5ScopedId& slice, Orvex::H5ScopedId& header)
{
  const std::string zName = EbsdStringUtils::numToString(z);
  const std::string prefix = std::string(getNameOfClass()) + " Error: ";
  slice = H5SliceWriting::createGroup(fileId, zName);
  if(!slice.valid())
  {
    setErrorMessage(prefix + "A Group for Z index " + zName + " could not be created." + k_HDF5Hint);
    // The group failures share numbers with the reader's codes: -500 and -600 can come from
    // either, and only the message tells them apart.
    setErrorCondition(-500);
    return false;
  }
  header = H5SliceWriting::createGroup(slice.get(), Ebsd::H5::Header);
  if(!header.valid())
  {
    const std::string message = prefix + "The 'Header' Group for Z index " + zName + " could not be created." + k_HDF5Hint;
    progressMessage(message, 100);
    // slice belongs to the caller, so it is closed here at once instead of staying open until the
    // caller's handle goes away.
    slice.close();
    setErrorMessage(message);
    setErrorCondition(-600);
    return false;
  }
  return true;
}

// The slice handle must still be open. On failure it is left open for the caller, and the error
// condition becomes -700.
bool EbsdImporter::createDataGroup(hid_t slice, int z, Orvex::H5ScopedId& data)
{
  data = H5SliceWriting::createGroup(slice, Ebsd::H5::Data);
  if(!data.valid())
  {
    const std::string message = std::string(getNameOfClass()) + " Error: The 'Data' Group for Z index " +
                                EbsdStringUtils::numToString(z) + " could not be created." + k_HDF5Hint + "\n";
    progressMessage(message, 100);
    setErrorMessage(message);
    setErrorCondition(-700);
    return false;
  }
  return true;
}
