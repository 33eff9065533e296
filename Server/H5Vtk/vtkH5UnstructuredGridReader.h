/**
 * @class   vtkH5UnstructuredGridReader
 * @brief   Reads the unstructured grid stored at `HDFPath` of an HDF5 file.
 *
 * The group must carry "VTK_DATA_OBJECT" = "VTK_UNSTRUCTURED_GRID". Points,
 * the cell dataset "CELLS" with one VTK cell-type code per cell in
 * "CELL_TYPES", and the "FIELD_DATA", "CELL_DATA" and "POINT_DATA" groups are
 * read (see vtkH5DataReader). The file is opened read-only for each data
 * pass; `HDFError` keeps the HDF5 status of the last pass.
 */
#ifndef vtkH5UnstructuredGridReader_h
#define vtkH5UnstructuredGridReader_h

#include "OrvexH5VtkModule.h" // export macro
#include "vtkH5DataReader.h"

#include <string> // paths

class vtkCellArray;
class vtkIntArray;
class vtkUnstructuredGrid;

class ORVEXH5VTK_EXPORT vtkH5UnstructuredGridReader : public vtkH5DataReader
{
public:
  static vtkH5UnstructuredGridReader* New();
  vtkTypeMacro(vtkH5UnstructuredGridReader, vtkH5DataReader)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** Path of the data-object group, for example "/1". No default. */
  vtkSetStringMacro(HDFPath);
  vtkGetStringMacro(HDFPath);

  /** HDF5 status of the last data pass (0 after a clean pass). Initially 0. */
  vtkSetMacro(HDFError, int);
  vtkGetMacro(HDFError, int);

  /** The output as an unstructured grid. */
  vtkUnstructuredGrid* GetOutput();
  vtkUnstructuredGrid* GetOutput(int port);
  void SetOutput(vtkUnstructuredGrid* output);

protected:
  vtkH5UnstructuredGridReader();
  ~vtkH5UnstructuredGridReader() override;

  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  /** The grid at `path` as a new object (the caller releases it), or null. */
  virtual vtkUnstructuredGrid* loadUnstructuredGridData(hid_t fileId, const std::string& path);

  /** Fills `cells` from the cell dataset `name`; 1 when filled. */
  virtual int readCells(
    vtkUnstructuredGrid* grid, hid_t locId, vtkCellArray* cells, const std::string& name);

  /** Fills `types` from the 32-bit dataset `name`; 0 or more when filled, negative otherwise. */
  virtual int readCellTypes(
    vtkUnstructuredGrid* grid, hid_t locId, vtkIntArray* types, const std::string& name);

  char* HDFPath = nullptr;
  int HDFError = 0;

private:
  vtkH5UnstructuredGridReader(const vtkH5UnstructuredGridReader&) = delete;
  void operator=(const vtkH5UnstructuredGridReader&) = delete;
};

#endif
