/*
 * Plugs the library's H5OinaReader into the inherited .ctf source, whose pipeline code then does
 * the rest.
 */
#include "vtkH5OinaReader.h"

#include "ebsd/HKL/H5OinaReader.h" // the library reader

#include "vtkObjectFactory.h" // vtkStandardNewMacro

vtkStandardNewMacro(vtkH5OinaReader);

//------------------------------------------------------------------------------
void vtkH5OinaReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
CtfReader* vtkH5OinaReader::NewScanReader()
{
  // Built anew on each call and returned by raw pointer.
  return new H5OinaReader;
}
