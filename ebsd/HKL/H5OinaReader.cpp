/*
 * Reads one scan of an HDF5 file, laid out as EBSD/Header and EBSD/Data under the scan's name,
 * into the header values, phases and columns used for .ctf scans. readFile and readHeaderOnly both
 * go through read, which clears the previous header, opens the file and runs readHeader before
 * readData, since the cell counts size the columns. Euler angles, lattice angles and the mean
 * angular deviation are converted from radians to degrees on the way in. Only the rows chosen by
 * rowsToHold are loaded. Results are 0 or a negative code.
 */
#include "ebsd/HKL/H5OinaReader.h"

#include <memory>
#include <vector>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/H5SliceReading.h"

using namespace H5SliceReading;
using Orvex::H5Lite;
using Orvex::H5ScopedId;

namespace
{
const char* const k_Name = "H5OinaReader";
constexpr double k_RadiansToDegrees = 180.0 / 3.14159265358979323846;

// Radians to degrees in double precision, so that an angle stored as a
// float in radians gives the float of its degrees (120, not 120.00001).
inline float degreesOf(float radians)
{
  return static_cast<float>(static_cast<double>(radians) * k_RadiansToDegrees);
}

// Converts in place, so it must run once per array: 1.5708 becomes 90, and a second pass would
// make that about 5157.
void toDegrees(float* values, size_t count)
{
  for(size_t i = 0; i < count; ++i)
  {
    values[i] = degreesOf(values[i]);
  }
}
} // namespace

H5OinaReader::H5OinaReader() = default;
H5OinaReader::~H5OinaReader() = default;

// Probes for the layout without reporting errors; the guard keeps HDF5 from printing its own
// messages for paths that do not exist. The test looks at scan "1", whereas read uses m_ScanName.
bool H5OinaReader::isOinaFile(const std::string& fileName)
{
  const Orvex::H5ErrorPrintingGuard quiet;
  // H5Fis_hdf5 gives 0 for a file of another format and a negative value when the file cannot be
  // examined; both mean no here.
  if(H5Fis_hdf5(fileName.c_str()) <= 0)
  {
    return false;
  }
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(fileName, true);
  if(!file.valid())
  {
    return false;
  }
  return Orvex::H5Utilities::exists(file.get(), "Format Version") && Orvex::H5Utilities::exists(file.get(), "1") &&
         openGroup(file.get(), "1/EBSD/Data").valid() && openGroup(file.get(), "1/EBSD/Header").valid();
}

int H5OinaReader::readHeaderOnly()
{
  return read(false);
}

// Columns are dropped before the read and again after a failure, so a failed call leaves neither
// old nor partly filled columns behind.
int H5OinaReader::readFile()
{
  setNumberOfPointsRead(0);
  deletePointers();
  const int err = read(true);
  if(err < 0)
  {
    deletePointers();
    return err;
  }
  if(getRotateSlice() || getReorderArray())
  {
    transformData();
  }
  // Called once for the whole range, after transformData, so the points are already in their final
  // order.
  pointsReady(0, getNumberOfElements());
  return 0;
}

int H5OinaReader::read(bool withData)
{
  const Orvex::H5ErrorPrintingGuard quiet;
  // Everything a previous read left in the header is reset before the file is opened. A failure
  // further down then shows zero cells and no phases instead of values from another file.
  setHeaderIsComplete(false);
  setOriginalHeader(std::string());
  setPhaseVector({});
  m_FormatVersion.clear();
  setXCells(0);
  setYCells(0);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::XStep, 0.0f);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::YStep, 0.0f);
  setHeaderValue<CtfHeaderEntry<int>>(Ebsd::Ctf::NumPhases, 0);

  const std::string& name = getFileName();
  if(H5Fis_hdf5(name.c_str()) <= 0)
  {
    reportError() << k_Name << " Error: '" << name << "' could not be opened as an HDF5 file.";
    return -100;
  }
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(name, true);
  if(!file.valid())
  {
    reportError() << k_Name << " Error: '" << name << "' could not be opened as an HDF5 file.";
    return -100;
  }
  // The version is optional: without it m_FormatVersion stays empty and the read goes on.
  if(Orvex::H5Utilities::exists(file.get(), "Format Version"))
  {
    readValue(file.get(), "Format Version", m_FormatVersion);
  }
  const std::string ebsdPath = m_ScanName + "/EBSD";
  H5ScopedId ebsd = openGroup(file.get(), ebsdPath);
  if(!ebsd.valid())
  {
    reportError() << k_Name << " Error: '" << name << "' has no group '" << ebsdPath << "'.";
    return -1;
  }
  int err = readHeader(ebsd.get());
  if(err >= 0 && withData)
  {
    err = readData(ebsd.get());
  }
  // The group is closed before the file because HDF5 by default keeps a file open as long as an
  // object in it is open.
  ebsd.close();
  file.close();
  return err;
}

