/**
 * @class   vtkH5DataWriter
 * @brief   Shared routines that store VTK data objects in an HDF5 file.
 *
 * One data object lives in one HDF5 group (the data-object group). Inside it,
 * each VTK data array becomes one rank-1 dataset named after the array, in
 * tuple-major order, carrying the integer attribute "NumComponents". Cell
 * arrays are stored as 64-bit count-then-ids datasets with the attribute
 * "Number Of Cells". Point and cell data go into the groups "POINT_DATA" and
 * "CELL_DATA", which name their active attributes in string attributes
 * ("ActiveScalars", ...). Field data goes into "FIELD_DATA" under escaped
 * names. A file may carry an object index, "/VTK_OBJECT_INDEX", whose string
 * datasets "0", "1", ... hold the paths of the stored data objects.
 *
 * This class writes no data object of its own: WriteData() of a concrete
 * subclass (vtkH5PolyDataWriter) uses the routines below.
 */
#ifndef vtkH5DataWriter_h
#define vtkH5DataWriter_h

#include "OrvexH5VtkModule.h" // export macro
#include "vtkWriter.h"

#include <hdf5.h> // hid_t, the HDF5 identifiers the routines take

#include <string> // object index paths
#include <vector> // object index paths

class vtkAbstractArray;
class vtkCellArray;
class vtkDataArray;
class vtkDataSet;
class vtkDataSetAttributes;
class vtkFieldData;
class vtkPoints;

class ORVEXH5VTK_EXPORT vtkH5DataWriter : public vtkWriter
{
public:
  static vtkH5DataWriter* New();
  vtkTypeMacro(vtkH5DataWriter, vtkWriter)
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkH5DataWriter();
  ~vtkH5DataWriter() override;

  /** Writes nothing here and raises an error; concrete writers override it. */
  void WriteData() override;

  /**
   * Stores one array as one dataset `name` under `locId` with `numTuples`
   * tuples of `numComponents` values. An array holding fewer tuples than
   * asked for is stored with the tuples it has. Returns 1 when the array
   * was stored, 0 when its type is refused ("Type currently not supported")
   * or the write failed. long and unsigned long arrays are stored as the
   * fixed-size integers of their size.
   */
  int WriteArray(hid_t locId, int vtkDataType, vtkAbstractArray* array, const char* name,
    int numTuples, int numComponents);

  /** Writes `numTuples` × `numComponents` values and the "NumComponents" attribute;
   *  1 when both were written, 0 after a message otherwise. */
  template <typename T>
  int vtkWriteDataArray(hid_t locId, const T* data, const char* name, int numTuples,
    int numComponents);

  /** "POINTS", 3 components. 1 without points; negative on failure. */
  int WritePoints(hid_t locId, vtkPoints* points);

  /** One cell dataset; 1 and nothing written without cells; negative on failure. */
  int WriteCells(hid_t locId, vtkCellArray* cells, const char* name);

  /** "FIELD_DATA" with every array that is not an active attribute. 1 success, 0 failure. */
  int WriteFieldData(hid_t locId, vtkFieldData* fieldData);

  /**
   * The group `groupName` holding every array of `attributes` with the data
   * set's tuple count, and the active-attribute names. 1 success, 0 failure.
   */
  int WriteDatasetArrays(hid_t locId, vtkDataSet* dataSet, vtkDataSetAttributes* attributes,
    int numTuples, const char* groupName);

  /** Per-attribute writers for subclasses (the poly-data writer does not use them). */
  int WriteScalarData(hid_t locId, vtkDataArray* scalars, int numTuples);
  int WriteVectorData(hid_t locId, vtkDataArray* vectors, int numTuples);
  int WriteNormalData(hid_t locId, vtkDataArray* normals, int numTuples);
  int WriteTCoordData(hid_t locId, vtkDataArray* tcoords, int numTuples);
  int WriteTensorData(hid_t locId, vtkDataArray* tensors, int numTuples);
  int WriteGlobalIdData(hid_t locId, vtkDataArray* globalIds, int numTuples);
  int WritePedigreeIdData(hid_t locId, vtkAbstractArray* pedigreeIds, int numTuples);

  /** "/VTK_OBJECT_INDEX" with one string dataset per path; negative when an entry could not
   *  be written, else the result of closing the group. */
  int writeObjectIndex(hid_t fileId, std::vector<std::string>& paths);

  /** 1 when `value` is one of the first `count` entries of `list`. */
  int vtkIsInTheList(int value, int* list, int count);

  /** An array name escaped as field-data names are, or `fallback` when it is empty. */
  std::string DatasetName(const char* name, const char* fallback);

  /** Writes one attribute array under its escaped name or `defaultName`;
   *  `numComponents` 0 keeps the array's own count. */
  int WriteAttributeData(hid_t locId, vtkAbstractArray* array, int numTuples,
    const char* defaultName, int numComponents);

private:
  vtkH5DataWriter(const vtkH5DataWriter&) = delete;
  void operator=(const vtkH5DataWriter&) = delete;
};

#endif
