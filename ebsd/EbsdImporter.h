#pragma once
// EbsdImporter: converts one scan file into one slice group of an open,
// writable .h5ebsd file. The driving program creates the file, writes the
// volume values at its root, calls importFile once per slice and closes the
// file; importers write nothing at the root.
//
// importFile returns 0 on success and -1 on any failure. Read errors and
// group-creation errors also set the error condition and message; failures to
// write single values, phases or arrays are reported through progressMessage
// only.
//
// importFile is the one import of both formats: read the scan (writing its
// columns while it is parsed), then the slice group, the header values, the
// phases, the original header and file name, and the columns. The format
// classes supply the reader, the column list, the point count, their header
// values and their phases.

#include <hdf5.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "H5Support/H5Scoped.h"
#include "ebsd/EbsdReader.h"
#include "common/MessageSink.h"

class EbsdImporter : public Orvex::MessageReporter
{
public:
  using Pointer = std::shared_ptr<EbsdImporter>;

  virtual const char* getNameOfClass() const { return "EbsdImporter"; }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("EbsdImporter", name) == 0 ? 1 : 0; }
  virtual int IsA(const char* name) { return IsTypeOf(name); }
  virtual ~EbsdImporter() = default;

  virtual void setErrorMessage(const std::string& message) { m_ErrorMessage = message; }
  virtual std::string getErrorMessage() { return m_ErrorMessage; }
  virtual void setErrorCondition(int condition) { m_ErrorCondition = condition; }
  virtual int getErrorCondition() { return m_ErrorCondition; }
  // The cancel flag is only stored; importFile does not consult it.
  virtual void setCancel(bool cancel) { m_Cancel = cancel; }
  virtual bool getCancel() { return m_Cancel; }

  // Whether importFile writes the data columns while the scan is still
  // being read, on a second thread (true, the default), or after the read
  // on the calling thread alone. The file, the messages and the results are
  // the same either way; HDF5 is never called from two threads at once.
  void setWriteWhileReading(bool value) { m_WriteWhileReading = value; }
  bool getWriteWhileReading() const { return m_WriteWhileReading; }

  // Threads that parse each scan (EbsdReader::setNumThreads: 1, the
  // default, the calling thread alone; 0 or less every hardware thread).
  // The file, the messages and the results do not depend on it.
  void setNumThreads(int n) { m_NumThreads = n; }
  int getNumThreads() const { return m_NumThreads; }

  // Sends progress, "% " and the message as one line to the message sink
  // (by default standard output), or the message and progress to the
  // progress callback when one is set (setProgressCallback).
  virtual void progressMessage(const std::string& message, int progress)
  {
    if(m_Progress)
    {
      m_Progress(message, progress);
      return;
    }
    reportInfo() << progress << "% " << message;
  }
  // Takes the progress messages instead of the message sink (which keeps the
  // messages of the reader); empty (the default) leaves them to the sink.
  using ProgressCallback = std::function<void(const std::string& message, int progress)>;
  void setProgressCallback(ProgressCallback callback) { m_Progress = std::move(callback); }

  // Imports the scan file at filePath as slice group z of the file fileId.
  virtual int importFile(hid_t fileId, int z, const std::string& filePath);
  // Dimensions and steps of the last imported slice.
  virtual void getDims(int& x, int& y) = 0;
  virtual void getResolution(float& x, float& y) = 0;

  // The message of a reader result code (what readFile of either format
  // returns), beginning with getNameOfClass(); "… Unknown error." for a
  // code no reader returns.
  std::string readResultMessage(int code) const;

  EbsdImporter(const EbsdImporter&) = delete;
  EbsdImporter& operator=(const EbsdImporter&) = delete;

protected:
  EbsdImporter() = default;

  // ---- the format's steps ----------------------------------------------
  // A new reader of the format.
  virtual std::unique_ptr<EbsdReader> newReader() const = 0;
  // "Ang" or "Ctf", for the messages.
  virtual const char* formatName() const = 0;
  // The data columns, in the layout's order.
  virtual const std::vector<std::string>& dataColumns() const = 0;
  // Columns of the scan read beyond those (an .ang file's columns past the
  // tenth), written after them, each an array like theirs.
  virtual std::vector<std::string> extraDataColumns(EbsdReader& reader) const
  {
    (void)reader;
    return {};
  }
  // The number of points of every column by the reader's header; 0 when the
  // header gives none.
  virtual size_t pointCount(EbsdReader& reader) const = 0;
  // Gives up the reader's column `name` (null when it holds none).
  virtual void* releaseColumn(EbsdReader& reader, const std::string& name) const = 0;
  // The header values written before and after the "Phases" group, in the
  // layout's order; false after the message of the value that failed.
  virtual bool writeHeaderBeforePhases(EbsdReader& reader, hid_t header) = 0;
  virtual bool writeHeaderAfterPhases(EbsdReader& reader, hid_t header) = 0;
  // One group per phase under phasesGroup; negative after a message.
  virtual int writePhases(EbsdReader& reader, hid_t phasesGroup) = 0;
  // Gives every point n of the read with supplied[n] == 0 (a point the file
  // did not supply: EbsdReader::clearUnsuppliedPoints) the values by which
  // the format marks a point unindexed. Returns the names of the columns it
  // changed and, in values, what those values are, for the message.
  virtual std::vector<std::string> storeUnsuppliedAsUnindexed(EbsdReader& reader, const unsigned char* supplied,
                                                              std::string& values) = 0;

  // ---- helpers of the steps --------------------------------------------
  // "<class> Error: Could not write <format> Header value '<value>' to the
  // HDF5 file with data set name '<name>'" and an end of line.
  std::string headerValueMessage(const std::string& value, const std::string& name) const;
  // The same for an array: "… Could not write <format> Data array for …".
  std::string dataArrayMessage(const std::string& name) const;
  // Writes one header value at loc; false after its message went to
  // progressMessage.
  bool writeHeaderValue(hid_t loc, const std::string& name, int value);
  bool writeHeaderValue(hid_t loc, const std::string& name, float value);
  bool writeHeaderValue(hid_t loc, const std::string& name, const std::string& value);
  // Writes a list as an array unless it is empty; false after its message.
  bool writeListValue(hid_t loc, const std::string& name, const std::vector<float>& values);
  bool writeListValue(hid_t loc, const std::string& name, const std::vector<int>& values);

  // Clears the error condition, the error message and the cancel flag.
  void resetState();
  // After a read: stores the points the file did not supply as unindexed
  // (storeUnsuppliedAsUnindexed) in the reader's columns and in those of
  // names[0, columnsWritten) already in slice z's "Data" group, and says so
  // in a warning that names the file and the number of points. False after
  // the message of a column that cannot be written again.
  bool storeUnsuppliedPoints(EbsdReader& reader, hid_t fileId, int z, const std::string& filePath,
                             size_t columnsWritten);
  // Records a read failure of the scan (condition code, message, progress
  // message); returns -1.
  int readFailed(int code, const std::string& message);
  // Creates (or opens) slice group z and its "Header" group. False after
  // setting condition -500 or -600.
  bool createSliceAndHeader(hid_t fileId, int z, Orvex::H5ScopedId& slice, Orvex::H5ScopedId& header);
  // Creates (or opens) "Data" in the slice group. False after setting -700.
  bool createDataGroup(hid_t slice, int z, Orvex::H5ScopedId& data);

private:
  std::string m_ErrorMessage;
  int m_ErrorCondition = 0;
  bool m_Cancel = false;
  bool m_WriteWhileReading = true;
  int m_NumThreads = 1;
  ProgressCallback m_Progress;
};
