#ifndef vtkIPFFilter_h
#define vtkIPFFilter_h

// vtkIPFFilter: colours an EBSD scan by inverse pole figure.
//
// Input: the multi-block output of the scan sources (vtkAngReader,
// vtkCtfReader). The blocks named phi1, phi and phi2 (any letter case) are
// the Euler-angle images; each must hold one 32-bit float per point as its
// scalars. When the multi-block's first field-data array is an integer array
// whose first value is 2 the angles are in degrees, otherwise in radians.
//
// Output: one vtkImageData with the spacing and origin of the phi block and
// a 3-component unsigned char array "Orientation Coloring" as its active
// scalars: the IPF colour of every point for the chosen sample direction (RD
// if RollingDirection is on, else TD if TransverseDirection is on, else ND).
// With CrystalSymmetry FromPhase (the default) each point gets the colour key
// of its own phase's Laue group, as the scan sources publish them
// (EbsdScanPhases); with Cubic, and for input without those phases, every
// point gets the cubic key. With MaskUnindexedPoints (the default) the points
// the source marks unindexed get UnindexedColor instead. The output extent is the requested extent cut down to the
// part the three angle images cover (under MPI: the rank's own piece of the
// scan). With UseGammaCorrection every colour byte goes through a 256-entry
// gamma table built from GammaCorrectionFactor (which must lie in (0, 10]).
//
// Input may also be any data set with the Euler angles as point arrays
// named phi1, phi and phi2 (any letter case; one 32-bit float per point): the
// image layout of the sources, or what a Threshold or Clip made of it. The
// output is then a data set of the input's type: the input with every array
// it had plus "Orientation Coloring", which is not made the active scalars
// (the host's serial delivery would cut its name at the blank). The angle
// unit, the phases and the indexed flags come from the input's field data
// and its "Indexed" point array, as the image layout gives them.
//
// The colouring loop runs on threads (vtkSMPTools, a local scope that leaves
// the host's global SMP settings alone), as many as ThreadBudget gives a pass
// (under MPI, the machine's share of this rank); colours do not depend on the
// number of threads.

#include "OrvexIPFFilterModule.h" // export macro
#include "vtkDoubleArray.h"       // Laue groups of the information pass
#include "vtkMultiBlockDataSetAlgorithm.h"
#include "vtkNew.h"               // information arrays
#include "vtkStringArray.h"       // phase names of the information pass

class vtkDataSet;
class vtkImageData;
struct EbsdIPFColoring;

class ORVEXIPFFILTER_EXPORT vtkIPFFilter : public vtkMultiBlockDataSetAlgorithm
{
public:
  static vtkIPFFilter* New();
  vtkTypeMacro(vtkIPFFilter, vtkMultiBlockDataSetAlgorithm)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Name of the output colour array: "Orientation Coloring".
  static const char* OrientationColoring();

  // Pass the colour bytes through the gamma table. Default: off.
  vtkSetMacro(UseGammaCorrection, bool);
  vtkGetMacro(UseGammaCorrection, bool);

  // Exponent of the gamma curve; used only with UseGammaCorrection, and then
  // it must be greater than 0 and at most 10. Default: 0.7.
  vtkSetMacro(GammaCorrectionFactor, float);
  vtkGetMacro(GammaCorrectionFactor, float);

  // Normal direction (ND, z) as sample direction. Default: on. ND is also
  // what is used whenever RD and TD are both off.
  vtkSetMacro(NormalDirection, bool);
  vtkGetMacro(NormalDirection, bool);

  // Rolling direction (RD, x) as sample direction; wins over TD. Default: off.
  vtkSetMacro(RollingDirection, bool);
  vtkGetMacro(RollingDirection, bool);

  // Transverse direction (TD, y) as sample direction. Default: off.
  vtkSetMacro(TransverseDirection, bool);
  vtkGetMacro(TransverseDirection, bool);

  // Which colour key each point gets: the key of its phase's Laue group
  // (FromPhase, the default) or the cubic key (Cubic).
  enum CrystalSymmetries
  {
    FromPhase = 0,
    Cubic = 1
  };
  vtkSetClampMacro(CrystalSymmetry, int, FromPhase, Cubic);
  vtkGetMacro(CrystalSymmetry, int);

  // Colour the points the source marks unindexed with UnindexedColor.
  // Default: on.
  vtkSetMacro(MaskUnindexedPoints, bool);
  vtkGetMacro(MaskUnindexedPoints, bool);

  // The colour of unindexed points, red, green, blue from 0 to 1 (clamped);
  // the gamma correction leaves it as it is. Default: black.
  vtkSetVector3Macro(UnindexedColor, double);
  vtkGetVector3Macro(UnindexedColor, double);

  // After an information pass: the Laue group (1 -1 ... 11 m-3m, 0 unknown;
  // doubles, the form information properties take arrays in)
  // and the name of each phase of the input, as its source published them
  // (empty for input without phases).
  vtkDoubleArray* GetLaueGroupsInfo();
  vtkStringArray* GetPhaseNamesInfo();

protected:
  vtkIPFFilter();
  ~vtkIPFFilter() override;

  int FillInputPortInformation(int port, vtkInformation* info) override;
  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestDataObject(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestInformation(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;
  int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
    vtkInformationVector* outputVector) override;

  bool UseGammaCorrection = false;
  float GammaCorrectionFactor = 0.7f;
  bool NormalDirection = true;
  bool RollingDirection = false;
  bool TransverseDirection = false;
  int CrystalSymmetry = FromPhase;
  bool MaskUnindexedPoints = true;
  double UnindexedColor[3] = { 0.0, 0.0, 0.0 };

private:
  vtkIPFFilter(const vtkIPFFilter&) = delete;
  void operator=(const vtkIPFFilter&) = delete;

  struct AngleBlocks;
  bool FindAngleBlocks(vtkDataObject* input, AngleBlocks& blocks);
  bool CheckAngleBlock(const AngleBlocks& blocks, int which);
  void FindPhaseBlocks(vtkMultiBlockDataSet* input, AngleBlocks& blocks, const int extent[6]);
  bool Colour(const AngleBlocks& blocks, vtkImageData* output, bool degrees);
  // The colouring settings of a request (direction, gamma, unindexed
  // colour; the cubic key).
  void SetUpRequest(EbsdIPFColoring& request, bool degrees) const;
  bool GammaTableOk();
  // A data set with the angles as point arrays: the input with every array
  // plus the colours.
  int ColourDataSet(vtkDataSet* input, vtkDataSet* output);

  unsigned char GammaTable[256] = {};
  vtkNew<vtkDoubleArray> LaueGroupsInfo;
  vtkNew<vtkStringArray> PhaseNamesInfo;
};

#endif
