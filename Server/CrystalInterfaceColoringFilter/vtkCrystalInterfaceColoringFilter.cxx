#include "vtkCrystalInterfaceColoringFilter.h"

#include "Server/Threading/ThreadBudget.h" // threads of the colouring loop
#include "common/EbsdColoring.h"

#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkFieldData.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPolyData.h"
#include "vtkPolyDataNormals.h"
#include "vtkUnsignedCharArray.h"

vtkStandardNewMacro(vtkCrystalInterfaceColoringFilter);

namespace
{
// Colours every normal tuple with the grain orientation `angles` (three
// values, radians), on the pass's threads: each face's colour depends on its
// normal alone, so the threads share the faces and the colours are those of
// one thread. T is float or double for both arrays. False when the pass was
// aborted before every tuple was coloured.
template <typename T>
bool ColorNormals(vtkAlgorithm* self, const T* angles, vtkDataArray* normals, vtkUnsignedCharArray* colors)
{
  const vtkIdType numTuples = normals->GetNumberOfTuples();
  const int numComponents = normals->GetNumberOfComponents();
  const T* normals0 = static_cast<const T*>(normals->GetVoidPointer(0));
  colors->SetNumberOfTuples(numTuples);
  unsigned char* rgb0 = colors->GetPointer(0);
  return ThreadBudget::ForInSlices(self, numTuples, 1, [=](vtkIdType begin, vtkIdType end) {
    unsigned char direction[3];
    const T* normal = normals0 + begin * numComponents;
    unsigned char* rgb = rgb0 + 3 * begin;
    for (vtkIdType i = begin; i < end; ++i, normal += numComponents, rgb += 3)
    {
      rgb[0] = rgb[1] = rgb[2] = 0;
      EbsdColoring::GenerateIPFColor<T, T>(angles, normal, rgb, direction);
    }
  });
}
}

//------------------------------------------------------------------------------
vtkCrystalInterfaceColoringFilter::vtkCrystalInterfaceColoringFilter() = default;
vtkCrystalInterfaceColoringFilter::~vtkCrystalInterfaceColoringFilter() = default;

void vtkCrystalInterfaceColoringFilter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

const char* vtkCrystalInterfaceColoringFilter::InterfaceColoring()
{
  return "Interface_Coloring";
}

//------------------------------------------------------------------------------
int vtkCrystalInterfaceColoringFilter::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkPolyData");
  return 1;
}

int vtkCrystalInterfaceColoringFilter::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector*)
{
  return 1;
}

//------------------------------------------------------------------------------
int vtkCrystalInterfaceColoringFilter::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0], 0);
  vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
  if (input == nullptr || output == nullptr)
  {
    return 0;
  }
  output->ShallowCopy(input);

  vtkNew<vtkUnsignedCharArray> colors;
  colors->SetName(InterfaceColoring());
  colors->SetNumberOfComponents(3);
  if (input->GetNumberOfCells() == 0)
  {
    // Nothing to colour (an empty grain, or an empty piece of one).
    output->GetCellData()->SetScalars(colors);
    return 1;
  }

  // Stored normals are used when they hold one normal per cell; otherwise
  // (none, or a count that does not match the cells, which would leave cells
  // without a colour) they are computed.
  vtkDataArray* stored = input->GetCellData()->GetNormals();
  if (stored == nullptr || stored->GetNumberOfTuples() < 1 ||
    stored->GetNumberOfTuples() != input->GetNumberOfCells())
  {
    vtkNew<vtkPolyDataNormals> normalsFilter;
    normalsFilter->SetInputData(input);
    normalsFilter->SplittingOff();
    normalsFilter->ConsistencyOn();
    normalsFilter->AutoOrientNormalsOn();
    normalsFilter->ComputePointNormalsOff();
    normalsFilter->ComputeCellNormalsOn();
    normalsFilter->FlipNormalsOff();
    normalsFilter->NonManifoldTraversalOff();
    normalsFilter->Update();
    output->ShallowCopy(normalsFilter->GetOutput());
  }
  // Computed normals are named "Normals"; an array of that name becomes the
  // active normals (other stored normals stay active as they are).
  if (output->GetCellData()->HasArray("Normals"))
  {
    output->GetCellData()->SetActiveNormals("Normals");
  }
  vtkDataArray* normals = output->GetCellData()->GetNormals();
  if (normals == nullptr || normals->GetNumberOfTuples() < 1 ||
    normals->GetNumberOfComponents() < 3)
  {
    vtkErrorMacro(<< "No cell normals could be obtained for the mesh (it has no polygons). "
                     "The faces cannot be coloured.");
    return 0;
  }

  vtkDataArray* euler = vtkArrayDownCast<vtkDataArray>(
    input->GetFieldData()->GetAbstractArray(EbsdColoring::EulerAngles()));
  if (euler == nullptr)
  {
    vtkErrorMacro(<< "Euler Angles Field Data Missing from Data set. This filter requires the "
                     "euler angles to work");
    return 0;
  }
  if (euler->GetNumberOfValues() < 3)
  {
    vtkErrorMacro(<< "The Euler_Angles field data holds " << euler->GetNumberOfValues()
                  << " values; the three angles phi1, Phi, phi2 are needed.");
    return 0;
  }

  bool coloured = true;
  if (euler->GetDataType() == VTK_FLOAT && normals->GetDataType() == VTK_FLOAT)
  {
    coloured = ColorNormals(this, static_cast<const float*>(euler->GetVoidPointer(0)), normals, colors);
  }
  else if (euler->GetDataType() == VTK_DOUBLE && normals->GetDataType() == VTK_DOUBLE)
  {
    coloured = ColorNormals(this, static_cast<const double*>(euler->GetVoidPointer(0)), normals, colors);
  }
  else
  {
    vtkErrorMacro(<< "Mismatch between the Euler Angles and the Normals. One is of type float and "
                     "the other is of type double. BOTH need to be the same type or calculation "
                     "errors may exist.");
    return 0;
  }
  if (!coloured)
  {
    // Aborted between slices: partly coloured faces are no result.
    vtkErrorMacro("The colouring was aborted before all " << normals->GetNumberOfTuples()
                                                          << " faces were coloured; the output is empty.");
    output->Initialize();
    return 0;
  }
  output->GetCellData()->SetScalars(colors);
  output->GetCellData()->SetActiveScalars(InterfaceColoring());
  return 1;
}
