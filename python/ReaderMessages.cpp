#include "python/ReaderMessages.h"

namespace OrvexPython
{
namespace
{
std::mutex& captureMutex()
{
  static std::mutex mutex;
  return mutex;
}
} // namespace

ReaderMessages::ReaderMessages()
: m_Lock(captureMutex())
{
  std::cout.flush();
  m_Saved = std::cout.rdbuf(m_Text.rdbuf());
}

ReaderMessages::~ReaderMessages()
{
  std::cout.flush();
  std::cout.rdbuf(m_Saved);
}

std::string ReaderMessages::text() const
{
  std::string s = m_Text.str();
  while(!s.empty() && (s.back() == '\n' || s.back() == '\r'))
  {
    s.pop_back();
  }
  return s;
}
} // namespace OrvexPython
