#include "ebsd/TSL/AngReader.h"

#include <algorithm>
#include <cctype>
#include <type_traits>
#include <cstring>
#include <iostream>

#include "ebsd/EbsdStringUtils.h"
#include "ebsd/EbsdValueScanner.h"
#include "ebsd/TSL/AngFields.h"

namespace
{
using FloatEntry = AngHeaderEntry<float>;
using IntEntry = AngHeaderEntry<int>;
using StringEntry = AngStringHeaderEntry;

constexpr double HalfPi = 1.5707963267948966;
constexpr double ThreeHalfPi = 4.71238898038469;

bool isKeyChar(char c)
{
  // Digits and ':' are left out, so a key ends before them. A line such as "# 12" has no key at
  // all and counts as a comment.
  return c == '-' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isStreamSpace(char c)
{
  // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
  // return: the classic white space, without asking a locale.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// True when the value after position start (one ':' skipped, then white
// space) begins with an integer, as stream extraction of an int would take it.
bool valueBeginsWithInteger(const char* line, size_t start, size_t length)
{
  size_t i = start;
  if(i < length && line[i] == ':')
  {
    ++i;
  }
  while(i < length && line[i] != '\0' && isStreamSpace(line[i]))
  {
    ++i;
  }
  if(i < length && (line[i] == '+' || line[i] == '-'))
  {
    ++i;
  }
  // One digit is enough, so "3.5" passes while "index: 0" does not. The cast is needed because
  // isdigit is undefined for negative char values.
  return i < length && std::isdigit(static_cast<unsigned char>(line[i])) != 0;
}
} // namespace

AngReader::AngReader()
{
  setNumFields(10);
  // parseHeaderLine looks keys up in this map, so apart from the phase keys a key that is not
  // entered here is ignored when a header is read.
  auto add = [this](const std::string& key, EbsdHeaderEntry::Pointer entry) { m_HeaderMap[key] = entry; };
  add(Ebsd::Ang::TEMPIXPerUM, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::TEMPIXPerUM));
  add(Ebsd::Ang::XStar, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::XStar));
  add(Ebsd::Ang::YStar, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::YStar));
  add(Ebsd::Ang::ZStar, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::ZStar));
  add(Ebsd::Ang::WorkingDistance, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::WorkingDistance));
  add(Ebsd::Ang::Grid, StringEntry::NewEbsdHeaderEntry(Ebsd::Ang::Grid));
  add(Ebsd::Ang::XStep, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::XStep));
  add(Ebsd::Ang::YStep, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::YStep));
  add(Ebsd::Ang::ZStep, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::ZStep));
  add(Ebsd::Ang::ZPos, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::ZPos));
  add(Ebsd::Ang::ZMax, FloatEntry::NewEbsdHeaderEntry(Ebsd::Ang::ZMax));
  add(Ebsd::Ang::NColsOdd, IntEntry::NewEbsdHeaderEntry(Ebsd::Ang::NColsOdd));
  add(Ebsd::Ang::NColsEven, IntEntry::NewEbsdHeaderEntry(Ebsd::Ang::NColsEven));
  add(Ebsd::Ang::NRows, IntEntry::NewEbsdHeaderEntry(Ebsd::Ang::NRows));
  add(Ebsd::Ang::Operator, StringEntry::NewEbsdHeaderEntry(Ebsd::Ang::Operator));
  add(Ebsd::Ang::SampleId, StringEntry::NewEbsdHeaderEntry(Ebsd::Ang::SampleId));
  add(Ebsd::Ang::ScanId, StringEntry::NewEbsdHeaderEntry(Ebsd::Ang::ScanId));
  // -1 stands for a count that no header has given; angGridSize treats it as missing, where 0 or
  // less of a needed count makes the grid unusable.
  setNumOddCols(-1);
  setNumEvenCols(-1);
  setNumRows(-1);
}

AngReader::~AngReader()
{
  deletePointers();
}

// ---------------------------------------------------------------------------
// Header values

float AngReader::getTEMpixPerum() const
{
  // The entry type named in a getter has to be the one the constructor entered for that key, as
  // the value is fetched through it.
  return getHeaderValue<FloatEntry, float>(Ebsd::Ang::TEMPIXPerUM);
}
float AngReader::getXStar() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ang::XStar);
}
float AngReader::getYStar() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ang::YStar);
}
float AngReader::getZStar() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ang::ZStar);
}
float AngReader::getWorkingDistance() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ang::WorkingDistance);
}
float AngReader::getXStep() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ang::XStep);
}
float AngReader::getYStep() const
{
  return getHeaderValue<FloatEntry, float>(Ebsd::Ang::YStep);
}
int AngReader::getNumOddCols() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ang::NColsOdd);
}
int AngReader::getNumEvenCols() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ang::NColsEven);
}
int AngReader::getNumRows() const
{
  return getHeaderValue<IntEntry, int>(Ebsd::Ang::NRows);
}
std::string AngReader::getGrid() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ang::Grid);
}
std::string AngReader::getOIMOperator() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ang::Operator);
}
std::string AngReader::getSampleID() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ang::SampleId);
}
std::string AngReader::getScanID() const
{
  return getHeaderValue<StringEntry, std::string>(Ebsd::Ang::ScanId);
}

