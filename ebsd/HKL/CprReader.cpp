/*
 * Reads a .cpr/.crc pair in two stages that share m_FieldCodes and m_RecordLength: readCpr parses
 * the text into a map of sections and derives the record layout from it, then readCrc checks that
 * layout against the size of the binary file and spreads the records over the columns. readCrc
 * therefore relies on a readCpr that has just succeeded. Each record field becomes a FieldCopy, a
 * byte offset paired with a destination column, and copyRecords applies that list to one block of
 * records after another. readFile runs both stages, then the orientation step, and only then
 * announces the points; readHeaderOnly stops after the first stage.
 */
#include "ebsd/HKL/CprReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdLineReader.h"
#include "ebsd/EbsdStringUtils.h"

namespace
{
using Section = std::map<std::string, std::string>;
using Sections = std::map<std::string, Section>;

std::string lowered(std::string text)
{
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for(char& c : text)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// The value of key in section, or null.
const std::string* valueOf(const Sections& sections, const std::string& section, const std::string& key)
{
  // The pointer returned points into the map itself, so it holds only as long as sections lives
  // and the entry is not removed. Both names must be given in lower case, as readCpr stores them.
  const auto s = sections.find(section);
  if(s == sections.end())
  {
    return nullptr;
  }
  const auto v = s->second.find(key);
  return v == s->second.end() ? nullptr : &v->second;
}

// False when the key is missing or its text is no number. A missing key leaves value untouched, so
// callers set their default before the call.
template <typename T>
bool numberOf(const Sections& sections, const std::string& section, const std::string& key, T& value)
{
  const std::string* text = valueOf(sections, section, key);
  return text != nullptr && CtfPhase::stringToNum(value, *text);
}

// Bytes of a field's value in a record; 0 for a code this reader does not
// know.
size_t fieldBytes(int code)
{
  // The result serves both as the width that advances the record offset and, when 0, as the sign
  // that makes readCpr refuse the file. A code accepted here must also stay below the size of the
  // held array in readCrc.
  switch(code)
  {
  case 1: case 2: case 3: case 4: case 5: case 6: case 12:
    return 4;
  case 7: case 8: case 9: case 10: case 11:
    return 1;
  default:
    return 0;
  }
}

constexpr double RadiansToDegrees = 180.0 / 3.14159265358979323846;

// One field's place in a record and where its values go.
struct FieldCopy
{
  // Counted from the start of the record, where the phase byte has offset 0.
  size_t offset = 0;
  bool byteValue = false; // uint8 into an int column, else float32 into a float column
  double scale = 1.0;     // applied to float values in double precision (radians to degrees)
  // Just one of the two pointers is set, the one byteValue selects; both address the start of a
  // column, and copyRecords adds the point index.
  int* ints = nullptr;
  float* floats = nullptr;
};

// Fields follow a single phase byte, so they are generally not aligned for a float; copying the
// bytes avoids an unaligned access. The bytes 00 00 80 3F give the bits 0x3F800000, which is 1.0f.
inline float littleEndianFloat(const unsigned char* p)
{
  uint32_t bits = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
#else
  std::memcpy(&bits, p, 4);
#endif
  float v = 0.0f;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Copies `count` records of `length` bytes from `records` into the columns
// of the fields, from point `first` on.
void copyRecords(const unsigned char* records, size_t count, size_t length, size_t first,
                 const std::vector<FieldCopy>& fields)
{
  // The fields form the outer loop, so each pass fills one column in sequence and the test for the
  // kind of value is made once per field and block, not once per value. If a field code is listed
  // twice, the later one overwrites the earlier.
  for(const FieldCopy& f : fields)
  {
    const unsigned char* src = records + f.offset;
    if(f.byteValue)
    {
      int* dst = f.ints + first;
      for(size_t r = 0; r < count; ++r)
      {
        dst[r] = src[r * length];
      }
    }
    else if(f.scale != 1.0)
    {
      float* dst = f.floats + first;
      for(size_t r = 0; r < count; ++r)
      {
        // Multiplying in double and rounding once to float keeps the error of the conversion to
        // that single rounding.
        dst[r] = static_cast<float>(static_cast<double>(littleEndianFloat(src + r * length)) * f.scale);
      }
    }
    else
    {
      float* dst = f.floats + first;
      for(size_t r = 0; r < count; ++r)
      {
        dst[r] = littleEndianFloat(src + r * length);
      }
    }
  }
}
} // namespace

CprReader::CprReader() = default;
CprReader::~CprReader() = default;

std::string CprReader::getCrcFileName() const
{
  if(!m_CrcFileName.empty())
  {
    return m_CrcFileName;
  }
  const std::string name = getFileName();
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("/\\");
  // A dot before the last slash belongs to a directory: "/a.b/map" has no extension and gives
  // "/a.b/map.crc", while "/a.b/map.cpr" loses its extension first and gives the same name.
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name : name.substr(0, dot);
  return stem + ".crc";
}

int CprReader::readHeaderOnly()
{
  return readCpr();
}

int CprReader::readFile()
{
  // Results of an earlier read go first, so a header that fails below cannot leave old columns
  // beside a new error code.
  setNumberOfPointsRead(0);
  deletePointers();
  int err = readCpr();
  if(err < 0)
  {
    return err;
  }
  err = readCrc();
  if(err < 0)
  {
    // readCrc can fail after the columns are allocated and partly filled; freeing them keeps
    // incomplete data from being taken for a scan.
    deletePointers();
    return err;
  }
  if(getRotateSlice() || getReorderArray())
  {
    transformData();
  }
  // Reported once for the whole range and only after transformData, since a listener such as
  // SliceDataStreamer may write the points to disk at once and takes them as final.
  pointsReady(0, getNumberOfElements());
  return 0;
}

// Resets every value it may set before opening the file, so nothing of a previous header survives
// a failure. The lines are first collected into sections and interpreted afterwards, which makes
// the order of sections and keys in the file irrelevant. The header is marked complete only on the
// last step, so each error return leaves it incomplete.
int CprReader::readCpr()
{
  setHeaderIsComplete(false);
  setOriginalHeader(std::string());
  setPhaseVector({});
  m_FieldCodes.clear();
  // Starts at 1 for the phase byte, which is in each record but is not listed in [Fields].
  m_RecordLength = 1;
  m_CrcFileName.clear();
  setHeaderValue<CtfHeaderEntry<int>>(Ebsd::Ctf::XCells, 0);
  setHeaderValue<CtfHeaderEntry<int>>(Ebsd::Ctf::YCells, 0);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::XStep, 0.0f);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::YStep, 0.0f);
  setHeaderValue<CtfHeaderEntry<int>>(Ebsd::Ctf::NumPhases, 0);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::AcqE1, 0.0f);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::AcqE2, 0.0f);
  setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::AcqE3, 0.0f);

  const std::string& file = getFileName();
  EbsdLineReader in;
  if(!in.open(file))
  {
    reportError() << "CprReader Error: The .cpr file '" << file << "' could not be opened.";
    return -100;
  }
  // Checked before the loop below, which keeps the whole text in memory twice, as the original
  // header and as sections.
  if(in.getFileSize() > MaxCprBytes)
  {
    reportError() << "CprReader Error: '" << file << "' holds " << in.getFileSize()
                  << " bytes, more than a .cpr header (" << MaxCprBytes << ").";
    return -1;
  }

  Sections sections;
  std::string section;
  std::string original;
  const char* text = nullptr;
  size_t length = 0;
  while(in.nextLine(text, length))
  {
    std::string line(text, length);
    // Kept untrimmed, but with a plain newline after each line whatever line end the file uses.
    original += line;
    original += '\n';
    line = EbsdStringUtils::trimmed(line);
    if(line.empty())
    {
      continue;
    }
    // The two brackets differ, so a line passing this test has at least two characters and size()
    // - 2 cannot wrap around.
    if(line.front() == '[' && line.back() == ']')
    {
      section = lowered(EbsdStringUtils::trimmed(line.substr(1, line.size() - 2)));
      // Creates the entry even when no key follows: the phase loop below tests only that the
      // section exists. A section name that comes again continues the earlier section.
      sections[section];
      continue;
    }
    // Splits at the first '=', so "Key=a=b" gives the value "a=b". A key repeated within a section
    // keeps its last value.
    const size_t eq = line.find('=');
    if(eq == std::string::npos)
    {
      continue;
    }
    sections[section][lowered(EbsdStringUtils::trimmed(line.substr(0, eq)))] =
        EbsdStringUtils::trimmed(line.substr(eq + 1));
  }
  in.close();
  setOriginalHeader(original);

  int xCells = 0;
  int yCells = 0;
  if(!numberOf(sections, "job", "xcells", xCells) || !numberOf(sections, "job", "ycells", yCells) || xCells <= 0 ||
     yCells <= 0)
  {
    reportError() << "CprReader Error: '" << file << "' gives no usable xCells and yCells in [Job] (xCells=" << xCells
                  << " yCells=" << yCells << ").";
    return -1;
  }
  setXCells(xCells);
  setYCells(yCells);
  // The grid distances and the acquisition angles are optional; without them the zeros set at the
  // start stay.
  float step = 0.0f;
  if(numberOf(sections, "job", "griddistx", step))
  {
    setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::XStep, step);
  }
  step = 0.0f;
  if(numberOf(sections, "job", "griddisty", step))
  {
    setHeaderValue<CtfHeaderEntry<float>>(Ebsd::Ctf::YStep, step);
  }
  const std::string* acqKeys[3] = {&Ebsd::Ctf::AcqE1, &Ebsd::Ctf::AcqE2, &Ebsd::Ctf::AcqE3};
  for(int k = 0; k < 3; ++k)
  {
    float angle = 0.0f;
    if(numberOf(sections, "acquisition surface", "euler" + std::to_string(k + 1), angle))
    {
      setHeaderValue<CtfHeaderEntry<float>>(*acqKeys[k], angle);
    }
  }

  // The fields: every FieldK of K = 1 .. Count, each a code this reader
  // knows.
  int fieldCount = -1;
  const auto fieldSection = sections.find("fields");
  const size_t fieldsGiven = fieldSection == sections.end() ? 0 : fieldSection->second.size();
  // The section's entries include Count itself, hence the + 1: Count=8 needs at least 9 entries.
  // This also refuses a huge Count before the loop starts. The test for a negative count must come
  // before the cast to size_t, which would turn it into a huge number.
  if(!numberOf(sections, "fields", "count", fieldCount) || fieldCount < 0 ||
     static_cast<size_t>(fieldCount) + 1 > fieldsGiven)
  {
    reportError() << "CprReader Error: '" << file << "' gives no usable field Count in [Fields] (Count=" << fieldCount
                  << ", " << (fieldsGiven > 0 ? fieldsGiven - 1 : 0) << " fields listed).";
    return -1;
  }
  for(int k = 1; k <= fieldCount; ++k)
  {
    int code = 0;
    if(!numberOf(sections, "fields", "field" + std::to_string(k), code))
    {
      reportError() << "CprReader Error: '" << file << "' names " << fieldCount << " fields but has no Field" << k
                    << " in [Fields].";
      return -1;
    }
    if(fieldBytes(code) == 0)
    {
      reportError() << "CprReader Error: '" << file << "' lists field code " << code << " (Field" << k
                    << "), which is not a known .crc field.";
      return -1;
    }
    m_FieldCodes.push_back(code);
    // For the codes 3, 4, 5, 6, 7, 8, 10, 11 the length becomes 1 + 4 * 4 + 4 * 1 = 21 bytes.
    m_RecordLength += fieldBytes(code);
  }

  // The phases: [Phase1] .. [PhaseN] of N = [Phases] Count.
  int phaseCount = 0;
  // Unlike the fields, a missing or unreadable phase count is no error; the map then simply has no
  // phases.
  if(!numberOf(sections, "phases", "count", phaseCount) || phaseCount < 0)
  {
    phaseCount = 0;
  }
  std::vector<CtfPhase::Pointer> phases;
  for(int k = 1; k <= phaseCount; ++k)
  {
    const std::string name = "phase" + std::to_string(k);
    if(sections.find(name) == sections.end())
    {
      reportError() << "CprReader Error: '" << file << "' names " << phaseCount << " phases but has no [Phase" << k
                    << "] section.";
      return -1;
    }
    CtfPhase::Pointer phase = CtfPhase::New();
    // Numbered from 1 to match the phase byte of the records, in which 0 marks an unindexed point.
    phase->setPhaseIndex(k);
    const std::string* structure = valueOf(sections, name, "structurename");
    phase->setPhaseName(structure != nullptr ? *structure : std::string());
    std::vector<float> dims(3, 0.0f);
    std::vector<float> angles(3, 0.0f);
    const char* dimKeys[3] = {"a", "b", "c"};
    const char* angleKeys[3] = {"alpha", "beta", "gamma"};
    // The results are ignored on purpose: a lattice constant that is not given stays 0.
    for(int i = 0; i < 3; ++i)
    {
      numberOf(sections, name, dimKeys[i], dims[static_cast<size_t>(i)]);
      numberOf(sections, name, angleKeys[i], angles[static_cast<size_t>(i)]);
    }
    phase->setLatticeDimensions(dims);
    phase->setLatticeAngles(angles);
    int laue = 0;
    // Anything outside 1 to 11 becomes 999, the value CtfPhase::parsePhase also sets for a Laue
    // group it cannot read.
    phase->setLaueGroup(numberOf(sections, name, "lauegroup", laue) && laue >= 1 && laue <= 11
                            ? static_cast<Ebsd::Ctf::LaueGroupTable>(laue)
                            : static_cast<Ebsd::Ctf::LaueGroupTable>(999));
    int spaceGroup = 0;
    numberOf(sections, name, "spacegroup", spaceGroup);
    phase->setSpaceGroup(spaceGroup);
    phases.push_back(phase);
  }
  setPhaseVector(phases);
  setHeaderValue<CtfHeaderEntry<int>>(Ebsd::Ctf::NumPhases, phaseCount);
  setHeaderIsComplete(true);
  return 0;
}

