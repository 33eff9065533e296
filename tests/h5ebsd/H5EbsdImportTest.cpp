/*
 * Writes small .ang and .ctf scans as text, imports them into HDF5 files and checks both what is
 * stored and what the slice readers give back. The text reader's result for the same scan is the
 * reference for the round trips, with columns compared bit by bit. The failure tests look at three
 * separate things: the importer's return value, its error condition and the message it prints or
 * keeps. An HDF5 file is closed after the import before a slice reader opens it by name, and a
 * reader needs its file name and slice path before readFile.
 */
#include "H5Support/H5Lite.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/HKL/H5CtfImporter.h"
#include "ebsd/HKL/H5CtfReader.h"
#include "ebsd/HKL/LaueGroupStrings.h"
#include "ebsd/TSL/H5AngImporter.h"
#include "ebsd/TSL/H5AngReader.h"

#include "ScanFixtures.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <vector>

using Orvex::H5Lite;
using Orvex::H5Utilities;

namespace
{
// Compares bytes instead of values, so equal NaN patterns match while 0.0 and -0.0 differ. A null
// pointer on either side gives false; both arrays must hold at least n elements.
template <typename T>
bool sameBits(const T* a, const T* b, size_t n)
{
  return a != nullptr && b != nullptr && std::memcmp(a, b, n * sizeof(T)) == 0;
}

// The names of the children that match the filter. An object that cannot be opened gives an empty
// list, the same as one without matching children.
std::vector<std::string> children(hid_t loc, const std::string& path, int filter)
{
  std::vector<std::string> names;
  hid_t id = H5Utilities::openHDF5Object(loc, path);
  if(id >= 0)
  {
    H5Utilities::getGroupObjects(id, filter, names);
    H5Utilities::closeHDF5Object(id);
  }
  return names;
}

// Imports one scan into a fresh file at slice z; returns the importer's result.
template <typename Importer>
int importInto(const std::string& h5, int z, const std::string& scan, Importer& importer)
{
  hid_t fileId = H5Utilities::createFile(h5);
  const int result = importer.importFile(fileId, z, scan);
  // Closed whatever the result, so that the caller can open the file again by name, also after a
  // refused import.
  H5Utilities::closeFile(fileId);
  return result;
}
// A new importer of the format.
EbsdImporter::Pointer importerFor(bool ang)
{
  // The two branches return different pointer types, and each converts to the common base pointer
  // on return.
  if(ang)
  {
    return H5AngImporter::New();
  }
  return H5CtfImporter::New();
}
} // namespace

using H5EbsdImportTest = TempDirTest;

