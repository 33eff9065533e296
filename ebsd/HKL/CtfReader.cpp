/*
 * Loads one channel text file into a map of typed header entries, a list of phases and eleven
 * parallel column arrays, in which one index stands for one measured point. readFile runs the
 * steps in a fixed order: the header is read and parsed first, because its XCells and YCells size
 * the arrays and its end is where the data lines start. The data loop then fills the columns, and
 * an optional reorientation moves their values. The same line stream passes through these steps,
 * so its position is part of their shared state. Lines that end early give zeros and a warning,
 * while an unusable grid or a failed open or allocation gives a negative code.
 */
#include "ebsd/HKL/CtfReader.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "ebsd/EbsdStringUtils.h"
#include "ebsd/EbsdValueScanner.h"

namespace
{
using FloatEntry = CtfHeaderEntry<float>;
using IntEntry = CtfHeaderEntry<int>;
using StringEntry = CtfStringHeaderEntry;

// Compared with the whole first field of a header line, so the text must match to the character.
const std::string CS0Line("Euler angles refer to Sample Coordinate system (CS0)!");

// Short data lines reported one by one; beyond this, only their count.
constexpr size_t MaxShortLineReports = 20;
} // namespace

// Registers an entry for each known key before anything is parsed. parseHeaderLines looks keys up
// in this map and reports those it does not find, and the entry type chosen here decides how the
// value text is converted.
CtfReader::CtfReader()
{
  setNumFields(NumColumns);
  auto add = [this](const std::string& key, EbsdHeaderEntry::Pointer entry) { m_HeaderMap[key] = entry; };
  using namespace Ebsd::Ctf;
  add(ChannelTextFile, StringEntry::NewEbsdHeaderEntry(ChannelTextFile));
  add(Prj, StringEntry::NewEbsdHeaderEntry(Prj));
  add(Author, StringEntry::NewEbsdHeaderEntry(Author));
  add(JobMode, StringEntry::NewEbsdHeaderEntry(JobMode));
  add(XCells, IntEntry::NewEbsdHeaderEntry(XCells));
  add(YCells, IntEntry::NewEbsdHeaderEntry(YCells));
  add(XStep, FloatEntry::NewEbsdHeaderEntry(XStep));
  add(YStep, FloatEntry::NewEbsdHeaderEntry(YStep));
  add(AcqE1, FloatEntry::NewEbsdHeaderEntry(AcqE1));
  add(AcqE2, FloatEntry::NewEbsdHeaderEntry(AcqE2));
  add(AcqE3, FloatEntry::NewEbsdHeaderEntry(AcqE3));
  add(Euler, StringEntry::NewEbsdHeaderEntry(Euler));
  add(Mag, IntEntry::NewEbsdHeaderEntry(Mag));
  add(Coverage, IntEntry::NewEbsdHeaderEntry(Coverage));
  add(Device, IntEntry::NewEbsdHeaderEntry(Device));
  add(KV, IntEntry::NewEbsdHeaderEntry(KV));
  add(TiltAngle, FloatEntry::NewEbsdHeaderEntry(TiltAngle));
  add(TiltAxis, FloatEntry::NewEbsdHeaderEntry(TiltAxis));
  add(NumPhases, IntEntry::NewEbsdHeaderEntry(NumPhases));
  // On a new reader -1 marks a grid size that no header has given; readData refuses it because it
  // accepts only values above 0.
  setXCells(-1);
  setYCells(-1);
}

// Frees only the columns still held. One given up through releasePointerByName is already null
// here and belongs to the caller.
CtfReader::~CtfReader()
{
  deletePointers();
}

// ---------------------------------------------------------------------------
// Header values

std::string CtfReader::getChannel() const
{
  // The entry type named in each getter is the one the constructor registered for that key, so the
  // two have to be changed together.
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ctf::ChannelTextFile);
}
std::string CtfReader::getPrj() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ctf::Prj);
}
std::string CtfReader::getAuthor() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ctf::Author);
}
std::string CtfReader::getJobMode() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ctf::JobMode);
}
std::string CtfReader::getEuler() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ctf::Euler);
}
int CtfReader::getXCells() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ctf::XCells);
}
int CtfReader::getYCells() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ctf::YCells);
}
int CtfReader::getMag() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ctf::Mag);
}
int CtfReader::getCoverage() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ctf::Coverage);
}
int CtfReader::getDevice() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ctf::Device);
}
int CtfReader::getKV() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ctf::KV);
}
int CtfReader::getNumPhases() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ctf::NumPhases);
}
float CtfReader::getXStep() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ctf::XStep);
}
float CtfReader::getYStep() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ctf::YStep);
}
float CtfReader::getAcqE1() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ctf::AcqE1);
}
float CtfReader::getAcqE2() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ctf::AcqE2);
}
float CtfReader::getAcqE3() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ctf::AcqE3);
}
float CtfReader::getTiltAngle() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ctf::TiltAngle);
}
float CtfReader::getTiltAxis() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ctf::TiltAxis);
}

