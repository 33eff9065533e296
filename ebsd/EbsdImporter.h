#pragma once
// EbsdImporter: converts one scan file into one slice group of an open,
// writable .h5ebsd file. The driving program creates the file, writes the
// volume values at its root, calls importFile once per slice and closes the
// file; importers write nothing at the root.
//
// importFile returns 0 on success and -1 on any failure. Read errors and
// group-creation errors also set the error condition and message; failures to
// write single values or arrays are reported through progressMessage only.

#include <hdf5.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "H5Support/H5Scoped.h"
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
  // (by default standard output).
  virtual void progressMessage(const std::string& message, int progress)
  {
    reportInfo() << progress << "% " << message;
  }

  // Imports the scan file at filePath as slice group z of the file fileId.
  virtual int importFile(hid_t fileId, int z, const std::string& filePath) = 0;
  // Dimensions and steps of the last imported slice.
  virtual void getDims(int& x, int& y) = 0;
  virtual void getResolution(float& x, float& y) = 0;

  EbsdImporter(const EbsdImporter&) = delete;
  EbsdImporter& operator=(const EbsdImporter&) = delete;

protected:
  EbsdImporter() = default;

  // The steps both importers share; messages begin with getNameOfClass().
  // Clears the error condition, the error message and the cancel flag.
  void resetState();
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
};
