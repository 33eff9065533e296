#ifndef vtkCtfReader_h
#define vtkCtfReader_h

// vtkCtfReader: opens an HKL .ctf scan file.
//
// Output (OutputLayout 1, "Blocks", this class's default; the proxy's default
// is 0, "Image": one vtkImageData whose point arrays are the blocks below
// under their names, the phase as int32, EbsdOutputLayout): a
// vtkMultiBlockDataSet of vtkImageData blocks, one per column,
// named "Phi1", "Phi", "Phi2" (degrees), "MeanAngularDeviation", "PhaseData"
// (the phase number as a float), "X Position", "Y Position". Each block has
// one float point-data array "Data" (active scalars), origin (0, 0, 0),
// spacing (XStep, YStep, 1) and the extent of the pass. The positions stay in
// file order; the other columns are reoriented by the scan origin (default
// UpperRight: a half turn; the angles are not changed). The field data holds
// one unnamed vtkIntArray with the value 2 (degrees).
//
// The information pass reads the header only, publishes whole extent, origin
// and spacing and keeps XStep, YStep, XCells (NumOddCols) and YCells
// (NumRows); while the file name stays the same it returns at once. The data
// pass reads the whole file. Asked for one piece of several (pvserver or
// pvbatch under MPI), it gives that piece's rows, and parses only their data
// lines (EbsdReader::setRowRange), on the threads ThreadBudget gives a pass.

#include "OrvexCtfReaderModule.h" // export macro
#include "vtkMultiBlockDataSetAlgorithm.h"

class CtfReader;

class ORVEXCTFREADER_EXPORT vtkCtfReader : public vtkMultiBlockDataSetAlgorithm
{
public:
  static vtkCtfReader* New();
  vtkTypeMacro(vtkCtfReader, vtkMultiBlockDataSetAlgorithm)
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

  // The .ctf file. Default: none.
  vtkSetStringMacro(FileName);
  vtkGetStringMacro(FileName);

  // The output's layout (EbsdOutputLayout): 0 Image, one vtkImageData with
  // one named point array per column; 1 Blocks, the multi-block of one image
  // per column. Default here: 1 (Blocks), the output this class always gave;
  // the proxy's default is Image.
  vtkSetClampMacro(OutputLayout, int, 0, 1);
  vtkGetMacro(OutputLayout, int);

  // Header values of the last pass (0 before the first): XStep, YStep,
  // XCells as NumOddCols, YCells as NumRows.
  vtkSetMacro(XStep, float);
  vtkGetMacro(XStep, float);
  vtkSetMacro(YStep, float);
  vtkGetMacro(YStep, float);
  vtkSetMacro(NumOddCols, int);
  vtkGetMacro(NumOddCols, int);
  vtkSetMacro(NumRows, int);
  vtkGetMacro(NumRows, int);

  // The data lines the last data pass parsed (0 before the first): under
  // MPI a rank parses only those of its piece's rows (and, when the scan
  // origin turns the rows, those of the rows its positions come from).
  vtkGetMacro(NumberOfLinesParsed, vtkIdType);

protected:
  vtkCtfReader();
  ~vtkCtfReader() override;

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

  // Whole extent from the header values: NumRows rows of NumOddCols points;
  // all zero when NumOddCols < 1. Returns 1.
  int SetPipelineWholeExtent(int extent[6]);

  // A new library reader of the passes (the caller owns it): a CtfReader;
  // the sources of files of the same columns (the Oxford binary and HDF5
  // maps) give theirs.
  virtual CtfReader* NewScanReader();

  char* FileName = nullptr;
  char* CurrentFileName = nullptr;
  int UpperRight = 1;
  int UpperLeft = 0;
  int LowerLeft = 0;
  int LowerRight = 0;
  int NoTransform = 0;
  int OutputLayout = 1;
  float XStep = 0.0f;
  float YStep = 0.0f;
  int NumOddCols = 0;
  int NumRows = 0;

  vtkIdType NumberOfLinesParsed = 0;
  // The last information pass failed (under MPI the data pass then runs
  // only to take part in the ranks' exchange: FailedInformation).
  bool InformationFailed = false;

private:
  vtkCtfReader(const vtkCtfReader&) = delete;
  void operator=(const vtkCtfReader&) = delete;

  template <typename Reader>
  void CopyHeaderValues(const Reader& reader);
};

#endif
