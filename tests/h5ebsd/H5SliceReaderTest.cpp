// Slice groups written by hand, with the header counts and columns a damaged
// or foreign file may hold; the slice readers must refuse what does not add
// up and never read a column into too small an array.

#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/HKL/H5CtfReader.h"
#include "ebsd/TSL/H5AngReader.h"

#include "tests/support/TempDir.h"

#include <map>
#include <vector>

using Orvex::H5Lite;
using Orvex::H5Utilities;

namespace
{
// Describes one Ang slice group to be written. The defaults declare 3 rows of 4 columns, thus 12
// points, but the header counts and the column lengths are set independently so that a test can
// make them disagree.
struct AngSlice
{
  std::string grid = "SqrGrid";
  int rows = 3;
  int oddCols = 4;
  int evenCols = 4;
  // Element count of each stored column; a column left out is not stored.
  std::map<std::string, size_t> columns;
  // Group names under "Phases". They must be numeric for this format, because writeAngSlice
  // converts each with std::stoi, which throws on other text.
  std::vector<std::string> phaseGroups = {"1"};
  bool lattice = true;
  bool dataIsDataset = false; // "Data" stored as a dataset instead of a group
};

// Gives every Ang column the same length n; tests then resize or erase single entries to damage a
// slice that is otherwise complete.
std::map<std::string, size_t> allAngColumns(size_t n)
{
  std::map<std::string, size_t> c;
  for(const char* name : {"Phi1", "Phi", "Phi2", "X Position", "Y Position", "Image Quality", "Confidence Index",
                          "PhaseData", "SEM Signal", "Fit"})
  {
    c[name] = n;
  }
  return c;
}

// Stores n predictable values: integer columns hold 2 throughout, float columns hold 0.5 + i, so
// element 11 reads back as 11.5. Later checks depend on both patterns.
void writeColumn(hid_t group, const std::string& name, size_t n, bool isInt)
{
  const hsize_t dims[1] = {n};
  if(isInt)
  {
    std::vector<int> v(n, 2);
    H5Lite::writePointerDataset(group, name, 1, dims, v.data());
  }
  else
  {
    std::vector<float> v(n);
    for(size_t i = 0; i < n; ++i)
    {
      v[i] = 0.5f + static_cast<float>(i);
    }
    H5Lite::writePointerDataset(group, name, 1, dims, v.data());
  }
}

// Writes the slice as described without checking that it is consistent. The header is always
// complete, so a failing read can be traced to the values a test changed.
void writeAngSlice(hid_t fileId, const std::string& z, const AngSlice& s)
{
  hid_t slice = H5Utilities::createGroup(fileId, z);
  hid_t header = H5Utilities::createGroup(slice, "Header");
  for(const char* key : {"TEM_PIXperUM", "x-star", "y-star", "z-star", "WorkingDistance", "XSTEP", "YSTEP"})
  {
    // All of these share 0.5, which the header-only test expects back as the x step.
    H5Lite::writeScalarDataset(header, key, 0.5f);
  }
  H5Lite::writeStringDataset(header, "GRID", s.grid);
  H5Lite::writeScalarDataset(header, "NCOLS_ODD", s.oddCols);
  H5Lite::writeScalarDataset(header, "NCOLS_EVEN", s.evenCols);
  H5Lite::writeScalarDataset(header, "NROWS", s.rows);
  for(const char* key : {"OPERATOR", "SAMPLEID", "SCANID"})
  {
    H5Lite::writeStringDataset(header, key, "x");
  }
  hid_t phases = H5Utilities::createGroup(header, "Phases");
  for(const std::string& name : s.phaseGroups)
  {
    hid_t phase = H5Utilities::createGroup(phases, name);
    // The Ang format stores the phase index as a dataset of its own; here it equals the group
    // name.
    H5Lite::writeScalarDataset(phase, "Phase", std::stoi(name));
    H5Lite::writeStringDataset(phase, "MaterialName", "M" + name);
    H5Lite::writeStringDataset(phase, "Formula", "F");
    H5Lite::writeStringDataset(phase, "Info", "");
    H5Lite::writeScalarDataset(phase, "Symmetry", 43);
    H5Lite::writeScalarDataset(phase, "NumberFamilies", 0);
    if(s.lattice)
    {
      const hsize_t dims[1] = {6};
      const float lattice[6] = {1, 2, 3, 90, 90, 90};
      H5Lite::writePointerDataset(phase, "LatticeConstants", 1, dims, lattice);
    }
    H5Utilities::closeHDF5Object(phase);
  }
  H5Utilities::closeHDF5Object(phases);
  H5Utilities::closeHDF5Object(header);
  if(s.dataIsDataset)
  {
    // The header is already in place, so the reader gets through it and fails only when it tries
    // to open "Data" as a group.
    H5Lite::writeScalarDataset(slice, "Data", 1);
    H5Utilities::closeHDF5Object(slice);
    return;
  }
  hid_t data = H5Utilities::createGroup(slice, "Data");
  for(const auto& column : s.columns)
  {
    writeColumn(data, column.first, column.second, column.first == "PhaseData");
  }
  // HDF5 by default keeps a file open while ids of its objects remain open, so every group opened
  // here is closed before the tests reopen the file for reading.
  H5Utilities::closeHDF5Object(data);
  H5Utilities::closeHDF5Object(slice);
}

// The Ctf counterpart of AngSlice, by default 4 x 3 cells and two phases. Phase names may be any
// text here, since they are not converted to numbers when written.
struct CtfSlice
{
  int xCells = 4;
  int yCells = 3;
  std::map<std::string, size_t> columns;
  std::vector<std::string> phaseGroups = {"1", "2"};
};

// Writes a Ctf slice with a complete header. The phase groups get neither an index nor lattice
// dimensions, which leaves the group name as the only source of the index.
void writeCtfSlice(hid_t fileId, const std::string& z, const CtfSlice& s)
{
  hid_t slice = H5Utilities::createGroup(fileId, z);
  hid_t header = H5Utilities::createGroup(slice, "Header");
  for(const char* key : {"Prj", "Author", "JobMode", "Euler"})
  {
    H5Lite::writeStringDataset(header, key, "x");
  }
  H5Lite::writeScalarDataset(header, "XCells", s.xCells);
  H5Lite::writeScalarDataset(header, "YCells", s.yCells);
  for(const char* key : {"Mag", "Coverage", "Device", "KV"})
  {
    H5Lite::writeScalarDataset(header, key, 1);
  }
  for(const char* key : {"XStep", "YStep", "AcqE1", "AcqE2", "AcqE3", "TiltAngle", "TiltAxis"})
  {
    H5Lite::writeScalarDataset(header, key, 1.0f);
  }
  hid_t phases = H5Utilities::createGroup(header, "Phases");
  for(const std::string& name : s.phaseGroups)
  {
    hid_t phase = H5Utilities::createGroup(phases, name);
    H5Lite::writeStringDataset(phase, "PhaseName", "P" + name);
    H5Lite::writeScalarDataset(phase, "LaueGroup", 11);
    H5Lite::writeScalarDataset(phase, "SpaceGroup", 225);
    for(const char* key : {"Internal1", "Internal2", "Comment"})
    {
      H5Lite::writeStringDataset(phase, key, "");
    }
    H5Utilities::closeHDF5Object(phase);
  }
  H5Utilities::closeHDF5Object(phases);
  H5Utilities::closeHDF5Object(header);
  hid_t data = H5Utilities::createGroup(slice, "Data");
  for(const auto& column : s.columns)
  {
    // These five columns are written as integers and the rest as floats, so a new integer column
    // has to be added to this test as well.
    const bool isInt = column.first == "PhaseData" || column.first == "BandCount" || column.first == "Error" ||
                       column.first == "BandContrast" || column.first == "BandSlope";
    writeColumn(data, column.first, column.second, isInt);
  }
  H5Utilities::closeHDF5Object(data);
  H5Utilities::closeHDF5Object(slice);
}

// Reads one slice with a fresh reader, so no state passes from one case to the next. Printed text
// is captured on success too, and handed over only if the caller gave a string for it.
int readAng(const std::string& file, const std::string& z, std::string* output = nullptr)
{
  H5AngReader::Pointer reader = H5AngReader::New();
  reader->setFileName(file);
  reader->setHDF5Path(z);
  testing::internal::CaptureStdout();
  const int result = reader->readFile();
  const std::string text = testing::internal::GetCapturedStdout();
  if(output != nullptr)
  {
    *output = text;
  }
  return result;
}
} // namespace

