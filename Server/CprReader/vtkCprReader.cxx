/*
 * Reads .cpr/.crc maps through the passes inherited from vtkCtfReader, replacing only the reader
 * they work with; those passes own and delete it.
 */
#include "vtkCprReader.h"

#include "ebsd/HKL/CprReader.h" // the library reader

#include "vtkObjectFactory.h" // vtkStandardNewMacro

vtkStandardNewMacro(vtkCprReader);

//------------------------------------------------------------------------------
void vtkCprReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
CtfReader* vtkCprReader::NewScanReader()
{
  return new CprReader;
}
