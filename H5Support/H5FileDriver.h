#pragma once
// Orvex::H5FileDriver: the HDF5 file driver of every file the system writes.
//
// It stores files exactly as HDF5's default POSIX driver does (plain
// pread/pwrite on one descriptor, the same file format, no driver record in
// the superblock), with one difference that matters when the disk fills up
// or a file-size limit is reached: HDF5 cannot close a file whose metadata
// it cannot write. The close fails, the library keeps the half-destroyed file
// in its table, and the library's own clean-up at exit then crashes on it.
// After a failed write, H5Utilities::closeFile switches the file's driver to
// discarding (discardWrites): nothing more reaches the disk, so the close
// succeeds and nothing is left behind, while the failure is still reported
// to the caller, whose file is incomplete.

#include <hdf5.h>

namespace Orvex
{

class H5FileDriver
{
public:
  H5FileDriver() = delete;

  // A new file-access property list that selects the driver (the caller
  // closes it with H5Pclose); negative when it cannot be made.
  static hid_t newAccessList();
  // True when the open file fileId is stored through this driver.
  static bool drives(hid_t fileId);
  // From now on the driver of fileId writes nothing and reports every write
  // and size change as done. False when fileId does not use this driver.
  static bool discardWrites(hid_t fileId);
  // Whether a write to fileId has failed since it was opened.
  static bool writeFailed(hid_t fileId);
};

} // namespace Orvex
