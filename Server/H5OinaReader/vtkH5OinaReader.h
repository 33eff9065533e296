#ifndef vtkH5OinaReader_h
#define vtkH5OinaReader_h
// vtkH5OinaReader: opens an Oxford Instruments .h5oina map as the .ctf source
// does (vtkCtfReader: the same blocks or image, arrays, angle unit, header
// properties, phases and Indexed mask; the angles, which the file holds in
// radians, in degrees), reading it with the library's H5OinaReader.

#include "OrvexH5OinaReaderModule.h" // export macro
#include "vtkCtfReader.h"

class ORVEXH5OINAREADER_EXPORT vtkH5OinaReader : public vtkCtfReader
{
public:
  static vtkH5OinaReader* New();
  vtkTypeMacro(vtkH5OinaReader, vtkCtfReader)
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkH5OinaReader() = default;
  ~vtkH5OinaReader() override = default;

  CtfReader* NewScanReader() override;

private:
  vtkH5OinaReader(const vtkH5OinaReader&) = delete;
  void operator=(const vtkH5OinaReader&) = delete;
};

#endif
