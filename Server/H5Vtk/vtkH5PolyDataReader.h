/**
 * @class   vtkH5PolyDataReader
 * @brief   Reads the poly data stored at `HDFPath` of an HDF5 file.
 *
 * The group must carry "VTK_DATA_OBJECT" = "VTK_POLYDATA". Points, the cell
 * datasets "VERTICES", "LINES", "POLYGONS" and "TRIANGLE_STRIPS", and the
 * "FIELD_DATA", "CELL_DATA" and "POINT_DATA" groups are read (see
 * vtkH5DataReader). The file is opened read-only for each data pass;
 * `HDFError` keeps the HDF5 status of the last pass (negative when the file
 * could not be opened). Under several pieces the data come on piece 0.
 */
#ifndef vtkH5PolyDataReader_h
#define vtkH5PolyDataReader_h

#include "OrvexH5VtkModule.h" // export macro
#include "vtkH5DataReader.h"

#include <string> // paths

class vtkCellArray;
class vtkPolyData;

class ORVEXH5VTK_EXPORT vtkH5PolyDataReader : public vtkH5DataReader
{
public:
  static vtkH5PolyDataReader* New();
  vtkTypeMacro(vtkH5PolyDataReader, vtkH5DataReader)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** Path of the data-object group, for example "/1". No default. */
  vtkSetStringMacro(HDFPath);
  vtkGetStringMacro(HDFPath);

  /** HDF5 status of the last data pass (0 after a clean pass). Initially 0. */
  vtkSetMacro(HDFError, int);
  vtkGetMacro(HDFError, int);

  /** The output as poly data. */
  vtkPolyData* GetOutput();
  vtkPolyData* GetOutput(int port);
  void SetOutput(vtkPolyData* output);

protected:
  vtkH5PolyDataReader();
  ~vtkH5PolyDataReader() override;

  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  /** The poly data at `path` as a new object (the caller releases it), or null. */
  virtual vtkPolyData* loadPolyData(hid_t fileId, const std::string& path);

  /** Fills `cells` from the cell dataset `name`; 1 when filled. */
  virtual int readCells(
    vtkPolyData* polyData, hid_t locId, vtkCellArray* cells, const std::string& name);

  char* HDFPath = nullptr;
  int HDFError = 0;

private:
  vtkH5PolyDataReader(const vtkH5PolyDataReader&) = delete;
  void operator=(const vtkH5PolyDataReader&) = delete;
};

#endif