void AngReader::setNumOddCols(int value)
{
  setHeaderValue<IntEntry, int>(Ebsd::Ang::NColsOdd, value);
}
void AngReader::setNumEvenCols(int value)
{
  setHeaderValue<IntEntry, int>(Ebsd::Ang::NColsEven, value);
}
void AngReader::setNumRows(int value)
{
  setHeaderValue<IntEntry, int>(Ebsd::Ang::NRows, value);
}

AngGridSize AngReader::getGridSize() const
{
  // Worked out anew from the header values on each call, so a count changed by a setter, or by the
  // layout from positions, takes effect at once.
  return angGridSize(getGrid(), getNumOddCols(), getNumEvenCols(), getNumRows());
}

int AngReader::getXDimension()
{
  const AngGridSize grid = getGridSize();
  if(grid.usable() && grid.hexagonal)
  {
    // Rows of 3 and 2 points give 5 as a square image, and 3, the longer row, when the points stay
    // as the file holds them.
    return m_HexGridAsSquare ? grid.imageCols : std::max(grid.oddCols, grid.evenCols);
  }
  // Also the answer for a grid that is not usable: the bare header count, which may be -1.
  return getNumEvenCols();
}
void AngReader::setXDimension(int xdim)
{
  // Both counts are set because a square grid is usable only when a given NCOLS_ODD equals
  // NCOLS_EVEN.
  setNumEvenCols(xdim);
  setNumOddCols(xdim);
}
int AngReader::getYDimension()
{
  return getNumRows();
}
void AngReader::setYDimension(int ydim)
{
  setNumRows(ydim);
}

// ---------------------------------------------------------------------------
// Columns

void* AngReader::getPointerByName(const std::string& fieldName)
{
  return columnByName(fieldName, false);
}

void* AngReader::releasePointerByName(const std::string& fieldName)
{
  return columnByName(fieldName, true);
}

void* AngReader::columnByName(const std::string& fieldName, bool release)
{
  using namespace Ebsd::Ang;
  if(fieldName == Phi1)
    return heldOrReleased(m_Phi1, release);
  if(fieldName == Phi)
    return heldOrReleased(m_Phi, release);
  if(fieldName == Phi2)
    return heldOrReleased(m_Phi2, release);
  if(fieldName == ImageQuality)
    return heldOrReleased(m_Iq, release);
  if(fieldName == ConfidenceIndex)
    return heldOrReleased(m_Ci, release);
  if(fieldName == PhaseData)
    return heldOrReleased(m_PhaseData, release);
  if(fieldName == XPosition)
    return heldOrReleased(m_X, release);
  if(fieldName == YPosition)
    return heldOrReleased(m_Y, release);
  if(fieldName == SEMSignal)
    return heldOrReleased(m_SEMSignal, release);
  if(fieldName == Fit)
    return heldOrReleased(m_Fit, release);
  for(size_t k = 0; k < m_ExtraNames.size() && k < m_Extra.size(); ++k)
  {
    if(fieldName == m_ExtraNames[k])
    {
      return heldOrReleased(m_Extra[k], release);
    }
  }
  return nullptr;
}

std::vector<std::string> AngReader::getColumnNames() const
{
  std::vector<std::string> names = AngFields().getFieldNames();
  names.insert(names.end(), m_ExtraNames.begin(), m_ExtraNames.end());
  return names;
}

void AngReader::nameExtraColumns(const char* firstLine, size_t length, uint64_t points, uint64_t fileSize)
{
  m_ExtraNames.clear();
  // The values of the first data line, as its fields count them.
  int fields = 0;
  bool inField = false;
  for(size_t i = 0; firstLine != nullptr && i < length && firstLine[i] != '\0'; ++i)
  {
    const bool blank = std::isspace(static_cast<unsigned char>(firstLine[i])) != 0;
    fields += !blank && !inField ? 1 : 0;
    inField = !blank;
  }
  if(m_HeaderColumnCount > 0)
  {
    fields = std::min(fields, m_HeaderColumnCount);
  }
  int extra = std::min(std::max(fields - 10, 0), MaxExtraColumns);
  // Each value of a line takes two bytes or more: columns that would need
  // more than four values per byte of the file (a first line of many values
  // before lines of next to none) are not made.
  if(points > 0 && extra > 0)
  {
    extra = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(extra), 4 * fileSize / points));
  }
  const std::vector<std::string> known = AngFields().getFieldNames();
  for(int k = 0; k < extra; ++k)
  {
    const size_t column = static_cast<size_t>(10 + k);
    std::string name = column < m_HeaderColumnNames.size() ? m_HeaderColumnNames[column] : std::string();
    // A name is also a dataset's name in an .h5ebsd file, where '/' would
    // make it a path.
    std::replace(name.begin(), name.end(), '/', '_');
    // A name that is empty or already taken is replaced by the column's number.
    if(name.empty() || std::find(known.begin(), known.end(), name) != known.end() ||
       std::find(m_ExtraNames.begin(), m_ExtraNames.end(), name) != m_ExtraNames.end())
    {
      name = "Column " + std::to_string(column + 1);
    }
    m_ExtraNames.push_back(name);
  }
}

