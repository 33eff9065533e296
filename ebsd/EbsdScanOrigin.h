#pragma once
// The corner of the scan that its first data point is taken from, and the
// three reader options (rotate slice, reorder array, align Euler angles) that
// turn the data from there into the front ends' common orientation. The scan
// sources and the Python module choose the options through this one table.

#include <string>

namespace Ebsd
{
enum class ScanOrigin
{
  AsInFile, // no reorientation: the data as in the file
  UpperRight,
  UpperLeft,
  LowerLeft,
  LowerRight
};

struct OrientationOptions
{
  bool rotateSlice = false;
  bool reorderArray = false;
  bool alignEulers = false;
};

constexpr OrientationOptions optionsForOrigin(ScanOrigin origin)
{
  switch(origin)
  {
  case ScanOrigin::UpperRight:
    return {true, false, true};
  case ScanOrigin::UpperLeft:
    return {false, true, true};
  case ScanOrigin::LowerLeft:
    return {false, false, true};
  case ScanOrigin::LowerRight:
    return {true, true, true};
  case ScanOrigin::AsInFile:
    break;
  }
  return {};
}

// The origins by the names the Python module and the tests give them:
// "none", "upper-right", "upper-left", "lower-left", "lower-right".
struct NamedScanOrigin
{
  const char* name;
  ScanOrigin origin;
};
inline constexpr NamedScanOrigin ScanOriginNames[] = {{"none", ScanOrigin::AsInFile},
                                                      {"upper-right", ScanOrigin::UpperRight},
                                                      {"upper-left", ScanOrigin::UpperLeft},
                                                      {"lower-left", ScanOrigin::LowerLeft},
                                                      {"lower-right", ScanOrigin::LowerRight}};

// The origin of a name of ScanOriginNames; false for any other text.
inline bool scanOriginFromName(const std::string& name, ScanOrigin& origin)
{
  for(const NamedScanOrigin& named : ScanOriginNames)
  {
    if(name == named.name)
    {
      origin = named.origin;
      return true;
    }
  }
  return false;
}

// Sets the options of origin on a reader (any class with the three setters
// of EbsdReader).
template <typename Reader>
void applyOrigin(Reader& reader, ScanOrigin origin)
{
  const OrientationOptions options = optionsForOrigin(origin);
  reader.setRotateSlice(options.rotateSlice);
  reader.setReorderArray(options.reorderArray);
  reader.setAlignEulers(options.alignEulers);
}
} // namespace Ebsd
