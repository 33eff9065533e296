#pragma once
// H5CtfImporter: imports one .ctf scan file as one slice group of an .h5ebsd
// file: "Header" (the header values, "Phases" with one group per phase,
// "OriginalHeader", "OriginalFile") and "Data" (one array per column the
// reader holds, XCells x YCells values each).
//
// Error conditions: the reader's negative result when the scan cannot be
// read; -500 the slice group, -600 the "Header" or "Phases" group, -700 the
// "Data" group cannot be created.

#include <memory>
#include <string>
#include <vector>

#include "ebsd/EbsdImporter.h"
#include "ebsd/HKL/CtfReader.h"

class H5CtfImporter : public EbsdImporter
{
public:
  using Pointer = std::shared_ptr<H5CtfImporter>;
  static Pointer New() { return Pointer(new H5CtfImporter); }

  const char* getNameOfClass() const override { return "H5CtfImporter"; }
  static int IsTypeOf(const char* name)
  {
    return name != nullptr && std::strcmp("H5CtfImporter", name) == 0 ? 1 : EbsdImporter::IsTypeOf(name);
  }
  int IsA(const char* name) override { return IsTypeOf(name); }
  ~H5CtfImporter() override = default;

  // XCells and YCells of the last imported slice.
  void getDims(int& x, int& y) override;
  // XStep and YStep of the last imported slice.
  void getResolution(float& x, float& y) override;

  // Writes one group per phase of the reader under phasesGroup; 0 when every
  // phase was written, -1 after a message otherwise.
  int writePhaseData(CtfReader& reader, hid_t phasesGroup);

protected:
  H5CtfImporter() = default;

  std::unique_ptr<EbsdReader> newReader() const override;
  const char* formatName() const override { return "Ctf"; }
  const std::vector<std::string>& dataColumns() const override;
  size_t pointCount(EbsdReader& reader) const override;
  void* releaseColumn(EbsdReader& reader, const std::string& name) const override;
  // Prj, Author, JobMode, XCells, YCells, XStep, YStep, AcqE1-3, Euler, Mag,
  // Coverage, Device, KV, TiltAngle, TiltAxis.
  bool writeHeaderBeforePhases(EbsdReader& reader, hid_t header) override;
  // Nothing: the .ctf header values all come before the phases.
  bool writeHeaderAfterPhases(EbsdReader& reader, hid_t header) override;
  int writePhases(EbsdReader& reader, hid_t phasesGroup) override;
  // Phase 0 (which the reader's zeros of a point it had no line for are).
  std::vector<std::string> storeUnsuppliedAsUnindexed(EbsdReader& reader, const unsigned char* supplied,
                                                      std::string& values) override;

private:
  int m_XDim = 0;
  int m_YDim = 0;
  float m_XRes = 0.0f;
  float m_YRes = 0.0f;
};