Ebsd::NumType AngReader::getPointerType(const std::string& fieldName)
{
  using namespace Ebsd::Ang;
  if(fieldName == PhaseData)
    return Ebsd::Int32;
  if(fieldName == Phi1 || fieldName == Phi || fieldName == Phi2 || fieldName == ImageQuality ||
     fieldName == ConfidenceIndex || fieldName == XPosition || fieldName == YPosition || fieldName == SEMSignal ||
     fieldName == Fit)
    return Ebsd::Float;
  if(std::find(m_ExtraNames.begin(), m_ExtraNames.end(), fieldName) != m_ExtraNames.end())
    return Ebsd::Float;
  return Ebsd::UnknownNumType;
}

void AngReader::initPointers(size_t count)
{
  allocateColumns(count, true);
}

bool AngReader::allocateColumns(size_t count, bool zero, int fields)
{
  deletePointers();
  m_Phi1 = allocateArray<float>(count);
  m_Phi = allocateArray<float>(count);
  m_Phi2 = allocateArray<float>(count);
  m_X = allocateArray<float>(count);
  m_Y = allocateArray<float>(count);
  m_Iq = allocateArray<float>(count);
  m_Ci = allocateArray<float>(count);
  m_PhaseData = allocateArray<int>(count);
  m_SEMSignal = fields >= 9 ? allocateArray<float>(count) : nullptr;
  m_Fit = fields >= 10 ? allocateArray<float>(count) : nullptr;
  bool extrasMade = true;
  m_Extra.assign(m_ExtraNames.size(), nullptr);
  for(float*& column : m_Extra)
  {
    column = allocateArray<float>(count);
    extrasMade = extrasMade && column != nullptr;
  }
  if(m_Phi1 == nullptr || m_Phi == nullptr || m_Phi2 == nullptr || m_X == nullptr || m_Y == nullptr ||
     m_Iq == nullptr || m_Ci == nullptr || m_PhaseData == nullptr || (fields >= 9 && m_SEMSignal == nullptr) ||
     (fields >= 10 && m_Fit == nullptr) || !extrasMade)
  {
    // All or nothing: a partial set of columns is of no use to anyone.
    deletePointers();
    return false;
  }
  setNumberOfElements(count);
  if(zero)
  {
    zeroColumns(0, count);
  }
  return true;
}

void AngReader::zeroColumns(size_t first, size_t end, bool positions)
{
  if(first >= end)
  {
    return;
  }
  const size_t n = end - first;
  for(float* column : {m_Phi1, m_Phi, m_Phi2, positions ? m_X : nullptr, positions ? m_Y : nullptr, m_Iq, m_Ci,
                       m_SEMSignal, m_Fit})
  {
    if(column != nullptr)
    {
      std::memset(column + first, 0, n * sizeof(float));
    }
  }
  std::memset(m_PhaseData + first, 0, n * sizeof(int));
  for(float* column : m_Extra)
  {
    if(column != nullptr)
    {
      std::memset(column + first, 0, n * sizeof(float));
    }
  }
}

void AngReader::deletePointers()
{
  deallocateArrayData(m_Phi1);
  deallocateArrayData(m_Phi);
  deallocateArrayData(m_Phi2);
  deallocateArrayData(m_X);
  deallocateArrayData(m_Y);
  deallocateArrayData(m_Iq);
  deallocateArrayData(m_Ci);
  deallocateArrayData(m_PhaseData);
  deallocateArrayData(m_SEMSignal);
  deallocateArrayData(m_Fit);
  for(float*& column : m_Extra)
  {
    deallocateArrayData(column);
  }
  m_Extra.clear();
  setNumberOfElements(0);
  setNumberOfPointsRead(0);
}

// ---------------------------------------------------------------------------
// Reading

bool AngReader::openFile(EbsdLineReader& in)
{
  if(in.open(getFileName()))
  {
    return true;
  }
  reportError() << "Ang file could not be opened: " << getFileName();
  return false;
}

void AngReader::resetHeaderState()
{
  setHeaderIsComplete(false);
  setOriginalHeader(std::string());
  m_PhaseVector.clear();
  m_CurrentPhase.reset();
  m_GridKeysGiven = 0;
  m_HeaderColumnCount = 0;
  m_HeaderColumnNames.clear();
  m_ExtraNames.clear();
}

// The header loop of both reads. With withLineFeeds (readFile) each line
// gets a line feed in the buffer after its last character, and the header
// text keeps the '#' lines only; without (readHeaderOnly) the header text is
// every line as read, the one that ends the header included. buffer holds
// the last line read afterwards.
std::string AngReader::readHeaderLines(EbsdLineReader& in, char* buffer, bool withLineFeeds)
{
  std::string header;
  size_t length = 0;
  while(!getHeaderIsComplete())
  {
    // Where this line starts: the data start when it ends the header (the
    // end of the file when the file ends inside the header).
    setDataStart(in.getOffset(), in.getLineNumber());
    // parseHeaderLine is given the size of the whole buffer, so nothing of a longer earlier line
    // may be left behind the text.
    std::memset(buffer, 0, LineBufferSize);
    if(!in.readLine(buffer, EbsdLineReader::LineBufferSize, length))
    {
      buffer[0] = '\0'; // the file ended inside the header: no first data line
      break;
    }
    if(withLineFeeds)
    {
      // Writes up to buffer[length + 1], so the buffer must be at least two bytes larger than the
      // longest text readLine returns.
      buffer[length] = '\n';
      buffer[length + 1] = '\0';
    }
    parseHeaderLine(buffer, EbsdLineReader::LineBufferSize);
    if(!withLineFeeds || !getHeaderIsComplete())
    {
      header.append(buffer);
    }
  }
  return header;
}

