/*
 * Gathers library messages into one mutex-guarded list. The constructor's scoped sink and the
 * sinks from sink() both end in add(), and the query methods copy or scan the list under the same
 * lock, so a read may overlap with messages still arriving.
 */
#include "python/ReaderMessages.h"

namespace OrvexPython
{
ReaderMessages::ReaderMessages()
: m_Scope([this](Orvex::MessageLevel level, const std::string& text) { add(level, text); })
{
}

Orvex::MessageSink ReaderMessages::sink()
{
  // The lambda holds a bare this, so the sink must not be called once this object is gone.
  return [this](Orvex::MessageLevel level, const std::string& text) { add(level, text); };
}

void ReaderMessages::add(Orvex::MessageLevel level, const std::string& text)
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Messages.emplace_back(level, text);
}

std::vector<std::pair<Orvex::MessageLevel, std::string>> ReaderMessages::messages() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Messages;
}

std::string ReaderMessages::text() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::string s;
  for(const auto& m : m_Messages)
  {
    s += (s.empty() ? "" : "\n") + m.second;
  }
  return s;
}

bool ReaderMessages::hasWarnings() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  for(const auto& m : m_Messages)
  {
    if(m.first != Orvex::MessageLevel::Info)
    {
      return true;
    }
  }
  return false;
}
} // namespace OrvexPython
