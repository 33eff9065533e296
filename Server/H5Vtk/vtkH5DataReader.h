/**
 * @class   vtkH5DataReader
 * @brief   Shared routines that read VTK data objects back from an HDF5 file.
 *
 * Reads the layout written by vtkH5DataWriter: one array dataset as one VTK
 * array (any integer or floating-point element type; string datasets become
 * vtkStringArray values), the points, the "POINT_DATA", "CELL_DATA" and
 * "FIELD_DATA" groups with their active attributes, and the object index.
 * Arrays come back in the ascending byte order of their dataset names.
 *
 * The concrete readers are vtkH5PolyDataReader and
 * vtkH5UnstructuredGridReader. The files are opened read-only.
 */
#ifndef vtkH5DataReader_h
#define vtkH5DataReader_h

#include "OrvexH5VtkModule.h" // export macro
#include "vtkAlgorithm.h"
#include "vtkSmartPointer.h" // neighbour lists handed back

#include <hdf5.h> // hid_t, the HDF5 identifiers the routines take

#include <functional> // the loader of a data pass
#include <string>     // names and paths
#include <vector> // object index paths

class vtkAbstractArray;
class vtkCellArray;
class vtkDataObject;
class vtkDataSet;
class vtkDataSetAttributes;
class vtkFieldData;
class vtkIntArray;
class vtkPointSet;

class ORVEXH5VTK_EXPORT vtkH5DataReader : public vtkAlgorithm
{
public:
  static vtkH5DataReader* New();
  vtkTypeMacro(vtkH5DataReader, vtkAlgorithm)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The HDF5 file to read. No default. */
  vtkSetStringMacro(FileName);
  vtkGetStringMacro(FileName);

  ///@{
  /** Kept and reported; reading does not consult them. No defaults. */
  vtkSetStringMacro(ScalarsName);
  vtkGetStringMacro(ScalarsName);
  vtkSetStringMacro(VectorsName);
  vtkGetStringMacro(VectorsName);
  vtkSetStringMacro(TensorsName);
  vtkGetStringMacro(TensorsName);
  vtkSetStringMacro(NormalsName);
  vtkGetStringMacro(NormalsName);
  vtkSetStringMacro(TCoordsName);
  vtkGetStringMacro(TCoordsName);
  vtkSetStringMacro(LookupTableName);
  vtkGetStringMacro(LookupTableName);
  ///@}

  /**
   * When set, only a "FIELD_DATA" group whose "NAME" attribute equals this
   * value is accepted; others are read and dropped. No default.
   */
  vtkSetStringMacro(FieldDataName);
  vtkGetStringMacro(FieldDataName);

  /** Always null: lookup tables are not read. */
  vtkGetStringMacro(ScalarLut);