// readData sizes the columns from this entry. Setting it after a read does not resize arrays
// already held, and transformData compares the grid with the number of elements before it moves
// anything.
void CtfReader::setXCells(int value)
{
  setHeaderValue<IntEntry, int>(Ebsd::Ctf::XCells, value);
}
void CtfReader::setYCells(int value)
{
  setHeaderValue<IntEntry, int>(Ebsd::Ctf::YCells, value);
}

int CtfReader::getXDimension()
{
  return getXCells();
}
void CtfReader::setXDimension(int xdim)
{
  setXCells(xdim);
}
int CtfReader::getYDimension()
{
  return getYCells();
}
void CtfReader::setYDimension(int ydim)
{
  setYCells(ydim);
}

void CtfReader::printHeader(std::ostream& out)
{
  reportInfo() << "-------------------- CtfReader Header Values --------------------";
  out << "Channel: " << getChannel() << "\n";
  out << "Prj: " << getPrj() << "\n";
  out << "Author: " << getAuthor() << "\n";
  out << "JobMode: " << getJobMode() << "\n";
  out << "XCells: " << getXCells() << "\n";
  out << "YCells: " << getYCells() << "\n";
  out << "XStep: " << getXStep() << "\n";
  out << "YStep: " << getYStep() << "\n";
  out << "AcqE1: " << getAcqE1() << "\n";
  out << "AcqE2: " << getAcqE2() << "\n";
  out << "AcqE3: " << getAcqE3() << "\n";
  out << "Euler: " << getEuler() << "\n";
  out << "Mag: " << getMag() << "\n";
  out << "Coverage: " << getCoverage() << "\n";
  out << "Device: " << getDevice() << "\n";
  out << "KV: " << getKV() << "\n";
  out << "TiltAngle: " << getTiltAngle() << "\n";
  out << "TiltAxis: " << getTiltAxis() << "\n";
  out << "NumPhases: " << getNumPhases() << "\n";
  // The heading counts from 0, while parseHeaderLines numbers phases from 1: "### Phase 0" is
  // followed by the phase whose index is 1.
  for(size_t i = 0; i < m_PhaseVector.size(); ++i)
  {
    out << "### Phase " << i << "\n";
    m_PhaseVector[i]->printSelf(out);
  }
  reportInfo() << "----------------------------------------";
}

// ---------------------------------------------------------------------------
// Columns

void* CtfReader::getPointerByName(const std::string& fieldName)
{
  // The reader keeps ownership here, so the pointer is good only until the columns are freed or
  // allocated again.
  return columnByName(fieldName, false);
}

void* CtfReader::releasePointerByName(const std::string& fieldName)
{
  return columnByName(fieldName, true);
}

// One lookup serves both the borrowing and the releasing call, so the two accept the same names.
// The result has lost its type; getPointerType tells the caller whether to cast it to int or
// float.
void* CtfReader::columnByName(const std::string& fieldName, bool release)
{
  using namespace Ebsd::Ctf;
  if(fieldName == Phase)
    return heldOrReleased(m_Phase, release);
  if(fieldName == X)
    return heldOrReleased(m_X, release);
  if(fieldName == Y)
    return heldOrReleased(m_Y, release);
  if(fieldName == BandCount)
    return heldOrReleased(m_BandCount, release);
  if(fieldName == Error)
    return heldOrReleased(m_Error, release);
  if(fieldName == Euler1)
    return heldOrReleased(m_Euler1, release);
  if(fieldName == Euler2)
    return heldOrReleased(m_Euler2, release);
  if(fieldName == Euler3)
    return heldOrReleased(m_Euler3, release);
  if(fieldName == MeanAngularDeviation)
    return heldOrReleased(m_MAD, release);
  if(fieldName == BandContrast)
    return heldOrReleased(m_BandContrast, release);
  if(fieldName == BandSlope)
    return heldOrReleased(m_BandSlope, release);
  return nullptr;
}

