#pragma once
// The phases of a scan as they travel with a scan source's output, so that
// a filter downstream (also on a pvserver, and on every MPI rank beside its
// piece) can colour each point by its own phase.
//
// On the multi-block output of a data pass, after the existing blocks and
// field-data array 0 (the unnamed angle-unit marker), which stay as they are:
// - the block "Indexed": a vtkImageData of the pass's extent like the other
//   blocks, with one unsigned char point array "Data" (its scalars): 1 for a
//   point the instrument indexed, 0 for one it could not or the file did
//   not supply (ScanPhases::MarkIndexed);
// - field-data arrays:
//     "Phase Names"               vtkStringArray, one name per phase (file order)
//     "Phase Laue Groups"         vtkIntArray, the Laue group of each phase
//                                 (1 -1 ... 11 m-3m as in .ctf files, 0 unknown)
//     "Laue Group Of Phase Value" vtkIntArray, entry v the Laue group of the
//                                 points whose phase value is v
//     "Crystal Frame"             vtkIntArray, one value: 0 crystal x along a
//                                 (.ang), 1 along a* (.ctf)
//     "Phase Block"               vtkStringArray, one value: the name of the
//                                 block whose values are the points' phase values
//     "Phase Name Of Value"       vtkStringArray, entry v the name of the phase
//                                 that the phase value v names (empty for none);
//                                 the same length as "Laue Group Of Phase Value"
// In the information pass the same phases (names, Laue groups, frame) are
// published on the output information under the keys below, for a filter's
// information pass (the IPF panel's legend).
//
// A source calls PublishInformation in RequestInformation and AddToOutput in
// RequestData; the IPF filter reads them back with ReadInformation and Read.

#include "OrvexScanSourceModule.h" // export macro

#include "vtkSmartPointer.h"

#include <string>
#include <vector>

class AngReader;
class CtfReader;
class ScanPhases;
class vtkDataObject;
class vtkImageData;
class vtkInformation;
class vtkInformationIntegerKey;
class vtkInformationIntegerVectorKey;
class vtkInformationStringVectorKey;
class vtkMultiBlockDataSet;

class ORVEXSCANSOURCE_EXPORT EbsdScanPhases
{
public:
  // The name of the block of indexed flags: "Indexed".
  static const char* IndexedBlockName();

  // Keys of the information pass: the Laue group and the name of each phase,
  // the crystal frame.
  static vtkInformationIntegerVectorKey* LAUE_GROUPS();
  static vtkInformationStringVectorKey* PHASE_NAMES();
  static vtkInformationIntegerKey* CRYSTAL_FRAME();

  // Sets the three keys on a source's output information.
  static void PublishInformation(vtkInformation* outInfo, const ScanPhases& phases);

  // The block of the extent holding the indexed flags of the reader's
  // columns after readFile (ScanPhases' rule; one flag per point of the
  // extent `held`, the rows the reader read, in row order; points beyond the
  // reader's count as indexed), origin (0, 0, 0) and spacing (xStep, yStep,
  // 1). The flags go straight into the block when it is the extent the
  // reader holds. Null when its storage cannot be had.
  static vtkSmartPointer<vtkImageData> IndexedBlock(
    AngReader& reader, const int extent[6], const int held[6], double xStep, double yStep);
  static vtkSmartPointer<vtkImageData> IndexedBlock(
    CtfReader& reader, const int extent[6], const int held[6], double xStep, double yStep);

  // Appends the "Indexed" block and adds the field-data arrays; phaseBlock
  // names the block that holds the phase values.
  static void AddToOutput(vtkMultiBlockDataSet* output, const ScanPhases& phases,
    const std::string& phaseBlock, vtkImageData* indexedBlock);

  // What a filter reads back.
  struct Phases
  {
    std::vector<std::string> Names;
    std::vector<int> LaueGroups;     // per phase
    std::vector<int> LaueOfValue;    // per phase value
    std::vector<std::string> NameOfValue; // per phase value ("" names no phase)
    int Frame = 0;                   // 0 x along a, 1 x along a*
    std::string PhaseBlock;          // the block of phase values
  };

  // The phases in the data's field data; false when it holds none (data
  // that did not come from a scan source).
  // The arrays are the same on the image layout's output (field data of the
  // image, PhaseBlock naming its phase array) and on any data set made from
  // it by a filter that passes the field data on.
  // Without "Phase Name Of Value" (data written before it was published)
  // NameOfValue follows the rule of the sources then: value k >= 1 names the
  // k-th phase, and a single .ang phase also takes the value 0.
  static bool Read(vtkDataObject* data, Phases& phases);
  // The phases of the information pass (names, groups, frame); false when
  // the information carries none.
  static bool ReadInformation(vtkInformation* info, Phases& phases);
};