TEST_F(H5EbsdImportTest, AngRoundTripIsBitIdentical)
{
  const std::string scan = path("scan.ang");
  writeText(scan, angText(AngScanLayout()));
  // Parses the same file independently of the importer, as the reference for all that follows.
  AngReader text;
  text.setFileName(scan);
  ASSERT_EQ(text.readFile(), 0);

  H5AngImporter::Pointer importer = H5AngImporter::New();
  ASSERT_EQ(importInto(path("v.h5ebsd"), 3, scan, *importer), 0);
  int x = 0, y = 0;
  float xr = 0, yr = 0;
  // The importer reports the dimensions and steps of the scan it imported last, so these are asked
  // for after the import.
  importer->getDims(x, y);
  importer->getResolution(xr, yr);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(xr, 0.5f);
  EXPECT_EQ(yr, 0.75f);

  hid_t fileId = H5Utilities::openFile(path("v.h5ebsd"), true);
  // The slice number, as text, names the group that holds the whole slice.
  EXPECT_EQ(children(fileId, "3", H5Utilities::Groups), (std::vector<std::string>{"Data", "Header"}));
  EXPECT_EQ(children(fileId, "3/Header/Phases", H5Utilities::Groups), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(children(fileId, "3/Header/Phases/1/hklFamilies", H5Utilities::Datasets),
            (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(children(fileId, "3/Header/Phases/2", H5Utilities::Groups).empty()); // no families, no group
  EXPECT_EQ(children(fileId, "3/Data", H5Utilities::Datasets).size(), 10u);
  std::vector<hsize_t> dims;
  H5T_class_t typeClass;
  size_t typeSize = 0;
  ASSERT_GE(H5Lite::getDatasetInfo(fileId, "3/Data/Phi1", dims, typeClass, typeSize), 0);
  // Columns are stored flat, as 4 * 3 = 12 values in one dimension, and not as a grid.
  EXPECT_EQ(dims, (std::vector<hsize_t>{12}));
  ASSERT_GE(H5Lite::getDatasetInfo(fileId, "3/Header/Phases/1/hklFamilies/0", dims, typeClass, typeSize), 0);
  EXPECT_EQ(typeClass, H5T_COMPOUND);
  // Fixes the size of a stored family record, so a change to the structure that alters the file
  // layout shows up here.
  EXPECT_EQ(typeSize, 24u);
  std::string originalFile;
  H5Lite::readStringDataset(fileId, "3/Header/OriginalFile", originalFile);
  EXPECT_EQ(originalFile, scan);
  // The slice reader below opens the file itself.
  H5Utilities::closeFile(fileId);

  H5AngReader::Pointer slice = H5AngReader::New();
  slice->setFileName(path("v.h5ebsd"));
  slice->setHDF5Path("3");
  ASSERT_EQ(slice->readFile(), 0);
  EXPECT_EQ(slice->getTEMpixPerum(), text.getTEMpixPerum());
  EXPECT_EQ(slice->getXStar(), text.getXStar());
  EXPECT_EQ(slice->getYStar(), text.getYStar());
  EXPECT_EQ(slice->getZStar(), text.getZStar());
  EXPECT_EQ(slice->getWorkingDistance(), text.getWorkingDistance());
  EXPECT_EQ(slice->getGrid(), text.getGrid());
  EXPECT_EQ(slice->getXStep(), text.getXStep());
  EXPECT_EQ(slice->getYStep(), text.getYStep());
  EXPECT_EQ(slice->getNumOddCols(), text.getNumOddCols());
  EXPECT_EQ(slice->getNumEvenCols(), text.getNumEvenCols());
  EXPECT_EQ(slice->getNumRows(), text.getNumRows());
  EXPECT_EQ(slice->getOIMOperator(), text.getOIMOperator());
  EXPECT_EQ(slice->getSampleID(), text.getSampleID());
  EXPECT_EQ(slice->getScanID(), text.getScanID());
  EXPECT_EQ(slice->getOriginalHeader(), text.getOriginalHeader());
  EXPECT_EQ(slice->getNumFields(), 10);
  // A slice reader hands its phases out through getPhases; the vector of the text reader stays
  // empty.
  EXPECT_TRUE(slice->getPhaseVector().empty());

  // 4 columns by 3 rows, the number of points in the scan.
  const size_t n = 12;
  EXPECT_TRUE(sameBits(slice->getPhi1Pointer(), text.getPhi1Pointer(), n));
  EXPECT_TRUE(sameBits(slice->getPhiPointer(), text.getPhiPointer(), n));
  EXPECT_TRUE(sameBits(slice->getPhi2Pointer(), text.getPhi2Pointer(), n));
  EXPECT_TRUE(sameBits(slice->getXPosPointer(), text.getXPosPointer(), n));
  EXPECT_TRUE(sameBits(slice->getYPosPointer(), text.getYPosPointer(), n));
  EXPECT_TRUE(sameBits(slice->getImageQualityPointer(), text.getImageQualityPointer(), n));
  EXPECT_TRUE(sameBits(slice->getConfidenceIndexPointer(), text.getConfidenceIndexPointer(), n));
  EXPECT_TRUE(sameBits(slice->getPhasePointer(), text.getPhasePointer(), n));
  EXPECT_TRUE(sameBits(slice->getSEMSignalPointer(), text.getSEMSignalPointer(), n));
  EXPECT_TRUE(sameBits(slice->getFitPointer(), text.getFitPointer(), n));

  const std::vector<AngPhase::Pointer> expected = text.getPhaseVector();
  const std::vector<AngPhase::Pointer> phases = slice->getPhases();
  // The loop indexes both vectors with p, so a difference in size has to end the test here.
  ASSERT_EQ(phases.size(), expected.size());
  for(size_t p = 0; p < phases.size(); ++p)
  {
    EXPECT_EQ(phases[p]->getPhaseIndex(), expected[p]->getPhaseIndex());
    EXPECT_EQ(phases[p]->getMaterialName(), expected[p]->getMaterialName());
    EXPECT_EQ(phases[p]->getFormula(), expected[p]->getFormula());
    EXPECT_EQ(phases[p]->getInfo(), expected[p]->getInfo());
    EXPECT_EQ(phases[p]->getSymmetry(), expected[p]->getSymmetry());
    EXPECT_EQ(phases[p]->getLatticeConstants(), expected[p]->getLatticeConstants());
    EXPECT_EQ(phases[p]->getNumberFamilies(), expected[p]->getNumberFamilies());
    EXPECT_EQ(phases[p]->getCategories(), expected[p]->getCategories());
    const std::vector<HKLFamily::Pointer> families = phases[p]->getHKLFamilies();
    const std::vector<HKLFamily::Pointer> expectedFamilies = expected[p]->getHKLFamilies();
    ASSERT_EQ(families.size(), expectedFamilies.size());
    for(size_t f = 0; f < families.size(); ++f)
    {
      // Zeroed first because memcmp below also compares padding bytes, which copyToStruct need not
      // set.
      HKLFamily_t a{}, b{};
      families[f]->copyToStruct(&a);
      expectedFamilies[f]->copyToStruct(&b);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << "phase " << p << " family " << f;
    }
  }
  // Fixed values as well, since the comparison above would also pass if both readers had lost the
  // same families.
  ASSERT_EQ(phases[0]->getHKLFamilies().size(), 3u);
  EXPECT_EQ(phases[0]->getHKLFamilies()[1]->h, 2);
  EXPECT_EQ(phases[0]->getHKLFamilies()[2]->s1, 0);
}

TEST_F(H5EbsdImportTest, CtfRoundTripIsBitIdentical)
{
  const std::string scan = path("scan.ctf");
  writeText(scan, ctfText(CtfScanLayout()));
  // The reference for this format, read from the same text file that is imported.
  CtfReader text;
  text.setFileName(scan);
  ASSERT_EQ(text.readFile(), 0);

  H5CtfImporter::Pointer importer = H5CtfImporter::New();
  // Slice index 0 is valid and gives the group "0".
  ASSERT_EQ(importInto(path("v.h5ebsd"), 0, scan, *importer), 0);
  int x = 0, y = 0;
  float xr = 0, yr = 0;
  importer->getDims(x, y);
  importer->getResolution(xr, yr);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(xr, 0.25f);
  EXPECT_EQ(yr, 0.5f);

  hid_t fileId = H5Utilities::openFile(path("v.h5ebsd"), true);
  EXPECT_EQ(children(fileId, "0/Data", H5Utilities::Datasets).size(), 11u);
  // Starts at 0 so that a failed read shows as a wrong value, as the result of the read is not
  // checked.
  int laue = 0;
  H5Lite::readScalarDataset(fileId, "0/Header/Phases/1/LaueGroup", laue);
  EXPECT_EQ(laue, 11);
  std::string laueName;
  // The group is stored twice, as the number 11 and as a name in an attribute on that same
  // dataset.
  H5Lite::readStringAttribute(fileId, "0/Header/Phases/1/LaueGroup", "Name", laueName);
  EXPECT_EQ(laueName, Ebsd::Ctf::LaueGroupStrings().getString(Ebsd::Ctf::CubicHigh));
  H5Utilities::closeFile(fileId);

  H5CtfReader::Pointer slice = H5CtfReader::New();
  slice->setFileName(path("v.h5ebsd"));
  slice->setHDF5Path("0");
  ASSERT_EQ(slice->readFile(), 0);
  EXPECT_EQ(slice->getPrj(), text.getPrj());
  EXPECT_EQ(slice->getAuthor(), text.getAuthor());
  EXPECT_EQ(slice->getJobMode(), text.getJobMode());
  EXPECT_EQ(slice->getXCells(), text.getXCells());
  EXPECT_EQ(slice->getYCells(), text.getYCells());
  EXPECT_EQ(slice->getXStep(), text.getXStep());
  EXPECT_EQ(slice->getYStep(), text.getYStep());
  EXPECT_EQ(slice->getAcqE1(), text.getAcqE1());
  EXPECT_EQ(slice->getAcqE2(), text.getAcqE2());
  EXPECT_EQ(slice->getAcqE3(), text.getAcqE3());
  EXPECT_EQ(slice->getEuler(), text.getEuler());
  EXPECT_EQ(slice->getMag(), text.getMag());
  EXPECT_EQ(slice->getCoverage(), text.getCoverage());
  EXPECT_EQ(slice->getDevice(), text.getDevice());
  EXPECT_EQ(slice->getKV(), text.getKV());
  EXPECT_EQ(slice->getTiltAngle(), text.getTiltAngle());
  EXPECT_EQ(slice->getTiltAxis(), text.getTiltAxis());
  EXPECT_EQ(slice->getOriginalHeader(), text.getOriginalHeader());

  // 4 cells by 3 cells, as the dimensions above.
  const size_t n = 12;
  EXPECT_TRUE(sameBits(slice->getPhasePointer(), text.getPhasePointer(), n));
  EXPECT_TRUE(sameBits(slice->getXPointer(), text.getXPointer(), n));
  EXPECT_TRUE(sameBits(slice->getYPointer(), text.getYPointer(), n));
  EXPECT_TRUE(sameBits(slice->getBandCountPointer(), text.getBandCountPointer(), n));
  EXPECT_TRUE(sameBits(slice->getErrorPointer(), text.getErrorPointer(), n));
  EXPECT_TRUE(sameBits(slice->getEuler1Pointer(), text.getEuler1Pointer(), n));
  EXPECT_TRUE(sameBits(slice->getEuler2Pointer(), text.getEuler2Pointer(), n));
  EXPECT_TRUE(sameBits(slice->getEuler3Pointer(), text.getEuler3Pointer(), n));
  EXPECT_TRUE(sameBits(slice->getMeanAngularDeviationPointer(), text.getMeanAngularDeviationPointer(), n));
  EXPECT_TRUE(sameBits(slice->getBandContrastPointer(), text.getBandContrastPointer(), n));
  EXPECT_TRUE(sameBits(slice->getBandSlopePointer(), text.getBandSlopePointer(), n));

  const std::vector<CtfPhase::Pointer> expected = text.getPhaseVector();
  const std::vector<CtfPhase::Pointer> phases = slice->getPhases();
  // Guards the indexing of expected in the loop below.
  ASSERT_EQ(phases.size(), expected.size());
  for(size_t p = 0; p < phases.size(); ++p)
  {
    EXPECT_EQ(phases[p]->getPhaseIndex(), expected[p]->getPhaseIndex());
    EXPECT_EQ(phases[p]->getLatticeDimensions(), expected[p]->getLatticeDimensions());
    EXPECT_EQ(phases[p]->getLatticeAngles(), expected[p]->getLatticeAngles());
    EXPECT_EQ(phases[p]->getPhaseName(), expected[p]->getPhaseName());
    EXPECT_EQ(phases[p]->getLaueGroup(), expected[p]->getLaueGroup());
    EXPECT_EQ(phases[p]->getSpaceGroup(), expected[p]->getSpaceGroup());
    EXPECT_EQ(phases[p]->getInternal1(), expected[p]->getInternal1());
    EXPECT_EQ(phases[p]->getInternal2(), expected[p]->getInternal2());
    EXPECT_EQ(phases[p]->getComment(), expected[p]->getComment());
  }
}

// A hexagonal scan is stored as its square image, whether the columns are
// written while the scan is parsed or after: the slice header gives that
// image's grid, the slice reads back as the text reader's square image, bit
// for bit, and the original header keeps the file's grid.
TEST_F(H5EbsdImportTest, HexagonalScanIsStoredAsItsSquareImage)
{
  AngScanLayout layout;
  layout.grid = "HexGrid"; // rows of 4 points, the odd ones shifted
  const std::string scan = path("hex.ang");
  writeText(scan, angText(layout));
  AngReader text;
  text.setFileName(scan);
  // Has to be set before readFile, so that the reference holds the square image and not the points
  // of the file.
  text.setHexGridAsSquare(true);
  ASSERT_EQ(text.readFile(), 0);
  // Each row of 4 points becomes 8 columns at half the x step: 4 * 0.5 and 8 * 0.25 both span 2.0.
  // The 3 rows stay as they are.
  const size_t n = 8 * 3;
  ASSERT_EQ(text.getNumberOfElements(), n);

  // Both ways of writing are held to the same reference, and importInto starts the file anew for
  // each.
  for(bool streamed : {false, true})
  {
    SCOPED_TRACE(streamed ? "streamed" : "after the read");
    H5AngImporter::Pointer importer = H5AngImporter::New();
    importer->setWriteWhileReading(streamed);
    ASSERT_EQ(importInto(path("v.h5ebsd"), 0, scan, *importer), 0);
    int x = 0, y = 0;
    float xr = 0, yr = 0;
    importer->getDims(x, y);
    importer->getResolution(xr, yr);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(xr, 0.25f);
    EXPECT_EQ(yr, 0.75f);

    H5AngReader::Pointer slice = H5AngReader::New();
    slice->setFileName(path("v.h5ebsd"));
    slice->setHDF5Path("0");
    ASSERT_EQ(slice->readFile(), 0);
    EXPECT_EQ(slice->getGrid(), "SqrGrid");
    EXPECT_EQ(slice->getXStep(), 0.25f);
    EXPECT_EQ(slice->getYStep(), 0.75f);
    // In the square image odd and even rows have the same number of columns.
    EXPECT_EQ(slice->getNumOddCols(), 8);
    EXPECT_EQ(slice->getNumEvenCols(), 8);
    EXPECT_EQ(slice->getNumRows(), 3);
    // The header text is kept as it was in the scan, so it differs here from the grid that the
    // slice reports.
    EXPECT_NE(slice->getOriginalHeader().find("# GRID: HexGrid"), std::string::npos);
    ASSERT_EQ(slice->getNumberOfElements(), n);
    // The nine float columns. The phase column holds integers and is compared on its own after the
    // loop.
    for(const char* column : {"Phi1", "Phi", "Phi2", "X Position", "Y Position", "Image Quality", "Confidence Index",
                              "SEM Signal", "Fit"})
    {
      EXPECT_TRUE(sameBits(static_cast<const float*>(slice->getPointerByName(column)),
                           static_cast<const float*>(text.getPointerByName(column)), n))
          << column;
    }
    EXPECT_TRUE(sameBits(slice->getPhasePointer(), text.getPhasePointer(), n));
  }
}

// A square scan without NCOLS_ODD reads with NCOLS_EVEN columns; its slice
// (which stores the missing count as -1) reads back under the same rule.
TEST_F(H5EbsdImportTest, ScanWithoutNColsOddReadsBackFromItsSlice)
{
  std::string text = angText(AngScanLayout());
  const size_t at = text.find("# NCOLS_ODD");
  ASSERT_NE(at, std::string::npos);
  // Removes the whole line with its line end: the count runs from the start of the line to one
  // past the newline.
  text.erase(at, text.find('\n', at) + 1 - at);
  writeText(path("noodd.ang"), text);
  H5AngImporter::Pointer importer = H5AngImporter::New();
  ASSERT_EQ(importInto(path("v.h5ebsd"), 0, path("noodd.ang"), *importer), 0);
  H5AngReader::Pointer slice = H5AngReader::New();
  slice->setFileName(path("v.h5ebsd"));
  slice->setHDF5Path("0");
  EXPECT_EQ(slice->readFile(), 0);
  // The missing count is kept as -1 and not replaced by the even count.
  EXPECT_EQ(slice->getNumOddCols(), -1);
  // 4 even columns by 3 rows; a product with the -1 could not give this.
  EXPECT_EQ(slice->getNumberOfElements(), 12u);
}

// importFile gives -1 for all of these, while the error condition carries the code that tells the
// causes apart.
TEST_F(H5EbsdImportTest, UnreadableScansSetConditionAndMessage)
{
  AngScanLayout noGrid;
  // Not a grid name the reader knows, so the header counts as having no grid.
  noGrid.grid = "Sqr";
  writeText(path("nogrid.ang"), angText(noGrid));
  struct Case
  {
    bool ang;
    std::string file;
    int condition;
    const char* message;
  };
  const Case cases[] = {
      {true, path("nogrid.ang"), -300, "H5AngImporter Error: Grid was NOT set in the header."},
      {true, path("missing.ang"), -100, "H5AngImporter Error: The Ang file could not be opened."},
      {false, path("missing.ctf"), -100, "H5CtfImporter Error: The Ctf file could not be opened."},
  };
  for(const Case& c : cases)
  {
    EbsdImporter::Pointer importer = importerFor(c.ang);
    const std::string h5 = path("refused.h5ebsd");
    testing::internal::CaptureStdout();
    EXPECT_EQ(importInto(h5, 0, c.file, *importer), -1) << c.file;
    // The failure is also printed as progress text, with "100% " in front of the same message that
    // the importer keeps.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("100% ") + c.message), std::string::npos);
    EXPECT_EQ(importer->getErrorCondition(), c.condition) << c.file;
    EXPECT_EQ(importer->getErrorMessage(), c.message);
    hid_t fileId = H5Utilities::openFile(h5, true);
    // The scan is read before the slice's groups are made, so a scan that cannot be read leaves
    // the root of the file empty.
    EXPECT_TRUE(children(fileId, "/", H5Utilities::AnyObject).empty()) << "nothing is created";
    H5Utilities::closeFile(fileId);
  }
}

// Every result code the two readers return has its own message, the same for
// both formats.
TEST_F(H5EbsdImportTest, EveryReadResultHasItsMessage)
{
  // Writes a scan, optionally with one piece of its text exchanged, and returns its path. The text
  // to replace must occur in the scan: otherwise find gives npos and replace throws
  // std::out_of_range. Only the first occurrence is changed.
  auto ang = [&](const std::string& name, AngScanLayout layout, const std::string& from = "", const std::string& to = "") {
    std::string text = angText(layout);
    if(!from.empty())
    {
      text.replace(text.find(from), from.size(), to);
    }
    writeText(path(name), text);
    return path(name);
  };
  // The same for .ctf, where a tab stands between name and value and so must be part of the text
  // to replace.
  auto ctf = [&](const std::string& name, CtfScanLayout layout, const std::string& from = "", const std::string& to = "") {
    std::string text = ctfText(layout);
    if(!from.empty())
    {
      text.replace(text.find(from), from.size(), to);
    }
    writeText(path(name), text);
    return path(name);
  };
  AngScanLayout noRows;
  noRows.rows = 0;
  AngScanLayout noGrid;
  noGrid.grid = "Unknown";
  CtfScanLayout noCells;
  noCells.columns = 0;
  struct Case
  {
    bool isAng;
    std::string file;
    int condition;
    const char* message;
  };
  // The calls in this table write their files while it is built. An odd count of 3 beside an even
  // count of 4 contradicts a square grid and gives -500. 3000000 rows of 4 would be 12 million
  // points, for a file that has 12, which gives -600 in both formats.
  const Case cases[] = {
      {true, path("missing.ang"), -100, "H5AngImporter Error: The Ang file could not be opened."},
      {false, path("missing.ctf"), -100, "H5CtfImporter Error: The Ctf file could not be opened."},
      {true, ang("rows.ang", noRows), -200, "H5AngImporter Error: There was no data in the file."},
      {true, ang("grid.ang", noGrid), -300, "H5AngImporter Error: Grid was NOT set in the header."},
      {true, ang("cols.ang", AngScanLayout(), "# NCOLS_ODD: 4", "# NCOLS_ODD: 3"), -500,
       "H5AngImporter Error: The column counts of the header do not describe the grid."},
      {true, ang("huge.ang", AngScanLayout(), "# NROWS: 3", "# NROWS: 3000000"), -600,
       "H5AngImporter Error: The header gives more points than the file can hold."},
      {false, ctf("huge.ctf", CtfScanLayout(), "YCells\t3", "YCells\t3000000"), -600,
       "H5CtfImporter Error: The header gives more points than the file can hold."},
      {false, ctf("cells.ctf", noCells), -1,
       "H5CtfImporter Error: The dimensions in the header are not valid, or the memory for the points could not be "
       "allocated."},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    EbsdImporter::Pointer importer = importerFor(c.isAng);
    testing::internal::CaptureStdout();
    EXPECT_EQ(importInto(path("refused.h5ebsd"), 0, c.file, *importer), -1);
    // Ends the capture so that the next case can start one; the printed text is not compared here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(importer->getErrorCondition(), c.condition);
    EXPECT_EQ(importer->getErrorMessage(), c.message);
  }
  // A code without a message of its own falls back to the general text, still with the importer's
  // name in front.
  EXPECT_EQ(H5CtfImporter::New()->readResultMessage(-12345), "H5CtfImporter Error: Unknown error.");
}

// A step of the slice that cannot be written ends the import of either
// format with -1 and the step's message: here an object already in the file
// where the step writes.
TEST_F(H5EbsdImportTest, AStepThatCannotBeWrittenEndsTheImport)
{
  writeText(path("a.ang"), angText(AngScanLayout()));
  writeText(path("a.ctf"), ctfText(CtfScanLayout()));
  struct Case
  {
    const char* what;
    const char* inTheWay; // a dataset made before the import
    int condition;
    const char* message;
  };
  // Only the group step sets an error condition. The other three leave it at 0 and are known by
  // the printed message, of which the table holds just a part. This -600 comes from the import
  // step and is not the reader's -600 for too many points.
  const Case cases[] = {
      {"the Phases group", "0/Header/Phases", -600, "Error: The 'Phases' Group for Z index 0 could not be created."},
      {"a phase", "0/Header/Phases/1", 0, "data set name '"},
      {"the original header", "0/Header/OriginalHeader", 0, "data set name 'OriginalHeader'"},
      {"the original file", "0/Header/OriginalFile", 0, "data set name 'OriginalFile'"},
  };
  for(const Case& c : cases)
  {
    for(bool isAng : {true, false})
    {
      SCOPED_TRACE(std::string(c.what) + (isAng ? " (.ang)" : " (.ctf)"));
      EbsdImporter::Pointer importer = importerFor(isAng);
      // The test keeps the file open itself instead of using importInto, because the obstacle has
      // to be in place before the import.
      hid_t fileId = H5Utilities::createFile(path("v.h5ebsd"));
      // Makes the parent groups only. The import then finds the groups on the way already there
      // and has to accept them to reach the step under test.
      ASSERT_GE(H5Utilities::createGroupsForDataset(c.inTheWay, fileId), 0);
      // A dataset now holds the name that the step needs, be it for a group or for a dataset.
      ASSERT_EQ(H5Lite::writeScalarDataset(fileId, c.inTheWay, 1), 0);
      testing::internal::CaptureStdout();
      // HDF5 prints its error stack to stderr by default when a call fails; that text is caught
      // and dropped, and only stdout is searched.
      testing::internal::CaptureStderr();
      EXPECT_EQ(importer->importFile(fileId, 0, path(isAng ? "a.ang" : "a.ctf")), -1);
      const std::string out = testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      EXPECT_EQ(importer->getErrorCondition(), c.condition);
      // Closing has to succeed after a failed import as well.
      EXPECT_EQ(H5Utilities::closeFile(fileId), 0);
    }
  }
}

// Importing a slice index that is already in the file does not replace it: the second import stops
// at the first header value it tries to write, which is a different one for each format.
TEST_F(H5EbsdImportTest, SameSliceTwiceFailsAtFirstHeaderValue)
{
  writeText(path("a.ang"), angText(AngScanLayout()));
  writeText(path("a.ctf"), ctfText(CtfScanLayout()));
  struct Case
  {
    EbsdImporter::Pointer importer;
    std::string scan;
    const char* firstValue;
  };
  const Case cases[] = {{H5AngImporter::New(), path("a.ang"), "TEM_PIXperUM"},
                        {H5CtfImporter::New(), path("a.ctf"), "Prj"}};
  for(const Case& c : cases)
  {
    hid_t fileId = H5Utilities::createFile(path("twice.h5ebsd"));
    // The first import has to succeed, or the failure of the second would say nothing about the
    // repeated index.
    ASSERT_EQ(c.importer->importFile(fileId, 1, c.scan), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.importer->importFile(fileId, 1, c.scan), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("data set name '") + c.firstValue + "'"),
              std::string::npos);
    // The condition stays 0 although the import failed, so a caller has to go by the return value.
    EXPECT_EQ(c.importer->getErrorCondition(), 0);
    H5Utilities::closeFile(fileId);
  }
}

TEST_F(H5EbsdImportTest, EmptyCategoriesAreLeftOutAndReadBackEmpty)
{
  AngScanLayout layout;
  layout.emptyCategories = true;
  writeText(path("c.ang"), angText(layout));
  H5AngImporter::Pointer importer = H5AngImporter::New();
  ASSERT_EQ(importInto(path("v.h5ebsd"), 0, path("c.ang"), *importer), 0);
  hid_t fileId = H5Utilities::openFile(path("v.h5ebsd"), true);
  const std::vector<std::string> datasets = children(fileId, "0/Header/Phases/1", H5Utilities::Datasets);
  // An empty list gets no dataset at all, neither an empty one nor one with a filler value.
  EXPECT_EQ(std::count(datasets.begin(), datasets.end(), "Categories"), 0);
  H5Utilities::closeFile(fileId);

  H5AngReader::Pointer slice = H5AngReader::New();
  slice->setFileName(path("v.h5ebsd"));
  slice->setHDF5Path("0");
  ASSERT_EQ(slice->readFile(), 0);
  // Both phases are indexed below, so their number has to be right before that.
  ASSERT_EQ(slice->getPhases().size(), 2u);
  EXPECT_TRUE(slice->getPhases()[0]->getCategories().empty());
  // The second phase keeps its own categories, so leaving out the first list does not shift them.
  EXPECT_EQ(slice->getPhases()[1]->getCategories(), (std::vector<int>{7, 8}));
}

// The header gives a family count for the first phase, but no family lines follow it.
TEST_F(H5EbsdImportTest, PhaseClaimingFamiliesWithoutListingThemKeepsLaterPhases)
{
  AngScanLayout layout;
  layout.familiesListed = false;
  writeText(path("f.ang"), angText(layout));
  H5AngImporter::Pointer importer = H5AngImporter::New();
  ASSERT_EQ(importInto(path("v.h5ebsd"), 0, path("f.ang"), *importer), 0);

  H5AngReader::Pointer slice = H5AngReader::New();
  slice->setFileName(path("v.h5ebsd"));
  slice->setHDF5Path("0");
  // Keeps what the read prints out of the test output.
  testing::internal::CaptureStdout();
  ASSERT_EQ(slice->readFile(), 0);
  testing::internal::GetCapturedStdout();
  const std::vector<AngPhase::Pointer> phases = slice->getPhases();
  ASSERT_EQ(phases.size(), 2u);
  // The claimed count is kept as it was read, so it can be larger than the list; loops over the
  // families must go by the list's size.
  EXPECT_EQ(phases[0]->getNumberFamilies(), 3);
  EXPECT_TRUE(phases[0]->getHKLFamilies().empty());
  // What follows the missing family lines is still read for the same phase, and the next phase
  // still starts in its proper place.
  EXPECT_EQ(phases[0]->getCategories(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(phases[1]->getMaterialName(), "Titanium");
}

// IsTypeOf answers by class name and does not follow C++ inheritance in all classes: H5AngImporter
// gives 0 for EbsdImporter although importerFor returns it as one, while H5CtfImporter gives 1.
TEST(H5EbsdImporterIdentityTest, ClassNames)
{
  EXPECT_STREQ(H5AngImporter::New()->getNameOfClass(), "H5AngImporter");
  EXPECT_EQ(H5AngImporter::IsTypeOf("EbsdImporter"), 0);
  EXPECT_EQ(H5CtfImporter::IsTypeOf("EbsdImporter"), 1);
  EXPECT_EQ(H5CtfImporter::IsTypeOf("H5CtfImporter"), 1);
  EXPECT_EQ(H5AngReader::IsTypeOf("AngReader"), 0);
  EXPECT_EQ(H5CtfReader::IsTypeOf("CtfReader"), 1);
}