// Must agree with the member types behind columnByName, since callers cast the untyped pointer by
// this answer. A new column needs an entry in both.
Ebsd::NumType CtfReader::getPointerType(const std::string& fieldName)
{
  using namespace Ebsd::Ctf;
  if(fieldName == Phase || fieldName == BandCount || fieldName == Error || fieldName == BandContrast ||
     fieldName == BandSlope)
    return Ebsd::Int32;
  if(fieldName == X || fieldName == Y || fieldName == Euler1 || fieldName == Euler2 || fieldName == Euler3 ||
     fieldName == MeanAngularDeviation)
    return Ebsd::Float;
  return Ebsd::UnknownNumType;
}

// The result of the allocation is not passed on; after a failure the number of elements is 0.
void CtfReader::initPointers(size_t count)
{
  allocateColumns(count, true);
}

// Frees the held columns before anything else, so the earlier data are gone even when count is 0
// or the allocation fails. With zero false the caller must write every point itself.
bool CtfReader::allocateColumns(size_t count, bool zero)
{
  deletePointers();
  if(count == 0)
  {
    return false;
  }
  m_Phase = allocateArray<int>(count);
  m_X = allocateArray<float>(count);
  m_Y = allocateArray<float>(count);
  m_BandCount = allocateArray<int>(count);
  m_Error = allocateArray<int>(count);
  m_Euler1 = allocateArray<float>(count);
  m_Euler2 = allocateArray<float>(count);
  m_Euler3 = allocateArray<float>(count);
  m_MAD = allocateArray<float>(count);
  m_BandContrast = allocateArray<int>(count);
  m_BandSlope = allocateArray<int>(count);
  if(m_Phase == nullptr || m_X == nullptr || m_Y == nullptr || m_BandCount == nullptr || m_Error == nullptr ||
     m_Euler1 == nullptr || m_Euler2 == nullptr || m_Euler3 == nullptr || m_MAD == nullptr ||
     m_BandContrast == nullptr || m_BandSlope == nullptr)
  {
    deletePointers(); // all or nothing
    return false;
  }
  // Set only once all eleven arrays exist, because deletePointers has just reset it to 0 and
  // scanDataLine refuses any index not below it.
  setNumberOfElements(count);
  if(zero)
  {
    zeroColumns(0, count);
  }
  return true;
}

void CtfReader::zeroColumns(size_t first, size_t end, bool positions)
{
  // Both are unsigned, so without this test end - first would wrap to a huge length when first is
  // the larger. With 9 of 12 points read, the range [9, 12) clears points 9, 10 and 11.
  if(first >= end)
  {
    return;
  }
  const size_t n = end - first;
  for(int* column : {m_Phase, m_BandCount, m_Error, m_BandContrast, m_BandSlope})
  {
    std::memset(column + first, 0, n * sizeof(int));
  }
  // When positions is false, null takes the place of X and Y and the loop steps over it. All-zero
  // bytes are 0.0f, so memset serves the float columns as well.
  for(float* column : {positions ? m_X : nullptr, positions ? m_Y : nullptr, m_Euler1, m_Euler2, m_Euler3, m_MAD})
  {
    if(column != nullptr)
    {
      std::memset(column + first, 0, n * sizeof(float));
    }
  }
}

// Clearing the element count along with the arrays makes scanDataLine and parsePositions reject
// every index until columns are allocated again.
void CtfReader::deletePointers()
{
  deallocateArrayData(m_Phase);
  deallocateArrayData(m_X);
  deallocateArrayData(m_Y);
  deallocateArrayData(m_BandCount);
  deallocateArrayData(m_Error);
  deallocateArrayData(m_Euler1);
  deallocateArrayData(m_Euler2);
  deallocateArrayData(m_Euler3);
  deallocateArrayData(m_MAD);
  deallocateArrayData(m_BandContrast);
  deallocateArrayData(m_BandSlope);
  setNumberOfElements(0);
  setNumberOfPointsRead(0);
}

// ---------------------------------------------------------------------------
// Header

std::vector<std::string> CtfReader::tokenize(char* text, char delimiter)
{
  return EbsdStringUtils::tokenize(text == nullptr ? std::string() : std::string(text), delimiter);
}

// The count has to be exactly 11, so a line with one column more or less is treated as an ordinary
// header line.
bool CtfReader::isDataHeaderLine(std::vector<std::string>& columns)
{
  return columns.size() == 11 && columns[0] == "Phase" && columns[9] == "BC";
}

