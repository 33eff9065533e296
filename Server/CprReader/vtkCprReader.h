#ifndef vtkCprReader_h
#define vtkCprReader_h
// vtkCprReader: opens an Oxford Instruments .cpr/.crc map as the .ctf source
// does (vtkCtfReader: the same blocks or image, arrays, angle unit, header
// properties, phases and Indexed mask; the angles, which the file holds in
// radians, in degrees), reading it with the library's CprReader.

#include "OrvexCprReaderModule.h" // export macro
#include "vtkCtfReader.h"

class ORVEXCPRREADER_EXPORT vtkCprReader : public vtkCtfReader
{
public:
  static vtkCprReader* New();
  vtkTypeMacro(vtkCprReader, vtkCtfReader)
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkCprReader() = default;
  ~vtkCprReader() override = default;

  CtfReader* NewScanReader() override;

private:
  vtkCprReader(const vtkCprReader&) = delete;
  void operator=(const vtkCprReader&) = delete;
};

#endif