int AngReader::readHeaderOnly()
{
  EbsdLineReader in;
  if(!openFile(in))
  {
    return -100;
  }
  resetHeaderState();
  char buffer[LineBufferSize];
  setOriginalHeader(readHeaderLines(in, buffer, false));
  in.close();
  // A layout that fails is reported but does not fail a header read, which still returns 1.
  layOutFromPositionsIfNeeded();
  return 1;
}

int AngReader::readFile()
{
  const ExchangeRound exchanges(*this);
  setNumberOfPointsRead(0); // also when the file cannot be opened
  EbsdLineReader in;
  if(!openFile(in))
  {
    return -100;
  }
  resetHeaderState();
  char buffer[LineBufferSize];
  setOriginalHeader(readHeaderLines(in, buffer, true));
  if(!layOutFromPositionsIfNeeded())
  {
    deletePointers();
    return AngGridSize::NoRows;
  }
  const int err = readData(in, buffer, EbsdLineReader::LineBufferSize);
  if(err < 0)
  {
    return err;
  }
  transformData();
  if(!dataLoopValuesAreFinal() || getFirstRowHeld() > 0 ||
     getNumberOfRowsHeld() < static_cast<size_t>(std::max(getNumRows(), 0)))
  {
    pointsReady(0, getNumberOfElements());
  }
  return err;
}

void AngReader::parseHeaderLine(char* line, size_t length)
{
  if(line == nullptr || length == 0 || line[0] != '#')
  {
    setHeaderIsComplete(true);
    return;
  }
  size_t i = 1;
  while(i < length && line[i] == ' ')
  {
    ++i;
  }
  const size_t keyStart = i;
  while(i < length && isKeyChar(line[i]))
  {
    ++i;
  }
  if(i == keyStart)
  {
    return; // a comment line
  }
  const std::string key(line + keyStart, i - keyStart);

  if(key == Ebsd::Ang::Phase)
  {
    if(!valueBeginsWithInteger(line, i, length))
    {
      return; // a note such as "# Phase index: 0 for single phase ..."
    }
    m_CurrentPhase = AngPhase::New();
    m_CurrentPhase->parsePhase(line, i, length);
    m_PhaseVector.push_back(m_CurrentPhase);
    return;
  }

  using PhaseParser = void (AngPhase::*)(char*, size_t, size_t);
  static const std::pair<const std::string*, PhaseParser> phaseKeys[] = {
    {&Ebsd::Ang::MaterialName, &AngPhase::parseMaterialName},
    {&Ebsd::Ang::Formula, &AngPhase::parseFormula},
    {&Ebsd::Ang::Info, &AngPhase::parseInfo},
    {&Ebsd::Ang::Symmetry, &AngPhase::parseSymmetry},
    {&Ebsd::Ang::LatticeConstants, &AngPhase::parseLatticeConstants},
    {&Ebsd::Ang::NumberFamilies, &AngPhase::parseNumberFamilies},
    {&Ebsd::Ang::HKLFamilies, &AngPhase::parseHKLFamilies},
    {&Ebsd::Ang::Categories, &AngPhase::parseCategories},
  };
  for(const auto& phaseKey : phaseKeys)
  {
    if(key == *phaseKey.first)
    {
      if(!m_CurrentPhase)
      {
        // A phase key before any "Phase" line: the file has one phase,
        // written without its line (as real exports do), whose keys these
        // are. It is phase 1.
        m_CurrentPhase = AngPhase::New();
        m_CurrentPhase->setPhaseIndex(1);
        m_PhaseVector.push_back(m_CurrentPhase);
      }
      ((*m_CurrentPhase).*(phaseKey.second))(line, i, length);
      return;
    }
  }

  if(key == "COLUMN_COUNT" || key == "COLUMN_HEADERS")
  {
    // The columns the lines hold and their names (OIM 8 and later).
    size_t start = i;
    while(start < length && (line[start] == ':' || line[start] == ' ' || line[start] == '\t'))
    {
      ++start;
    }
    std::string value(line + start, strnlen(line + start, length - start));
    if(key == "COLUMN_COUNT")
    {
      int count = 0;
      m_HeaderColumnCount = EbsdStringUtils::stringToNum(count, EbsdStringUtils::trimmed(value)) ? count : 0;
    }
    else
    {
      m_HeaderColumnNames.clear();
      for(const std::string& name : EbsdStringUtils::tokenize(value, ','))
      {
        m_HeaderColumnNames.push_back(EbsdStringUtils::trimmed(name));
      }
    }
    return;
  }
  HeaderMap::iterator it = m_HeaderMap.find(key);
  if(it != m_HeaderMap.end())
  {
    it->second->parseValue(line, i, length);
    const std::string* gridKeys[] = {&Ebsd::Ang::XStep, &Ebsd::Ang::YStep, &Ebsd::Ang::NColsOdd, &Ebsd::Ang::NColsEven,
                                     &Ebsd::Ang::NRows};
    for(unsigned bit = 0; bit < 5; ++bit)
    {
      if(key == *gridKeys[bit])
      {
        m_GridKeysGiven |= 1u << bit;
      }
    }
  }
}