  /** Dispatches data, update-extent and information requests. */
  vtkTypeBool ProcessRequest(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

protected:
  vtkH5DataReader();
  ~vtkH5DataReader() override;

  virtual int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*);
  virtual int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*);
  virtual int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*);

  /** The paths of the object index, in the byte order of the entry names; empty without one. */
  std::vector<std::string> ReadObjectIndex(hid_t fileId);

  /** The dataset `name` as a new array (the caller releases it), or null. */
  vtkAbstractArray* ReadArray(hid_t locId, const std::string& name);

  /** Adds the data array `name` when it has `numTuples` tuples. 1 when added. */
  int ReadDataHelper(vtkDataSetAttributes* attributes, vtkIdType numTuples, hid_t groupId,
    const char* name);

  /** Every member of the group as an attribute array, then the active attributes. 1 / 0. */
  int ReadDataSetArrays(vtkDataSet* dataSet, vtkDataSetAttributes* attributes,
    vtkIdType numTuples, hid_t parentId, hid_t groupId, const char* groupName);
  int ReadPointData(vtkDataSet* dataSet, hid_t parentId, hid_t groupId);
  int ReadCellData(vtkDataSet* dataSet, hid_t parentId, hid_t groupId);

  /** The "FIELD_DATA" group as new field data (the caller releases it), or null. */
  vtkFieldData* ReadFieldData(hid_t parentId, hid_t groupId);

  /**
   * Reads the "FIELD_DATA", "CELL_DATA" and "POINT_DATA" groups of the open
   * data-object group `objectId` (those that exist) into `dataSet`. 0 when
   * the cell or point data failed part-way (the groups after it are not
   * read), else 1. Field data that cannot be read leaves the field data
   * empty.
   */
  int ReadAttributeGroups(vtkDataSet* dataSet, hid_t objectId);

  /** Sets the points of `pointSet` from the 3-component dataset `name`. 1 when set. */
  int ReadPoints(hid_t locId, const std::string& name, vtkPointSet* pointSet);

  /**
   * Fills `cells` from the count-then-ids cell dataset `name` (32- or 64-bit
   * signed integers). Every cell must be whole and name points below
   * `numPoints`, and "Number Of Cells", when present, must match; otherwise
   * nothing is set, a message is printed and the result is 0.
   */
  int ReadCellArray(hid_t locId, const std::string& name, vtkIdType numPoints, vtkCellArray* cells);

  /**
   * One data pass of a concrete reader: checks `FileName` and `path`, opens
   * the file read-only with HDF5's automatic error printing off, calls
   * `load` with the file and `path`, copies the data object it yields into
   * the output and closes the file. `hdfError` receives the negative result
   * of opening the file, or the result of closing it. Returns 0 with an
   * error naming the file when `FileName` or `path` is unset or the file
   * cannot be opened (the output stays as it was), else 1.
   */
  int LoadIntoOutput(vtkInformationVector* outputVector, const char* path, int& hdfError,
    const std::function<vtkDataObject*(hid_t, const std::string&)>& load);

  /** The piece number the output information asks for (0 when none is asked for). */
  static int RequestedPiece(vtkInformationVector* outputVector);

  ///@{
  /**
   * Grain files: one data object per grain at "/" + grain number, whose
   * field data lists the numbers of the touching grains in the 32-bit
   * array "Neighbor_Grain_ID_List", and an object index of all grains.
   * The grain readers keep their state (neighbour list, selection) and use
   * these routines with the loader of their grain type.
   */
  /** Replaces the values of `neighbors` by the neighbour list of the grain at
   *  `path`; 1 when the grain group opened, 0 otherwise (values unchanged). */
  int RefreshNeighborList(const char* path, vtkIntArray* neighbors);

  /**
   * The grain data pass: block 0 is the grain at `path` (empty when it did
   * not load); then either every grain of the object index (block name: the
   * stored path) or the neighbours of the grain that `selection` holds, in
   * the order of the grain's list (block name: the grain number). On pieces
   * other than 0 the blocks are empty data objects from `newEmpty`, with the
   * same structure. `storedType` is the grain type in the file
   * ("VTK_POLYDATA", "VTK_UNSTRUCTURED_GRID"). Returns 0 with an error
   * when `FileName` is unset or the file cannot be opened (the output
   * untouched), else 1.
   */
  int LoadGrains(vtkInformationVector* outputVector, const char* path, bool loadAllGrains,
    vtkIntArray* selection, int& hdfError, const char* storedType,
    const std::function<vtkDataObject*(hid_t, const std::string&)>& load,
    const std::function<vtkDataObject*()>& newEmpty);

  /** The "Neighbor_Grain_ID_List" of the open grain group `grainId`, or null. */
  vtkSmartPointer<vtkIntArray> ReadNeighborIds(hid_t grainId);

  /** Resizes a selection keeping its first values, new ones 0; true when the size changed. */
  static bool ResizeSelection(vtkIntArray* selection, vtkIdType count);
  /** Sets one value of a selection; false (nothing written) for an index outside it. */
  static bool SetSelectionValue(vtkIntArray* selection, vtkIdType index, int value);
  /** 1 when `value` is one of the values of `list`, else 0. */
  static int HasValue(vtkIntArray* list, int value);
  /** Copies every value of `list` into `out`; returns how many. */
  static int CopyValues(vtkIntArray* list, int* out);
  ///@}

  char* FileName = nullptr;
  char* ScalarsName = nullptr;
  char* VectorsName = nullptr;
  char* TensorsName = nullptr;
  char* NormalsName = nullptr;
  char* TCoordsName = nullptr;
  char* LookupTableName = nullptr;
  char* FieldDataName = nullptr;
  char* ScalarLut = nullptr;

private:
  vtkH5DataReader(const vtkH5DataReader&) = delete;
  void operator=(const vtkH5DataReader&) = delete;
};

#endif
