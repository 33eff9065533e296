// Inputs that once found a fault in the data-set and grain-reader fuzz
// targets, and hand-made layouts, replayed through the targets' own code
// (fuzz/H5VtkFuzzing.h).

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/H5VtkFuzzing.h"
#include "tests/fuzz-regressions/H5RegressionReplay.h"

namespace
{
using namespace OrvexFuzz;
using H5FuzzRegression::madeInput;

const std::string kType = "VTK_DATA_OBJECT";
const std::string kComponents = "NumComponents";
const std::string kCells = "Number Of Cells";

std::vector<uint8_t> prefix(unsigned options, const std::string& path)
{
  // Options byte, length byte, then the path: prefix(1, "/1") gives 01 02 2F 31. The length is cut
  // to one byte, so a path must stay within 255 characters for it to match.
  std::vector<uint8_t> bytes(2 + path.size());
  bytes[0] = static_cast<uint8_t>(options);
  bytes[1] = static_cast<uint8_t>(path.size());
  std::copy(path.begin(), path.end(), bytes.begin() + 2);
  return bytes;
}

// Grain "/1" with four points and the given cells (cell type `cellsName`),
// claimed cell count and neighbour list.
void grain(ByteWriter& out, bool polyData, const std::vector<long long>& cells, int claimedCells,
           const std::vector<int>& neighbours)
{
  const std::string type = polyData ? "VTK_POLYDATA" : "VTK_UNSTRUCTURED_GRID";
  putGroup(out, "/1");
  putString(out, "/1", &kType, false, type.size() + 1, type);
  // Twelve floats in threes, agreeing with the 3 components written next, so the valid point ids
  // are 0 to 3.
  putNumeric(out, "/1/POINTS", nullptr, 8, { 12 }, valueBytes(std::vector<float>{ 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 }));
  putNumeric(out, "/1/POINTS", &kComponents, 4, { 1 }, valueBytes(std::vector<int>{ 3 }));
  const std::string cellsName = polyData ? "/1/POLYGONS" : "/1/CELLS";
  // The dimension comes from the real list, while the count below is whatever the caller claims,
  // so the two can disagree.
  putNumeric(out, cellsName, nullptr, 6, { static_cast<uint16_t>(cells.size()) }, valueBytes(cells));
  putNumeric(out, cellsName, &kCells, 4, { 1 }, valueBytes(std::vector<int>{ claimedCells }));
  if(!polyData)
  {
    // One entry regardless of claimedCells, so a claim of 1000 disagrees with this list as well.
    putNumeric(out, "/1/CELL_TYPES", nullptr, 4, { 1 }, valueBytes(std::vector<int>{ 10 }));
  }
  // An empty list is still written, with dimension 0.
  putNumeric(out, "/1/FIELD_DATA/Neighbor_Grain_ID_List", nullptr, 4, { static_cast<uint16_t>(neighbours.size()) },
             valueBytes(neighbours));
}

TEST(H5VtkFuzzRegression, DataSetReadersSurviveEveryRecordedInput)
{
  // Starts with an input of no bytes, lacking even the prefix. In a failure trace it is "made
  // input 0"; 1 to 4 are polydata, 5 to 8 unstructured.
  std::vector<std::vector<uint8_t>> made = { {} };
  for(unsigned reader = 0; reader < 2; ++reader)
  {
    const bool polyData = reader == 0;
    made.push_back(madeInput(prefix(reader, "/1"), [&](ByteWriter& out) {
      // Each cell is its point count followed by that many ids: 3, then 0, 1, 2.
      grain(out, polyData, { 3, 0, 1, 2 }, 1, {});
    }));
    made.push_back(madeInput(prefix(reader, "/1"), [&](ByteWriter& out) {
      grain(out, polyData, { 4, 0, 1, 2, 9 }, 1, {}); // point id beyond the points
    }));
    made.push_back(madeInput(prefix(reader, "/1"), [&](ByteWriter& out) {
      // The list holds two cells, 3 0 1 2 and 3 0 1 3, against a claim of 1000.
      grain(out, polyData, { 3, 0, 1, 2, 3, 0, 1, 3 }, 1000, {}); // count disagrees
    }));
    made.push_back(madeInput(prefix(reader, "/1"), [&](ByteWriter& out) {
      grain(out, polyData, { -1, 0, 1 }, 1, {}); // negative cell size
    }));
  }
  H5FuzzRegression::replayAll("H5DataSetReaderFuzz", &fuzzH5DataSetReader, made);
}

TEST(H5VtkFuzzRegression, GrainReadersSurviveEveryRecordedInput)
{
  std::vector<std::vector<uint8_t>> made = { {} };
  for(unsigned reader = 0; reader < 4; ++reader)
  {
    // The low bit picks the grain's layout: 0 and 2 get polydata, 1 and 3 unstructured.
    const bool polyData = (reader & 1U) == 0;
    // The text here is the single byte 1, not a path, so reader 2 gives 02 01 01.
    made.push_back(madeInput(prefix(reader, "\x01"), [&](ByteWriter& out) {
      // The neighbours include a repeat, a negative id and the largest int, where adding one would
      // overflow.
      grain(out, polyData, { 3, 0, 1, 2 }, 1, { 1, 1, 2, -7, 2147483647 });
      // Entry 0 names the grain written above, entry 1 the index group itself, and entry 2 only
      // slashes, its size of 2 leaving no room for a terminator.
      putString(out, "/VTK_OBJECT_INDEX/0", nullptr, false, 3, "/1");
      putString(out, "/VTK_OBJECT_INDEX/1", nullptr, true, 0, "/VTK_OBJECT_INDEX");
      putString(out, "/VTK_OBJECT_INDEX/2", nullptr, false, 2, "//");
    }));
  }
  H5FuzzRegression::replayAll("H5GrainReaderFuzz", &fuzzH5GrainReader, made);
}

} // namespace
