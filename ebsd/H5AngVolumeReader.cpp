/*
 * Serves volumes of .ang slices by handing the work to the shared templates of
 * H5EbsdVolumeLoading. AngSlices tells those templates what is particular to the format: the slice
 * reader, its dimensions, the columns and the treatment of phases. Column queries combine the
 * format's fixed columns with extra ones stored in the file, so their answers depend on the file
 * name this reader holds.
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
  static std::vector<std::string> orientationColumns()
  {
    // The three angles and then the phase, the same order as the arrays that loadData takes.
    return {Ebsd::Ang::Phi1, Ebsd::Ang::Phi, Ebsd::Ang::Phi2, Ebsd::Ang::PhaseData};
  }
  // Older files have neither.
  static bool optionalColumn(const std::string& name) { return name == Ebsd::Ang::Fit || name == Ebsd::Ang::SEMSignal; }
  using Fields = AngFields;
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
  // Each call replaces the list. The caller receives a copy of the vector, so adding or removing
  // entries there leaves m_Phases as it was.
  m_Phases.clear();
  m_Phases = H5EbsdVolumeLoading::readFirstSlicePhases<H5AngReader, AngPhase::Pointer>(
      *this, "Error: Could not open .h5ebsd file for reading.");
  return m_Phases;
}

std::vector<std::string> H5AngVolumeReader::getColumnNames() const
{
  // Fixed columns come first and the stored extras follow them.
  std::vector<std::string> names = H5EbsdVolumeLoading::columnNames<AngSlices>();
  const std::vector<std::string> extra = H5EbsdVolumeLoading::storedExtraColumns<AngSlices>(getFileName());
  names.insert(names.end(), extra.begin(), extra.end());
  return names;
}

Ebsd::NumType H5AngVolumeReader::getColumnType(const std::string& name) const
{
  // The fixed columns are tried first, so the stored extras are looked up only for a name the
  // format does not know. A match there is reported as Float; other names stay UnknownNumType.
  const Ebsd::NumType type = H5EbsdVolumeLoading::columnType<AngSlices>(name);
  if(type != Ebsd::UnknownNumType)
  {
    return type;
  }
  const std::vector<std::string> extra = H5EbsdVolumeLoading::storedExtraColumns<AngSlices>(getFileName());
  return H5SliceReading::contains(extra, name) ? Ebsd::Float : Ebsd::UnknownNumType;
}

int H5AngVolumeReader::loadColumns(H5EbsdColumnRequest& request)
{
  return H5EbsdVolumeLoading::loadColumns<AngSlices>(*this, request);
}

int H5AngVolumeReader::checkSlices(hid_t fileId, int zStart, int zEnd, int xPoints, int yPoints)
{
  return H5EbsdVolumeLoading::checkSlices<AngSlices>(getFileName(), fileId, zStart, zEnd, xPoints, yPoints);
}
