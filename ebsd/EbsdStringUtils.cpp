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
