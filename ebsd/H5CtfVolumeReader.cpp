/*
 * Serves volumes of .ctf slices through the same H5EbsdVolumeLoading templates as the .ang reader,
 * with CtfSlices supplying the slice reader, dimensions, columns and phase rule of this format.
 * Column names and types come from the format alone, so those two queries do not consult the file.
 */
#include "ebsd/H5CtfVolumeReader.h"

#include <cstring>

#include "ebsd/H5EbsdVolumeLoading.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/H5CtfReader.h"

namespace
{
struct CtfSlices
{
  using Reader = H5CtfReader;
  static int xPoints(Reader& r) { return r.getXCells(); }
  static int yPoints(Reader& r) { return r.getYCells(); }
  static std::vector<std::string> orientationColumns()
  {
    return {Ebsd::Ctf::Euler1, Ebsd::Ctf::Euler2, Ebsd::Ctf::Euler3, Ebsd::Ctf::Phase};
  }
  // No column counts as optional in this format. The function still has to exist because the
  // shared templates expect the same members from both traits structs.
  static bool optionalColumn(const std::string& /*name*/) { return false; }
  using Fields = CtfFields;
  // The .ang traits set this to true, so code shared by the two formats must not assume that
  // phases start at 1.
  static constexpr bool RaisePhasesToOne = false;
  static constexpr const char* LoadError =
      "H5CtfVolumeReader Error: There was an issue loading the data from the hdf5 file.";
  static constexpr const char* ClassName = "H5CtfVolumeReader";
};
} // namespace

H5CtfVolumeReader::~H5CtfVolumeReader() = default;

int H5CtfVolumeReader::IsTypeOf(const char* name)
{
  // The null test comes before strcmp, which must not be given a null pointer. A null or different
  // name goes on to the base class, whose answer is returned, so the names it accepts hold for
  // this class too.
  return name != nullptr && std::strcmp("H5CtfVolumeReader", name) == 0 ? 1 : H5EbsdVolumeReader::IsTypeOf(name);
}

int H5CtfVolumeReader::loadData(float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels,
                                int xpoints, int ypoints, int zpoints, Ebsd::RefFrameZDir zDir,
                                std::vector<QualityMetricFilter::Pointer> filters)
{
  return H5EbsdVolumeLoading::loadData<CtfSlices>(*this, euler1, euler2, euler3, phases, goodVoxels, xpoints, ypoints,
                                                  zpoints, zDir, filters);
}

std::vector<CtfPhase::Pointer> H5CtfVolumeReader::getPhases()
{
  m_Phases.clear();
  m_Phases = H5EbsdVolumeLoading::readFirstSlicePhases<H5CtfReader, CtfPhase::Pointer>(*this, "Error");
  return m_Phases;
}

std::vector<std::string> H5CtfVolumeReader::getColumnNames() const
{
  // Unlike the .ang reader, no stored extra columns are appended.
  return H5EbsdVolumeLoading::columnNames<CtfSlices>();
}

Ebsd::NumType H5CtfVolumeReader::getColumnType(const std::string& name) const
{
  return H5EbsdVolumeLoading::columnType<CtfSlices>(name);
}

int H5CtfVolumeReader::loadColumns(H5EbsdColumnRequest& request)
{
  return H5EbsdVolumeLoading::loadColumns<CtfSlices>(*this, request);
}

int H5CtfVolumeReader::checkSlices(hid_t fileId, int zStart, int zEnd, int xPoints, int yPoints)
{
  return H5EbsdVolumeLoading::checkSlices<CtfSlices>(getFileName(), fileId, zStart, zEnd, xPoints, yPoints);
}
