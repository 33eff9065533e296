#ifndef vtkH5EbsdVolumeReader_h
#define vtkH5EbsdVolumeReader_h

// vtkH5EbsdVolumeReader: opens an .h5ebsd volume (a stack of .ang or .ctf
// slices).
//
// Output (OutputLayout 1, "Blocks", this class's default; the proxy's default
// is 0, "Image": one 3D vtkImageData whose point arrays are the blocks below
// under their names, the phase as int32, "Good Voxels" beside them,
// EbsdOutputLayout): the blocks of the scan source of the volume's manufacturer, in its
// order and with its names ("Phi1", "Phi", "Phi2", "Image Quality",
// "Confidence Index", "Phase", "X Position", "Y Position" for TSL slices;
// "Phi1", "Phi", "Phi2", "MeanAngularDeviation", "PhaseData", "X Position",
// "Y Position", "BandContrast" for HKL slices), each a vtkImageData of Max X Points x Max Y
// Points x (slices read) points with one float point-data array "Data" (the
// active scalars), spacing (X, Y, Z Resolution) and the angle-unit marker of
// that source in the field data (1 radians, 2 degrees), followed, as the scan
// sources give them, by the block "Indexed" and the phases of the first slice
// in the field data (Server/ScanSource/EbsdScanPhases.h), and by the int
// array "Slice Indices": the file's slice index of every layer of the
// output, as read. Layer 0 is ZStart
// when the file stacks its slices low to high, ZEnd when high to low; the
// origin puts each layer at its height in the whole stack. Each slice is read
// as the file's RotateSlice and ReorderArray flags say (as the library's
// volume loaders read it); values are the slices' own.
//
// With quality filters ("Confidence Index>0.1", the texts of orvex volume
// --filter; a voxel is good when every filter passes it) the phase block
// carries a second point array "Good Voxels" (unsigned char, 1 good, 0 bad
// or not covered by a slice); without filters there is no such array.
//
// The information pass reads the volume values (again only when the file
// name changed) and publishes the whole extent of the slice range; a range
// outside the file's slices is an error. Asked for one piece of several
// (pvserver or pvbatch under MPI), the data pass reads only the slices of
// that piece: pieces split the layers, neighbouring pieces share one layer.
// Progress moves per slice; an abort is honoured between slices and fails
// the pass with an error and an empty output.

#include "OrvexH5EbsdVolumeReaderModule.h" // export macro
#include "vtkMultiBlockDataSetAlgorithm.h"

#include <string>
#include <vector>

class vtkStringArray;

class ORVEXH5EBSDVOLUMEREADER_EXPORT vtkH5EbsdVolumeReader : public vtkMultiBlockDataSetAlgorithm
{
public:
  static vtkH5EbsdVolumeReader* New();
  vtkTypeMacro(vtkH5EbsdVolumeReader, vtkMultiBlockDataSetAlgorithm)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The .h5ebsd file. Default: none.
  vtkSetStringMacro(FileName);
  vtkGetStringMacro(FileName);

  // The output's layout (EbsdOutputLayout): 0 Image, one vtkImageData with
  // one named point array per column; 1 Blocks, the multi-block of one image
  // per column. Default here: 1 (Blocks), the output this class always gave;
  // the proxy's default is Image.
  vtkSetClampMacro(OutputLayout, int, 0, 1);
  vtkGetMacro(OutputLayout, int);

  // The slices to read, as slice indices of the file (both included). The
  // defaults, the smallest and the largest int, stand for the first and the
  // last slice of the file; any other value outside the file's slices is an
  // error of the information pass.
  vtkSetMacro(ZStart, int);
  vtkGetMacro(ZStart, int);
  vtkSetMacro(ZEnd, int);
  vtkGetMacro(ZEnd, int);

  // Quality filters, each "COLUMN<VALUE", "COLUMN>VALUE" or "COLUMN=VALUE".
  void AddQualityFilter(const char* text);
  void RemoveAllQualityFilters();
  int GetNumberOfQualityFilters() const { return static_cast<int>(this->QualityFilters.size()); }
  const char* GetQualityFilter(int index) const;

  // Volume values of the last information pass (0, empty before one):
  // Max X Points, Max Y Points and the number of slices of the file; the X,
  // Y and Z resolutions; ZStartIndex and ZEndIndex.
  vtkGetVector3Macro(Dimensions, int);
  vtkGetVector3Macro(Resolution, double);
  vtkGetVector2Macro(SliceRange, int);
  // "Low To High", "High To Low" or "Unknown".
  vtkGetStringMacro(StackingOrder);
  vtkGetStringMacro(Manufacturer);
  vtkGetMacro(RotateSlice, int);
  vtkGetMacro(ReorderArray, int);
  vtkGetMacro(AlignEulers, int);
  // One entry per phase of the first slice: "INDEX NAME (LAUE GROUP)".
  vtkStringArray* GetPhases();

protected:
  vtkH5EbsdVolumeReader();
  ~vtkH5EbsdVolumeReader() override;

  int FillOutputPortInformation(int port, vtkInformation* info) override;
  // Makes the output of the chosen layout.
  int RequestDataObject(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  char* FileName = nullptr;
  int OutputLayout = 1;
  int ZStart;
  int ZEnd;
  int Dimensions[3] = { 0, 0, 0 };
  double Resolution[3] = { 0.0, 0.0, 0.0 };
  int SliceRange[2] = { 0, 0 };
  char* StackingOrder = nullptr;
  char* Manufacturer = nullptr;
  int RotateSlice = 0;
  int ReorderArray = 0;
  int AlignEulers = 0;

private:
  vtkH5EbsdVolumeReader(const vtkH5EbsdVolumeReader&) = delete;
  void operator=(const vtkH5EbsdVolumeReader&) = delete;

  struct Internals;
  Internals* Internal;
  std::vector<std::string> QualityFilters;

  // Reads the volume values when the file name changed; false after an
  // error.
  bool ReadVolumeValues();
  // The slice range asked for, checked against the file; false after an
  // error.
  bool SelectedRange(int& first, int& last);
};

#endif
