#pragma once
// The message channel of the EBSD library and the HDF5 helpers. Every
// diagnostic line they produce (a file that cannot be opened, a short data
// line, an HDF5 call that failed, an importer's progress) is handed to a
// message sink as one text with its level; the text carries no final line end.
//
// Which sink receives a message, first match wins:
//   1. the sink set on the object that reports it (EbsdReader,
//      EbsdImporter, H5EbsdVolumeInfo and their subclasses: setMessageSink);
//   2. the innermost ScopedMessageSink alive on the reporting thread;
//   3. the process-wide sink (setProcessMessageSink);
//   4. writeToStandardOutput: the text and a line end on std::cout, which is
//      what the library printed before it had sinks.
// The HDF5 helpers report through 2 to 4 only.
//
// A sink may be called from any thread that runs library code (the readers
// report from the thread that called them), so a process-wide sink must be
// safe to call from several threads. Sinks must not throw into the library:
// readers and helpers report by result code, never by exception.

#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace Orvex
{
enum class MessageLevel
{
  Info,    // progress and notes; nothing is wrong
  Warning, // the operation goes on, but something in the input was off
  Error    // the reason an operation fails
};

// "info", "warning" or "error".
const char* messageLevelName(MessageLevel level);

using MessageSink = std::function<void(MessageLevel level, const std::string& text)>;

// The default: text and a line end on std::cout (flushed), whatever the level.
void writeToStandardOutput(MessageLevel level, const std::string& text);
// Text and a line end on std::cerr, whatever the level.
void writeToStandardError(MessageLevel level, const std::string& text);

// Sets the sink of every message that no object or scope takes; an empty
// sink restores writeToStandardOutput. Returns the sink it replaces (empty
// when that was the default).
MessageSink setProcessMessageSink(MessageSink sink);

// Hands text to objectSink when it is set, otherwise to the sink the order
// above gives.
void sendMessage(const MessageSink* objectSink, MessageLevel level, const std::string& text);

// Routes the messages of the calling thread that no object's own sink takes
// to sink while it lives (nested scopes: the innermost wins; an empty sink
// passes messages on to the enclosing scope or the process sink). Messages
// of threads the library starts itself are not covered: set the sink on the
// object (EbsdReader::setMessageSink) when a read runs on several threads.
class ScopedMessageSink
{
public:
  explicit ScopedMessageSink(MessageSink sink);
  ~ScopedMessageSink();

  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
  friend void sendMessage(const MessageSink*, MessageLevel, const std::string&);
  MessageSink m_Sink;
  ScopedMessageSink* m_Outer;
};

// One message, built with << like a stream line and sent when the statement
// ends: reportError() << "Could not open " << name;
// Numbers are written in the classic "C" format whatever the global locale.
class MessageLine
{
public:
  explicit MessageLine(MessageLevel level, const MessageSink* objectSink = nullptr);
  ~MessageLine();

  template <typename T>
  MessageLine& operator<<(const T& value)
  {
    m_Text << value;
    return *this;
  }

  MessageLine(const MessageLine&) = delete;
  MessageLine& operator=(const MessageLine&) = delete;

private:
  MessageLevel m_Level;
  const MessageSink* m_ObjectSink;
  std::ostringstream m_Text;
};

// A message of code that belongs to no object (the HDF5 helpers, the path
// utilities).
inline MessageLine reportError() { return MessageLine(MessageLevel::Error); }
inline MessageLine reportWarning() { return MessageLine(MessageLevel::Warning); }
inline MessageLine reportInfo() { return MessageLine(MessageLevel::Info); }

// The object side: a class that reports holds one of these (setMessageSink,
// getMessageSink) and builds its lines with reportError() & co.
class MessageReporter
{
public:
  // Sets the sink of this object's messages; empty (the default) leaves
  // them to the thread's scoped sink or the process sink.
  void setMessageSink(MessageSink sink) { m_MessageSink = std::move(sink); }
  const MessageSink& getMessageSink() const { return m_MessageSink; }

  MessageLine reportError() const { return MessageLine(MessageLevel::Error, &m_MessageSink); }
  MessageLine reportWarning() const { return MessageLine(MessageLevel::Warning, &m_MessageSink); }
  MessageLine reportInfo() const { return MessageLine(MessageLevel::Info, &m_MessageSink); }

protected:
  MessageReporter() = default;
  ~MessageReporter() = default;
  MessageReporter(const MessageReporter&) = default;
  MessageReporter& operator=(const MessageReporter&) = default;

private:
  MessageSink m_MessageSink;
};
} // namespace Orvex
