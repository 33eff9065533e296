#pragma once
// The HDF5 form of one HKL family: a dataset of rank 1 and extent {1} whose
// type is a 24-byte compound of HKLFamily_t ("H", "K", "L", "Solution 1",
// "Diffraction Intensity", "Solution 2"). The importer writes and the slice
// reader reads these records through the functions below, the only place
// that builds the compound type (the typed helpers of H5Lite cover primitive
// element types only).

#include <hdf5.h>

#include <string>

#include "ebsd/TSL/HKLFamily_t.h"

namespace HKLFamilyH5
{
// The compound type (open; the caller closes it with H5Tclose), or negative.
hid_t createCompoundType();

// Creates dataset `name` under loc holding the record; the status of the
// dataset close (negative when any step failed).
herr_t writeRecord(hid_t loc, const std::string& name, const HKLFamily_t& record);

// Reads dataset `name` under loc into the record. Refused (negative, nothing
// read) when the dataset is missing, is not a compound or does not hold
// exactly one element.
herr_t readRecord(hid_t loc, const std::string& name, HKLFamily_t& record);
} // namespace HKLFamilyH5
