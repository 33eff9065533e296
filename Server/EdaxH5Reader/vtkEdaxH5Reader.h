#ifndef vtkEdaxH5Reader_h
#define vtkEdaxH5Reader_h
// vtkEdaxH5Reader: opens one scan of an EDAX OIM .h5 file as the .ang source
// does (vtkAngReader: the same blocks or image, arrays, angle unit, header
// properties, phases and Indexed mask), reading it with the library's
// EdaxH5Reader.
//
// ScanName picks the scan of a file of several ("Scan 2"); empty, or a name
// the file does not hold, opens the first. ScanNames lists the file's scans
// after an information pass. CanReadFile claims only HDF5 files of the EDAX
// layout, so that other .h5 files are left to the readers they belong to.

#include "OrvexEdaxH5ReaderModule.h" // export macro
#include "vtkAngReader.h"

#include <string>

class vtkStringArray;

class ORVEXEDAXH5READER_EXPORT vtkEdaxH5Reader : public vtkAngReader
{
public:
  static vtkEdaxH5Reader* New();
  vtkTypeMacro(vtkEdaxH5Reader, vtkAngReader)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The scan to open; empty (the default): the first.
  vtkSetStringMacro(ScanName);
  vtkGetStringMacro(ScanName);

  // The scans of the file, in the order of their numbers (after an
  // information pass; empty before).
  vtkStringArray* GetScanNames();

  // 1 when the file is HDF5 with the EDAX layout (" Manufacturer" and a scan
  // with EBSD/Data and EBSD/Header), 0 otherwise.
  int CanReadFile(const char* fileName);

protected:
  vtkEdaxH5Reader();
  ~vtkEdaxH5Reader() override;

  AngReader* NewScanReader() override;
  // Reads the header again when the scan changed, not only the file.
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  char* ScanName = nullptr;

private:
  vtkEdaxH5Reader(const vtkEdaxH5Reader&) = delete;
  void operator=(const vtkEdaxH5Reader&) = delete;

  // The scan read: ScanName when the file holds it, else the first.
  std::string ScanToRead() const;

  vtkStringArray* ScanNames = nullptr;
  std::string InformedScan;
};

#endif
