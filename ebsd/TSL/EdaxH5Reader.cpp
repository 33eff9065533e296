/*
 * Reads one scan of an EDAX OIM HDF5 file into the header values, phases and point columns that
 * AngReader holds for an .ang file, so its getters and reorientation serve both formats. A read
 * resets the header state, picks the scan, stores grid and phases from EBSD/Header, and for a full
 * read fills the columns from EBSD/Data. The header step must come first, because the data step
 * takes its grid size from the values stored there. Failures print one message and return a
 * negative code, and a failed full read leaves no columns behind.
 */
#include "ebsd/TSL/EdaxH5Reader.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"
#include "ebsd/AngHeaderEntry.h"
#include "ebsd/AngStringHeaderEntry.h"
#include "ebsd/EbsdStringUtils.h"
#include "ebsd/H5SliceReading.h"
#include "ebsd/TSL/HKLFamily.h"
#include "ebsd/TSL/HKLFamily_t.h"

using namespace H5SliceReading;
using Orvex::H5Lite;
using Orvex::H5ScopedId;

namespace
{
// The leading space of the two dataset names below is part of the name looked up in the file;
// without it the lookups would fail.
const char* const k_Name = "EdaxH5Reader";
const char* const k_Manufacturer = " Manufacturer";
const char* const k_Version = " Version";

// The number a scan's name ends with ("Scan 12" 12), for ordering; names
// without one come last, by name.
long scanNumber(const std::string& name)
{
  // Walks back from the end over the trailing digits, so digits elsewhere in the name do not
  // count. A run of more than nine digits is treated as no number, which keeps the value within a
  // 32-bit long.
  size_t end = name.size();
  size_t begin = end;
  while(begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9')
  {
    --begin;
  }
  return begin == end || end - begin > 9 ? -1 : std::strtol(name.c_str() + begin, nullptr, 10);
}

// The families of a phase, from the compound dataset "hkl Families": its
// members matched by name in any case (H, K, L, Diffraction Intensity, Use
// in Indexing and Show bands, the .ang's h k l s1 intensity s2), HDF5
// converting each to the record's type; a member the file lacks is 0.
// False after a message when the dataset is no list of records.
bool readFamilies(const Orvex::MessageReporter& reporter, hid_t phase, const std::string& file, const std::string& where,
                  std::vector<HKLFamily::Pointer>& families)
{
  // Emptied first, so every early return leaves the caller with no families rather than those of
  // an earlier phase.
  families.clear();
  const char* name = "hkl Families";
  std::vector<hsize_t> dims;
  H5T_class_t typeClass = H5T_NO_CLASS;
  size_t typeSize = 0;
  // Type, rank and stored size are checked before dims[0] sizes the record buffer below, so a
  // damaged extent is refused instead of causing a huge allocation.
  if(H5Lite::getDatasetInfo(phase, name, dims, typeClass, typeSize) < 0 || typeClass != H5T_COMPOUND ||
     dims.size() != 1 || H5Lite::checkDatasetFitsFile(phase, name) < 0)
  {
    reporter.reportError() << k_Name << " Error: '" << file << "': '" << where
                         << "hkl Families' is no list of compound records.";
    return false;
  }
  struct Member
  {
    const char* name;
    size_t offset;
    hid_t type;
  };
  // Ties each lower-case member name to its place in the memory record. The names must stay lower
  // case, because the file's names are lowered before they are compared. The two flags go to s1
  // (use in indexing) and s2 (show bands).
  const Member known[] = {{"h", offsetof(HKLFamily_t, h), H5T_NATIVE_INT32},
                          {"k", offsetof(HKLFamily_t, k), H5T_NATIVE_INT32},
                          {"l", offsetof(HKLFamily_t, l), H5T_NATIVE_INT32},
                          {"use in indexing", offsetof(HKLFamily_t, s1), H5T_NATIVE_INT32},
                          {"diffraction intensity", offsetof(HKLFamily_t, diffractionIntensity), H5T_NATIVE_FLOAT},
                          {"show bands", offsetof(HKLFamily_t, s2), H5T_NATIVE_INT32}};
  H5ScopedId stored(H5Lite::getDatasetType(phase, name), H5Tclose);
  // Built up member by member to describe HKLFamily_t in memory. Its size is that of the whole
  // struct, so the read steps through the vector correctly even when only some members are
  // inserted.
  H5ScopedId memory(H5Tcreate(H5T_COMPOUND, sizeof(HKLFamily_t)), H5Tclose);
  const int members = stored.valid() ? H5Tget_nmembers(stored.get()) : -1;
  int matched = 0;
  for(int i = 0; i < members && memory.valid(); ++i)
  {
    char* memberName = H5Tget_member_name(stored.get(), static_cast<unsigned>(i));
    if(memberName == nullptr)
    {
      continue;
    }
    std::string lower(memberName);
    for(char& c : lower)
    {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const H5T_class_t memberClass = H5Tget_member_class(stored.get(), static_cast<unsigned>(i));
    for(const Member& m : known)
    {
      // The member is inserted under the file's own spelling, not the lowered one, because HDF5
      // pairs file and memory members by exact name. Members of other classes, such as strings,
      // are passed over since they have no conversion to a number. A second spelling of the same
      // member would overlap the first, so its insertion fails and it is not counted.
      if(lower == m.name && (memberClass == H5T_INTEGER || memberClass == H5T_FLOAT) &&
         H5Tinsert(memory.get(), memberName, m.offset, m.type) >= 0)
      {
        ++matched;
      }
    }
    // HDF5 allocated the name, so it has to be released by the library's own function.
    H5free_memory(memberName);
  }
  if(members < 0 || !memory.valid())
  {
    reporter.reportError() << k_Name << " Error: '" << file << "': the records of '" << where
                         << "hkl Families' could not be inspected.";
    return false;
  }
  if(matched == 0 || dims[0] == 0)
  {
    return true; // records of no member this reader knows: no families
  }
  // Value-initialised, since the read fills only the members inserted above and the others must be
  // 0.
  std::vector<HKLFamily_t> records(static_cast<size_t>(dims[0]), HKLFamily_t{});
  H5ScopedId dataset(H5Dopen2(phase, name, H5P_DEFAULT), H5Dclose);
  if(!dataset.valid() ||
     H5Dread(dataset.get(), memory.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, records.data()) < 0)
  {
    reporter.reportError() << k_Name << " Error: '" << file << "': '" << where << "hkl Families' could not be read.";
    return false;
  }
  for(HKLFamily_t& record : records)
  {
    HKLFamily::Pointer family = HKLFamily::New();
    family->copyFromStruct(&record);
    families.push_back(family);
  }
  return true;
}

// Names of the root groups that hold both EBSD/Data and EBSD/Header, in scan order. Numbers are
// compared as numbers, so "Scan 2" comes before "Scan 10"; equal numbers fall back to the name.
// The first entry is the scan read when the caller has chosen none.
std::vector<std::string> scansOf(hid_t file)
{
  std::vector<std::string> scans;
  for(const std::string& name : childNames(file, Orvex::H5Utilities::Groups))
  {
    if(openGroup(file, name + "/EBSD/Data").valid() && openGroup(file, name + "/EBSD/Header").valid())
    {
      scans.push_back(name);
    }
  }
  std::stable_sort(scans.begin(), scans.end(), [](const std::string& a, const std::string& b) {
    const long na = scanNumber(a);
    const long nb = scanNumber(b);
    // Exactly one name has a number here, and that one goes first; comparing the -1 directly would
    // put unnumbered names at the front.
    if((na < 0) != (nb < 0))
    {
      return na >= 0;
    }
    return na != nb ? na < nb : a < b;
  });
  return scans;
}
} // namespace

EdaxH5Reader::EdaxH5Reader() = default;
EdaxH5Reader::~EdaxH5Reader() = default;

// Gives an empty list for a file that is not HDF5, cannot be opened or lacks the manufacturer
// dataset; no message is printed, so it can be used to probe arbitrary files.
std::vector<std::string> EdaxH5Reader::getScanNames(const std::string& fileName)
{
  // Silences HDF5's own error printing while in scope, as failed lookups are an expected outcome
  // here.
  const Orvex::H5ErrorPrintingGuard quiet;
  if(H5Fis_hdf5(fileName.c_str()) <= 0)
  {
    return {};
  }
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::open(fileName, true);
  if(!file.valid() || !Orvex::H5Utilities::exists(file.get(), k_Manufacturer))
  {
    return {};
  }
  return scansOf(file.get());
}

// Needs the manufacturer dataset and at least one complete scan group, so an HDF5 file with the
// dataset but no scan gives false.
bool EdaxH5Reader::isEdaxFile(const std::string& fileName)
{
  return !getScanNames(fileName).empty();
}

// Reads grid and phases only; the columns of an earlier readFile are not freed here.
int EdaxH5Reader::readHeaderOnly()
{
  return read(false);
}

// The old columns go before the read, and a failure part way frees whatever was filled, so a
// caller finds either a complete read or none. The points are announced only after transformData,
// when their order and angles are final.
int EdaxH5Reader::readFile()
{
  setNumberOfPointsRead(0);
  deletePointers();
  const int err = read(true);
  if(err < 0)
  {
    deletePointers();
    return err;
  }
  transformData();
  pointsReady(0, getNumberOfElements());
  return 0;
}

int EdaxH5Reader::read(bool withData)
{
  const Orvex::H5ErrorPrintingGuard quiet;
  // Everything a previous read stored is cleared before the file is touched, so a failure below
  // cannot leave the grid, phases or scan name of another file in the getters.
  setHeaderIsComplete(false);
  setOriginalHeader(std::string());
  setPhaseVector({});
  m_ScanRead.clear();
  m_Manufacturer.clear();
  m_Version.clear();
  setNumOddCols(0);
  setNumEvenCols(0);
  setNumRows(0);
  setHeaderValue<AngStringHeaderEntry>(Ebsd::Ang::Grid, std::string());
  setHeaderValue<AngHeaderEntry<float>>(Ebsd::Ang::XStep, 0.0f);
  setHeaderValue<AngHeaderEntry<float>>(Ebsd::Ang::YStep, 0.0f);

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
  if(!Orvex::H5Utilities::exists(file.get(), k_Manufacturer) ||
     readValue(file.get(), k_Manufacturer, m_Manufacturer) < 0)
  {
    reportError() << k_Name << " Error: '" << name << "' has no string dataset '" << k_Manufacturer
                  << "': it is no EDAX OIM .h5 file.";
    return -1;
  }
  // The version is optional, unlike the manufacturer: when the dataset is absent or unreadable the
  // string is not required and the read goes on.
  if(Orvex::H5Utilities::exists(file.get(), k_Version))
  {
    readValue(file.get(), k_Version, m_Version);
  }
  std::string scan = m_ScanName;
  if(scan.empty())
  {
    const std::vector<std::string> scans = scansOf(file.get());
    if(scans.empty())
    {
      reportError() << k_Name << " Error: '" << name << "' holds no scan (a group with EBSD/Data and EBSD/Header).";
      return -1;
    }
    scan = scans.front();
  }
  H5ScopedId ebsd = openGroup(file.get(), scan + "/EBSD");
  if(!ebsd.valid())
  {
    reportError() << k_Name << " Error: '" << name << "' has no group '" << scan << "/EBSD'.";
    return -1;
  }
  // Set before the header is read because the messages of readHeader and readData build their
  // paths from it.
  m_ScanRead = scan;
  int err = readHeader(ebsd.get());
  if(err >= 0 && withData)
  {
    err = readData(ebsd.get());
  }
  // The group is closed before the file, since HDF5 by default keeps a file open while an object
  // in it is still open.
  ebsd.close();
  file.close();
  return err;
}

// Stores the grid values only after all of them have been read, and the phases only after the last
// one succeeded. The header is marked complete as the final step, so any early return leaves it
// incomplete.
int EdaxH5Reader::readHeader(hid_t ebsd)
{
  const std::string& file = getFileName();
  H5ScopedId header = openGroup(ebsd, "Header");
  if(!header.valid())
  {
    reportError() << k_Name << " Error: '" << file << "' has no group '" << m_ScanRead << "/EBSD/Header'.";
    return -1;
  }
  const hid_t h = header.get();
  std::string grid;
  if(readValue(h, "Grid Type", grid) < 0)
  {
    reportError() << k_Name << " Error: '" << file << "': '" << m_ScanRead << "/EBSD/Header/Grid Type' is no string.";
    return -1;
  }
  // The grid name is compared exactly later on, so surrounding blanks would make a known grid look
  // unknown.
  grid = EbsdStringUtils::trimmed(grid);
  int cols = 0;
  int rows = 0;
  float xStep = 0.0f;
  float yStep = 0.0f;
  if(!readScanHeaderValue(*this, h, "nColumns", cols, k_Name, file) || !readScanHeaderValue(*this, h, "nRows", rows, k_Name, file) ||
     !readScanHeaderValue(*this, h, "Step X", xStep, k_Name, file) || !readScanHeaderValue(*this, h, "Step Y", yStep, k_Name, file))
  {
    return -1;
  }
  setHeaderValue<AngStringHeaderEntry>(Ebsd::Ang::Grid, grid);
  setNumRows(rows);
  setNumOddCols(cols);
  // In a hexagonal grid nColumns is the length of the longer, odd rows and the even rows hold one
  // point fewer: 5 gives rows of 5, 4, 5 and so on. A square grid needs both counts equal to pass
  // the grid check.
  setNumEvenCols(grid == Ebsd::Ang::HexGrid ? cols - 1 : cols);
  setHeaderValue<AngHeaderEntry<float>>(Ebsd::Ang::XStep, xStep);
  setHeaderValue<AngHeaderEntry<float>>(Ebsd::Ang::YStep, yStep);

  std::vector<AngPhase::Pointer> phases;
  H5ScopedId phaseGroups = openGroup(h, "Phase");
  // A header without a Phase group is accepted and gives an empty phase list.
  if(phaseGroups.valid())
  {
    // The groups must be named 1, 2, 3 up to their count. Opening them by number rather than in
    // listing order keeps phase 10 from landing before phase 2, and a gap in the numbering is an
    // error.
    const size_t given = childNames(phaseGroups.get(), Orvex::H5Utilities::Groups).size();
    for(size_t k = 1; k <= given; ++k)
    {
      const std::string number = std::to_string(k);
      H5ScopedId phaseGroup = openGroup(phaseGroups.get(), number);
      if(!phaseGroup.valid())
      {
        reportError() << k_Name << " Error: '" << file << "' holds " << given << " phase groups but no 'Phase/" << number
                      << "'.";
        return -1;
      }
      const hid_t p = phaseGroup.get();
      std::string material;
      std::string formula;
      int symmetry = 0;
      if(readValue(p, "MaterialName", material) < 0 || readValue(p, "Formula", formula) < 0)
      {
        reportError() << k_Name << " Error: '" << file << "': 'Phase/" << number
                      << "' lacks its MaterialName or Formula string.";
        return -1;
      }
      if(!readScanHeaderValue(*this, p, "Symmetry", symmetry, k_Name, file))
      {
        return -1;
      }
      std::vector<float> lattice(6, 0.0f);
      const char* keys[6] = {"Lattice Constant a",     "Lattice Constant b",    "Lattice Constant c",
                             "Lattice Constant alpha", "Lattice Constant beta", "Lattice Constant gamma"};
      for(size_t i = 0; i < 6; ++i)
      {
        if(!readScanHeaderValue(*this, p, keys[i], lattice[i], k_Name, file))
        {
          return -1;
        }
      }
      std::vector<HKLFamily::Pointer> families;
      // A phase without this dataset simply has no families, but one that is present and
      // unreadable fails the whole header.
      if(contains(childNames(p, Orvex::H5Utilities::Datasets), "hkl Families") &&
         !readFamilies(*this, p, file, "Phase/" + number + "/", families))
      {
        return -1;
      }
      AngPhase::Pointer phase = AngPhase::New();
      phase->setPhaseIndex(static_cast<int>(k));
      phase->setNumberFamilies(static_cast<int>(families.size()));
      phase->setHKLFamilies(families);
      phase->setMaterialName(material);
      phase->setFormula(formula);
      phase->setSymmetry(static_cast<uint32_t>(symmetry));
      phase->setLatticeConstants(lattice);
      phases.push_back(phase);
    }
  }
  setPhaseVector(phases);
  setHeaderIsComplete(true);
  return 0;
}

// Checks the grid, its size against the file and every dataset present before allocating anything,
// then reads each column straight into its array. Missing optional columns stay 0, except that
// positions of a square grid are computed.
int EdaxH5Reader::readData(hid_t ebsd)
{
  const std::string& file = getFileName();
  setRowsHeld(0, 0);
  setLinesParsed(0);
  const AngGridSize grid = getGridSize();
  // The grid's code doubles as the return value, so callers get the same numbers as for an .ang
  // file with an unusable grid.
  switch(grid.code)
  {
  case AngGridSize::Usable:
    break;
  case AngGridSize::NoRows:
    reportError() << k_Name << " Error: '" << file << "' gives " << getNumRows() << " rows (nRows).";
    return grid.code;
  case AngGridSize::UnknownGrid:
    reportError() << k_Name << " Error: '" << file << "' gives the Grid Type '" << getGrid()
                  << "', neither SqrGrid nor HexGrid.";
    return grid.code;
  default:
    reportError() << k_Name << " Error: '" << file << "' gives " << getNumOddCols() << " columns (nColumns), too few for "
                  << (grid.hexagonal ? "a hexagonal" : "a square") << " grid of " << getNumRows() << " rows.";
    return grid.code;
  }
  H5ScopedId data = openGroup(ebsd, "Data");
  if(!data.valid())
  {
    reportError() << k_Name << " Error: '" << file << "' has no group '" << m_ScanRead << "/EBSD/Data'.";
    return -1;
  }
  const hid_t d = data.get();
  const uint64_t points = grid.filePoints;
  {
    // Bounds the point count by the file's size and the slice limit before it is narrowed to
    // size_t and used for allocation. H5Iget_file_id opens a further identifier of the file, which
    // the scoped id closes again.
    hsize_t fileSize = 0;
    Orvex::H5ScopedId fileId(H5Iget_file_id(d), H5Fclose);
    if(!fileId.valid() || H5Fget_filesize(fileId.get(), &fileSize) < 0 || points > fileSize ||
       points > static_cast<uint64_t>(k_MaxSlicePoints))
    {
      reportError() << k_Name << " Error: '" << file << "': the grid of " << getNumRows() << " rows of "
                    << getNumOddCols() << " points names " << points << " points, more than the file of " << fileSize
                    << " bytes can hold.";
      return -600;
    }
  }
  const size_t filePoints = static_cast<size_t>(points);
  const std::vector<std::string> stored = childNames(d, Orvex::H5Utilities::Datasets);
  struct Column
  {
    const char* name;
    H5T_class_t typeClass;
    bool required;
  };
  // Only the three Euler angles are required. The type class is what the dataset must have in the
  // file, so SEM Signal is checked as integer although its column here is float.
  const Column columns[] = {{"Phi1", H5T_FLOAT, true},        {"Phi", H5T_FLOAT, true},
                            {"Phi2", H5T_FLOAT, true},        {"Phase", H5T_INTEGER, false},
                            {"CI", H5T_FLOAT, false},         {"IQ", H5T_FLOAT, false},
                            {"Fit", H5T_FLOAT, false},        {"SEM Signal", H5T_INTEGER, false},
                            {"X Position", H5T_FLOAT, false}, {"Y Position", H5T_FLOAT, false}};
  for(const Column& c : columns)
  {
    if(!contains(stored, c.name))
    {
      if(c.required)
      {
        reportError() << k_Name << " Error: '" << file << "' has no dataset '" << m_ScanRead << "/EBSD/Data/" << c.name
                      << "'.";
        return -1;
      }
      continue;
    }
    if(!checkScanDataset(*this, d, c.name, c.typeClass, filePoints, 1, k_Name, file))
    {
      return -700;
    }
  }
  // A square grid holds the rows of its row range (rowsToHold), a
  // hexagonal grid is read whole.
  const size_t rows = static_cast<size_t>(grid.rows);
  const size_t cols = static_cast<size_t>(grid.imageCols);
  RowsToHold toHold;
  toHold.count = rows;
  if(!grid.hexagonal)
  {
    toHold = rowsToHold(rows);
  }
  const size_t firstRow = toHold.first;
  const size_t heldRowCount = toHold.count;
  // Values and positions can start at different rows, because reorientation moves the values while
  // X and Y stay in file order. With 100 columns, first 10 and valueFirst 30, the positions start
  // at point 1000 and the values at point 3000.
  const size_t valueFirst = toHold.valueFirst * cols;
  const size_t positionFirst = firstRow * cols;
  // Hexagonal rows alternate in length, so their total is the grid's own point count and not rows
  // times columns.
  const size_t count = grid.hexagonal ? filePoints : heldRowCount * cols;
  if(count == 0)
  {
    // A range beyond the last row: nothing to hold.
    setRowsHeld(firstRow, 0);
    return data.close() < 0 ? -1 : 0;
  }
  // As AngReader: the caller's number of fields decides whether SEM Signal
  // and Fit are held; a column the file lacks is 0.
  const int fields = getNumFields();
  // Zeroing is needed only when some dataset is absent; otherwise the reads below overwrite each
  // element that is held.
  bool complete = true;
  for(const Column& c : columns)
  {
    complete = complete && contains(stored, c.name);
  }
  if(!allocateColumns(count, !complete, fields))
  {
    reportError() << k_Name << " Error: Could not allocate " << count << " points for '" << file << "'.";
    return -1;
  }
  struct Target
  {
    const char* name;
    float* floats;
    int* ints;
  };
  // Has to be built after allocateColumns, as it copies the array pointers. Each entry sets one of
  // the two pointers, which selects the float or the integer read.
  const Target targets[] = {{"Phi1", getPhi1Pointer(), nullptr},
                            {"Phi", getPhiPointer(), nullptr},
                            {"Phi2", getPhi2Pointer(), nullptr},
                            {"Phase", nullptr, getPhasePointer()},
                            {"CI", getConfidenceIndexPointer(), nullptr},
                            {"IQ", getImageQualityPointer(), nullptr},
                            {"Fit", getFitPointer(), nullptr},
                            {"SEM Signal", getSEMSignalPointer(), nullptr},
                            {"X Position", getXPosPointer(), nullptr},
                            {"Y Position", getYPosPointer(), nullptr}};
  std::unique_ptr<unsigned char[]> scratch(new unsigned char[count]);
  for(const Target& t : targets)
  {
    // Both pointers are null for a column the caller's field count left unallocated, such as Fit
    // with fewer than 10 fields; its dataset is then skipped.
    if(!contains(stored, t.name) || (t.floats == nullptr && t.ints == nullptr))
    {
      continue;
    }
    const bool position = t.floats == getXPosPointer() || t.floats == getYPosPointer();
    const size_t first = position ? positionFirst : valueFirst;
    const herr_t status = t.floats != nullptr ? H5Lite::readPointerDatasetRecords(d, t.name, t.floats, first, count)
                                              : readIntColumn(d, t.name, t.ints, first, count, scratch.get());
    if(status < 0)
    {
      reportError() << k_Name << " Error: '" << file << "': dataset '" << t.name << "' could not be read.";
      return -1;
    }
  }
  // Each missing position column is computed from the step, on its own, so a stored X is kept when
  // only Y is absent. With 4 columns, firstRow 2 and steps of 0.5, point 5 lies in column 1 of
  // file row 3 and gets X 0.5 and Y 1.5.
  if(!grid.hexagonal && (!contains(stored, "X Position") || !contains(stored, "Y Position")))
  {
    const bool hasX = contains(stored, "X Position");
    const bool hasY = contains(stored, "Y Position");
    float* x = getXPosPointer();
    float* y = getYPosPointer();
    const float xStep = getXStep();
    const float yStep = getYStep();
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
  // Must precede the conversion below, which takes the number of file-order points to convert from
  // this value.
  setNumberOfPointsRead(count);
  setRowsHeld(firstRow, heldRowCount);
  setLinesParsed(count);
  if(grid.hexagonal && getHexGridAsSquare() && !convertHexToSquare(grid))
  {
    reportError() << k_Name << " Error: Could not allocate the " << grid.imagePoints() << " points of the square image of '"
                  << file << "'.";
    return -1;
  }
  return data.close() < 0 ? -1 : 0;
}
