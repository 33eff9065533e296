/*
 * Reads the root values of an .h5ebsd volume, checks them against one another and against the
 * slice groups in the file, and keeps them for the getters. A getter goes through ensureCache,
 * which calls readVolumeInfo when nothing valid is held; that opens the file and hands it to
 * readVolumeInfoIn, which a loader with an open file can also call directly. The checkSlices hook
 * lets a derived reader refuse the volume before it is accepted. m_ValidCache ties this together:
 * it is cleared before a read and set again once all checks have passed.
 */
#include "ebsd/H5EbsdVolumeInfo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <iostream>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceReading.h"

using Orvex::H5Lite;
using Orvex::H5Utilities;

namespace
{
// A root value: one number of an integer or float type, of any rank (an
// HDF5 scalar too, which readScalarDataset would leave unread), so that a
// value stored otherwise is an error and never a silent 0.
template <typename T>
herr_t readRootValue(hid_t fileId, const std::string& name, T& value)
{
  // The count must be exactly 1 before the read below, because value has room for a single
  // element.
  if(H5SliceReading::storedElementCount(fileId, name) != 1)
  {
    return -1;
  }
  return H5Lite::readPointerDataset(fileId, name, &value, 1);
}

// For a std::string argument overload resolution prefers this non-template function, so readRoot
// below can make the same call for numbers and text.
herr_t readRootValue(hid_t fileId, const std::string& name, std::string& value)
{
  return H5SliceReading::readValue(fileId, name, value);
}
} // namespace

H5EbsdVolumeInfo::~H5EbsdVolumeInfo() = default;

int H5EbsdVolumeInfo::IsTypeOf(const char* name)
{
  // The null test comes first because strcmp must not be given a null pointer.
  return name != nullptr && std::strcmp("H5EbsdVolumeInfo", name) == 0 ? 1 : 0;
}

int H5EbsdVolumeInfo::readVolumeInfo()
{
  const Orvex::ScopedMessageSink messages(getMessageSink()); // the HDF5 calls' messages too
  // Cleared here as well as in readVolumeInfoIn, since a failed open returns before that call and
  // would otherwise leave the values of an earlier read valid.
  m_ValidCache = false;
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(m_FileName, true);
  if(!file.valid())
  {
    reportError() << "Error Opening file '" << m_FileName << "'";
    return -1;
  }
  const int result = readVolumeInfoIn(file.get());
  file.close();
  return result;
}

int H5EbsdVolumeInfo::checkSlices(hid_t /*fileId*/, int /*zStart*/, int /*zEnd*/, int /*xPoints*/, int /*yPoints*/)
{
  return 0;
}

