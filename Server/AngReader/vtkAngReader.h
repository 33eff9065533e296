#ifndef vtkAngReader_h
#define vtkAngReader_h

// vtkAngReader: opens a TSL/OIM .ang scan file.
//
// Output (OutputLayout 1, "Blocks", this class's default; the proxy's default
// is 0, "Image": one vtkImageData whose point arrays are the blocks below
// under their names, the phase as int32, EbsdOutputLayout): a
// vtkMultiBlockDataSet of 8 vtkImageData blocks, one per column,
// named "Phi1", "Phi", "Phi2" (radians), "Image Quality", "Confidence Index",
// "Phase" (the phase number as a float), "X Position", "Y Position". Each
// block has one float point-data array "Data" (active scalars), origin
// (0, 0, 0), spacing (XSTEP, YSTEP, 1) and the extent of the pass. The
// positions stay in file order; the other columns are reoriented by the scan
// origin (default UpperRight: a half turn and phi1 aligned by -90 degrees).
// The field data holds one unnamed vtkIntArray with the value 1 (radians).
//
// The information pass reads the header only, publishes whole extent, origin
// and spacing and keeps the header values (the Get accessors of TEMpixPerum to
// ScanID); while the file name stays the same it returns at once. The data
// pass reads the whole file. Asked for one piece of several (pvserver or
// pvbatch under MPI), it gives that piece's rows, and parses only their data
// lines (EbsdReader::setRowRange; a hexagonal scan's rows of its square
// image), on the threads ThreadBudget gives a pass.
//
// A hexagonal scan (Grid "HexGrid") is given as its square image (the
// library's conversion, ebsd/TSL/AngGrid.h): max(2 NumOddCols - 1,
// 2 NumEvenCols) columns of NumRows rows, spacing (XSTEP / 2, YSTEP, 1),
// every block as for a square scan, the scan origin applied to the image; X
// and Y Position hold each image point's own coordinates. The header values
// stay those of the file.

#include "OrvexAngReaderModule.h" // export macro
#include "vtkMultiBlockDataSetAlgorithm.h"

class AngReader;

class ORVEXANGREADER_EXPORT vtkAngReader : public vtkMultiBlockDataSetAlgorithm
{
public:
  static vtkAngReader* New();
  vtkTypeMacro(vtkAngReader, vtkMultiBlockDataSetAlgorithm)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Scan origin; the first of UpperRight, UpperLeft, LowerLeft, LowerRight
  // that is 1 decides the reorientation, none of them leaves the data as in
  // the file. Defaults: UpperRight 1, the others 0.
  vtkSetMacro(UpperRight, int);
  vtkGetMacro(UpperRight, int);
  vtkSetMacro(UpperLeft, int);
  vtkGetMacro(UpperLeft, int);
  vtkSetMacro(LowerLeft, int);
  vtkGetMacro(LowerLeft, int);
  vtkSetMacro(LowerRight, int);
  vtkGetMacro(LowerRight, int);

  // Kept for the panel, which keeps it exclusive with the origin settings;
  // the reading does not consult it. Default: 0.
  vtkSetMacro(NoTransform, int);
  vtkGetMacro(NoTransform, int);

  // The .ang file. Default: none.
  vtkSetStringMacro(FileName);
  vtkGetStringMacro(FileName);

  // The output's layout (EbsdOutputLayout): 0 Image, one vtkImageData with
  // one named point array per column; 1 Blocks, the multi-block of one image
  // per column. Default here: 1 (Blocks), the output this class always gave;
  // the proxy's default is Image.
  vtkSetClampMacro(OutputLayout, int, 0, 1);
  vtkGetMacro(OutputLayout, int);

  // Header values of the last pass (0 or null before the first).
  vtkSetMacro(TEMpixPerum, float);
  vtkGetMacro(TEMpixPerum, float);
  vtkSetMacro(XStar, float);
  vtkGetMacro(XStar, float);
  vtkSetMacro(YStar, float);
  vtkGetMacro(YStar, float);
  vtkSetMacro(ZStar, float);
  vtkGetMacro(ZStar, float);
  vtkSetMacro(WorkingDistance, float);
  vtkGetMacro(WorkingDistance, float);
  vtkSetStringMacro(Grid);
  vtkGetStringMacro(Grid);
  vtkSetMacro(XStep, float);
  vtkGetMacro(XStep, float);
  vtkSetMacro(YStep, float);
  vtkGetMacro(YStep, float);
  vtkSetMacro(NumOddCols, int);
  vtkGetMacro(NumOddCols, int);
  vtkSetMacro(NumEvenCols, int);
  vtkGetMacro(NumEvenCols, int);
  vtkSetMacro(NumRows, int);
  vtkGetMacro(NumRows, int);
  vtkSetStringMacro(OIMOperator);
  vtkGetStringMacro(OIMOperator);
  vtkSetStringMacro(SampleID);
  vtkGetStringMacro(SampleID);
  vtkSetStringMacro(ScanID);
  vtkGetStringMacro(ScanID);

  // The data lines the last data pass parsed (0 before the first): under
  // MPI a rank parses only those of its piece's rows (and, when the scan
  // origin turns the rows, those of the rows its positions come from).
  vtkGetMacro(NumberOfLinesParsed, vtkIdType);

protected:
  vtkAngReader();
  ~vtkAngReader() override;

  // The file whose header the last information pass read.
  vtkSetStringMacro(CurrentFileName);
  vtkGetStringMacro(CurrentFileName);

  int FillOutputPortInformation(int port, vtkInformation* info) override;
  // Makes the output of the chosen layout.
  int RequestDataObject(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  // Whole extent from the header values: the image of the grid (angGridSize:
  // NumRows rows of NumEvenCols points for a square grid, of the square
  // image's width for a hexagonal one), all zero for a grid that is neither or
  // has unusable column counts. Returns -200 when NumRows < 1, 1 otherwise.
  int SetPipelineWholeExtent(int extent[6]);
  // The image's x spacing: XStep, or XStep / 2 for a hexagonal grid.
  double ImageXStep() const;

  // A new library reader of the passes (the caller owns it): an AngReader;
  // the sources of files of the same columns (EDAX OIM .h5) give theirs.
  virtual AngReader* NewScanReader();

  char* FileName = nullptr;
  char* CurrentFileName = nullptr;
  int UpperRight = 1;
  int UpperLeft = 0;
  int LowerLeft = 0;
  int LowerRight = 0;
  int NoTransform = 0;
  int OutputLayout = 1;
  float TEMpixPerum = 0.0f;
  float XStar = 0.0f;
  float YStar = 0.0f;
  float ZStar = 0.0f;
  float WorkingDistance = 0.0f;
  char* Grid = nullptr;
  float XStep = 0.0f;
  float YStep = 0.0f;
  int NumOddCols = 0;
  int NumEvenCols = 0;
  int NumRows = 0;
  char* OIMOperator = nullptr;
  char* SampleID = nullptr;
  char* ScanID = nullptr;

  vtkIdType NumberOfLinesParsed = 0;
  // The last information pass failed (under MPI the data pass then runs
  // only to take part in the ranks' exchange: FailedInformation).
  bool InformationFailed = false;

private:
  vtkAngReader(const vtkAngReader&) = delete;
  void operator=(const vtkAngReader&) = delete;

  template <typename Reader>
  void CopyHeaderValues(const Reader& reader);
};

#endif