// Collects the split lines up to the column header line, which is not stored itself, and leaves
// the stream at the first data line. It returns 0 also when the file ends before that line is
// found.
int CtfReader::getHeaderLines(EbsdLineReader& in, std::vector<std::vector<std::string>>& headerLines)
{
  char buffer[EbsdLineReader::LineBufferSize];
  size_t length = 0;
  bool toldTooLong = false;
  while(!getHeaderIsComplete())
  {
    std::memset(buffer, 0, sizeof(buffer));
    if(!in.readLine(buffer, sizeof(buffer), length))
    {
      break;
    }
    // The limit counts stored lines only. Blank lines go into the original header but are dropped
    // before the push below, so they do not use it up.
    const bool keep = headerLines.size() < MaxHeaderLines;
    if(keep)
    {
      appendOriginalHeader(buffer);
    }
    // Cuts the length at the first null byte, so the test of the last character looks at the same
    // text that tokenize will see.
    length = strnlen(buffer, length);
    // The cast matters where char is signed: a last letter with a byte value above 127 would be
    // negative, hence below 32, and be cut off. A tab counts as a control character too, so
    // "Author" followed by a tab becomes a key without a value.
    if(length > 0 && static_cast<unsigned char>(buffer[length - 1]) < 32)
    {
      buffer[--length] = '\0';
    }
    if(length == 0)
    {
      continue;
    }
    std::vector<std::string> tokens = tokenize(buffer, '\t');
    // A line written with a blank instead of a tab ("Prj unnamed"): the
    // first blank separates key and value. The first line of the file is
    // its name, blanks and all.
    if(tokens.size() == 1 && tokens[0] != Ebsd::Ctf::ChannelTextFile)
    {
      // A blank in first position is not a separator, since it would give an empty key.
      const std::string::size_type blank = tokens[0].find(' ');
      if(blank != std::string::npos && blank > 0)
      {
        const std::string line = tokens[0];
        // Skips the whole run of blanks: "Prj   unnamed" gives "Prj" and "unnamed", and "Prj "
        // gives "Prj" and an empty value.
        tokens = {line.substr(0, blank), line.substr(line.find_first_not_of(' ', blank) == std::string::npos
                                                         ? line.size()
                                                         : line.find_first_not_of(' ', blank))};
      }
    }
    // Tested whether or not the line is kept, so the start of the data is still found after the
    // limit on header lines is reached.
    if(isDataHeaderLine(tokens))
    {
      setHeaderIsComplete(true);
    }
    else if(keep)
    {
      headerLines.push_back(std::move(tokens));
    }
    else if(!toldTooLong)
    {
      toldTooLong = true;
      reportWarning() << "The header of " << getFileName() << " has more than " << MaxHeaderLines
                      << " lines; the lines beyond them are skipped.";
    }
  }
  return 0;
}

void CtfReader::reportUnknownKey(const std::string& key)
{
  reportInfo() << "---------------------------";
  reportInfo() << "Could not find header entry for key'" << key << "'";
}

// Hands the entry a writable, null-terminated copy of the value, with a length that leaves out the
// terminator: "10" becomes three characters and length 2. An unknown key is reported and otherwise
// ignored.
void CtfReader::parseEntry(const std::string& key, const std::string& value)
{
  HeaderMap::iterator it = m_HeaderMap.find(key);
  if(it == m_HeaderMap.end())
  {
    reportUnknownKey(key);
    return;
  }
  std::vector<char> text(value.begin(), value.end());
  text.push_back('\0');
  it->second->parseValue(text.data(), 0, value.size());
}

