#include "ebsd/EbsdImporter.h"

#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceWriting.h"

using H5SliceWriting::k_HDF5Hint;

void EbsdImporter::resetState()
{
  setCancel(false);
  setErrorCondition(0);
  setErrorMessage("");
}

int EbsdImporter::readFailed(int code, const std::string& message)
{
  setErrorMessage(message);
  setErrorCondition(code);
  progressMessage(message, 100);
  return -1;
}

bool EbsdImporter::createSliceAndHeader(hid_t fileId, int z, Orvex::H5ScopedId& slice, Orvex::H5ScopedId& header)
{
  const std::string zName = EbsdStringUtils::numToString(z);
  const std::string prefix = std::string(getNameOfClass()) + " Error: ";
  slice = H5SliceWriting::createGroup(fileId, zName);
  if(!slice.valid())
  {
    setErrorMessage(prefix + "A Group for Z index " + zName + " could not be created." + k_HDF5Hint);
    setErrorCondition(-500);
    return false;
  }
  header = H5SliceWriting::createGroup(slice.get(), Ebsd::H5::Header);
  if(!header.valid())
  {
    const std::string message = prefix + "The 'Header' Group for Z index " + zName + " could not be created." + k_HDF5Hint;
    progressMessage(message, 100);
    slice.close();
    setErrorMessage(message);
    setErrorCondition(-600);
    return false;
  }
  return true;
}

bool EbsdImporter::createDataGroup(hid_t slice, int z, Orvex::H5ScopedId& data)
{
  data = H5SliceWriting::createGroup(slice, Ebsd::H5::Data);
  if(!data.valid())
  {
    const std::string message = std::string(getNameOfClass()) + " Error: The 'Data' Group for Z index " +
                                EbsdStringUtils::numToString(z) + " could not be created." + k_HDF5Hint + "\n";
    progressMessage(message, 100);
    setErrorMessage(message);
    setErrorCondition(-700);
    return false;
  }
  return true;
}
