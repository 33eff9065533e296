#pragma once
// H5AngImporter: imports one .ang scan file as one slice group of an .h5ebsd
// file: "Header" (the header values, "Phases" with one group per phase,
// "OriginalHeader", "OriginalFile") and "Data" (one array per column the
// reader holds, NCOLS_EVEN x NROWS values each, the columns past the tenth
// included under their names).
//
// A hexagonal scan is stored as its square image (AngGrid.h): the data
// columns hold the image's points, and the header gives its grid (GRID
// "SqrGrid", XSTEP half the file's, NCOLS_ODD and NCOLS_EVEN its width, the
// file's NROWS and YSTEP); "OriginalHeader" keeps the file's header.
//
// Error conditions: the reader's negative result when the scan cannot be
// read; -500 the slice group, -600 the "Header" or "Phases" group, -700 the
// "Data" group cannot be created.

#include <memory>
#include <string>
#include <vector>

#include "ebsd/EbsdImporter.h"
#include "ebsd/TSL/AngPhase.h"
#include "ebsd/TSL/AngReader.h"

class H5AngImporter : public EbsdImporter
{
public:
  using Pointer = std::shared_ptr<H5AngImporter>;
  static Pointer New() { return Pointer(new H5AngImporter); }

  const char* getNameOfClass() const override { return "H5AngImporter"; }
  static int IsTypeOf(const char* name) { return name != nullptr && std::strcmp("H5AngImporter", name) == 0 ? 1 : 0; }
  int IsA(const char* name) override { return IsTypeOf(name); }
  ~H5AngImporter() override = default;

  // NCOLS_EVEN and NROWS of the last imported slice.
  void getDims(int& x, int& y) override;
  // XSTEP and YSTEP of the last imported slice.
  void getResolution(float& x, float& y) override;

  // Writes one group per phase of the reader under phasesGroup; 0 when every
  // phase was written, -1 after a message otherwise.
  int writePhaseData(AngReader& reader, hid_t phasesGroup);
  // Writes the families of the phase as compound datasets "0", "1", ...;
  // the status of the last write (-1 when the phase has no family).
  int writeHKLFamilies(AngPhase* phase, hid_t familiesGroup);

protected:
  H5AngImporter() = default;

  std::unique_ptr<EbsdReader> newReader() const override;
  const char* formatName() const override { return "Ang"; }
  const std::vector<std::string>& dataColumns() const override;
  // The reader's columns past the tenth.
  std::vector<std::string> extraDataColumns(EbsdReader& reader) const override;
  size_t pointCount(EbsdReader& reader) const override;
  void* releaseColumn(EbsdReader& reader, const std::string& name) const override;
  // TEM_PIXperUM, x-star, y-star, z-star, WorkingDistance.
  bool writeHeaderBeforePhases(EbsdReader& reader, hid_t header) override;
  // GRID, XSTEP, YSTEP, NCOLS_ODD, NCOLS_EVEN, NROWS, OPERATOR, SAMPLEID,
  // SCANID.
  bool writeHeaderAfterPhases(EbsdReader& reader, hid_t header) override;
  int writePhases(EbsdReader& reader, hid_t phasesGroup) override;
  // Confidence Index -1 and the angles at 4 pi (ScanPhases::StoreUnindexedAng).
  std::vector<std::string> storeUnsuppliedAsUnindexed(EbsdReader& reader, const unsigned char* supplied,
                                                      std::string& values) override;

private:
  int m_XDim = 0;
  int m_YDim = 0;
  float m_XRes = 0.0f;
  float m_YRes = 0.0f;
};