// Walks the lines by index rather than by iterator because a phase count consumes the lines after
// it. A known key without a value falls through all branches and leaves its entry as it was.
int CtfReader::parseHeaderLines(std::vector<std::vector<std::string>>& headerLines)
{
  for(size_t i = 0; i < headerLines.size(); ++i)
  {
    const std::vector<std::string>& tokens = headerLines[i];
    if(tokens.empty())
    {
      continue;
    }
    const std::string& key = tokens[0];
    if(key == Ebsd::Ctf::NumPhases)
    {
      if(tokens.size() < 2)
      {
        continue; // no count: no phase lines
      }
      parseEntry(key, tokens[1]);
      const int numPhases = getNumPhases();
      // Stops at the count or at the last line, whichever comes first: a count of 3 with two lines
      // left gives phases 1 and 2. A count of 0 or less reads none.
      for(int j = 1; j <= numPhases && i + 1 < headerLines.size(); ++j)
      {
        // Advances the outer loop as well, so phase lines are not looked up as keys. Lines beyond
        // the count are treated as ordinary header lines again.
        ++i;
        CtfPhase::Pointer phase = CtfPhase::New();
        phase->setPhaseIndex(j);
        phase->parsePhase(headerLines[i]);
        m_PhaseVector.push_back(phase);
      }
    }
    else if(key == CS0Line)
    {
      // Every key/value pair the line holds: Mag ... TiltAxis, and what
      // some instruments add (DetectorOrientationE1 to E3,
      // WorkingDistance, InsertionDistance), which get an entry of their
      // own: a number, or the text when the value is none.
      for(size_t k = 1; k + 1 < tokens.size(); k += 2)
      {
        // Field 0 is the sentence itself, so keys sit at odd positions and values follow them.
        // Thirteen fields give six pairs, and a last key without a value is left out by the loop
        // condition.
        const std::string& pairKey = tokens[k];
        if(!pairKey.empty() && m_HeaderMap.find(pairKey) == m_HeaderMap.end())
        {
          float number = 0.0f;
          // The commas are replaced in a copy that only decides the entry type; parseEntry below
          // receives the text as the file has it. "12,5" is tested as "12.5" and gets a float
          // entry.
          std::string value = tokens[k + 1];
          std::replace(value.begin(), value.end(), ',', '.');
          m_HeaderMap[pairKey] = EbsdStringUtils::stringToNum(number, value)
                                     ? FloatEntry::NewEbsdHeaderEntry(pairKey)
                                     : StringEntry::NewEbsdHeaderEntry(pairKey);
          // Remembered so that readHeader can remove the entry before it parses the next file.
          m_LineKeys.push_back(pairKey);
        }
        if(!pairKey.empty())
        {
          parseEntry(pairKey, tokens[k + 1]);
        }
      }
    }
    else if(key == Ebsd::Ctf::ChannelTextFile)
    {
      // the first line of the file: nothing to take from it
    }
    else if(m_HeaderMap.find(key) == m_HeaderMap.end())
    {
      // Unlike on the CS0 line, an unknown key here gets no entry.
      reportUnknownKey(key);
    }
    else if(tokens.size() >= 2)
    {
      parseEntry(key, tokens[1]);
    }
  }
  return 0;
}

// Reports the failure itself, so readHeader only has to turn it into its return code.
bool CtfReader::openFile(EbsdLineReader& in)
{
  if(in.open(getFileName()))
  {
    return true;
  }
  reportError() << "ctf file could not be opened: " << getFileName();
  return false;
}

int CtfReader::readHeader(EbsdLineReader& in)
{
  // getHeaderLines loops while this flag is false; left true by an earlier read, it would make the
  // loop end before reading a line.
  setHeaderIsComplete(false);
  if(!openFile(in))
  {
    return -100;
  }
  // From here on the state of the previous file is dropped. When the open above fails, its header
  // and phases are still in place.
  setOriginalHeader(std::string());
  m_PhaseVector.clear();
  // The entries the last file's CS0 line added are not this file's.
  for(const std::string& key : m_LineKeys)
  {
    m_HeaderMap.erase(key);
  }
  m_LineKeys.clear();
  std::vector<std::vector<std::string>> headerLines;
  int err = getHeaderLines(in, headerLines);
  if(err < 0)
  {
    return err;
  }
  // Has to be taken directly after getHeaderLines, while the stream still stands just behind the
  // column header line.
  setDataStart(in.getOffset(), in.getLineNumber());
  return parseHeaderLines(headerLines);
}

// Replaces the header values and phases but leaves the column arrays of an earlier read untouched,
// so the two may then describe different files.
int CtfReader::readHeaderOnly()
{
  EbsdLineReader in;
  return readHeader(in);
}