using H5SliceReaderTest = TempDirTest;

TEST_F(H5SliceReaderTest, AngSliceHeaderCountsAndColumnSizesAreChecked)
{
  struct Case
  {
    const char* what;
    AngSlice slice;
    int expected;
  };
  // Starts from a valid 12-point slice and applies one change, so each case differs from the valid
  // one only in what its label names.
  auto slice = [](auto change) {
    AngSlice s;
    s.columns = allAngColumns(12);
    change(s);
    return s;
  };
  // The code tells which check refused the slice: -200 for the row count, -300 and -400 for the
  // grid, -500 for the column counts, -600 for overflow and -700 for column lengths. For example,
  // 100000 * 100000 is 10^10, beyond a 32-bit int, while 4 rows of 4 need 16 values and the
  // columns hold 12. An odd count of 0 is accepted next to an even count of 4.
  const Case cases[] = {
      {"valid", slice([](AngSlice&) {}), 0},
      {"hex grid", slice([](AngSlice& s) { s.grid = "HexGrid"; }), -400},
      {"unknown grid", slice([](AngSlice& s) { s.grid = "Sqr"; }), -300},
      {"zero rows", slice([](AngSlice& s) { s.rows = 0; }), -200},
      {"negative rows", slice([](AngSlice& s) { s.rows = -3; }), -200},
      {"negative columns", slice([](AngSlice& s) { s.evenCols = s.oddCols = -4; }), -500},
      {"odd and even differ", slice([](AngSlice& s) { s.oddCols = 5; }), -500},
      {"no odd count", slice([](AngSlice& s) { s.oddCols = 0; }), 0},
      {"count overflows", slice([](AngSlice& s) { s.rows = s.oddCols = s.evenCols = 100000; }), -600},
      {"short column", slice([](AngSlice& s) { s.columns["Confidence Index"] = 5; }), -700},
      {"long column", slice([](AngSlice& s) { s.columns["PhaseData"] = 13; }), -700},
      {"header larger than data", slice([](AngSlice& s) { s.rows = 4; }), -700},
      {"Data is not a group", slice([](AngSlice& s) { s.dataIsDataset = true; }), -1},
      // Nothing is allocated for points that no file of this size can hold.
      {"header beyond the file, no columns", slice([](AngSlice& s) {
         // 3000 * 3000 = 9,000,000 fits an int, so the overflow check lets it pass and the refusal
         // has to come from the columns.
         s.rows = s.oddCols = s.evenCols = 3000;
         s.columns.clear();
       }),
       -700},
  };
  hid_t fileId = H5Utilities::createFile(path("v.h5ebsd"));
  for(size_t i = 0; i < std::size(cases); ++i)
  {
    // The position in the table is the group name, so the read loop below finds each slice by the
    // same index.
    writeAngSlice(fileId, std::to_string(i), cases[i].slice);
  }
  H5Utilities::closeFile(fileId);
  for(size_t i = 0; i < std::size(cases); ++i)
  {
    std::string output;
    EXPECT_EQ(readAng(path("v.h5ebsd"), std::to_string(i), &output), cases[i].expected) << cases[i].what;
  }
  std::string output;
  // "9" is the position of the "short column" case; inserting a case above it changes the number
  // needed here and in the expected message.
  readAng(path("v.h5ebsd"), "9", &output);
  EXPECT_NE(output.find("H5AngReader Error: Slice '9' column 'Confidence Index' holds 5 values"), std::string::npos)
      << output;
}

