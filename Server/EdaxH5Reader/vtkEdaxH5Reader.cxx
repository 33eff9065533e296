/*
 * Lists the scans of an HDF5 file and steers the inherited .ang reading to one of them. The
 * information pass fills ScanNames first, because ScanToRead accepts a wanted name only when that
 * list holds it. NewScanReader asks ScanToRead again, so it depends on the list the latest pass
 * left. InformedScan keeps the scan of the last successful pass and shows when the inherited
 * header values belong to another scan.
 */
#include "vtkEdaxH5Reader.h"

#include "Server/ScanSource/EbsdScanSource.h" // AssignText
#include "ebsd/TSL/EdaxH5Reader.h"          // the library reader

#include "vtkObjectFactory.h" // vtkStandardNewMacro
#include "vtkStringArray.h"   // ScanNames

#include <algorithm>
#include <vector>

vtkStandardNewMacro(vtkEdaxH5Reader);

//------------------------------------------------------------------------------
vtkEdaxH5Reader::vtkEdaxH5Reader()
  : ScanNames(vtkStringArray::New())
{
}

vtkEdaxH5Reader::~vtkEdaxH5Reader()
{
  delete[] this->ScanName;
  this->ScanName = nullptr;
  this->ScanNames->Delete();
}

//------------------------------------------------------------------------------
void vtkEdaxH5Reader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "ScanName: " << (this->ScanName ? this->ScanName : "(first)") << "\n";
}

//------------------------------------------------------------------------------
vtkStringArray* vtkEdaxH5Reader::GetScanNames()
{
  return this->ScanNames;
}

//------------------------------------------------------------------------------
int vtkEdaxH5Reader::CanReadFile(const char* fileName)
{
  return fileName && EdaxH5Reader::isEdaxFile(fileName) ? 1 : 0;
}

//------------------------------------------------------------------------------
std::string vtkEdaxH5Reader::ScanToRead() const
{
  const std::string wanted = this->ScanName ? this->ScanName : "";
  for (vtkIdType i = 0; i < this->ScanNames->GetNumberOfValues(); ++i)
  {
    if (this->ScanNames->GetValue(i) == wanted)
    {
      return wanted;
    }
  }
  return std::string(); // the first
}

//------------------------------------------------------------------------------
AngReader* vtkEdaxH5Reader::NewScanReader()
{
  auto* reader = new EdaxH5Reader;
  reader->setScanName(this->ScanToRead());
  return reader;
}

//------------------------------------------------------------------------------
int vtkEdaxH5Reader::RequestInformation(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  // The scans of the file, then the header of the one to read (again when
  // it is another than the last pass read).
  this->ScanNames->Reset();
  // Without a file name the list stays empty, and ScanToRead then gives an empty name.
  if (this->FileName)
  {
    for (const std::string& name : EdaxH5Reader::getScanNames(this->FileName))
    {
      this->ScanNames->InsertNextValue(name);
    }
  }
  const std::string scan = this->ScanToRead();
  if (scan != this->InformedScan)
  {
    // The same file with another scan would look already read, so the remembered file name is
    // dropped.
    EbsdScanSource::AssignText(this->CurrentFileName, nullptr);
  }
  const int result = this->Superclass::RequestInformation(request, inputVector, outputVector);
  if (result)
  {
    // Stored only on success: if "Scan 1" was read and "Scan 2" then fails, this stays "Scan 1",
    // and the next try for "Scan 2" drops the file name again.
    this->InformedScan = scan;
  }
  return result;
}