int CtfReader::readFile()
{
  const ExchangeRound exchanges(*this);
  setNumberOfPointsRead(0); // also when the file or its header cannot be read
  EbsdLineReader in;
  int err = readHeader(in);
  if(err < 0)
  {
    return err;
  }
  err = readData(in);
  if(err < 0)
  {
    return err;
  }
  // Runs before the points are announced below, because reorientation changes which values an
  // index holds.
  if(getRotateSlice() || getReorderArray() || getAlignEulers())
  {
    transformData();
  }
  // A full read whose values are final has announced its points within readData. The rest is
  // announced here: reoriented data, and row ranges, recognised by a first row above 0 or by fewer
  // rows than the grid has, such as 40 of 100. The max keeps a negative YCells from becoming a
  // huge unsigned number.
  if(!dataLoopValuesAreFinal() || getFirstRowHeld() > 0 ||
     getNumberOfRowsHeld() < static_cast<size_t>(std::max(getYCells(), 0)))
  {
    pointsReady(0, getNumberOfElements());
  }
  return err;
}

// ---------------------------------------------------------------------------
// Data

int CtfReader::readData(EbsdLineReader& in)
{
  // Drops the old columns and counts before the checks, so a read that fails on one of them does
  // not leave data of the previous file behind.
  deletePointers();
  setRowsHeld(0, 0);
  setLinesParsed(0);
  forgetSuppliedLines();
  m_ShortLines = 0;
  const int xCells = getXCells();
  const int yCells = getYCells();
  if(xCells <= 0 || yCells <= 0)
  {
    reportError() << "XCells/YCells Sanity Check not correct: XCells=" << xCells << " YCells=" << yCells
                  << ". Check the XCells and YCells entries in " << getFileName();
    return -1;
  }
  // Multiplied in 64 bits, since 50000 x 50000 is 2500000000 and does not fit a 32-bit int. The
  // comparison with the file size comes before the allocation, so a wrong header cannot request
  // memory for points the file has no room for.
  const uint64_t numPoints = static_cast<uint64_t>(xCells) * static_cast<uint64_t>(yCells);
  if(!pointCountFitsFile(numPoints, in.getFileSize()))
  {
    return -600;
  }
  if(readsRowRange(static_cast<size_t>(yCells)))
  {
    return readRowRange(in, static_cast<size_t>(yCells), static_cast<size_t>(xCells));
  }
  // Every point is written once, by its line or by the zero fill of the
  // points the file does not supply.
  if(!allocateColumns(static_cast<size_t>(numPoints), false))
  {
    reportError() << "Could not allocate " << numPoints << " points for " << getFileName();
    return -1;
  }
  const bool valuesFinal = dataLoopValuesAreFinal();
  // The two callbacks split the work: scanDataLine stores the values and returns how many a short
  // line had, or -1, and reportShortLine does the printing. counter is the number of points
  // supplied by lines.
  const size_t counter = readDataLines(
    in, 0, static_cast<size_t>(numPoints),
    [this](const char* text, size_t length, size_t index) { return scanDataLine(text, length, index); },
    [this](size_t index, size_t lineNumber, int values) { reportShortLine(index, lineNumber, values); },
    valuesFinal);
  // The columns were allocated without zeroing, so the points from counter on hold nothing defined
  // until this call.
  zeroColumns(counter, static_cast<size_t>(numPoints));
  setNumberOfPointsRead(counter);
  setRowsHeld(0, static_cast<size_t>(yCells));
  setSuppliedLines(counter, static_cast<size_t>(yCells), static_cast<size_t>(xCells));
  setLinesParsed(counter);
  if(valuesFinal)
  {
    // Announces the zero-filled tail, which is why it has to follow zeroColumns.
    pointsReady(counter, static_cast<size_t>(numPoints));
  }
  finishData(counter, static_cast<size_t>(numPoints));
  return 0;
}

// Up to 20 short lines have each been reported already. With 25 of them, the first 20 were named
// and this adds the total of 25. The figure printed after NumRows is the number of points in the
// grid.
void CtfReader::finishData(size_t counter, size_t numPoints)
{
  if(m_ShortLines > MaxShortLineReports)
  {
    reportWarning() << m_ShortLines << " data lines of " << getFileName() << " held fewer than " << NumColumns
                    << " values.";
  }
  if(counter != numPoints)
  {
    reportWarning() << "Premature End Of File reached.\n"
                    << getFileName() << "\nNumRows=" << numPoints << "\ncounter=" << counter
                    << "\nTotal Data Points Read=" << counter;
  }
}