TEST_F(H5SliceReaderTest, AngOptionalColumnsAndLists)
{
  // The field count follows the columns found: 10 for a full slice, 9 without "Fit" and 8 once
  // "SEM Signal" is gone too. Both columns may be absent without failing the read.
  AngSlice noFit;
  noFit.columns = allAngColumns(12);
  noFit.columns.erase("Fit");
  AngSlice noSem = noFit;
  noSem.columns.erase("SEM Signal");
  AngSlice noLattice;
  noLattice.columns = allAngColumns(12);
  noLattice.lattice = false;
  // The names are compared as text, where "10" sorts before "2"; a reader that ordered them as
  // numbers would return them the other way round.
  noLattice.phaseGroups = {"10", "2"};
  hid_t fileId = H5Utilities::createFile(path("v.h5ebsd"));
  writeAngSlice(fileId, "0", noFit);
  writeAngSlice(fileId, "1", noSem);
  writeAngSlice(fileId, "2", noLattice);
  H5Utilities::closeFile(fileId);

  H5AngReader::Pointer reader = H5AngReader::New();
  reader->setFileName(path("v.h5ebsd"));
  reader->setHDF5Path("0");
  ASSERT_EQ(reader->readFile(), 0);
  EXPECT_EQ(reader->getNumFields(), 9);
  reader->setHDF5Path("1");
  ASSERT_EQ(reader->readFile(), 0);
  EXPECT_EQ(reader->getNumFields(), 8);
  EXPECT_EQ(reader->getPhi1Pointer()[11], 11.5f);
  EXPECT_EQ(reader->getNumberOfPointsRead(), reader->getNumberOfElements());
  // Equal counts alone would also hold if both were zero; this shows that the element 11 checked
  // above was really read.
  EXPECT_GT(reader->getNumberOfPointsRead(), 11u);
  // A slice that is not there fails before the data step; no count of the
  // read before it stays.
  reader->setHDF5Path("9");
  testing::internal::CaptureStdout();
  EXPECT_LT(reader->readFile(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reader->getNumberOfPointsRead(), 0u);

  // The same reader is used after its failed read, which shows that a failure does not block a
  // later slice.
  reader->setHDF5Path("2");
  ASSERT_EQ(reader->readFile(), 0);
  EXPECT_EQ(reader->getNumFields(), 10);
  const std::vector<AngPhase::Pointer> phases = reader->getPhases();
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0]->getPhaseIndex(), 10); // HDF5 name order
  EXPECT_EQ(phases[1]->getPhaseIndex(), 2);
  // A missing lattice dataset leaves the list empty and does not fail the read, so callers must
  // check the size before taking a constant from it.
  EXPECT_TRUE(phases[0]->getLatticeConstants().empty());
  EXPECT_TRUE(phases[0]->getCategories().empty());
}

