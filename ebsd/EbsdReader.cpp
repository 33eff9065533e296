#include "ebsd/EbsdReader.h"

bool EbsdReader::pointCountFitsFile(uint64_t count, uint64_t fileSize) const
{
  if(count <= fileSize)
  {
    return true;
  }
  std::cout << "The header of " << getFileName() << " gives " << count << " points, more than its " << fileSize
            << " bytes can hold." << std::endl;
  return false;
}