int H5EbsdVolumeInfo::readVolumeInfoIn(hid_t fileId)
{
  const Orvex::ScopedMessageSink messages(getMessageSink());
  // A root value that is missing or stored otherwise is reported below in the
  // volume's own words; HDF5's error stack would only repeat it on stderr.
  const Orvex::H5ErrorPrintingGuard quiet;
  m_ValidCache = false;
  bool ok = true;
  auto readRoot = [&](const std::string& name, auto& value) {
    // Once one value has failed, ok makes the remaining calls do nothing, so a file lacking
    // several values gives one message, about the first.
    if(ok && readRootValue(fileId, name, value) < 0)
    {
      reportError() << "H5EbsdVolumeInfo Error: Could not load header value for " << name << " from '" << m_FileName
                    << "' (one value of its type is needed).";
      ok = false;
    }
  };
  int zStart = 0, zEnd = 0, xPoints = 0, yPoints = 0;
  float resolution[3] = {0.0f, 0.0f, 0.0f};
  readRoot(Ebsd::H5::ZStartIndex, zStart);
  readRoot(Ebsd::H5::ZEndIndex, zEnd);
  readRoot(Ebsd::H5::XPoints, xPoints);
  readRoot(Ebsd::H5::YPoints, yPoints);
  readRoot(Ebsd::H5::XResolution, resolution[0]);
  readRoot(Ebsd::H5::YResolution, resolution[1]);
  readRoot(Ebsd::H5::ZResolution, resolution[2]);
  // The stacking order and the flags go straight into members, while the other values wait in
  // locals until the checks pass. After a failed read these members may have changed, but the
  // getters don't return them while m_ValidCache is false.
  readRoot(Ebsd::H5::StackingOrder, m_StackingOrder);
  readRoot(Ebsd::H5::RotateSlice, m_RotateSlice);
  readRoot(Ebsd::H5::ReorderArray, m_ReorderArray);
  readRoot(Ebsd::H5::AlignEulers, m_AlignEulers);
  std::string manufacturer;
  readRoot(Ebsd::H5::Manufacturer, manufacturer);
  if(!ok)
  {
    return -1;
  }

  // The slice range and the dimensions are checked here, once, so that no
  // front end sizes anything by values the file does not bear out.
  const int64_t slices = static_cast<int64_t>(zEnd) - static_cast<int64_t>(zStart) + 1;
  // Both ends count: 3 to 7 gives 7 - 3 + 1 = 5 slices, and 7 to 3 gives -3 and is refused. The
  // 64-bit arithmetic keeps extreme indices from overflowing.
  if(slices < 1)
  {
    reportError() << "H5EbsdVolumeInfo Error: '" << m_FileName << "' has ZStartIndex " << zStart << " and ZEndIndex "
                  << zEnd << ", which name no slice.";
    return -1;
  }
  const std::vector<std::string> groups = H5SliceReading::childNames(fileId, H5Utilities::Groups);
  // Comparing with the group count first also bounds the loop below, so a huge range in a damaged
  // file is refused without walking through it. Additional groups are allowed.
  if(slices > static_cast<int64_t>(groups.size()))
  {
    reportError() << "H5EbsdVolumeInfo Error: '" << m_FileName << "' has ZStartIndex " << zStart << " and ZEndIndex "
                  << zEnd << ", " << slices << " slices, but holds " << groups.size() << " groups.";
    return -1;
  }
  const std::set<std::string> groupSet(groups.begin(), groups.end());
  // z is 64 bits wide so that the loop still ends when zEnd is the largest int. Names must match
  // the plain decimal form: slice 7 is the group "7", not "007".
  for(int64_t z = zStart; z <= zEnd; ++z)
  {
    if(groupSet.count(std::to_string(z)) == 0)
    {
      reportError() << "H5EbsdVolumeInfo Error: '" << m_FileName << "' has no group for slice " << z << " of its slices "
                    << zStart << " to " << zEnd << ".";
      return -1;
    }
  }
  if(xPoints < 1 || yPoints < 1)
  {
    reportError() << "H5EbsdVolumeInfo Error: '" << m_FileName << "' has slices of " << xPoints << " x " << yPoints
                  << " points (" << Ebsd::H5::XPoints << ", " << Ebsd::H5::YPoints << ").";
    return -1;
  }
  const char* const axes[3] = {"X", "Y", "Z"};
  for(int axis = 0; axis < 3; ++axis)
  {
    // NaN compares false with everything and infinity is above 0, so the sign test alone would let
    // both through.
    if(!std::isfinite(resolution[axis]) || resolution[axis] <= 0.0f)
    {
      reportError() << "H5EbsdVolumeInfo Error: '" << m_FileName << "' has the " << axes[axis] << " resolution "
                    << resolution[axis] << "; a resolution must be a positive number.";
      return -1;
    }
  }
  // The members are not yet set and the cache is still invalid, so an override must work from its
  // arguments: a getter called from there would start another read, which would come back here.
  if(checkSlices(fileId, zStart, zEnd, xPoints, yPoints) < 0)
  {
    return -1;
  }

  m_ZStart = zStart;
  m_ZEnd = zEnd;
  m_NumSlices = static_cast<int>(slices);
  m_XPoints = xPoints;
  m_YPoints = yPoints;
  m_XRes = resolution[0];
  m_YRes = resolution[1];
  m_ZRes = resolution[2];
  m_Manufacturer = manufacturer;

  // The number of phases of the first slice; a slice without phases is not
  // an error here.
  m_NumPhases = 0;
  {
    // Walks from the slice to its header to its phases and counts the groups found there. A level
    // that cannot be opened leaves the count at 0.
    Orvex::H5ScopedId slice = H5SliceReading::openGroup(fileId, EbsdStringUtils::numToString(m_ZStart));
    if(slice.valid())
    {
      Orvex::H5ScopedId header = H5SliceReading::openGroup(slice.get(), Ebsd::H5::Header);
      if(header.valid())
      {
        Orvex::H5ScopedId phases = H5SliceReading::openGroup(header.get(), Ebsd::H5::Phases);
        if(phases.valid())
        {
          std::vector<std::string> names;
          if(H5Utilities::getGroupObjects(phases.get(), H5Utilities::Groups, names) >= 0)
          {
            m_NumPhases = static_cast<int>(names.size());
          }
        }
      }
    }
  }

  // Set last, so that no early return above can leave a partly read volume marked as valid.
  m_ValidCache = true;
  return 0;
}