// Allocates only the rows asked for: 10 rows of 200 columns make 2000 points, whatever the size of
// the whole grid.
int CtfReader::readRowRange(EbsdLineReader& in, size_t rows, size_t cols)
{
  size_t first = 0;
  size_t count = 0;
  heldRows(rows, first, count);
  const size_t points = count * cols;
  if(!allocateColumns(points, false))
  {
    reportError() << "Could not allocate " << points << " points for " << getFileName();
    return -1;
  }
  RowLayout layout;
  layout.rows = rows;
  layout.pointsOfRow0 = cols;
  layout.xStep = getXStep();
  layout.yStep = getYStep();
  // Values and positions are read by separate callbacks and counted separately. The position
  // callback returns -1, the answer for a complete line, so a line scanned only for X and Y is not
  // reported as short.
  const RowsRead read = readRows(
    in, layout,
    [this](const char* text, size_t length, size_t index) { return scanDataLine(text, length, index); },
    [this](const char* text, size_t length, size_t index) {
      parsePositions(text, length, index);
      return -1;
    },
    [this](size_t index, size_t lineNumber, int values) { reportShortLine(index, lineNumber, values); }, m_X, m_Y);
  // Positions of their own rows are not those the value lines gave.
  zeroColumns(read.valuesRead, points, false);
  // Uses the count of positions rather than of values, because the two can stop at different
  // points.
  zeroPositions(m_X, m_Y, read.positionsRead, points);
  setNumberOfPointsRead(read.valuesRead);
  setSuppliedLines(read.fileLines, rows, cols);
  // Compares the lines of the file with the whole grid, not with the range, so the premature-end
  // warning means the same as in a full read.
  finishData(read.fileLines, rows * cols);
  return 0;
}

// The first three values of a data line (Phase, X, Y) as the scan of the
// whole line gives them, decimal commas read as points; the number scanned.
// Plain fields are read in place (the common line); otherwise a plain phase
// field is only stepped over.
static int scanPositionValues(const char* text, size_t length, EbsdValueScanner::Value* v)
{
  using Kind = EbsdValueScanner::Kind;
  static const Kind kinds[3] = {Kind::Int, Kind::Float, Kind::Float};
  // Keeps the text within what the line buffer below can take.
  length = std::min(length, EbsdLineReader::MaxLineLength);
  if(EbsdValueScanner::plainFieldsAfter(text, text + length, Kind::Int, 0, kinds, 3, true, v))
  {
    return 3;
  }
  const char* end = EbsdValueScanner::textEnd(text, text + length);
  char copy[EbsdLineReader::LineBufferSize];
  // Null means the phase field is not plain; the scan then starts at the beginning of the line and
  // reads all three values.
  const char* after = EbsdValueScanner::skipPlainFields(text, end, Kind::Int, 1);
  const char* from = after != nullptr ? after : text;
  const size_t rest = static_cast<size_t>(end - from);
  // The text is not writable, so it is copied, and only when there is a comma to replace.
  if(std::memchr(from, ',', rest) != nullptr)
  {
    std::memcpy(copy, from, rest);
    std::replace(copy, copy + rest, ',', '.');
    from = copy;
  }
  if(after == nullptr)
  {
    return EbsdValueScanner::scan(from, from + rest, kinds, 3, v);
  }
  // The phase that was stepped over counts as one value, and v[0] is not filled on this path; the
  // callers use only v[1] and v[2]. With X and Y found the result is 1 + 2 = 3. A negative scan
  // result counts as none and gives 1.
  return 1 + std::max(0, EbsdValueScanner::scan(from, from + rest, kinds + 1, 2, v + 1));
}

// Leaves x and y unchanged when it returns false.
bool CtfReader::dataLinePosition(const char* text, size_t length, float& x, float& y) const
{
  EbsdValueScanner::Value v[3];
  if(scanPositionValues(text, length, v) < 3)
  {
    return false;
  }
  x = v[1].f;
  y = v[2].f;
  return true;
}

void CtfReader::parsePositions(const char* text, size_t length, size_t index)
{
  // X or Y may be null here, for example after the caller has released one of them.
  if(index >= getNumberOfElements() || m_X == nullptr || m_Y == nullptr)
  {
    return;
  }
  // A line that does not reach them leaves 0, as scanDataLine.
  EbsdValueScanner::Value v[3];
  for(EbsdValueScanner::Value& value : v)
  {
    // A short line leaves the later elements unwritten, so a line with only Phase and X stores
    // that X and a Y of 0.
    value.i = 0;
  }
  scanPositionValues(text, length, v);
  m_X[index] = v[1].f;
  m_Y[index] = v[2].f;
}

