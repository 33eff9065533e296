/*
 * Stateless text helpers that indent, trim, format integers and split at a delimiter.
 */
#include "ebsd/EbsdStringUtils.h"

std::string EbsdStringUtils::indent(int n)
{
  // Without the check, a negative n would wrap to a huge size_t.
  return n > 0 ? std::string(2 * static_cast<size_t>(n), ' ') : std::string();
}

std::string EbsdStringUtils::trimmed(const std::string& text)
{
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if(first == std::string::npos)
  {
    return std::string();
  }
  // A non-blank exists here, so find_last_not_of cannot return npos.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string EbsdStringUtils::numToString(int v)
{
  std::ostringstream out;
  // Keeps digit grouping of a global locale out: 1000 stays "1000".
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}

std::vector<std::string> EbsdStringUtils::tokenize(const std::string& text, char delimiter)
{
  std::vector<std::string> tokens;
  size_t start = 0;
  for(;;)
  {
    const size_t pos = text.find(delimiter, start);
    if(pos == std::string::npos)
    {
      // A trailing delimiter adds no empty token, but empty text gives one: "a,,b," yields "a",
      // "", "b".
      if(start < text.size() || tokens.empty())
      {
        tokens.push_back(text.substr(start));
      }
      return tokens;
    }
    tokens.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}
