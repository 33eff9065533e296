#pragma once
// The two layouts of the output of a scan or volume source (its property
// OutputLayout), shared by every source of EBSD data:
//
//   Image  (0): one vtkImageData (W x H x 1 for a scan, W x H x D for a
//               volume) with one point array per column, named as the
//               column's block of the other layout and holding the same
//               values; the phase column is 32-bit ints, "Indexed" unsigned
//               bytes, other arrays a block held besides its scalars (the
//               volume's "Good Voxels") keep their names and types. No array
//               is the active scalars: the host's serial delivery would cut
//               a name with a blank ("Image Quality") at the blank. The field
//               data are those of the other layout's multi-block.
//   Blocks (1): a vtkMultiBlockDataSet of one image per column, each with one
//               point array "Data" (its scalars), block names in the block
//               metadata, the field data on the multi-block.
//
// A source declares its output type as vtkDataObject
// (FillOutputPortInformation: DataTypeName()), makes the layout's output in
// RequestDataObject (MakeOutput), builds the blocks of a data pass as it
// always did into PassBlocks(output) and hands them to Finish(), which for
// the image layout moves every block's arrays into the output image (no
// value is copied).

#include "OrvexScanSourceModule.h" // export macro

#include "vtkSmartPointer.h"

class vtkDataObject;
class vtkImageData;
class vtkInformationVector;
class vtkMultiBlockDataSet;

namespace EbsdOutputLayout
{
enum Layout : int
{
  Image = 0,
  Blocks = 1
};

// The output data type a source declares for its port: "vtkDataObject"
// (the data object pass makes the layout's type).
ORVEXSCANSOURCE_EXPORT const char* DataTypeName();

// Puts a new, empty output of the layout's type on output port 0 unless it
// already holds one. Returns true when the output was replaced: the keys a
// source published on the old output's information are gone with it, so
// the source must publish them again in its next information pass.
ORVEXSCANSOURCE_EXPORT bool MakeOutput(vtkInformationVector* outputVector, int layout);

// The multi-block a data pass fills: the output itself when it is a
// multi-block (Blocks), a new one when it is an image (Image), null when it
// is neither.
ORVEXSCANSOURCE_EXPORT vtkSmartPointer<vtkMultiBlockDataSet> PassBlocks(vtkDataObject* output);

// Whether the output is the image layout's.
ORVEXSCANSOURCE_EXPORT bool IsImage(vtkDataObject* output);

// Hands the filled blocks to the output: nothing to do when the output is
// the multi-block itself; otherwise ToImage.
ORVEXSCANSOURCE_EXPORT void Finish(vtkMultiBlockDataSet* blocks, vtkDataObject* output);

// The blocks as one image: the structure (extent, origin, spacing,
// direction) of the first image block; each image block's scalars under the
// block's name, its other point arrays under their own names, in block
// order; the multi-block's field data. The arrays are moved, not copied: the
// blocks' scalars are renamed, so the blocks must not be used afterwards.
ORVEXSCANSOURCE_EXPORT void ToImage(vtkMultiBlockDataSet* blocks, vtkImageData* image);
} // namespace EbsdOutputLayout
