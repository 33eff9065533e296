/**
 * @class   vtkCrystalInterfaceColoringFilter
 * @brief   Colours the faces of a grain surface by the crystal direction of each face normal.
 *
 * The input poly data carries the grain's orientation as Bunge Euler angles
 * (radians) in the first three values of the field-data array
 * "Euler_Angles". Each cell normal is taken into the crystal frame and given
 * its inverse pole figure colour (cubic standard triangle: <100> red, <110>
 * green, <111> blue). Cell normals stored in the input (one per cell) are used
 * as they are; without them, consistent outward cell normals ("Normals") are
 * computed.
 *
 * Output: a copy of the input with the normals and the cell-data array
 * "Interface_Coloring" (unsigned char, 3 components, one tuple per normal)
 * as the active scalars. The angles and the normals must both be float or
 * both double. An input without cells gives an empty colour array.
 */
#ifndef vtkCrystalInterfaceColoringFilter_h
#define vtkCrystalInterfaceColoringFilter_h

#include "OrvexCrystalInterfaceColoringFilterModule.h" // export macro
#include "vtkPolyDataAlgorithm.h"

class ORVEXCRYSTALINTERFACECOLORINGFILTER_EXPORT vtkCrystalInterfaceColoringFilter
  : public vtkPolyDataAlgorithm
{
public:
  static vtkCrystalInterfaceColoringFilter* New();
  vtkTypeMacro(vtkCrystalInterfaceColoringFilter, vtkPolyDataAlgorithm)
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The name of the colour array: "Interface_Coloring". */
  static const char* InterfaceColoring();

protected:
  vtkCrystalInterfaceColoringFilter();
  ~vtkCrystalInterfaceColoringFilter() override;

  int FillOutputPortInformation(int port, vtkInformation* info) override;
  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

private:
  vtkCrystalInterfaceColoringFilter(const vtkCrystalInterfaceColoringFilter&) = delete;
  void operator=(const vtkCrystalInterfaceColoringFilter&) = delete;
};

#endif
