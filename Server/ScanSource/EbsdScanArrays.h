#pragma once
// Small readings of a scan source's output that the filters on it share: the
// angle unit its field data give, whether an array holds integers, and array
// names compared without regard to case.
#include <cctype>
#include <string>

#include "vtkDataArray.h"
#include "vtkFieldData.h"
#include "vtkPointData.h"
#include "vtkType.h"

namespace EbsdScanArrays
{
inline bool IsIntegral(vtkDataArray* array)
{
  switch (array->GetDataType())
  {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR:
    case VTK_UNSIGNED_CHAR:
    case VTK_SHORT:
    case VTK_UNSIGNED_SHORT:
    case VTK_INT:
    case VTK_UNSIGNED_INT:
    case VTK_LONG:
    case VTK_UNSIGNED_LONG:
    case VTK_LONG_LONG:
    case VTK_UNSIGNED_LONG_LONG:
    case VTK_ID_TYPE:
      return true;
    default:
      return false;
  }
}

inline std::string LowerCase(std::string text)
{
  for (char& c : text)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// The angle unit the field data tell: degrees when the first array is an
// integer array whose first value is 2 (the .ctf sources), radians otherwise.
inline bool InDegrees(vtkFieldData* fieldData)
{
  if (!fieldData || fieldData->GetNumberOfArrays() == 0)
  {
    return false;
  }
  vtkDataArray* unit = fieldData->GetArray(0);
  return unit && IsIntegral(unit) && unit->GetNumberOfTuples() > 0 && unit->GetNumberOfComponents() > 0 &&
    unit->GetTuple1(0) == 2.0;
}

// The lower-case names of the three angle arrays, in the order phi1, Phi, phi2.
inline const char* const AngleNames[3] = { "phi1", "phi", "phi2" };

enum class AngleArrays
{
  Found,   // all three, each one 32-bit float per point
  Missing, // one of the three names is not among the point arrays
  NotFloat // `bad` holds one that is not one 32-bit float per point
};

// Finds the point arrays Phi1, Phi and Phi2 (any case) of a data set of
// `points` points.
inline AngleArrays FindAngleArrays(vtkPointData* pointData, vtkIdType points, vtkDataArray* angles[3],
  vtkDataArray*& bad)
{
  angles[0] = angles[1] = angles[2] = nullptr;
  bad = nullptr;
  for (int a = 0; a < pointData->GetNumberOfArrays(); ++a)
  {
    const char* name = pointData->GetArrayName(a);
    if (!name)
    {
      continue;
    }
    const std::string lower = LowerCase(name);
    for (int which = 0; which < 3; ++which)
    {
      if (lower == AngleNames[which])
      {
        angles[which] = pointData->GetArray(a);
      }
    }
  }
  if (!angles[0] || !angles[1] || !angles[2])
  {
    return AngleArrays::Missing;
  }
  for (int which = 0; which < 3; ++which)
  {
    vtkDataArray* angle = angles[which];
    if (angle->GetDataType() != VTK_FLOAT || angle->GetNumberOfComponents() != 1 ||
      angle->GetNumberOfTuples() != points)
    {
      bad = angle;
      return AngleArrays::NotFloat;
    }
  }
  return AngleArrays::Found;
}
} // namespace EbsdScanArrays
