// What the files of other writers than the instruments' own carry: .ctf
// phase lines that end after the space group or one of the fields after it,
// header lines with a blank for a tab, CS0 lines with more pairs, and the
// crystal system of every symmetry code.

#include "ebsd/CtfHeaderEntry.h"
#include "ebsd/CtfStringHeaderEntry.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/HKL/CtfPhase.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/EbsdScanOrigin.h"
#include "ebsd/H5EbsdVolumeReader.h"
#include "ebsd/ScanStackImport.h"
#include "ebsd/TSL/AngPhase.h"
#include "ebsd/TSL/AngReader.h"
#include "tests/ebsd/EbsdTestUtils.h"

#include <gtest/gtest.h>

#include <hdf5.h>

#include <string>
#include <vector>

namespace
{
// A 2 x 1 .ctf whose header holds the given lines after "Channel Text File"
// and phase line (comma: decimal commas in the numbers of the header).
std::string CtfWith(const std::string& lines, const std::string& phaseLine, bool comma)
{
  // The step is also the X of the second point, and the two MAD values take the same decimal sign,
  // so a comma file uses commas in its data lines too.
  const std::string step = comma ? "0,5" : "0.5";
  return "Channel Text File\n" + lines + "XCells\t2\nYCells\t1\nXStep\t" + step + "\nYStep\t" + step +
         "\nPhases\t1\n" + phaseLine + "\nPhase\tX\tY\tBands\tError\tEuler1\tEuler2\tEuler3\tMAD\tBC\tBS\n" +
         "1\t0\t0\t6\t0\t10\t20\t30\t0" + (comma ? "," : ".") + "5\t100\t100\n" + "1\t" + step +
         "\t0\t6\t0\t10\t20\t30\t0" + (comma ? "," : ".") + "5\t100\t100\n";
}

// Each case is written into a file twice, once with decimal points and once with decimal commas,
// and read back by a new reader, so nothing can carry over from the case before.
TEST(OtherWritersFiles, CtfPhaseLinesKeepTheirSpaceGroup)
{
  struct Case
  {
    // The text brings its own leading tab, so the empty string ends the phase line right after the
    // Laue group.
    const char* after; // the fields after the Laue group
    int spaceGroup;
    const char* internal1;
    const char* internal2;
    const char* comment;
  };
  // 1 and 230 are the first and last space groups, so 0 and 231 lie just outside and become the
  // comment. "note" and "more" are one comment that keeps the tab between them. In the full line
  // x, 5, 3, note the x gives space group 0, while the other three fields keep their places.
  const Case cases[] = {
      {"\t225", 225, "", "", ""},
      {"\t225\t\t\t", 225, "", "", ""},
      {"\t225\tref", 225, "ref", "", ""},
      {"\t225\t5\t3", 225, "5", "3", ""},
      {"\t225\t5\t3\tGold from the database", 225, "5", "3", "Gold from the database"},
      {"\t1", 1, "", "", ""},
      {"\t230\tx", 230, "x", "", ""},
      // No space group: the fifth field is a comment, unless the line is full.
      {"\tGold from the database", 0, "", "", "Gold from the database"},
      {"\t231", 0, "", "", "231"},
      {"\t0", 0, "", "", "0"},
      {"\tnote\tmore", 0, "", "", "note\tmore"},
      {"\tx\t5\t3\tnote", 0, "5", "3", "note"},
      {"", 0, "", "", ""},
  };
  EbsdTest::TempDir dir;
  for(bool comma : {false, true})
  {
    for(const Case& c : cases)
    {
      // Semicolons part the three lengths, which leaves the comma free to be the decimal sign.
      const std::string dims = comma ? "4,079;4,079;4,079" : "4.079;4.079;4.079";
      const std::string path =
          dir.write("phase.ctf", CtfWith("Prj\tx\n", dims + "\t90;90;90\tGold\t11" + c.after, comma));
      CtfReader reader;
      reader.setMessageSink([](Orvex::MessageLevel, const std::string&) {});
      reader.setFileName(path);
      ASSERT_GE(reader.readFile(), 0) << c.after;
      // The checks below take element 0, so the test stops here unless there is exactly one phase.
      ASSERT_EQ(reader.getPhaseVector().size(), 1u);
      const CtfPhase::Pointer phase = reader.getPhaseVector()[0];
      EXPECT_EQ(phase->getSpaceGroup(), c.spaceGroup) << c.after;
      EXPECT_EQ(phase->getInternal1(), c.internal1) << c.after;
      EXPECT_EQ(phase->getInternal2(), c.internal2) << c.after;
      EXPECT_EQ(phase->getComment(), c.comment) << c.after;
      // The fields before the space group must come out the same whatever follows them.
      EXPECT_EQ(phase->getPhaseName(), "Gold");
      EXPECT_EQ(static_cast<unsigned>(phase->getLaueGroup()), 11u);
      // The floats are compared exactly: a parser that stopped at the comma would give 4 here, and
      // 0 for the step below.
      EXPECT_EQ(phase->getLatticeDimensions(), std::vector<float>({4.079f, 4.079f, 4.079f})) << comma;
      EXPECT_EQ(reader.getXStep(), 0.5f);
    }
  }
}

TEST(OtherWritersFiles, CtfHeaderLinesWithABlankAndEveryCs0Pair)
{
  EbsdTest::TempDir dir;
  for(bool comma : {false, true})
  {
    const std::string d = comma ? "," : ".";
    // Prj is followed by one blank and Author by two, while JobMode has the usual tab. The CS0
    // line mixes fractions, whole numbers, a negative number and a text value, so the pairs past
    // the usual ones are tested for both kinds of entry.
    const std::string lines = "Prj unnamed project\nAuthor  someone\nJobMode\tGrid\n"
                              "Euler angles refer to Sample Coordinate system (CS0)!\tMag\t100\tCoverage\t97\t"
                              "Device\t0\tKV\t20\tTiltAngle\t70" + d + "5\tTiltAxis\t0\tDetectorOrientationE1\t0" +
                              d + "25\tDetectorOrientationE2\t91\tDetectorOrientationE3\t-1" + d +
                              "5\tWorkingDistance\t15" + d + "2\tInsertionDistance\t190\tNote\tcalibrated\n";
    // Declared before the reader because the reader's sink holds a reference to it, and so it
    // outlives the reader.
    std::vector<std::string> messages;
    CtfReader reader;
    reader.setMessageSink([&messages](Orvex::MessageLevel, const std::string& text) { messages.push_back(text); });
    reader.setFileName(dir.write("cs0.ctf", CtfWith(lines, "3;3;3\t90;90;90\tNi\t11\t225", comma)));
    ASSERT_GE(reader.readFile(), 0);
    // Only the blank after the key separates; the one inside the value stays, so the project is
    // not cut to "unnamed".
    EXPECT_EQ(reader.getPrj(), "unnamed project");
    EXPECT_EQ(reader.getAuthor(), "someone");
    EXPECT_EQ(reader.getTiltAngle(), 70.5f);
    EXPECT_EQ(reader.getCoverage(), 97);
    const std::pair<const char*, float> numbers[] = {{"DetectorOrientationE1", 0.25f},
                                                     {"DetectorOrientationE2", 91.0f},
                                                     {"DetectorOrientationE3", -1.5f},
                                                     {"WorkingDistance", 15.2f},
                                                     {"InsertionDistance", 190.0f}};
    for(const auto& n : numbers)
    {
      // The cast gives null for an entry of another type, so this also checks that 91 and 190,
      // written without a fraction, are held as floats like the rest.
      auto entry = std::dynamic_pointer_cast<CtfHeaderEntry<float>>(reader.getHeaderEntry(n.first));
      ASSERT_TRUE(entry) << n.first;
      EXPECT_EQ(entry->getValue(), n.second) << n.first;
    }
    // "calibrated" is no number, so its pair must become a text entry.
    auto note = std::dynamic_pointer_cast<CtfStringHeaderEntry>(reader.getHeaderEntry("Note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->getValue(), "calibrated");
    // Every line was understood.
    for(const std::string& m : messages)
    {
      EXPECT_EQ(m.find("Could not find header entry"), std::string::npos) << m;
    }
    // The same reader on a file without them no longer has them.
    reader.setFileName(dir.write("plain.ctf", CtfWith("Prj\tx\n", "3;3;3\t90;90;90\tNi\t11\t225", comma)));
    ASSERT_GE(reader.readFile(), 0);
    // An entry made for a pair of the first file must not survive the second read, or a caller
    // would take an old distance for one of the new file.
    EXPECT_FALSE(reader.getHeaderEntry("WorkingDistance"));
    EXPECT_EQ(reader.getPrj(), "x");
  }
}

// The two formats number the symmetries differently, for example 43 and 11 for the same cubic
// group, and both codes of a row must lead to the same name.
TEST(OtherWritersFiles, EveryKnownSymmetryCodeNamesItsCrystalSystem)
{
  struct Case
  {
    unsigned angSymmetry;
    unsigned ctfLaueGroup; // 0: none
    const char* name;
  };
  // Code 20 has no Laue group beside it, so only its .ang half runs. The last two rows hold codes
  // outside the known ones, which must give "Unknown" in both formats.
  const Case cases[] = {{1, 1, "Triclinic"},     {2, 2, "Monoclinic"}, {20, 0, "Monoclinic"}, {22, 3, "Orthorhombic"},
                        {4, 4, "Tetragonal"},    {42, 5, "Tetragonal"}, {3, 6, "Trigonal"},   {32, 7, "Trigonal"},
                        {6, 8, "Hexagonal"},     {62, 9, "Hexagonal"},  {23, 10, "Cubic"},    {43, 11, "Cubic"},
                        {0, 12, "Unknown"},      {99, 999, "Unknown"}};
  for(const Case& c : cases)
  {
    AngPhase::Pointer ang = AngPhase::New();
    ang->setSymmetry(static_cast<uint32_t>(c.angSymmetry));
    // Compares the characters of the names; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(Ebsd::crystalStructureName(ang->determineCrystalStructure()), c.name) << c.angSymmetry;
    if(c.ctfLaueGroup != 0)
    {
      CtfPhase::Pointer ctf = CtfPhase::New();
      ctf->setLaueGroup(static_cast<uint32_t>(c.ctfLaueGroup));
      EXPECT_STREQ(Ebsd::crystalStructureName(ctf->determineCrystalStructure()), c.name) << c.ctfLaueGroup;
    }
  }
}

// A .ang of rows x cols points (hexagonal: rows of cols and cols - 1) with
// `columns` values a line: image quality n on line n, value 1000 c + n in
// column c (from 1) past the tenth; header lines as given.
std::string AngWithColumns(int cols, int rows, bool hexagonal, int columns, const std::string& headerLines)
{
  std::string s = "# TEM_PIXperUM 1.0\n" + headerLines +
                  "# Phase 1\n# MaterialName Nickel\n# Symmetry 43\n# LatticeConstants 3.5 3.5 3.5 90 90 90\n"
                  "# GRID: " + (hexagonal ? "HexGrid" : "SqrGrid") + "\n# XSTEP: 2.0\n# YSTEP: 1.5\n# NCOLS_ODD: " +
                  std::to_string(cols) + "\n# NCOLS_EVEN: " + std::to_string(hexagonal ? cols - 1 : cols) +
                  "\n# NROWS: " + std::to_string(rows) + "\n#\n";
  long n = 0;
  for(int r = 0; r < rows; ++r)
  {
    // Rows count from 0, so in a hexagonal grid rows 1 and 3 are the short ones: 5 columns and 4
    // rows give 5 + 4 + 5 + 4 = 18 lines, against 20 for a square grid. n runs on across the rows.
    for(int j = 0; j < (hexagonal && r % 2 != 0 ? cols - 1 : cols); ++j, ++n)
    {
      // These are the first ten values of the line. In a hexagonal grid the odd rows are shifted
      // by 1, half the x step of 2.
      s += "0.1 0.2 0.3 " + std::to_string(2 * j + (hexagonal && r % 2 != 0 ? 1 : 0)) + " " +
           std::to_string(1.5 * r) + " " + std::to_string(n) + " 0.5 1 7 0.25";
      // With ten columns or fewer the loop adds nothing.
      for(int c = 11; c <= columns; ++c)
      {
        s += " " + std::to_string(1000 * c + n);
      }
      s += "\n";
    }
  }
  return s;
}

TEST(OtherWritersFiles, AngColumnsPastTheTenthKeepTheirNames)
{
  EbsdTest::TempDir dir;
  const std::string oim8 = "# COLUMN_COUNT: 13\n# COLUMN_HEADERS: phi1, PHI, phi2, x, y, IQ, CI, Phase ID, "
                           "Detector Intensity, Fit, PRIAS Bottom Strip, PRIAS Center Square, PRIAS Top Strip\n";
  struct Case
  {
    const char* name;
    int columns;
    std::string header;
    std::vector<std::string> extraNames;
  };
  // The names come from the header but the columns from the lines: ten values give no extra column
  // although the header names thirteen. A column without a name is called by its number from 1. A
  // count of 11 over lines of 14 values keeps just column 11.
  const Case cases[] = {
      {"named", 13, oim8, {"PRIAS Bottom Strip", "PRIAS Center Square", "PRIAS Top Strip"}},
      {"unnamed", 12, "", {"Column 11", "Column 12"}},
      {"fewer names than columns", 12, "# COLUMN_HEADERS: a, b, c, d, e, f, g, h, i, j, Extra\n",
       {"Extra", "Column 12"}},
      {"count below the lines", 14, "# COLUMN_COUNT: 11\n", {"Column 11"}},
      {"ten", 10, oim8, {}},
  };
  for(const Case& c : cases)
  {
    for(bool hexagonal : {false, true})
    {
      const std::string path = dir.write("extra.ang", AngWithColumns(5, 4, hexagonal, c.columns, c.header));
      for(const Ebsd::NamedScanOrigin& origin : Ebsd::ScanOriginNames)
      {
        // 0 reads the whole scan; 1 reads two rows starting at the second, so the extra columns
        // are also checked in a partial read.
        for(size_t first : {size_t(0), size_t(1)})
        {
          SCOPED_TRACE(std::string(c.name) + (hexagonal ? ", hexagonal" : "") + ", origin " + origin.name +
                       (first > 0 ? ", rows from 1" : ""));
          AngReader reader;
          reader.setMessageSink([](Orvex::MessageLevel, const std::string&) {});
          // The square image of the hexagonal grid has 2 x 5 - 1 = 9 columns, more points than the
          // file has lines.
          reader.setHexGridAsSquare(true);
          reader.setFileName(path);
          Ebsd::applyOrigin(reader, origin.origin);
          if(first > 0)
          {
            reader.setRowRange(first, 2);
          }
          ASSERT_GE(reader.readFile(), 0);
          EXPECT_EQ(reader.getExtraColumnNames(), c.extraNames);
          // Image quality holds the file line of each point, so it gives the expected value
          // wherever the origin, the square image or the row range has put that point.
          const float* iq = reader.getImageQualityPointer();
          for(size_t k = 0; k < c.extraNames.size(); ++k)
          {
            const std::string& name = c.extraNames[k];
            EXPECT_EQ(reader.getPointerType(name), Ebsd::Float);
            const float* values = static_cast<const float*>(reader.getPointerByName(name));
            ASSERT_NE(values, nullptr) << name;
            // Differences are counted and checked once, so a wrong column gives one failure
            // instead of one a point.
            long wrong = 0;
            for(size_t p = 0; p < reader.getNumberOfElements(); ++p)
            {
              // k counts from 0 and the first extra column is 11: for k = 1 and image quality 7
              // the value must be 12007.
              wrong += values[p] != 1000.0f * static_cast<float>(11 + k) + iq[p] ? 1 : 0;
            }
            EXPECT_EQ(wrong, 0) << name;
          }
          EXPECT_EQ(reader.getColumnNames().size(), 10 + c.extraNames.size());
        }
      }
    }
  }
}

// A stack of such scans keeps the columns in its slices.
TEST(OtherWritersFiles, AngColumnsPastTheTenthAreImported)
{
  EbsdTest::TempDir dir;
  const std::string scan = dir.write("extra.ang", AngWithColumns(5, 4, false, 12, "# COLUMN_HEADERS: a, b, c, d, e, "
                                                                                   "f, g, h, i, j, Strip\n"));
  Ebsd::StackImportOptions options;
  options.messages = [](Orvex::MessageLevel, const std::string&) {};
  const Ebsd::StackImportResult done = Ebsd::importScanStack({scan}, dir.path("v.h5ebsd"), options);
  ASSERT_TRUE(done.ok) << (done.errors.empty() ? "" : done.errors.front());
  // The file is opened with the HDF5 library itself, so the check does not depend on the project's
  // own volume reader.
  const hid_t file = H5Fopen(dir.path("v.h5ebsd").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  for(const auto& column : {std::make_pair("Strip", 11), std::make_pair("Column 12", 12)})
  {
    const hid_t set = H5Dopen2(file, (std::string("/0/Data/") + column.first).c_str(), H5P_DEFAULT);
    ASSERT_GE(set, 0) << column.first;
    // 5 x 4 points. H5S_ALL reads the whole data set, so the buffer must have room for all of it.
    std::vector<float> values(20);
    EXPECT_GE(H5Dread(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
    for(size_t n = 0; n < values.size(); ++n)
    {
      // The slice keeps the points in the order of the file's lines, so the index is also the line
      // number.
      EXPECT_EQ(values[n], 1000.0f * column.second + static_cast<float>(n)) << column.first << " " << n;
    }
    H5Dclose(set);
  }
  H5Fclose(file);
}
// A volume of such slices loads the columns with the first ten; a slice
// without one (here the last, of ten columns) loads it as zeros, as the
// optional Fit and SEM Signal of older slices do.
TEST(OtherWritersFiles, AngColumnsPastTheTenthLoadInTheVolume)
{
  EbsdTest::TempDir dir;
  const std::string header = "# COLUMN_HEADERS: a, b, c, d, e, f, g, h, i, j, Strip\n";
  // The last scan names Strip in its header but has only ten values a line, so it supplies neither
  // extra column.
  const std::vector<std::string> scans = {dir.write("s0.ang", AngWithColumns(5, 4, false, 12, header)),
                                          dir.write("s1.ang", AngWithColumns(5, 4, false, 12, header)),
                                          dir.write("s2.ang", AngWithColumns(5, 4, false, 10, header))};
  Ebsd::StackImportOptions options;
  options.messages = [](Orvex::MessageLevel, const std::string&) {};
  const std::string volumePath = dir.path("v.h5ebsd");
  const Ebsd::StackImportResult done = Ebsd::importScanStack(scans, volumePath, options);
  ASSERT_TRUE(done.ok) << (done.errors.empty() ? "" : done.errors.front());

  H5EbsdVolumeReader::Pointer volume = H5EbsdVolumeReader::NewForFile(volumePath);
  ASSERT_NE(volume, nullptr);
  ASSERT_GE(volume->readVolumeInfo(), 0);
  const std::vector<std::string> names = volume->getColumnNames();
  // Ten columns and the two extra ones, although the last slice has neither of them.
  ASSERT_EQ(names.size(), 12u);
  // After the ten, in the order the file lists its data sets (by name).
  EXPECT_EQ(names[10], "Column 12");
  EXPECT_EQ(names[11], "Strip");
  EXPECT_EQ(volume->getColumnType("Strip"), Ebsd::Float);
  EXPECT_EQ(volume->getColumnType("Column 12"), Ebsd::Float);
  EXPECT_EQ(volume->getColumnType("Column 13"), Ebsd::UnknownNumType);

  const size_t layer = 20;
  // The extra arrays start at -1, so the zeros expected for the last slice can only come from the
  // load.
  std::vector<float> iq(3 * layer), strip(3 * layer, -1.0f), twelve(3 * layer, -1.0f);
  H5EbsdColumnRequest request;
  // Both ends are included: three slices run from the start to the start plus 2.
  request.zStart = volume->getZStart();
  request.zEnd = volume->getZEnd();
  request.columns = {"Image Quality", "Strip", "Column 12"};
  // Arrays go with the columns by position, and each needs room for 5 x 4 points in 3 slices, 60
  // values. The vectors own the memory.
  request.arrays = {iq.data(), strip.data(), twelve.data()};
  request.xPoints = 5;
  request.yPoints = 4;
  ASSERT_EQ(volume->loadColumns(request), 0);
  ASSERT_EQ(request.slicesRead.size(), 3u);
  long wrong = 0;
  for(size_t p = 0; p < 3 * layer; ++p)
  {
    // The slices lie one after another, so points 0 to 39 belong to the two scans with the extra
    // columns and 40 to 59 to the one without.
    const bool extra = p < 2 * layer;
    wrong += strip[p] != (extra ? 11000.0f + iq[p] : 0.0f) ? 1 : 0;
    wrong += twelve[p] != (extra ? 12000.0f + iq[p] : 0.0f) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0);

  // A name no slice stores is refused with the volume's message.
  std::vector<std::string> messages;
  volume->setMessageSink([&](Orvex::MessageLevel, const std::string& text) { messages.push_back(text); });
  // Names and arrays are replaced together to keep one array for each name; the range and the size
  // stay as they were in the load that succeeded, so the name alone causes the refusal.
  request.columns = {"Column 13"};
  request.arrays = {strip.data()};
  EXPECT_LT(volume->loadColumns(request), 0);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("no column 'Column 13'"), std::string::npos) << messages.back();
}
} // namespace