int AngReader::readData(EbsdLineReader& in, char* buffer, size_t length)
{
  deletePointers();
  setRowsHeld(0, 0);
  setLinesParsed(0);
  forgetSuppliedLines();
  m_ConvertingHex = false;
  const AngGridSize grid = getGridSize();
  const int nRows = grid.rows;
  const int nEvenCols = getNumEvenCols();

  switch(grid.code)
  {
  case AngGridSize::Usable:
    break;
  case AngGridSize::NoRows:
    reportError() << "NumRows Sanity Check not correct. Check the entry for NROWS in the .ang file";
    return grid.code;
  case AngGridSize::UnknownGrid:
    reportError() << "Ang file is missing the 'GRID' header entry.";
    return grid.code;
  default:
    if(grid.hexagonal)
    {
      reportError() << "NumCols Sanity Check not correct: a hexagonal grid needs NCOLS_ODD > 0 and, with more than one "
                << "row, NCOLS_EVEN > 0 (NCOLS_ODD=" << getNumOddCols() << " NCOLS_EVEN=" << nEvenCols << ") in "
                << getFileName();
    }
    else
    {
      reportError() << "NumCols Sanity Check not correct: a square grid needs NCOLS_EVEN > 0 and NCOLS_ODD equal to it "
                << "(NCOLS_ODD=" << getNumOddCols() << " NCOLS_EVEN=" << nEvenCols << ") in " << getFileName();
    }
    return grid.code;
  }
  const uint64_t numPoints = grid.filePoints;
  if(!pointCountFitsFile(numPoints, in.getFileSize()))
  {
    return -600;
  }
  nameExtraColumns(getHeaderIsComplete() ? buffer : nullptr, buffer == nullptr ? 0 : strnlen(buffer, length),
                   numPoints, in.getFileSize());
  if((!grid.hexagonal || m_HexGridAsSquare) && readsRowRange(static_cast<size_t>(nRows)))
  {
    return readRowRange(in, grid);
  }
  m_ConvertingHex = grid.hexagonal && m_HexGridAsSquare;
  // Every point is written once, by its line or by the zero fill of the
  // points the file does not supply. The optional columns a caller does not
  // keep (setNumFields) are not made.
  if(!allocateColumns(static_cast<size_t>(numPoints), false, getNumFields()))
  {
    reportError() << "Internal pointers were NULL at " __FILE__ "(" << __LINE__ << ")";
    reportError() << "Could not allocate " << numPoints << " points for " << getFileName();
    return -1;
  }

  const bool valuesFinal = dataLoopValuesAreFinal();
  size_t counter = 0;
  if(getHeaderIsComplete() && numPoints > 0)
  {
    // The line that ended the header is the first point.
    parseDataLine(buffer, buffer == nullptr ? 0 : strnlen(buffer, length), 0);
    counter = 1;
    if(valuesFinal)
    {
      pointsReady(0, 1);
    }
    counter += readDataLines(
      in, 1, static_cast<size_t>(numPoints) - 1,
      [this](const char* text, size_t textLength, size_t index) {
        parseDataLine(text, textLength, index);
        return -1;
      },
      [](size_t, size_t, int) {}, valuesFinal);
  }
  zeroColumns(counter, static_cast<size_t>(numPoints));
  setNumberOfPointsRead(counter);
  setRowsHeld(0, static_cast<size_t>(nRows));
  if(grid.hexagonal && !m_HexGridAsSquare)
  {
    setSuppliedLines(counter, 0, 0, true);
  }
  else
  {
    setSuppliedLines(counter, static_cast<size_t>(grid.rows), static_cast<size_t>(grid.imageCols));
  }
  setLinesParsed(counter);
  if(valuesFinal)
  {
    pointsReady(counter, static_cast<size_t>(numPoints));
  }
  finishData(counter, static_cast<size_t>(numPoints));
  if(m_ConvertingHex && !convertHexToSquare(grid))
  {
    reportError() << "Internal pointers were NULL at " __FILE__ "(" << __LINE__ << ")";
    reportError() << "Could not allocate the " << grid.imagePoints() << " points of the square image of "
              << getFileName();
    return -1;
  }
  return 0;
}

void AngReader::finishData(size_t counter, size_t numPoints)
{
  // A file that ends early is a warning and not an error: the read keeps the points it got, and
  // the rest stay zero.
  if(counter != numPoints)
  {
    reportWarning() << "Premature End Of File reached.\n"
                    << getFileName() << "\nNumRows=" << getNumRows() << " nEvexCells=" << getNumEvenCols()
                    << "\ncounter=" << counter << " totalDataRows=" << numPoints << "\nTotal Data Points Read=" << counter;
  }
  if(getNumFields() <= 9)
  {
    deallocateArrayData(m_Fit);
  }
  if(getNumFields() <= 8)
  {
    deallocateArrayData(m_SEMSignal);
  }
}