// Call this after setFileName on an object that has already been read; changing the name alone
// leaves the previous file's values in the cache.
void H5EbsdVolumeInfo::invalidateCache()
{
  m_ValidCache = false;
  m_XPoints = 0;
  m_YPoints = 0;
  m_NumSlices = 0;
  m_XRes = 0.0f;
  m_YRes = 0.0f;
  m_ZRes = 0.0f;
  m_ZStart = 0;
  m_ZEnd = 0;
  m_NumPhases = 0;
  m_Manufacturer.clear();
}

// A failure is not remembered: with an unreadable file, each getter call tries the read again and
// reports again.
bool H5EbsdVolumeInfo::ensureCache()
{
  return m_ValidCache || readVolumeInfo() >= 0;
}

// On failure the arguments are left untouched. z is the number of slices, not the last index:
// slices 3 to 7 give 5.
int H5EbsdVolumeInfo::getDimsAndResolution(int& x, int& y, int& z, float& xres, float& yres, float& zres)
{
  if(!ensureCache())
  {
    return -1;
  }
  x = m_XPoints;
  y = m_YPoints;
  z = m_NumSlices;
  xres = m_XRes;
  yres = m_YRes;
  zres = m_ZRes;
  return 0;
}

int H5EbsdVolumeInfo::getDims(int& x, int& y, int& z)
{
  if(!ensureCache())
  {
    return -1;
  }
  x = m_XPoints;
  y = m_YPoints;
  z = m_NumSlices;
  return 0;
}

int H5EbsdVolumeInfo::getResolution(float& x, float& y, float& z)
{
  if(!ensureCache())
  {
    return -1;
  }
  x = m_XRes;
  y = m_YRes;
  z = m_ZRes;
  return 0;
}

std::string H5EbsdVolumeInfo::getManufacturer()
{
  return ensureCache() ? m_Manufacturer : std::string();
}

int H5EbsdVolumeInfo::getNumSlices()
{
  return ensureCache() ? m_NumSlices : 0;
}

// 0 can also be a real first index, so a caller that must tell failure apart should check the
// result of readVolumeInfo first.
int H5EbsdVolumeInfo::getZStart()
{
  return ensureCache() ? m_ZStart : 0;
}

int H5EbsdVolumeInfo::getZEnd()
{
  return ensureCache() ? m_ZEnd : 0;
}

int H5EbsdVolumeInfo::getNumPhases()
{
  return ensureCache() ? m_NumPhases : 0;
}

// The fallback 2 is neither of the two supported orders, 0 and 1, so checkColumnRequest refuses
// it.
int H5EbsdVolumeInfo::getStackingOrder()
{
  return ensureCache() ? static_cast<int>(m_StackingOrder) : 2;
}

bool H5EbsdVolumeInfo::getRotateSlice()
{
  return ensureCache() ? m_RotateSlice : true;
}

bool H5EbsdVolumeInfo::getReorderArray()
{
  return ensureCache() ? m_ReorderArray : true;
}

bool H5EbsdVolumeInfo::getAlignEulers()
{
  return ensureCache() ? m_AlignEulers : true;
}