int CprReader::readCrc()
{
  const std::string cpr = getFileName();
  // The .crc beside it: the stem with "crc", or with "CRC" for a file of
  // upper-case names.
  std::string crc = getCrcFileName();
  EbsdLineReader in(EbsdLineReader::LineBufferSize * 4);
  if(!in.open(crc))
  {
    // Replaces the last three characters, which are "crc" because readCpr has cleared
    // m_CrcFileName and getCrcFileName thus builds the name from the .cpr. Only the extension
    // changes case.
    std::string upper = crc.substr(0, crc.size() - 3) + "CRC";
    if(!in.open(upper))
    {
      reportError() << "CprReader Error: The .crc file '" << crc << "' beside '" << cpr << "' could not be opened.";
      return -100;
    }
    crc = upper;
  }
  m_CrcFileName = crc;
  const uint64_t cells = static_cast<uint64_t>(getXCells()) * static_cast<uint64_t>(getYCells());
  const uint64_t fileSize = in.getFileSize();
  const uint64_t length = m_RecordLength;
  // Dividing avoids a product that could overflow; once this test has passed, cells * length is at
  // most fileSize and can be computed below. With 100 x 50 cells of 21 bytes the file must hold
  // 105000 bytes: 104999 / 21 is 4999, too few for 5000 records, while 105001 passes here and
  // fails the next test.
  if(cells > fileSize / length)
  {
    reportError() << "CprReader Error: '" << crc << "' holds " << fileSize << " bytes, fewer than the " << cells
                  << " records of " << length << " bytes that '" << cpr << "' names (" << getXCells() << " x "
                  << getYCells() << ").";
    return -600;
  }
  if(cells * length != fileSize)
  {
    reportError() << "CprReader Error: '" << crc << "' holds " << fileSize << " bytes, not the " << cells * length
                  << " of the " << cells << " records of " << length << " bytes that '" << cpr << "' names.";
    return -700;
  }
  // The rows to hold and the file rows their values come from (rowsToHold).
  const size_t cols = static_cast<size_t>(getXCells());
  const RowsToHold toHold = rowsToHold(static_cast<size_t>(getYCells()));
  const size_t firstRow = toHold.first;
  const size_t heldRowCount = toHold.count;
  const size_t valueRow = toHold.valueFirst;
  const size_t count = heldRowCount * cols;
  // Indexed directly by field code; readCpr lets only 1 to 12 through, so 13 slots suffice.
  bool held[13] = {};
  for(int code : m_FieldCodes)
  {
    held[code] = true;
  }
  // Columns no field fills are zeroed; X and Y are then the grid positions.
  const bool zero = !(held[3] && held[4] && held[5] && held[6] && held[7] && held[8] && held[10] && held[11]);
  if(count == 0)
  {
    // A range beyond the last row: nothing to hold.
    setRowsHeld(firstRow, 0);
    return 0;
  }
  if(!allocateColumns(count, zero))
  {
    reportError() << "CprReader Error: Could not allocate " << count << " points for '" << cpr << "'.";
    return -1;
  }

  std::vector<FieldCopy> fields;
  FieldCopy phase;
  phase.offset = 0;
  phase.byteValue = true;
  phase.ints = getPhasePointer();
  fields.push_back(phase);
  size_t offset = 1;
  for(int code : m_FieldCodes)
  {
    FieldCopy f;
    f.offset = offset;
    // Advanced before the switch, so the codes without a column still move the fields behind them:
    // for the codes 9, 10 the second lies at offset 2, not 1.
    offset += fieldBytes(code);
    f.byteValue = fieldBytes(code) == 1;
    switch(code)
    {
    case 1: f.floats = getXPointer(); break;
    case 2: f.floats = getYPointer(); break;
    case 3: f.floats = getEuler1Pointer(); f.scale = RadiansToDegrees; break;
    case 4: f.floats = getEuler2Pointer(); f.scale = RadiansToDegrees; break;
    case 5: f.floats = getEuler3Pointer(); f.scale = RadiansToDegrees; break;
    case 6: f.floats = getMeanAngularDeviationPointer(); break;
    case 7: f.ints = getBandContrastPointer(); break;
    case 8: f.ints = getBandSlopePointer(); break;
    case 10: f.ints = getBandCountPointer(); break;
    case 11: f.ints = getErrorPointer(); break;
    // Continues the loop over the codes, so the field is never added to the list.
    default: continue; // 9 and 12: no .ctf column
    }
    fields.push_back(f);
  }

  // Blocks of records small enough to stay in the cache while each field is
  // taken out of them.
  const size_t blockRecords = std::max<size_t>(1, (size_t(1) << 18) / m_RecordLength);
  std::unique_ptr<unsigned char[]> block(new unsigned char[blockRecords * m_RecordLength]);
  // Copies count consecutive records starting at fileRow into the columns from point 0 on. The
  // file position depends on fileRow but the destination does not, which lets a second call fill
  // some columns from other rows.
  auto copyRows = [&](size_t fileRow, const std::vector<FieldCopy>& copies) {
    const uint64_t firstRecord = static_cast<uint64_t>(fileRow) * cols;
    for(size_t first = 0; first < count; first += blockRecords)
    {
      const size_t n = std::min(blockRecords, count - first);
      const size_t bytes = n * m_RecordLength;
      if(in.readAt((firstRecord + first) * m_RecordLength, reinterpret_cast<char*>(block.get()), bytes) != bytes)
      {
        reportError() << "CprReader Error: '" << crc << "' could not be read at record " << firstRecord + first
                      << ".";
        return false;
      }
      copyRecords(block.get(), n, m_RecordLength, first, copies);
    }
    return true;
  };
  if(!copyRows(valueRow, fields))
  {
    return -600;
  }
  size_t recordsRead = count;
  // The first pass filled X and Y from the value rows too; this one overwrites them. If firstRow
  // is 2, valueRow 5 and three rows are held, the values come from file rows 5 to 7 and the
  // positions from rows 2 to 4. Without a position field nothing needs reading again, as the loop
  // further down computes both.
  if(valueRow != firstRow && (held[1] || held[2]))
  {
    // The positions of the held rows, from their own file rows.
    std::vector<FieldCopy> positions;
    for(const FieldCopy& f : fields)
    {
      // Byte fields have a null floats pointer and are passed over here.
      if(f.floats != nullptr && (f.floats == getXPointer() || f.floats == getYPointer()))
      {
        positions.push_back(f);
      }
    }
    if(!copyRows(firstRow, positions))
    {
      return -600;
    }
    recordsRead += count;
  }
  in.close();

  const float xStep = getXStep();
  const float yStep = getYStep();
  // X and Y are handled separately, since a file may hold just one of them. Rows count from the
  // start of the file, not of the held range: with 100 columns, firstRow 10 and k = 250 the point
  // is at row 12, column 50, so steps of 0.5 give x = 25 and y = 6.
  if(!held[1] || !held[2])
  {
    float* x = getXPointer();
    float* y = getYPointer();
    for(size_t k = 0; k < count; ++k)
    {
      const size_t row = firstRow + k / cols;
      const size_t col = k % cols;
      if(!held[1])
      {
        x[k] = static_cast<float>(col) * xStep;
      }
      if(!held[2])
      {
        y[k] = static_cast<float>(row) * yStep;
      }
    }
  }
  setNumberOfPointsRead(count);
  setRowsHeld(firstRow, heldRowCount);
  // Counts the records read from disk, so it is twice the number of points when the positions took
  // a second pass.
  setLinesParsed(recordsRead);
  return 0;
}
