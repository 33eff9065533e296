#pragma once
// H5AngReader: reads one .ang slice group of an .h5ebsd file back into an
// AngReader, so that header getters, column pointers and the orientation
// transform work as after reading the text file.
//
// Calling order: New, setFileName (the .h5ebsd file), setHDF5Path (the slice
// group, normally the slice index in decimal), optionally the orientation
// options, then readFile or readHeaderOnly. The phases read are returned by
// getPhases; the phase vector of the base reader stays empty.
//
// Nothing stored is trusted: a slice whose counts are unusable or whose
// columns do not hold the header's point count is refused.
// readData results: 0 success; -200 NROWS not positive; -300 GRID missing or
// unknown; -400 hexagonal grid (the importer stores every slice on a square
// grid); -500 column counts unusable (the rule of angGridSize, as for the
// text file: NCOLS_EVEN not positive, or NCOLS_ODD given and different from
// it); -600 more than
// 2^31-1 points; -700 a stored column's size differs from the point count;
// -1 the "Data" group cannot be opened, a column cannot be read or the
// arrays cannot be allocated.

#include <hdf5.h>

#include <memory>
#include <string>
#include <vector>

#include "ebsd/TSL/AngPhase.h"
#include "ebsd/TSL/AngReader.h"

class H5AngReader : public AngReader
{
public:
  using Pointer = std::shared_ptr<H5AngReader>;
  static Pointer New() { return Pointer(new H5AngReader); }

  const char* getNameOfClass() const override { return "H5AngReader"; }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("H5AngReader", name) == 0 ? 1 : 0; }
  int IsA(const char* name) override { return IsTypeOf(name); }
  ~H5AngReader() override;

  void setHDF5Path(const std::string& path) { m_HDF5Path = path; }
  std::string getHDF5Path() const { return m_HDF5Path; }

  // Header and data of the slice, then the orientation transform when an
  // option is set. 0 on success, negative on failure.
  int readFile() override;
  // Only the header; the result of readHeader.
  int readHeaderOnly() override;
  // readFile and readHeaderOnly in a file the caller has open (the file
  // name is not used): the volume readers read every slice from one file.
  int readFileIn(hid_t fileId);
  int readHeaderOnlyIn(hid_t fileId);

  // Reads "Header" of the open slice group: 0 on success, -1 on failure.
  int readHeader(hid_t sliceGroup);
  // Reads "Data" of the open slice group (codes above).
  int readData(hid_t sliceGroup);
  // Reads the phase's NumberFamilies compound records "0", "1", ... of the
  // open "hklFamilies" group, up to the first that cannot be read, and gives
  // them to the phase. The status of the last read (1 when there is none).
  int readHKLFamilies(hid_t familiesGroup, const AngPhase::Pointer& phase);

  std::vector<AngPhase::Pointer> getPhases() const { return m_Phases; }

protected:
  H5AngReader() = default;

private:
  std::string m_HDF5Path;
  std::vector<AngPhase::Pointer> m_Phases;
};
