#pragma once
// The messages of the library during one call, for Python.
//
// A ReaderMessages collects every message the library sends through its
// message sinks while it lives: those of an object given sink() (a reader's
// own, which also covers the threads it starts) and those of the calling
// thread (a scoped sink, for the library code that belongs to no object).
// After the call they become an exception's message, warnings, or the
// messages list of the object returned.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/MessageSink.h"

namespace OrvexPython
{
class ReaderMessages
{
public:
  ReaderMessages();

  // A sink that adds to this collection; it may be called from any thread
  // while this object lives.
  Orvex::MessageSink sink();

  // The messages so far, in the order they came.
  std::vector<std::pair<Orvex::MessageLevel, std::string>> messages() const;
  // Their texts, one a line.
  std::string text() const;
  // Whether any message is a warning or an error.
  bool hasWarnings() const;

  ReaderMessages(const ReaderMessages&) = delete;
  ReaderMessages& operator=(const ReaderMessages&) = delete;

private:
  void add(Orvex::MessageLevel level, const std::string& text);

  mutable std::mutex m_Mutex;
  std::vector<std::pair<Orvex::MessageLevel, std::string>> m_Messages;
  Orvex::ScopedMessageSink m_Scope;
};
} // namespace OrvexPython
