// Inputs that once found a fault in the .h5ebsd fuzz targets, replayed
// through the targets' own code (fuzz/H5EbsdFuzzing.h), together with
// layouts made here from imported volumes: as imported, and with header
// counts that disagree with the data.

#include <climits>
#include <string>
#include <vector>

#include "fuzz/H5EbsdFuzzing.h"
#include "tests/fuzz-regressions/H5RegressionReplay.h"
#include "tests/h5ebsd/VolumeFixtures.h"

namespace
{
using namespace OrvexFuzz;

// An edit of an imported volume: replaces dataset `name` by `values` (no
// values: removes it).
struct Edit
{
  std::string name;
  std::vector<int> values;
};

// A float dataset at `path` that declares 65535 x 65535 values (16 GiB) and
// stores none, added to a layout input.
std::vector<uint8_t> withHugeDeclaredList(std::vector<uint8_t> input, const std::string& path)
{
  ByteWriter out;
  out.bytes() = std::move(input);
  putNumeric(out, path, nullptr, 8, {65535, 65535}, "");
  return out.bytes();
}

// The layout input of an imported volume (after `options`), edited.
std::vector<uint8_t> volumeInput(ScanFormat format, unsigned options, const std::vector<Edit>& edits,
                                 const std::string& name)
{
  VolumeLayout layout;
  layout.format = format;
  layout.slices = 2;
  const std::string dir = H5FuzzRegression::scratchFile(name);
  std::filesystem::create_directories(dir);
  const std::string path = buildVolume(dir, layout);
  hid_t file = Orvex::H5Utilities::openFile(path, false);
  for(const Edit& edit : edits)
  {
    H5Ldelete(file, edit.name.c_str(), H5P_DEFAULT);
    if(edit.values.empty())
    {
      continue;
    }
    const hsize_t dims[1] = { edit.values.size() };
    EXPECT_GE(Orvex::H5Lite::writePointerDataset(file, edit.name, 1, dims, edit.values.data()), 0) << edit.name;
  }
  Orvex::H5Utilities::closeFile(file);
  ByteWriter out;
  out.u8(options);
  EXPECT_TRUE(encodeFile(path, out));
  return out.bytes();
}

std::vector<std::vector<uint8_t>> madeInputs(ScanFormat format, const std::string& rowsName)
{
  const std::string rows = "/0/Header/" + rowsName;
  const std::string lattice =
      std::string("0/Header/Phases/1/") + (format == ScanFormat::Ang ? "LatticeConstants" : "LatticeDimensions");
  const std::string column = "0/Data/Phi1";
  return {
      {},
      volumeInput(format, 0, {}, "as-imported"),
      volumeInput(format, 6, {}, "filtered-high-to-low"),
      volumeInput(format, 15, {}, "all-options"),
      volumeInput(format, 0, { { rows, { INT_MAX } } }, "rows-beyond-data"),
      volumeInput(format, 0, { { rows, { -3 } } }, "negative-rows"),
      volumeInput(format, 0, { { rows, { 1, 2 } } }, "two-row-counts"),
      volumeInput(format, 0, { { "/Max X Points", { 65536 } }, { "/Max Y Points", { 65536 } } }, "huge-extents"),
      volumeInput(format, 4, { { "/ZEndIndex", { INT_MAX } } }, "slices-missing"),
      volumeInput(format, 2, { { "/ZStartIndex", { 5 } } }, "end-before-start"),
      // Root values that lie about the slices: each is refused before
      // anything is allocated for it.
      volumeInput(format, 4, { { "/Max X Points", { 5000 } }, { "/Max Y Points", { 5000 } } }, "dims-5000"),
      volumeInput(format, 0, { { "/Max X Points", { INT_MAX } }, { "/Max Y Points", { INT_MAX } } }, "dims-int-max"),
      volumeInput(format, 0, { { "/Max X Points", { 3 } } }, "dims-below-slices"),
      volumeInput(format, 0, { { "/ZStartIndex", { INT_MIN } }, { "/ZEndIndex", { INT_MAX } } }, "range-overflow"),
      volumeInput(format, 16, { { "/ZEndIndex", { 2 } } }, "one-slice-group-short"),
      // Stored lists and columns whose declared size no file of this size
      // holds: refused before anything is allocated for them.
      withHugeDeclaredList(volumeInput(format, 0, { { lattice, {} } }, "huge-lattice-list"), lattice),
      withHugeDeclaredList(volumeInput(format, 0, { { column, {} } }, "huge-column"), column),
  };
}

TEST(H5EbsdFuzzRegression, AngSliceReaderSurvivesEveryRecordedInput)
{
  H5FuzzRegression::replayAll(
      "H5AngReaderFuzz",
      [](const std::string& file, const uint8_t* data, size_t size) {
        fuzzH5Ebsd(H5EbsdTarget::AngSlice, file, data, size);
      },
      madeInputs(ScanFormat::Ang, "NROWS"));
}

TEST(H5EbsdFuzzRegression, CtfSliceReaderSurvivesEveryRecordedInput)
{
  H5FuzzRegression::replayAll(
      "H5CtfReaderFuzz",
      [](const std::string& file, const uint8_t* data, size_t size) {
        fuzzH5Ebsd(H5EbsdTarget::CtfSlice, file, data, size);
      },
      madeInputs(ScanFormat::Ctf, "YCells"));
}

TEST(H5EbsdFuzzRegression, VolumeReadersSurviveEveryRecordedInput)
{
  const auto replay = [](const std::string& file, const uint8_t* data, size_t size) {
    fuzzH5Ebsd(H5EbsdTarget::Volume, file, data, size);
  };
  H5FuzzRegression::replayAll("H5EbsdVolumeFuzz", replay, madeInputs(ScanFormat::Ang, "NROWS"));
  std::vector<std::vector<uint8_t>> ctf = madeInputs(ScanFormat::Ctf, "YCells");
  for(auto& input : ctf)
  {
    if(!input.empty())
    {
      input[0] |= 1U; // the .ctf volume reader
    }
  }
  H5FuzzRegression::replayAll("", replay, ctf);
}

} // namespace
