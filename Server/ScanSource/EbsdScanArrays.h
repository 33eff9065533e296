#pragma once
// Small readings of a scan source's output that the filters on it share: the
// angle unit its field data give, whether an array holds integers, and array
// names compared without regard to case.
#include <cctype>
#include <string>

#include "vtkDataArray.h"
#include "vtkFieldData.h"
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
} // namespace EbsdScanArrays
