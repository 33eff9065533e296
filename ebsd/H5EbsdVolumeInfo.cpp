/*
 * Reads the volume-wide values once into members and answers the getters from them. ensureCache
 * links the two halves: while m_ValidCache is false it calls readVolumeInfo, and a getter answers
 * its fallback if that fails. readVolumeInfo can also be called directly to force a fresh read.
 * Setting another file name leaves the cache as it is, so values of the new file need
 * invalidateCache or readVolumeInfo first.
 */
#include "ebsd/H5EbsdVolumeInfo.h"

#include <cstring>
#include <iostream>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceReading.h"

using Orvex::H5Lite;
using Orvex::H5Utilities;

H5EbsdVolumeInfo::~H5EbsdVolumeInfo() = default;

int H5EbsdVolumeInfo::IsTypeOf(const char* name)
{
  return name != nullptr && std::strcmp("H5EbsdVolumeInfo", name) == 0 ? 1 : 0;
}

int H5EbsdVolumeInfo::readVolumeInfo()
{
  const Orvex::ScopedMessageSink messages(getMessageSink()); // the HDF5 calls' messages too
  // Cleared before the file is opened, so that a failure on the way never leaves half-replaced
  // members marked as valid.
  m_ValidCache = false;
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(m_FileName, true);
  const hid_t fileId = file.get();
  if(!file.valid())
  {
    reportError() << "Error Opening file '" << m_FileName << "'";
    return -1;
  }

  bool ok = true;
  // Once one read has failed, ok turns the later calls into no-ops: a single message names the
  // first value that could not be loaded, and the calls below need no checks of their own.
  auto readRoot = [&](const std::string& name, auto& value) {
    if(ok && H5SliceReading::readValue(fileId, name, value) < 0)
    {
      reportError() << "H5EbsdVolumeInfo Error: Could not load header value for " << name;
      ok = false;
    }
  };
  readRoot(Ebsd::H5::ZStartIndex, m_ZStart);
  readRoot(Ebsd::H5::ZEndIndex, m_ZEnd);
  if(ok)
  {
    // Both indices are inclusive, hence the + 1: 3 to 7 gives 5 slices, 5 to 4 gives 0. The 64-bit
    // subtraction keeps extreme indices from overflowing, and the next line clamps the count to
    // 0..INT32_MAX.
    const int64_t slices = static_cast<int64_t>(m_ZEnd) - static_cast<int64_t>(m_ZStart) + 1;
    m_NumSlices = slices < 0 ? 0 : (slices > INT32_MAX ? INT32_MAX : static_cast<int>(slices));
  }
  readRoot(Ebsd::H5::XPoints, m_XPoints);
  readRoot(Ebsd::H5::YPoints, m_YPoints);
  readRoot(Ebsd::H5::XResolution, m_XRes);
  readRoot(Ebsd::H5::YResolution, m_YRes);
  readRoot(Ebsd::H5::ZResolution, m_ZRes);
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
  // Assigned after the checks because reading a string clears its target first; a failed read
  // therefore leaves the member alone.
  m_Manufacturer = manufacturer;

  // The number of phases of the first slice; a slice without phases is not
  // an error here.
  {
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

  m_ValidCache = true;
  file.close();
  return 0;
}

// The stacking order and the three flags keep their old values here, which the getters do not
// show: with the cache invalid they read the file again or answer their fallbacks.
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

bool H5EbsdVolumeInfo::ensureCache()
{
  return m_ValidCache || readVolumeInfo() >= 0;
}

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

int H5EbsdVolumeInfo::getStackingOrder()
{
  // The fallback 2 is neither low to high (0) nor high to low (1), so callers can tell an
  // unreadable file from a real order.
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