// Passes 0 as the line number, which reportShortLine leaves out of its message.
void CtfReader::parseDataLine(const std::string& line, size_t, size_t, size_t index, size_t)
{
  parseDataLine(line.data(), line.size(), index, 0);
}

void CtfReader::parseDataLine(const char* text, size_t length, size_t index, size_t lineNumber)
{
  const int values = scanDataLine(text, length, index);
  // A negative result covers both a complete line and one that was not stored, and neither is
  // reported.
  if(values >= 0)
  {
    reportShortLine(index, lineNumber, values);
  }
}

int CtfReader::scanDataLine(const char* text, size_t length, size_t index)
{
  using Kind = EbsdValueScanner::Kind;
  // All eleven columns are written without further tests below, so one released column is enough
  // to refuse the line. The -1 keeps the caller from reporting it as short.
  if(index >= getNumberOfElements() || !holdsEveryColumn())
  {
    return -1;
  }
  EbsdValueScanner::Value v[NumColumns];
  for(EbsdValueScanner::Value& value : v)
  {
    value.i = 0; // 0 as int and as float
  }
  // Decimal commas read as points. The line reader gives at most
  // MaxLineLength characters; a longer text handed in directly is read up
  // to that length when it holds a comma, as the replacing copy into a line
  // buffer always did.
  if(length > EbsdLineReader::MaxLineLength && std::memchr(text, ',', length) != nullptr)
  {
    length = EbsdLineReader::MaxLineLength;
  }
  // The kinds stand in file column order and must stay in step with the assignments below: an Int
  // is read from i, a Float from f.
  const int n = EbsdValueScanner::scanCommaAsPointAs<Kind::Int, Kind::Float, Kind::Float, Kind::Int, Kind::Int,
                                                     Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Int,
                                                     Kind::Int>(text, text + length, v);
  m_Phase[index] = v[0].i;
  m_X[index] = v[1].f;
  m_Y[index] = v[2].f;
  m_BandCount[index] = v[3].i;
  m_Error[index] = v[4].i;
  m_Euler1[index] = v[5].f;
  m_Euler2[index] = v[6].f;
  m_Euler3[index] = v[7].f;
  m_MAD[index] = v[8].f;
  m_BandContrast[index] = v[9].i;
  m_BandSlope[index] = v[10].i;
  // A line with 7 values returns 7 and leaves Euler3, MAD, band contrast and band slope at 0. A
  // negative scan result becomes 0 values, since -1 is reserved here for a line with nothing to
  // report.
  return n < NumColumns ? (n < 0 ? 0 : n) : -1;
}

void CtfReader::reportShortLine(size_t index, size_t lineNumber, int values)
{
  // Counted before the limit is tested, so that finishData knows the full number.
  ++m_ShortLines;
  if(m_ShortLines > MaxShortLineReports)
  {
    return;
  }
  Orvex::MessageLine line = reportWarning();
  line << "Ctf data line ";
  if(lineNumber > 0)
  {
    line << lineNumber << " ";
  }
  line << "(point " << index << ") of " << getFileName() << " holds " << values << " of " << NumColumns
       << " values; the others are 0.";
}

// Moves the values within the held arrays only if a grid can be matched to them; otherwise it
// returns without a message.
void CtfReader::transformData()
{
  const int yCells = getYCells();
  const int xCells = getXCells();
  if(yCells <= 0 || xCells <= 0 || m_Phase == nullptr)
  {
    return;
  }
  size_t rows = static_cast<size_t>(yCells);
  const size_t cols = static_cast<size_t>(xCells);
  // With a 100 x 50 grid and 10 rows held, 5000 does not match the 500 elements but 10 x 50 does,
  // so rows becomes 10.
  if(rows * cols != getNumberOfElements() && getNumberOfRowsHeld() * cols == getNumberOfElements())
  {
    rows = getNumberOfRowsHeld(); // a row range: its rows turn among themselves
  }
  if(rows * cols != getNumberOfElements())
  {
    return; // the grid does not describe the arrays held: leave them alone
  }
  const bool rotate = getRotateSlice();
  const bool reorder = getReorderArray();
  if(!rotate && !reorder)
  {
    return; // align Euler angles has no effect on .ctf data
  }
  // X and Y are not in the list: their arrays keep the order of the file while the other nine
  // columns are rearranged.
  reorientColumns({m_Phase, m_BandCount, m_Error, m_Euler1, m_Euler2, m_Euler3, m_MAD, m_BandContrast, m_BandSlope},
                  rows, cols, rotate, reorder);
}
