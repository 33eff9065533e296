#ifndef vtkScanMapRepresentation_h
#define vtkScanMapRepresentation_h

#include "OrvexScanMapModule.h" // export macro
#include "vtkImageSliceRepresentation.h"
#include "vtkSmartPointer.h" // the colour array's image

#include <string>
#include <vector>

class vtkImageData;

// The "Block Slice" representation: an image slice of one block of a
// multi-block of images (a scan source's output), chosen by the
// representation's block selectors (the first selected image block). Only
// that block is drawn and only it reaches the view: no geometry is extracted
// from the other blocks. An image input is sliced as the "Slice"
// representation slices it.
//
// Either way the slice is made of the image's colour array alone (the array
// coloured by, its values shared, not copied): the image slice mapper copies
// every array of what it is given into the slice it draws, and a scan's
// image carries a dozen arrays of which the picture shows one. Where client
// and server both have the plugin, ParaView's "Slice" representation is
// made of this class too (Server/ScanMap/ScanMap.xml).
class ORVEXSCANMAP_EXPORT vtkScanMapRepresentation : public vtkImageSliceRepresentation
{
public:
  static vtkScanMapRepresentation* New();
  vtkTypeMacro(vtkScanMapRepresentation, vtkImageSliceRepresentation)

  // The colour array (as the superclass takes it), which the slice keeps.
  void SetInputArrayToProcess(
    int idx, int port, int connection, int fieldAssociation, const char* name) override;
  void SetInputArrayToProcess(
    int idx, int port, int connection, int fieldAssociation, int fieldAttributeType) override
  {
    this->Superclass::SetInputArrayToProcess(
      idx, port, connection, fieldAssociation, fieldAttributeType);
  }
  void SetInputArrayToProcess(int idx, vtkInformation* info) override
  {
    this->Superclass::SetInputArrayToProcess(idx, info);
  }
  void SetInputArrayToProcess(int idx, int port, int connection, const char* fieldAssociation,
    const char* attributeTypeorName) override
  {
    this->Superclass::SetInputArrayToProcess(
      idx, port, connection, fieldAssociation, attributeTypeorName);
  }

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

  // The image's structure, field data and colour array only (shared).
  vtkSmartPointer<vtkImageData> ColourArrayOnly(vtkImageData* image) const;

  // Slices the image as the superclass does, of ColourArrayOnly(image),
  // with the whole extent given (over every rank's piece).
  int SliceOf(vtkImageData* image, const int wholeExtent[6], vtkInformation* request,
    vtkInformationVector* outputVector);

  std::vector<std::string> BlockSelectors;
  std::string ColourArray;
  int ColourAssociation = -1;
};

#endif
