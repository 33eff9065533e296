/**
 * @class   vtkH5TiGrainReader
 * @brief   Reads poly-data grains (".h5ti" grain files) into a multi-block data set.
 *
 * A grain file holds one poly-data object per grain at "/" + grain number,
 * whose field data lists the touching grains in "Neighbor_Grain_ID_List",
 * and an object index of all grains. The information pass reads the
 * neighbour list of grain `GrainId` (default 1) into `NeighborList`. The
 * data pass loads grain `GrainId` into block 0 and then, with
 * `LoadAllGrains` off (the default), every neighbour that
 * `SelectedNeighborList` holds, in the order of the grain's list (block
 * name: the number), or, with `LoadAllGrains` on, every grain of the object
 * index (block name: its path). The blocks carry the arrays stored in the
 * file. Under several pieces the grains come on piece 0, empty blocks of the
 * same structure elsewhere.
 */
#ifndef vtkH5TiGrainReader_h
#define vtkH5TiGrainReader_h

#include "OrvexH5TiGrainReaderModule.h" // export macro
#include "vtkH5PolyDataReader.h"
#include "vtkNew.h" // owned neighbour and selection lists

class vtkIntArray;
class vtkMultiBlockDataSet;

class ORVEXH5TIGRAINREADER_EXPORT vtkH5TiGrainReader : public vtkH5PolyDataReader
{
public:
  static vtkH5TiGrainReader* New();
  vtkTypeMacro(vtkH5TiGrainReader, vtkH5PolyDataReader)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** Number of the grain to load. Default 1. */
  vtkSetMacro(GrainId, int);
  vtkGetMacro(GrainId, int);

  /** Load every grain of the object index instead of the selected neighbours. Default off. */
  vtkSetMacro(LoadAllGrains, bool);
  vtkGetMacro(LoadAllGrains, bool);

  ///@{
  /** The neighbours of grain `GrainId` as of the last information pass (owned by the reader). */
  vtkIntArray* GetNeighborList();
  int GetNeighborList(int* out);
  vtkIdType GetNumberOfNeighbors();
  ///@}

  ///@{
  /**
   * The numbers of the neighbours to load with the grain. Set the count
   * first (a negative count counts as 0; the first values stay, new ones are
   * 0), then each value by its index; an index outside the count is ignored.
   */
  vtkIntArray* GetSelectedNeighborList();
  int GetSelectedNeighborList(int* out);
  vtkIdType GetNumberOfSelectedNeighbors();
  void SetNumberOfSelectedNeighbors(vtkIdType count);
  void SetSelectedNeighborList(vtkIdType index, int value);
  ///@}

  /** 1 when `value` is among the selected neighbours, else 0. */
  int checkNeighborValueIsSelected(int value);

  /** Refreshes `NeighborList` from the file; 1 when the grain group opened. */
  int loadNeighborListFromFile();

  /** The output. */
  vtkMultiBlockDataSet* GetOutput();
  vtkMultiBlockDataSet* GetOutput(int port);
  void SetOutput(vtkMultiBlockDataSet* output);

protected:
  vtkH5TiGrainReader();
  ~vtkH5TiGrainReader() override;

  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  /** Sets `HDFPath` to "/" + `GrainId`. */
  void UpdateGrainPath();

  int GrainId = 1;
  bool LoadAllGrains = false;
  vtkNew<vtkIntArray> NeighborList;
  vtkNew<vtkIntArray> SelectedNeighborList;

private:
  vtkH5TiGrainReader(const vtkH5TiGrainReader&) = delete;
  void operator=(const vtkH5TiGrainReader&) = delete;
};

#endif
