/*
 * Reads the values of a phase's header lines into an AngPhase and prints them again.
 * AngReader::parseHeaderLine recognises the key and calls the matching parse method with the line
 * buffer, the position after the key and the buffer's size. valueText cuts out the value,
 * trimmedText also cleans its ends, and the methods then store text, one number or a list. Lines
 * may come in any order, since each method touches only its own field.
 */
#include "ebsd/TSL/AngPhase.h"

#include "common/EbsdLaueGroup.h"

#include <sstream>

#include "ebsd/EbsdStringUtils.h"

namespace
{
// The value text of a phase line: from start (one ':' skipped) to the
// terminating NUL, never beyond length.
std::string valueText(const char* line, size_t start, size_t length)
{
  // Also protects the subtraction below: with start beyond length the unsigned difference would
  // wrap to a huge size.
  if(line == nullptr || start >= length)
  {
    return std::string();
  }
  const void* nul = std::memchr(line + start, '\0', length - start);
  size_t n = nul == nullptr ? length - start : static_cast<size_t>(static_cast<const char*>(nul) - (line + start));
  std::string text(line + start, n);
  if(!text.empty() && text[0] == ':')
  {
    text.erase(0, 1);
  }
  return text;
}

// Spaces and tabs skipped at the front; the last one or two characters
// removed if they are '\r' or '\n' (the last is checked, then the one before).
std::string trimmedText(const char* line, size_t start, size_t length)
{
  std::string text = valueText(line, start, length);
  size_t first = text.find_first_not_of(" \t");
  text.erase(0, first == std::string::npos ? text.size() : first);
  // Two passes cover "\r\n". AngReader::readFile puts a line feed in the buffer and readHeaderOnly
  // does not, so this gives both the same text. Blanks before the line end stay.
  for(int i = 0; i < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++i)
  {
    text.pop_back();
  }
  return text;
}

// Stops at the first text that is no number and keeps what came before: "3.5 3.5 x 90" gives two
// values, an empty text gives none.
template <typename T>
std::vector<T> allValues(const std::string& text)
{
  std::istringstream in(text);
  // The decimal sign stays a point whatever global locale the host program has set.
  in.imbue(std::locale::classic());
  std::vector<T> values;
  T v{};
  while(in >> v)
  {
    values.push_back(v);
  }
  return values;
}
} // namespace

void AngPhase::parsePhase(char* line, size_t start, size_t length)
{
  EbsdStringUtils::stringToNumKeep(m_PhaseIndex, valueText(line, start, length));
}

void AngPhase::parseMaterialName(char* line, size_t start, size_t length)
{
  m_MaterialName = trimmedText(line, start, length);
}

void AngPhase::parseFormula(char* line, size_t start, size_t length)
{
  m_Formula = trimmedText(line, start, length);
}

void AngPhase::parseInfo(char* line, size_t start, size_t length)
{
  m_Info = trimmedText(line, start, length);
}

void AngPhase::parseSymmetry(char* line, size_t start, size_t length)
{
  unsigned int value = 0;
  // A line without a readable number leaves the earlier symmetry in place.
  if(EbsdStringUtils::stringToNumKeep(value, valueText(line, start, length)))
  {
    setSymmetry(static_cast<uint32_t>(value));
  }
}

void AngPhase::parseLatticeConstants(char* line, size_t start, size_t length)
{
  m_LatticeConstants = allValues<float>(trimmedText(line, start, length));
}

void AngPhase::parseNumberFamilies(char* line, size_t start, size_t length)
{
  EbsdStringUtils::stringToNumKeep(m_NumberFamilies, valueText(line, start, length));
}

// Reads the fields strictly in order from one stream. Once a read fails the stream stays failed,
// so that field and all after it keep the family's initial values: "1 1 0" sets h, k and l only.
void AngPhase::parseHKLFamilies(char* line, size_t start, size_t length)
{
  HKLFamily::Pointer family = HKLFamily::New();
  std::istringstream in(valueText(line, start, length));
  in.imbue(std::locale::classic());
  int32_t v = 0;
  float f = 0.0f;
  if(in >> v)
  {
    family->h = v;
  }
  if(in >> v)
  {
    family->k = v;
  }
  if(in >> v)
  {
    family->l = v;
  }
  if(in >> v)
  {
    family->s1 = v;
  }
  if(in >> f)
  {
    family->diffractionIntensity = f;
  }
  if(in >> v)
  {
    family->s2 = v;
  }
  if(family->s1 > 1)
  {
    family->s1 = 1;
  }
  if(family->s2 > 1)
  {
    family->s2 = 1;
  }
  // Appended even when nothing could be read, so there is one family per line; the count is not
  // compared with m_NumberFamilies.
  m_HKLFamilies.push_back(family);
}

void AngPhase::parseCategories(char* line, size_t start, size_t length)
{
  m_Categories = allValues<int>(trimmedText(line, start, length));
}

// Worked out from the symmetry number at each call, so it follows a later setSymmetry.
unsigned int AngPhase::determineCrystalStructure() const
{
  return Ebsd::crystalStructureOfLaueGroup(EbsdLaueGroup::FromAngSymmetry(static_cast<uint32_t>(m_Symmetry)));
}

void AngPhase::printSelf(std::ostream& out) const
{
  out << Ebsd::Ang::Phase << ": " << m_PhaseIndex << "\n";
  out << Ebsd::Ang::MaterialName << ": " << m_MaterialName << "\n";
  out << Ebsd::Ang::Formula << ": " << m_Formula << "\n";
  out << Ebsd::Ang::Info << ": " << m_Info << "\n";
  // The cast prints the number itself, including one the enumeration has no name for.
  out << Ebsd::Ang::Symmetry << ": " << static_cast<uint32_t>(m_Symmetry) << "\n";
  out << Ebsd::Ang::LatticeConstants;
  for(float c : m_LatticeConstants)
  {
    out << " " << c;
  }
  out << "\n";
  out << Ebsd::Ang::NumberFamilies << ": " << m_NumberFamilies << "\n";
  for(const HKLFamily::Pointer& family : m_HKLFamilies)
  {
    family->printSelf(out);
  }
  out << Ebsd::Ang::Categories;
  for(int c : m_Categories)
  {
    out << " " << c;
  }
  out << "\n";
}
