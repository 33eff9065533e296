/*
 * Finds the sink for each message and calls it on the reporting thread. A MessageLine collects
 * text and passes it to sendMessage from its destructor. The process sink is shared and guarded by
 * a mutex, while the scopes form a linked list for each thread and need no lock.
 */
#include "common/MessageSink.h"

#include <iostream>
#include <locale>
#include <memory>
#include <mutex>
#include <utility>

namespace Orvex
{
namespace
{
std::mutex& processSinkMutex()
{
  // Built on first use, so messages sent during static initialisation find it ready.
  static std::mutex mutex;
  return mutex;
}

// Held by shared pointer so that a message being sent keeps the sink alive
// while another thread replaces it.
std::shared_ptr<const MessageSink>& processSink()
{
  static std::shared_ptr<const MessageSink> sink;
  return sink;
}

thread_local ScopedMessageSink* t_InnermostScope = nullptr;
} // namespace

const char* messageLevelName(MessageLevel level)
{
  switch(level)
  {
  case MessageLevel::Info:
    return "info";
  case MessageLevel::Warning:
    return "warning";
  case MessageLevel::Error:
    return "error";
  }
  return "error";
}

void writeToStandardOutput(MessageLevel, const std::string& text)
{
  std::cout << text << std::endl;
}

void writeToStandardError(MessageLevel, const std::string& text)
{
  std::cerr << text << std::endl;
}

MessageSink setProcessMessageSink(MessageSink sink)
{
  std::shared_ptr<const MessageSink> next;
  if(sink)
  {
    next = std::make_shared<const MessageSink>(std::move(sink));
  }
  std::shared_ptr<const MessageSink> previous;
  {
    std::lock_guard<std::mutex> lock(processSinkMutex());
    // Only the swap is locked. The old sink is copied and released afterwards, so code it runs
    // then may send messages without a deadlock.
    previous = std::exchange(processSink(), std::move(next));
  }
  return previous ? *previous : MessageSink();
}

void sendMessage(const MessageSink* objectSink, MessageLevel level, const std::string& text)
{
  if(objectSink != nullptr && *objectSink)
  {
    (*objectSink)(level, text);
    return;
  }
  for(ScopedMessageSink* scope = t_InnermostScope; scope != nullptr; scope = scope->m_Outer)
  {
    if(scope->m_Sink)
    {
      scope->m_Sink(level, text);
      return;
    }
  }
  // The lock covers only the pointer copy, so a sink may itself send a message or replace the
  // process sink.
  std::shared_ptr<const MessageSink> sink;
  {
    std::lock_guard<std::mutex> lock(processSinkMutex());
    sink = processSink();
  }
  if(sink)
  {
    (*sink)(level, text);
    return;
  }
  writeToStandardOutput(level, text);
}

ScopedMessageSink::ScopedMessageSink(MessageSink sink)
: m_Sink(std::move(sink))
, m_Outer(t_InnermostScope)
{
  t_InnermostScope = this;
}

ScopedMessageSink::~ScopedMessageSink()
{
  // Scopes must end in reverse order of creation, on the thread that made them, or the list would
  // point at a dead scope.
  t_InnermostScope = m_Outer;
}

// Only the address of objectSink is kept, so that sink must outlive the line.
MessageLine::MessageLine(MessageLevel level, const MessageSink* objectSink)
: m_Level(level)
, m_ObjectSink(objectSink)
{
  m_Text.imbue(std::locale::classic());
}

MessageLine::~MessageLine()
{
  // A sink that throws must not leave a destructor: the library reports by
  // result code and its callers do not expect exceptions from a message.
  try
  {
    sendMessage(m_ObjectSink, m_Level, m_Text.str());
  }
  catch(...)
  {
  }
}
} // namespace Orvex