int H5OinaReader::readHeader(hid_t ebsd)
{
  const std::string& file = getFileName();
  H5ScopedId header = openGroup(ebsd, "Header");
  if(!header.valid())
  {
    reportError() << k_Name << " Error: '" << file << "' has no group '" << m_ScanName << "/EBSD/Header'.";
    return -1;
  }
  const hid_t h = header.get();
  // Read into locals first, so the setters below run only when all four values were read and the
  // cell counts are positive.
  int xCells = 0;
  int yCells = 0;
  float xStep = 0.0f;
  float yStep = 0.0f;
  if(!readScanHeaderValue(*this, h, "X Cells", xCells, k_Name, file) || !readScanHeaderValue(*this, h, "Y Cells", yCells, k_Name, file) ||
     !readScanHeaderValue(*this, h, "X Step", xStep, k_Name, file) || !readScanHeaderValue(*this, h, "Y Step", yStep, k_Name, file))
  {
    return -1;
  }
  // readData relies on this: a negative count would become a huge number in its cast to uint64_t,
  // and its i % cols needs cols above zero.
  if(xCells <= 0 || yCells <= 0)
  {
    reportError() << k_Name << " Error: '" << file << "' gives " << xCells << " x " << yCells
                  << " cells (X Cells, Y Cells); both must be positive.";
    return -1;
  }
  setXCells(xCells);
  setYCells(yCells);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::XStep, xStep);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::YStep, yStep);

  // Phases/1, Phases/2, ... in the order of their numbers; a map without
  // the group has no phases (every point is then unindexed or unknown).
  std::vector<CtfPhase::Pointer> phases;
  H5ScopedId phasesGroup = openGroup(h, "Phases");
  if(phasesGroup.valid())
  {
    const size_t given = childNames(phasesGroup.get(), Orvex::H5Utilities::Groups).size();
    // Looking the groups up by number keeps 10 after 9, where sorted names would put "10" before
    // "2". It also demands numbering without gaps: groups "1" and "3" give a count of 2, and the
    // missing "2" ends in -1.
    for(size_t k = 1; k <= given; ++k)
    {
      const std::string number = std::to_string(k);
      H5ScopedId phaseGroup = openGroup(phasesGroup.get(), number);
      if(!phaseGroup.valid())
      {
        reportError() << k_Name << " Error: '" << file << "' holds " << given << " phase groups but no 'Phases/"
                      << number << "'.";
        return -1;
      }
      const hid_t p = phaseGroup.get();
      std::string phaseName;
      int laue = 0;
      int spaceGroup = 0;
      std::vector<float> dims;
      std::vector<float> angles;
      const std::string where = "Phases/" + number + "/";
      if(readValue(p, "Phase Name", phaseName) < 0)
      {
        reportError() << k_Name << " Error: '" << file << "': '" << where << "Phase Name' is not a string.";
        return -1;
      }
      if(!readScanHeaderValue(*this, p, "Laue Group", laue, k_Name, file) ||
         !readScanHeaderValue(*this, p, "Space Group", spaceGroup, k_Name, file))
      {
        return -1;
      }
      if(!checkScanDataset(*this, p, "Lattice Dimensions", H5T_FLOAT, 1, 3, k_Name, file) ||
         !checkScanDataset(*this, p, "Lattice Angles", H5T_FLOAT, 1, 3, k_Name, file))
      {
        return -1;
      }
      // The sizes are tested again after the read, so the phase gets exactly three lengths and
      // three angles.
      if(H5Lite::readVectorDataset(p, "Lattice Dimensions", dims) < 0 ||
         H5Lite::readVectorDataset(p, "Lattice Angles", angles) < 0 || dims.size() != 3 || angles.size() != 3)
      {
        reportError() << k_Name << " Error: '" << file << "': the lattice of '" << where << "' could not be read.";
        return -1;
      }
      // Only the angles are converted, not the lattice dimensions; a stored 1.5707964 becomes 90.
      toDegrees(angles.data(), angles.size());
      CtfPhase::Pointer phase = CtfPhase::New();
      phase->setPhaseIndex(static_cast<int>(k));
      phase->setPhaseName(phaseName);
      phase->setLatticeDimensions(dims);
      phase->setLatticeAngles(angles);
      // Numbers 1 to 11 are taken over as they are and anything else becomes 999: 11 stays 11,
      // while 0 and 12 both turn into 999.
      phase->setLaueGroup(laue >= 1 && laue <= 11 ? static_cast<Ebsd::Ctf::LaueGroupTable>(laue)
                                                  : static_cast<Ebsd::Ctf::LaueGroupTable>(999));
      phase->setSpaceGroup(spaceGroup);
      phases.push_back(phase);
    }
  }
  // Reached only when every phase group was read; an earlier return leaves the empty vector set by
  // read. The header is marked complete last for the same reason.
  setPhaseVector(phases);
  setHeaderValue<CtfHeaderEntry<int>>(Ebsd::Ctf::NumPhases, static_cast<int>(phases.size()));
  setHeaderIsComplete(true);
  return 0;
}

