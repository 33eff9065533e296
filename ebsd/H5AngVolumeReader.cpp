/*
 * Loads .ang slice volumes by handing each request to the templates of H5EbsdVolumeLoading,
 * instantiated with AngSlices. That struct supplies the slice reader type, the access to its
 * dimensions and arrays, the field table and the message texts. Loading and phase reading pass
 * this volume object along; the two column queries pass none.
 */
#include "ebsd/H5AngVolumeReader.h"

#include "ebsd/H5EbsdVolumeLoading.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/H5AngReader.h"

namespace
{
struct AngSlices
{
  using Reader = H5AngReader;
  static int xPoints(Reader& r) { return r.getXDimension(); }
  static int yPoints(Reader& r) { return r.getNumRows(); }
  static float* euler1(Reader& r) { return r.getPhi1Pointer(); }
  static float* euler2(Reader& r) { return r.getPhiPointer(); }
  static float* euler3(Reader& r) { return r.getPhi2Pointer(); }
  static int* phases(Reader& r) { return r.getPhasePointer(); }
  using Fields = AngFields;
  // A slice phase of 0 therefore reaches the volume as 1, while CtfSlices sets this to false and
  // keeps the 0.
  static constexpr bool RaisePhasesToOne = true;
  static constexpr const char* LoadError =
      "H5AngDataLoader Error: There was an issue loading the data from the hdf5 file.";
  static constexpr const char* ClassName = "H5AngVolumeReader";
};
} // namespace

H5AngVolumeReader::~H5AngVolumeReader() = default;

int H5AngVolumeReader::loadData(float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels,
                                int xpoints, int ypoints, int zpoints, Ebsd::RefFrameZDir zDir,
                                std::vector<QualityMetricFilter::Pointer> filters)
{
  return H5EbsdVolumeLoading::loadData<AngSlices>(*this, euler1, euler2, euler3, phases, goodVoxels, xpoints, ypoints,
                                                  zpoints, zDir, filters);
}

std::vector<AngPhase::Pointer> H5AngVolumeReader::getPhases()
{
  // Each call replaces the stored list. The caller receives a copy of the vector, so a later call
  // does not change the length of a list already handed out.
  m_Phases.clear();
  m_Phases = H5EbsdVolumeLoading::readFirstSlicePhases<H5AngReader, AngPhase::Pointer>(
      *this, "Error: Could not open .h5ebsd file for reading.");
  return m_Phases;
}

std::vector<std::string> H5AngVolumeReader::getColumnNames() const
{
  return H5EbsdVolumeLoading::columnNames<AngSlices>();
}

Ebsd::NumType H5AngVolumeReader::getColumnType(const std::string& name) const
{
  return H5EbsdVolumeLoading::columnType<AngSlices>(name);
}

int H5AngVolumeReader::loadColumns(H5EbsdColumnRequest& request)
{
  return H5EbsdVolumeLoading::loadColumns<AngSlices>(*this, request);
}