TEST_F(H5SliceReaderTest, AngReadFailuresAndHeaderOnly)
{
  AngSlice valid;
  valid.columns = allAngColumns(12);
  AngSlice noPhases = valid;
  // Keeps the "Phases" group but puts nothing in it, so the read fails for want of a phase and not
  // for want of the group.
  noPhases.phaseGroups.clear();
  hid_t fileId = H5Utilities::createFile(path("v.h5ebsd"));
  writeAngSlice(fileId, "0", valid);
  writeAngSlice(fileId, "1", noPhases);
  H5Utilities::closeFile(fileId);

  H5AngReader::Pointer reader = H5AngReader::New();
  reader->setFileName(path("v.h5ebsd"));
  testing::internal::CaptureStdout();
  // No HDF5 path has been set yet, and the reader refuses at that point although the file itself
  // is valid.
  EXPECT_EQ(reader->readFile(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("H5AngReader Error: HDF5 Path is empty."), std::string::npos);

  std::string output;
  EXPECT_EQ(readAng(path("v.h5ebsd"), "7", &output), -1);
  EXPECT_NE(output.find("H5AngReader Error: Could not open path '7'"), std::string::npos);
  EXPECT_EQ(readAng(path("missing.h5ebsd"), "0", &output), -1);
  EXPECT_NE(output.find("H5AngReader Error: Could not open HDF5 file"), std::string::npos);
  EXPECT_EQ(readAng(path("v.h5ebsd"), "1", &output), -1);
  EXPECT_NE(output.find("There were no Phase groups present in the HDF5 file"), std::string::npos);

  reader->setHDF5Path("0");
  ASSERT_EQ(reader->readHeaderOnly(), 0);
  EXPECT_EQ(reader->getNumRows(), 3);
  EXPECT_EQ(reader->getXStep(), 0.5f);
  EXPECT_EQ(reader->getGrid(), "SqrGrid");
  // Reading the header alone provides no column data, so the pointer is null even though the row
  // count is known.
  EXPECT_EQ(reader->getPhi1Pointer(), nullptr);
}

TEST_F(H5SliceReaderTest, CtfSliceChecksAndPhaseIndicesFromGroupNames)
{
  std::map<std::string, size_t> all;
  // The full set of Ctf columns, each with 12 values to match 4 x 3 cells.
  for(const char* name : {"PhaseData", "X Position", "Y Position", "BandCount", "Error", "Phi1", "Phi", "Phi2",
                          "MeanAngularDeviation", "BandContrast", "BandSlope"})
  {
    all[name] = 12;
  }
  struct Case
  {
    const char* what;
    CtfSlice slice;
    int expected;
  };
  auto slice = [&](auto change) {
    CtfSlice s;
    s.columns = all;
    change(s);
    return s;
  };
  // The negative case uses -4 and -3 because their product is 12, the same as the column length; a
  // check of the product alone would accept it. 70000 * 70000 is 4.9 * 10^9 and exceeds a 32-bit
  // int. A column of the wrong length is refused, but one that is absent is accepted.
  const Case cases[] = {
      {"valid", slice([](CtfSlice&) {}), 0},
      {"negative cells", slice([](CtfSlice& s) { s.xCells = -4; s.yCells = -3; }), -1},
      {"zero cells", slice([](CtfSlice& s) { s.yCells = 0; }), -1},
      {"count overflows", slice([](CtfSlice& s) { s.xCells = s.yCells = 70000; }), -600},
      {"short column", slice([](CtfSlice& s) { s.columns["BandSlope"] = 11; }), -700},
      {"missing column is zero", slice([](CtfSlice& s) { s.columns.erase("Error"); }), 0},
  };
  hid_t fileId = H5Utilities::createFile(path("v.h5ebsd"));
  for(size_t i = 0; i < std::size(cases); ++i)
  {
    writeCtfSlice(fileId, std::to_string(i), cases[i].slice);
  }
  CtfSlice named = slice([](CtfSlice&) {});
  // One name is a number and the other is not, to cover both outcomes of turning a group name into
  // a phase index.
  named.phaseGroups = {"2", "x"};
  writeCtfSlice(fileId, "named", named);
  H5Utilities::closeFile(fileId);

  for(size_t i = 0; i < std::size(cases); ++i)
  {
    H5CtfReader::Pointer reader = H5CtfReader::New();
    reader->setFileName(path("v.h5ebsd"));
    reader->setHDF5Path(std::to_string(i));
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader->readFile(), cases[i].expected) << cases[i].what;
    const std::string output = testing::internal::GetCapturedStdout();
    // The expected text names slice 4 and "BandSlope", so it fits only the one case in the table
    // that expects -700; another such case would need its own text.
    if(cases[i].expected == -700)
    {
      EXPECT_NE(output.find("H5CtfReader Error: Slice '4' column 'BandSlope' holds 11 values"), std::string::npos)
          << output;
    }
  }

  H5CtfReader::Pointer reader = H5CtfReader::New();
  reader->setFileName(path("v.h5ebsd"));
  reader->setHDF5Path("named");
  ASSERT_EQ(reader->readFile(), 0);
  const std::vector<CtfPhase::Pointer> phases = reader->getPhases();
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0]->getPhaseIndex(), 2);
  EXPECT_EQ(phases[1]->getPhaseIndex(), 0); // not a number
  EXPECT_EQ(phases[0]->getPhaseName(), "P2");
  EXPECT_TRUE(phases[0]->getLatticeDimensions().empty());
  // Phases read from HDF5 are returned by getPhases; getPhaseVector stays empty after the same
  // read, so the two cannot be exchanged.
  EXPECT_TRUE(reader->getPhaseVector().empty());

  // Slice 5 is the case stored without its "Error" column. The reader supplies zeros for it, while
  // "BandCount" returns the 2 that writeColumn stored.
  reader->setHDF5Path("5");
  ASSERT_EQ(reader->readFile(), 0);
  EXPECT_EQ(reader->getNumberOfPointsRead(), reader->getNumberOfElements());
  // Makes sure index 3, used in the next two checks, lies within the arrays.
  EXPECT_GT(reader->getNumberOfPointsRead(), 3u);
  EXPECT_EQ(reader->getErrorPointer()[3], 0);
  EXPECT_EQ(reader->getBandCountPointer()[3], 2);
}
