#ifndef vtkScanMapRepresentation_h
#define vtkScanMapRepresentation_h

#include "OrvexScanMapModule.h" // export macro
#include "vtkImageSliceRepresentation.h"

#include <string>
#include <vector>

class vtkImageData;

// The "Block Slice" representation: an image slice of one block of a
// multi-block of images (a scan source's output), chosen by the
// representation's block selectors (the first selected image block). Only
// that block is drawn and only it reaches the view: no geometry is extracted
// from the other blocks. An image input is sliced as the "Slice"
// representation slices it.
class ORVEXSCANMAP_EXPORT vtkScanMapRepresentation : public vtkImageSliceRepresentation
{
public:
  static vtkScanMapRepresentation* New();
  vtkTypeMacro(vtkScanMapRepresentation, vtkImageSliceRepresentation)

  // The selectors of the block to draw (paths of the data assembly named
  // "Hierarchy", e.g. "//ImageQuality"), shared with the Surface's.
  void AddBlockSelector(const char* selector);
  void RemoveAllBlockSelectors();

  // The sliced block, not the whole input: what the view draws and what the
  // colour array lists and ranges describe.
  vtkDataObject* GetRenderedDataObject(int port) override;

protected:
  vtkScanMapRepresentation();
  ~vtkScanMapRepresentation() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

private:
  vtkScanMapRepresentation(const vtkScanMapRepresentation&) = delete;
  void operator=(const vtkScanMapRepresentation&) = delete;

  // The first selected image block of a composite input (this rank's piece
  // of it; null where the rank holds none).
  vtkImageData* SelectedBlock(vtkDataObject* input);

  std::vector<std::string> BlockSelectors;
};

#endif