int AngReader::readRowRange(EbsdLineReader& in, const AngGridSize& grid)
{
  RowLayout layout;
  layout.rows = static_cast<size_t>(grid.rows);
  layout.pointsOfRow0 = static_cast<size_t>(grid.oddCols);
  layout.pointsOfRow1 = static_cast<size_t>(grid.evenCols);
  layout.hexagonal = grid.hexagonal;
  layout.xStep = getXStep();
  layout.yStep = getYStep();
  size_t first = 0;
  size_t count = 0;
  heldRows(layout.rows, first, count);
  // The points of the file rows the held rows are turned from (as readRows
  // reads them); a hexagonal grid's are then made into their square image.
  const size_t valueRow = getRotateSlice() != getReorderArray() ? layout.rows - first - count : first;
  const size_t points = static_cast<size_t>(layout.rowStart(valueRow + count) - layout.rowStart(valueRow));
  if(!allocateColumns(points, false, getNumFields()))
  {
    reportError() << "Could not allocate " << points << " points for " << getFileName();
    return -1;
  }
  const RowsRead read = readRows(
    in, layout,
    [this](const char* text, size_t length, size_t index) {
      parseDataLine(text, length, index);
      return -1;
    },
    [this](const char* text, size_t length, size_t index) {
      parsePositions(text, length, index);
      return -1;
    },
    [](size_t, size_t, int) {}, m_X, m_Y);
  // Positions of their own rows are not those the value lines gave.
  zeroColumns(read.valuesRead, points, false);
  zeroPositions(m_X, m_Y, read.positionsRead, points);
  setNumberOfPointsRead(read.valuesRead);
  setSuppliedLines(read.fileLines, static_cast<size_t>(grid.rows), static_cast<size_t>(grid.imageCols));
  finishData(read.fileLines, static_cast<size_t>(grid.filePoints));
  m_ConvertingHex = grid.hexagonal;
  if(m_ConvertingHex && !convertHexRowsToSquare(grid, valueRow, count, read.valuesRead, first, read.fileLines))
  {
    reportError() << "Could not allocate the " << count * static_cast<size_t>(grid.imageCols)
                  << " points of rows of the square image of " << getFileName();
    return -1;
  }
  return 0;
}

namespace
{
// X and Y Position of a data line as the scan of the whole line gives them
// (-1 where it does not reach them); the number of the two it reached. The
// three angle fields before them are only stepped over when they are plain
// decimals, and then the two positions are read in place when they are too
// (the common line).
int scanAngPositions(const char* text, size_t length, float& x, float& y)
{
  using Kind = EbsdValueScanner::Kind;
  static const Kind kinds[5] = {Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float};
  EbsdValueScanner::Value v[5];
  if(EbsdValueScanner::plainFieldsAfter(text, text + length, Kind::Float, 3, kinds + 3, 2, false, v + 3))
  {
    x = v[3].f;
    y = v[4].f;
    return 2;
  }
  // Set once the quick way has failed, so that a position the slower scan does not reach reads -1.
  v[3].f = v[4].f = -1.0f;
  const char* end = EbsdValueScanner::textEnd(text, text + length);
  int n = 0;
  if(const char* after = EbsdValueScanner::skipPlainFields(text, end, Kind::Float, 3))
  {
    n = std::max(0, EbsdValueScanner::scan(after, end, kinds + 3, 2, v + 3));
  }
  else
  {
    // All five fields are scanned here, and the three angles are taken off the count: a line that
    // ends after X gives 4 - 3 = 1. A line that stops within the angles would give a negative
    // number, which becomes 0.
    n = std::max(0, EbsdValueScanner::scan(text, end, kinds, 5, v) - 3);
  }
  x = v[3].f;
  y = v[4].f;
  return n;
}
} // namespace

bool AngReader::dataLinePosition(const char* text, size_t length, float& x, float& y) const
{
  // True only if both positions were reached; x and y are written in either case, with -1 for a
  // missing one.
  return scanAngPositions(text, length, x, y) == 2;
}

void AngReader::parsePositions(const char* text, size_t length, size_t index)
{
  if(index < getNumberOfElements() && m_X != nullptr && m_Y != nullptr)
  {
    // Written straight into the columns, so a line that lacks a position leaves -1 there, as
    // parseDataLine does.
    scanAngPositions(text, length, m_X[index], m_Y[index]);
  }
}

bool AngReader::convertHexToSquare(const AngGridSize& grid)
{
  // For a whole file, values and positions begin at the same row 0, so one count serves as the
  // limit of both.
  const size_t hexCount = getNumberOfPointsRead();
  return convertHexRowsToSquare(grid, 0, static_cast<size_t>(grid.rows), hexCount, 0, hexCount);
}

bool AngReader::convertHexRowsToSquare(const AngGridSize& grid, size_t valueRow, size_t rows, size_t hexCount,
                                       size_t positionRow, size_t fileCount)
{
  const size_t cols = static_cast<size_t>(grid.imageCols);
  const size_t count = rows * cols;
  const uint64_t base = grid.rowStart(static_cast<int64_t>(valueRow));
  // Rows of the image in ranges; each range starts at the first point of its
  // file row, and knows how many of the file's points it may look at.
  auto convertRows = [&](auto* hex, auto* square) {
    forEachRange(rows, 64, [&](size_t first, size_t last) {
      const uint64_t start = grid.rowStart(static_cast<int64_t>(valueRow + first)) - base;
      const size_t available = hexCount > start ? static_cast<size_t>(hexCount - start) : 0;
      hexColumnToSquare(grid, static_cast<int64_t>(valueRow + first), static_cast<int64_t>(last - first),
                        hex + start, available, square + first * cols);
    });
  };
  bool ok = true;
  auto convert = [&](auto*& column) {
    using T = std::remove_reference_t<decltype(*column)>;
    if(column == nullptr || !ok)
    {
      return;
    }
    T* square = allocateArray<T>(count);
    if(square == nullptr)
    {
      ok = false;
      return;
    }
    convertRows(column, square);
    replaceArray(column, square);
  };
  convert(m_Phi1);
  convert(m_Phi);
  convert(m_Phi2);
  convert(m_Iq);
  convert(m_Ci);
  convert(m_PhaseData);
  convert(m_SEMSignal);
  convert(m_Fit);
  for(float*& column : m_Extra)
  {
    convert(column);
  }
  float* x = ok ? allocateArray<float>(count) : nullptr;
  float* y = ok ? allocateArray<float>(count) : nullptr;
  if(x == nullptr || y == nullptr)
  {
    deallocateArrayData(x);
    deallocateArrayData(y);
    deletePointers();
    return false;
  }
  // The positions are the image's own, of its rows from positionRow.
  const float xStep = getXStep();
  const float yStep = getYStep();
  forEachRange(rows, 64, [&](size_t first, size_t last) {
    const uint64_t start = grid.rowStart(static_cast<int64_t>(positionRow + first));
    const size_t available = fileCount > start ? static_cast<size_t>(fileCount - start) : 0;
    hexPositionsToSquare(grid, static_cast<int64_t>(positionRow + first), static_cast<int64_t>(last - first), xStep,
                         yStep, available, x + first * cols, y + first * cols);
  });
  replaceArray(m_X, x);
  replaceArray(m_Y, y);
  setNumberOfElements(count);
  return true;
}

