#pragma once
// H5AngVolumeReader: loads a volume of .ang slices (see H5EbsdVolumeReader).
// Phases below 1 are stored as 1 in the volume.

#include <memory>
#include <string>
#include <vector>

#include "ebsd/H5EbsdVolumeReader.h"
#include "ebsd/TSL/AngPhase.h"

class H5AngVolumeReader : public H5EbsdVolumeReader
{
public:
  using Pointer = std::shared_ptr<H5AngVolumeReader>;
  static Pointer New() { return Pointer(new H5AngVolumeReader); }

  ~H5AngVolumeReader() override;

  int loadData(float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels, int xpoints, int ypoints,
               int zpoints, Ebsd::RefFrameZDir zDir, std::vector<QualityMetricFilter::Pointer> filters) override;

  std::vector<std::string> getColumnNames() const override;
  Ebsd::NumType getColumnType(const std::string& name) const override;
  int loadColumns(H5EbsdColumnRequest& request) override;

  // The phases of the first slice; empty after a message on failure.
  std::vector<AngPhase::Pointer> getPhases();

protected:
  H5AngVolumeReader() = default;
  int checkSlices(hid_t fileId, int zStart, int zEnd, int xPoints, int yPoints) override;

private:
  std::vector<AngPhase::Pointer> m_Phases;
};
