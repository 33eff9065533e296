#pragma once
// H5CtfVolumeReader: loads a volume of .ctf slices (see H5EbsdVolumeReader).
// Phases are stored as the slices hold them (a .ctf phase 0 stays 0).

#include <memory>
#include <string>
#include <vector>

#include "ebsd/H5EbsdVolumeReader.h"
#include "ebsd/HKL/CtfPhase.h"

class H5CtfVolumeReader : public H5EbsdVolumeReader
{
public:
  using Pointer = std::shared_ptr<H5CtfVolumeReader>;
  static Pointer New() { return Pointer(new H5CtfVolumeReader); }

  const char* getNameOfClass() const override { return "H5CtfVolumeReader"; }
  static int IsTypeOf(const char* name);
  int IsA(const char* name) override { return IsTypeOf(name); }
  ~H5CtfVolumeReader() override;

  int loadData(float* euler1, float* euler2, float* euler3, int* phases, bool* goodVoxels, int xpoints, int ypoints,
               int zpoints, Ebsd::RefFrameZDir zDir, std::vector<QualityMetricFilter::Pointer> filters) override;

  std::vector<std::string> getColumnNames() const override;
  Ebsd::NumType getColumnType(const std::string& name) const override;
  int loadColumns(H5EbsdColumnRequest& request) override;

  // The phases of the first slice; empty after a message on failure.
  std::vector<CtfPhase::Pointer> getPhases();

protected:
  H5CtfVolumeReader() = default;
  int checkSlices(hid_t fileId, int zStart, int zEnd, int xPoints, int yPoints) override;

private:
  std::vector<CtfPhase::Pointer> m_Phases;
};
