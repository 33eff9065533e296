/*
 * Maps HKLFamily_t to an HDF5 compound type and stores each record as its own dataset. Writing and
 * reading both build the type with createCompoundType, so the member names and offsets cannot
 * drift apart.
 */
#include "ebsd/TSL/HKLFamilyH5.h"

#include <cstddef>
#include <vector>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"

// Six fields of 4 bytes with no padding. A field added to the struct stops the build here until
// the compound type is adapted.
static_assert(sizeof(HKLFamily_t) == 24, "an HKL family record is 24 bytes");

hid_t HKLFamilyH5::createCompoundType()
{
  const hid_t type = H5Tcreate(H5T_COMPOUND, sizeof(HKLFamily_t));
  if(type < 0)
  {
    return type;
  }
  // HDF5 matches compound members by name when reading, so renaming one would lose that field in
  // existing files.
  const bool inserted = H5Tinsert(type, "H", offsetof(HKLFamily_t, h), H5T_NATIVE_INT) >= 0 &&
                        H5Tinsert(type, "K", offsetof(HKLFamily_t, k), H5T_NATIVE_INT) >= 0 &&
                        H5Tinsert(type, "L", offsetof(HKLFamily_t, l), H5T_NATIVE_INT) >= 0 &&
                        H5Tinsert(type, "Solution 1", offsetof(HKLFamily_t, s1), H5T_NATIVE_INT) >= 0 &&
                        H5Tinsert(type, "Diffraction Intensity", offsetof(HKLFamily_t, diffractionIntensity),
                                  H5T_NATIVE_FLOAT) >= 0 &&
                        H5Tinsert(type, "Solution 2", offsetof(HKLFamily_t, s2), H5T_NATIVE_INT) >= 0;
  if(!inserted)
  {
    H5Tclose(type);
    return -1;
  }
  return type;
}

herr_t HKLFamilyH5::writeRecord(hid_t loc, const std::string& name, const HKLFamily_t& record)
{
  Orvex::H5ScopedId type(createCompoundType(), H5Tclose);
  const hsize_t dims[1] = {1};
  Orvex::H5ScopedId space(H5Screate_simple(1, dims, nullptr), H5Sclose);
  if(!type.valid() || !space.valid())
  {
    return -1;
  }
  Orvex::H5ScopedId dataset(
      H5Dcreate2(loc, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
  if(!dataset.valid())
  {
    return -1;
  }
  const herr_t written = H5Dwrite(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &record);
  const herr_t closed = dataset.close();
  // A write error takes precedence, otherwise the close decides.
  return written < 0 ? written : closed;
}

herr_t HKLFamilyH5::readRecord(hid_t loc, const std::string& name, HKLFamily_t& record)
{
  std::vector<hsize_t> dims;
  H5T_class_t typeClass = H5T_NO_CLASS;
  size_t typeSize = 0;
  if(Orvex::H5Lite::getDatasetInfo(loc, name, dims, typeClass, typeSize) < 0)
  {
    return -1;
  }
  hsize_t count = 1;
  for(hsize_t d : dims)
  {
    count *= d;
  }
  // H5S_ALL below reads the whole dataset into a single record, so a second element would be
  // written past its end. Extents {1} and {1, 1} pass, {2} and {0} do not.
  if(typeClass != H5T_COMPOUND || count != 1)
  {
    return -1;
  }
  Orvex::H5ScopedId type(createCompoundType(), H5Tclose);
  Orvex::H5ScopedId dataset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
  if(!type.valid() || !dataset.valid())
  {
    return -1;
  }
  // Read into a local first, so a failed read leaves the caller's record unchanged.
  HKLFamily_t value{};
  const herr_t status = H5Dread(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &value);
  if(status >= 0)
  {
    record = value;
  }
  return status;
}
