/**
 * @class   vtkH5TiGrainWriter
 * @brief   Writes the poly-data blocks of a multi-block data set as a ".h5ti" grain file.
 *
 * Every poly-data block is one grain, stored with the HDF5 poly-data writer's
 * layout at "/" + its number: the block's name when it is a positive number
 * (also as "/number", the names the grain reader gives), else its place
 * (1, 2, ...) among the blocks. The object index "/VTK_OBJECT_INDEX" lists
 * the grains' paths in block order. Field data are stored as the blocks carry
 * them: for the grain reader and Crystal Interface Coloring, the surfaces of
 * Reconstruct Grains carry "Neighbor_Grain_ID_List" and "Euler_Angles".
 *
 * The file is written whole or not at all: into `FileName` + ".part", which
 * is renamed to `FileName` when every grain and the index were written;
 * after a failure the part file is removed and a file already at `FileName`
 * stays as it was. Empty blocks (no points) are skipped; a block that is not
 * poly data, two blocks of one number, or no grain at all are refused.
 *
 * Under MPI (every rank running the write, as a ParaView server or pvbatch
 * does) rank 0 gathers the blocks of all ranks, joins the pieces of a grain
 * held by several, writes the file and tells the others how it went.
 */
#ifndef vtkH5TiGrainWriter_h
#define vtkH5TiGrainWriter_h

#include "OrvexH5TiGrainReaderModule.h" // export macro
#include "vtkH5PolyDataWriter.h"

class vtkMultiBlockDataSet;

class ORVEXH5TIGRAINREADER_EXPORT vtkH5TiGrainWriter : public vtkH5PolyDataWriter
{
public:
  static vtkH5TiGrainWriter* New();
  vtkTypeMacro(vtkH5TiGrainWriter, vtkH5PolyDataWriter)
  void PrintSelf(ostream& os, vtkIndent indent) override;

protected:
  vtkH5TiGrainWriter();
  ~vtkH5TiGrainWriter() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  void WriteData() override;
  /** Writes the grains of `grains` to FileName (this process alone). */
  void WriteGrains(vtkMultiBlockDataSet* grains);

private:
  vtkH5TiGrainWriter(const vtkH5TiGrainWriter&) = delete;
  void operator=(const vtkH5TiGrainWriter&) = delete;
};

#endif