bool AngReader::layOutFromPositionsIfNeeded()
{
  // The bits of NCOLS_ODD, NCOLS_EVEN and NROWS. A header that gives even one of them is taken as
  // it stands; only a known grid name with none of the three leads to the positions. Given steps
  // do not matter for this choice.
  constexpr unsigned CountKeys = (1u << 2) | (1u << 3) | (1u << 4);
  const std::string gridText = getGrid();
  const bool hexagonal = gridText.find(Ebsd::Ang::HexGrid) == 0;
  if((m_GridKeysGiven & CountKeys) != 0 || (!hexagonal && gridText.find(Ebsd::Ang::SquareGrid) != 0))
  {
    return true;
  }
  // The X and Y positions of every data line: the first line that does not
  // begin with '#' and all after it, but for empty lines at the end. An
  // empty line between data lines is a point without positions, which no
  // grid has: the positions are not read on. (Only lines with text are kept,
  // so the positions take at most four times the file's bytes.)
  std::vector<float> x;
  std::vector<float> y;
  std::string problem;
  {
    // A second reader goes through the file, because the caller's one stands just behind the first
    // data line, or is already closed, and readData goes on from there.
    EbsdLineReader in;
    if(!in.open(getFileName()))
    {
      return true; // the read reports the file
    }
    const char* text = nullptr;
    size_t length = 0;
    bool inHeader = true;
    size_t emptyLine = 0; // the line number of the first empty line after the data began, or 0
    while(in.nextLine(text, length))
    {
      // A '#' marks a header line only until the data begin; after that, a line that starts with
      // it is scanned like any other.
      if(inHeader && length > 0 && text[0] == '#')
      {
        continue;
      }
      inHeader = false;
      if(std::find_if(text, text + length, [](char c) { return !isStreamSpace(c); }) == text + length)
      {
        // Only noted at first; it becomes a problem when a line with text follows.
        emptyLine = emptyLine == 0 ? in.getLineNumber() : emptyLine;
        continue;
      }
      if(emptyLine != 0)
      {
        problem = "line " + std::to_string(emptyLine) + " between its data lines is empty";
        break;
      }
      using Kind = EbsdValueScanner::Kind;
      // The data line's own pattern; only the positions are kept.
      EbsdValueScanner::Value v[10];
      // A position that the scan does not reach keeps -1, the value parseDataLine would store for
      // it.
      v[3].f = v[4].f = -1.0f;
      EbsdValueScanner::scanAs<Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                               Kind::Float, Kind::Int, Kind::Float, Kind::Float>(text, text + length, v);
      x.push_back(v[3].f);
      y.push_back(v[4].f);
    }
  }
  const char* gridName = hexagonal ? "hexagonal" : "square";
  AngPositionLayout layout;
  if(problem.empty())
  {
    layout = layoutFromPositions(hexagonal, x.data(), y.data(), x.size());
    problem = layout.problem;
  }
  if(!layout.isGrid)
  {
    reportError() << getFileName() << ": the header names the grid but gives no NCOLS_ODD, NCOLS_EVEN or NROWS, and the "
                  << "X and Y positions do not form a " << gridName << " grid: " << problem << ".";
    return false;
  }
  // From here on the counts stand as if the header had given them, and getGridSize builds the grid
  // from them.
  setNumOddCols(layout.oddCols);
  setNumEvenCols(layout.evenCols);
  setNumRows(layout.rows);
  // A step that the header gives is kept, even if the positions yield a slightly different one;
  // only a missing step is filled in.
  if((m_GridKeysGiven & 1u) == 0)
  {
    setHeaderValue<FloatEntry, float>(Ebsd::Ang::XStep, layout.xStep);
  }
  if((m_GridKeysGiven & 2u) == 0)
  {
    setHeaderValue<FloatEntry, float>(Ebsd::Ang::YStep, layout.yStep);
  }
  reportWarning() << getFileName() << ": the header names the grid but not its size; laid out from the X and Y "
                  << "positions as a " << gridName << " grid of NCOLS_ODD " << layout.oddCols << ", NCOLS_EVEN "
                  << layout.evenCols << ", NROWS " << layout.rows << ", XSTEP " << getXStep() << ", YSTEP "
                  << getYStep() << ".";
  return true;
}

