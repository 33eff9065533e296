/**
 * @class   vtkH5PolyDataWriter
 * @brief   Stores one vtkPolyData per Write() in a group of an HDF5 file.
 *
 * The data object goes into the group `HDFPath` (missing parent groups are
 * created) with the attribute "VTK_DATA_OBJECT" = "VTK_POLYDATA": its field
 * data, "POINTS", the cell datasets "VERTICES", "LINES", "POLYGONS" and
 * "TRIANGLE_STRIPS" that hold cells, and the groups "CELL_DATA" and
 * "POINT_DATA" (see vtkH5DataWriter for the layout).
 *
 * With `AppendData` 1 (the default) the object is added to an existing file
 * (the file is created when it does not exist); any other value creates the
 * file anew. writeVtkObjectIndex() adds the object index naming the paths of
 * objects written by separate Write() calls.
 *
 * Under MPI (more than one process in the global controller) every rank runs
 * the write, as a ParaView server or pvbatch does: each asks for its piece of
 * the input, rank 0 gathers the pieces and writes them as one data object,
 * and every rank ends with rank 0's error code. The file is written once.
 */
#ifndef vtkH5PolyDataWriter_h
#define vtkH5PolyDataWriter_h

#include "OrvexH5VtkModule.h" // export macro
#include "vtkH5DataWriter.h"

#include <string> // object index paths
#include <vector> // object index paths

class vtkPolyData;

class ORVEXH5VTK_EXPORT vtkH5PolyDataWriter : public vtkH5DataWriter
{
public:
  static vtkH5PolyDataWriter* New();
  vtkTypeMacro(vtkH5PolyDataWriter, vtkH5DataWriter)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The HDF5 file. No default. */
  vtkSetStringMacro(FileName);
  vtkGetStringMacro(FileName);

  /** Path of the data-object group, for example "/1". No default. */
  vtkSetStringMacro(HDFPath);
  vtkGetStringMacro(HDFPath);

  /** 1 (default) adds to an existing file; anything else replaces the file. */
  vtkSetMacro(AppendData, int);
  vtkGetMacro(AppendData, int);
  vtkBooleanMacro(AppendData, int);

  /** The input as poly data. */
  vtkPolyData* GetInput();
  vtkPolyData* GetInput(int port);

  /**
   * Writes the object index "/VTK_OBJECT_INDEX" listing `paths` into
   * `FileName`. -1 when the file cannot be opened, else the result of
   * writing the index (negative on failure).
   */
  int writeVtkObjectIndex(std::vector<std::string>& paths);

protected:
  vtkH5PolyDataWriter();
  ~vtkH5PolyDataWriter() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  /** Under MPI each rank asks its input for its own piece. */
  vtkTypeBool ProcessRequest(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  /** Under MPI with every rank writing its piece, rank 0 writes them all. */
  void WriteData() override;
  /** Writes `input` to FileName at HDFPath (this process alone). */
  void WritePolyData(vtkPolyData* input);
  /** Writes `input` as the data-object group `path` of the open file
   *  `fileId` (missing parent groups are created); false after a message
   *  when any part of it could not be written. */
  bool WritePolyDataTo(hid_t fileId, const char* path, vtkPolyData* input);
  /** The number of ranks that run this write together: 1, or every rank of
   *  the MPI job when each was asked for its piece. */
  int WritingRanks();

  char* FileName = nullptr;
  char* HDFPath = nullptr;
  int AppendData = 1;

private:
  vtkH5PolyDataWriter(const vtkH5PolyDataWriter&) = delete;
  void operator=(const vtkH5PolyDataWriter&) = delete;
};

#endif