int H5OinaReader::readData(hid_t ebsd)
{
  const std::string& file = getFileName();
  const uint64_t cells = static_cast<uint64_t>(getXCells()) * static_cast<uint64_t>(getYCells());
  H5ScopedId data = openGroup(ebsd, "Data");
  if(!data.valid())
  {
    reportError() << k_Name << " Error: '" << file << "' has no group '" << m_ScanName << "/EBSD/Data'.";
    return -1;
  }
  const hid_t d = data.get();
  {
    hsize_t fileSize = 0;
    // H5Iget_file_id opens a further reference to the file, which has to be released with
    // H5Fclose. The cell count is held against the file's size in bytes before anything is
    // allocated: 100000 x 100000 cells named by a file of 5,000,000 bytes end in -600.
    Orvex::H5ScopedId fileId(H5Iget_file_id(d), H5Fclose);
    if(!fileId.valid() || H5Fget_filesize(fileId.get(), &fileSize) < 0 || cells > fileSize ||
       cells > static_cast<uint64_t>(k_MaxSlicePoints))
    {
      reportError() << k_Name << " Error: '" << file << "' names " << getXCells() << " x " << getYCells()
                    << " cells, more than the file of " << fileSize << " bytes can hold.";
      return -600;
    }
  }
  const size_t points = static_cast<size_t>(cells);
  const std::vector<std::string> stored = childNames(d, Orvex::H5Utilities::Datasets);

  struct Column
  {
    const char* name;
    H5T_class_t typeClass;
    bool required;
  };
  // Phase and Euler must be present. The other datasets may be missing, but one that is present
  // still has to pass the check below.
  const Column columns[] = {{"Phase", H5T_INTEGER, true},          {"Euler", H5T_FLOAT, true},
                            {"X", H5T_FLOAT, false},               {"Y", H5T_FLOAT, false},
                            {"Band Contrast", H5T_INTEGER, false}, {"Band Slope", H5T_INTEGER, false},
                            {"Bands", H5T_INTEGER, false},         {"Error", H5T_INTEGER, false},
                            {"Mean Angular Deviation", H5T_FLOAT, false}};
  bool allPresent = true;
  for(const Column& c : columns)
  {
    if(!contains(stored, c.name))
    {
      if(c.required)
      {
        reportError() << k_Name << " Error: '" << file << "' has no dataset '" << m_ScanName << "/EBSD/Data/" << c.name
                      << "'.";
        return -1;
      }
      allPresent = false;
      continue;
    }
    // Checked against the points of the whole scan, not just the rows to be held, because the
    // datasets cover the full map. Euler has three values per point, the others one.
    if(!checkScanDataset(*this, d, c.name, c.typeClass, points, std::string(c.name) == "Euler" ? 3 : 1, k_Name, file))
    {
      return -700;
    }
  }

  // The rows to hold and the rows their values come from (rowsToHold).
  const size_t cols = static_cast<size_t>(getXCells());
  // Values and positions can start at different rows. With 100 columns, first 10, count 5 and
  // valueFirst 20, the values are read from point 2000 and X and Y from point 1000, 500 points
  // each.
  const RowsToHold toHold = rowsToHold(static_cast<size_t>(getYCells()));
  const size_t firstRow = toHold.first;
  const size_t heldRowCount = toHold.count;
  const size_t valueFirst = toHold.valueFirst * cols;
  const size_t positionFirst = firstRow * cols;
  const size_t count = heldRowCount * cols;
  setLinesParsed(0);
  if(count == 0)
  {
    // A range beyond the last row: nothing to hold.
    setRowsHeld(firstRow, 0);
    // Holding no rows counts as success; the header is in place and readFile has already set the
    // number of points to 0.
    return data.close() < 0 ? -1 : 0;
  }
  // The second argument is true when an optional dataset is missing, which means some columns will
  // not be filled from the file.
  if(!allocateColumns(count, !allPresent))
  {
    reportError() << k_Name << " Error: Could not allocate " << count << " points for '" << file << "'.";
    return -1;
  }
  // Returns -1 so that a caller can report and leave in one statement.
  auto failed = [&](const char* column) {
    reportError() << k_Name << " Error: '" << file << "': dataset '" << column << "' could not be read.";
    return -1;
  };
  // One byte per held point, shared by the integer columns, which are read one after the other.
  std::unique_ptr<unsigned char[]> scratch(new unsigned char[count]);
  // A missing column counts as read and keeps what allocateColumns left in it.
  auto readInts = [&](const char* column, int* dst) {
    return !contains(stored, column) || readIntColumn(d, column, dst, valueFirst, count, scratch.get()) >= 0;
  };
  auto readFloats = [&](const char* column, float* dst, size_t first) {
    return !contains(stored, column) || H5Lite::readPointerDatasetRecords(d, column, dst, first, count) >= 0;
  };
  if(!readInts("Phase", getPhasePointer()))
  {
    return failed("Phase");
  }
  if(!readInts("Band Contrast", getBandContrastPointer()))
  {
    return failed("Band Contrast");
  }
  if(!readInts("Band Slope", getBandSlopePointer()))
  {
    return failed("Band Slope");
  }
  if(!readInts("Bands", getBandCountPointer()))
  {
    return failed("Bands");
  }
  if(!readInts("Error", getErrorPointer()))
  {
    return failed("Error");
  }
  // X and Y start at positionFirst, unlike the measured values, so a point keeps the position of
  // the row it is held for.
  if(!readFloats("X", getXPointer(), positionFirst))
  {
    return failed("X");
  }
  if(!readFloats("Y", getYPointer(), positionFirst))
  {
    return failed("Y");
  }
  if(!readFloats("Mean Angular Deviation", getMeanAngularDeviationPointer(), valueFirst))
  {
    return failed("Mean Angular Deviation");
  }
  if(contains(stored, "Mean Angular Deviation"))
  {
    toDegrees(getMeanAngularDeviationPointer(), count);
  }

  // Euler: points x 3, read in blocks and split into the three columns.
  {
    H5ScopedId dataset(H5Dopen2(d, "Euler", H5P_DEFAULT), H5Dclose);
    // An invalid dataset gives an invalid dataspace, so the one check below covers both.
    H5ScopedId fileSpace(dataset.valid() ? H5Dget_space(dataset.get()) : -1, H5Sclose);
    if(!fileSpace.valid())
    {
      return failed("Euler");
    }
    // The buffer holds 65536 points, 786,432 bytes, however large the scan is. For 150000 points
    // the loop reads 65536, 65536 and 18928.
    const size_t block = size_t(1) << 16;
    std::unique_ptr<float[]> buffer(new float[block * 3]);
    float* e1 = getEuler1Pointer();
    float* e2 = getEuler2Pointer();
    float* e3 = getEuler3Pointer();
    const int rank = H5Sget_simple_extent_ndims(fileSpace.get());
    for(size_t first = 0; first < count; first += block)
    {
      const size_t n = std::min(block, count - first);
      hsize_t start[2] = {valueFirst + first, 0};
      hsize_t extent[2] = {n, 3};
      // The rank is tested first because HDF5 reads one entry of start and extent per dimension,
      // and these arrays have two. H5S_SELECT_SET replaces the selection of the previous block.
      if(rank != 2 || H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0)
      {
        return failed("Euler");
      }
      // The memory side is flat, but it must have as many elements as the n x 3 selection. The
      // three angles of a point arrive side by side, so point 2 of a block is at b[6], b[7] and
      // b[8].
      const hsize_t memExtent[1] = {n * 3};
      H5ScopedId memSpace(H5Screate_simple(1, memExtent, nullptr), H5Sclose);
      if(!memSpace.valid() ||
         H5Dread(dataset.get(), H5T_NATIVE_FLOAT, memSpace.get(), fileSpace.get(), H5P_DEFAULT, buffer.get()) < 0)
      {
        return failed("Euler");
      }
      const float* b = buffer.get();
      for(size_t i = 0; i < n; ++i)
      {
        e1[first + i] = degreesOf(b[3 * i]);
        e2[first + i] = degreesOf(b[3 * i + 1]);
        e3[first + i] = degreesOf(b[3 * i + 2]);
      }
    }
  }

  const bool hasX = contains(stored, "X");
  const bool hasY = contains(stored, "Y");
  if(!hasX || !hasY)
  {
    const float xStep = getXStep();
    const float yStep = getYStep();
    float* x = getXPointer();
    float* y = getYPointer();
    // A missing position column is computed from the grid. With 100 columns, firstRow 10 and steps
    // of 0.5, point 250 lies in column 50 of held row 2, so x is 25 and y is (10 + 2) x 0.5 = 6.
    // Adding firstRow keeps y relative to the whole map.
    for(size_t i = 0; i < count; ++i)
    {
      if(!hasX)
      {
        x[i] = static_cast<float>(i % cols) * xStep;
      }
      if(!hasY)
      {
        y[i] = static_cast<float>(firstRow + i / cols) * yStep;
      }
    }
  }
  // Set after the last column was filled, so the early returns above leave the number of points
  // and of parsed lines at 0.
  setNumberOfPointsRead(count);
  setRowsHeld(firstRow, heldRowCount);
  setLinesParsed(count);
  return data.close() < 0 ? -1 : 0;
}