void AngReader::parseDataLine(const std::string& line, size_t, size_t, size_t, size_t, size_t index)
{
  parseDataLine(line.data(), line.size(), index);
}

void AngReader::parseDataLine(const char* text, size_t length, size_t index)
{
  using Kind = EbsdValueScanner::Kind;
  if(index >= getNumberOfElements() || !holdsPointColumns())
  {
    return;
  }
  EbsdValueScanner::Value v[10];
  v[0].f = v[1].f = v[2].f = 0.0f;
  v[3].f = v[4].f = v[5].f = v[6].f = -1.0f;
  v[7].i = -1;
  // Without the optional columns the scan stops after the eighth value
  // (the values before are the same either way).
  const int n = m_SEMSignal == nullptr && m_Fit == nullptr
                  ? EbsdValueScanner::scanAs<Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                                             Kind::Float, Kind::Float, Kind::Int>(text, text + length, v)
                  : EbsdValueScanner::scanAs<Kind::Float, Kind::Float, Kind::Float, Kind::Float, Kind::Float,
                                             Kind::Float, Kind::Float, Kind::Int, Kind::Float, Kind::Float>(
                      text, text + length, v);
  m_Phi1[index] = v[0].f;
  m_Phi[index] = v[1].f;
  m_Phi2[index] = v[2].f;
  m_X[index] = v[3].f;
  m_Y[index] = v[4].f;
  m_Iq[index] = v[5].f;
  m_Ci[index] = v[6].f;
  m_PhaseData[index] = v[7].i;
  if(m_SEMSignal != nullptr)
  {
    m_SEMSignal[index] = n >= 9 ? v[8].f : 0.0f;
  }
  if(m_Fit != nullptr)
  {
    m_Fit[index] = n >= 10 ? v[9].f : 0.0f;
  }
  if(!m_Extra.empty())
  {
    // The values past the tenth: the line scanned again for all of them
    // (only files with such columns take this path).
    static const auto kinds = [] {
      std::vector<Kind> k(10 + MaxExtraColumns, Kind::Float);
      k[7] = Kind::Int;
      return k;
    }();
    EbsdValueScanner::Value all[10 + MaxExtraColumns];
    const int count = 10 + static_cast<int>(m_Extra.size());
    const int got = EbsdValueScanner::scan(text, text + length, kinds.data(), count, all);
    for(size_t k = 0; k < m_Extra.size(); ++k)
    {
      if(m_Extra[k] != nullptr)
      {
        m_Extra[k][index] = got > static_cast<int>(10 + k) ? all[10 + k].f : 0.0f;
      }
    }
  }
}

size_t AngReader::suppliedColumnsOfRow(size_t row, uint64_t lines, size_t cols) const
{
  const AngGridSize grid = getGridSize();
  if(!grid.usable() || !grid.hexagonal)
  {
    return EbsdReader::suppliedColumnsOfRow(row, lines, cols);
  }
  // Square point i of the row takes the row's point floor(i / 2) (rows 0,
  // 2, ...) or floor((i - 1) / 2) (rows 1, 3, ...; the first one for
  // i = 0), which must be one of the row's points and among the lines.
  const uint64_t start = grid.rowStart(static_cast<int64_t>(row));
  if(lines <= start)
  {
    return 0;
  }
  const uint64_t inRow = std::min<uint64_t>(lines - start, static_cast<uint64_t>(grid.rowLength(static_cast<int64_t>(row))));
  if(inRow == 0)
  {
    return 0;
  }
  const uint64_t points = row % 2 == 0 ? 2 * inRow : 2 * inRow + 1;
  return static_cast<size_t>(std::min<uint64_t>(points, cols));
}

void AngReader::transformData()
{
  const AngGridSize grid = getGridSize();
  if(!grid.usable() || m_Phi1 == nullptr || (grid.hexagonal && !m_HexGridAsSquare))
  {
    return; // a hexagonal grid as the file holds it is no rectangle to reorient
  }
  size_t rows = static_cast<size_t>(grid.rows);
  const size_t cols = static_cast<size_t>(grid.imageCols);
  if(rows * cols != getNumberOfElements() && getNumberOfRowsHeld() * cols == getNumberOfElements())
  {
    rows = getNumberOfRowsHeld(); // a row range: its rows turn among themselves
  }
  const size_t total = rows * cols;
  if(total != getNumberOfElements())
  {
    return; // the grid does not describe the arrays held: leave them alone
  }
  if(getAlignEulers())
  {
    float* phi1 = m_Phi1;
    forEachRange(total, size_t(1) << 16, [phi1](size_t first, size_t last) {
      for(size_t k = first; k < last; ++k)
      {
        const double shifted = static_cast<double>(phi1[k]) - HalfPi;
        phi1[k] = static_cast<float>(shifted >= 0.0 ? shifted : static_cast<double>(phi1[k]) + ThreeHalfPi);
      }
    });
  }
  std::vector<void*> columns{m_Phi1, m_Phi, m_Phi2, m_Iq, m_Ci, m_PhaseData, m_SEMSignal, m_Fit};
  columns.insert(columns.end(), m_Extra.begin(), m_Extra.end());
  reorientColumns(columns, rows, cols, getRotateSlice(), getReorderArray());
}
