#pragma once
// H5CtfReader: reads one .ctf slice group of an .h5ebsd file back into a
// CtfReader, so that header getters, column pointers and the orientation
// transform work as after reading the text file.
//
// Calling order: New, setFileName (the .h5ebsd file), setHDF5Path (the slice
// group), optionally the orientation options, then readFile or
// readHeaderOnly. The phases read are returned by getPhases (the phase index
// is the phase group's name); the phase vector of the base reader stays
// empty.
//
// Nothing stored is trusted. readData results: 0 success; -1 XCells or
// YCells not positive, the "Data" group cannot be opened, a column cannot be
// read or the arrays cannot be allocated; -600 more than 2^31-1 points;
// -700 a stored column's size differs from XCells x YCells.

#include <hdf5.h>

#include <memory>
#include <string>
#include <vector>

#include "ebsd/HKL/CtfPhase.h"
#include "ebsd/HKL/CtfReader.h"

class H5CtfReader : public CtfReader
{
public:
  using Pointer = std::shared_ptr<H5CtfReader>;
  static Pointer New() { return Pointer(new H5CtfReader); }

  const char* getNameOfClass() const override { return "H5CtfReader"; }
  static int IsTypeOf(const char* name)
  {
    return name != nullptr && std::strcmp("H5CtfReader", name) == 0 ? 1 : CtfReader::IsTypeOf(name);
  }
  int IsA(const char* name) override { return IsTypeOf(name); }
  ~H5CtfReader() override;

  void setHDF5Path(const std::string& path) { m_HDF5Path = path; }
  std::string getHDF5Path() const { return m_HDF5Path; }

  int readFile() override;
  int readHeaderOnly() override;
  // readFile and readHeaderOnly in a file the caller has open (the file
  // name is not used): the volume readers read every slice from one file.
  int readFileIn(hid_t fileId);
  int readHeaderOnlyIn(hid_t fileId);
  // Reads "Header" of the open slice group: 0 on success, -1 on failure.
  int readHeader(hid_t sliceGroup);
  // Reads "Data" of the open slice group (codes above).
  int readData(hid_t sliceGroup);

  std::vector<CtfPhase::Pointer> getPhases() const { return m_Phases; }

protected:
  H5CtfReader() = default;

private:
  std::string m_HDF5Path;
  std::vector<CtfPhase::Pointer> m_Phases;
};
