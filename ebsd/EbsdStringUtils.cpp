#include "ebsd/EbsdStringUtils.h"

std::string EbsdStringUtils::indent(int n)
{
  return n > 0 ? std::string(2 * static_cast<size_t>(n), ' ') : std::string();
}

std::string EbsdStringUtils::numToString(int v)
{
  std::ostringstream out;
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
