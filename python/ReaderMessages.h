#pragma once
// The messages of the library's readers during one call, for Python.
//
// The readers write their messages as lines on standard output. While a
// ReaderMessages lives, those lines are collected instead (one call at a
// time: the capture is process-wide, so concurrent calls wait for each
// other); text() gives them afterwards, for a warning or an exception.

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace OrvexPython
{
class ReaderMessages
{
public:
  ReaderMessages();
  ~ReaderMessages();

  // The lines collected so far, without the last line end.
  std::string text() const;

  ReaderMessages(const ReaderMessages&) = delete;
  ReaderMessages& operator=(const ReaderMessages&) = delete;

private:
  std::unique_lock<std::mutex> m_Lock;
  std::ostringstream m_Text;
  std::streambuf* m_Saved = nullptr;
};
} // namespace OrvexPython
