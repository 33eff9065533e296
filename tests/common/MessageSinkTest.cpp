/*
 * Checks how reported text travels from a stream-style report call to a sink, and what is printed
 * when no sink takes it. Most tests install recording sinks that append to a local vector, send
 * messages, then compare who received them, or capture standard output for the default path. The
 * process-wide sink and the global locale are shared state that outlives a test body, so the
 * fixture resets the sink after each test and the locale test puts the old locale back itself. A
 * scoped sink acts only while its object lives, so the blocks around the scopes are part of what
 * is tested.
 */
#include "common/MessageSink.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <locale>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Orvex::MessageLevel;
using Orvex::MessageSink;

namespace
{
using OrvexTest::captureStdout;

struct Received
{
  std::string who;
  MessageLevel level;
  std::string text;
};

// The sink holds a reference to the vector but its own copy of the name, so the vector must
// outlive every message sent through the sink.
MessageSink recorder(std::vector<Received>& into, std::string who)
{
  return [&into, who](MessageLevel level, const std::string& text) { into.push_back({who, level, text}); };
}

// A reporting object, as the readers are.
class Reporter : public Orvex::MessageReporter
{
};

// Restores the default process sink when a test ends.
class MessageSinkTest : public testing::Test
{
protected:
  // Runs even when an ASSERT has returned early from the body, so no later test reports into a
  // sink whose vector is gone.
  void TearDown() override { Orvex::setProcessMessageSink(MessageSink()); }
};
} // namespace

TEST_F(MessageSinkTest, DefaultPrintsEachMessageAsOneLineOnStandardOutput)
{
  const std::string out = captureStdout([] {
    Orvex::reportError() << "Error Opening file '" << "a.h5" << "'";
    // Line breaks inside a message pass through unchanged; only one more is added at its end.
    Orvex::reportWarning() << "Premature End Of File reached.\n" << "f.ang" << "\nNumRows=" << 3;
    Orvex::reportInfo() << 50 << "% " << "done";
    Reporter r;
    r.reportError() << "x=" << 0.5f << " n=" << size_t(7);
  });
  EXPECT_EQ(out, "Error Opening file 'a.h5'\nPremature End Of File reached.\nf.ang\nNumRows=3\n50% done\nx=0.5 n=7\n");
}

// Which sink a message reaches: the object's, else the innermost scope of
// the thread, else the process-wide one, else standard output.
TEST_F(MessageSinkTest, ObjectThenScopeThenProcessThenStandardOutput)
{
  struct Case
  {
    bool object, scope, process;
    const char* expected; // "stdout" for the default
  };
  const Case cases[] = {
      {true, true, true, "object"},   {false, true, true, "scope"},   {false, false, true, "process"},
      {false, false, false, "stdout"}, {true, false, false, "object"}, {false, true, false, "scope"},
  };
  for(const Case& c : cases)
  {
    std::vector<Received> got;
    Reporter r;
    if(c.object)
    {
      r.setMessageSink(recorder(got, "object"));
    }
    // Set on every pass, also to an empty sink, because the sink of the pass before refers to a
    // vector that has been destroyed.
    Orvex::setProcessMessageSink(c.process ? recorder(got, "process") : MessageSink());
    std::string out;
    {
      // An empty scope stands for no scope here: in the "process" row the message must pass
      // through it.
      Orvex::ScopedMessageSink scope(c.scope ? recorder(got, "scope") : MessageSink());
      out = captureStdout([&] { r.reportWarning() << "text " << 1; });
    }
    if(std::string(c.expected) == "stdout")
    {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(out, "text 1\n");
    }
    else
    {
      // Stops before got[0] is read from an empty vector. A sink gets the text without the line
      // break that standard output adds.
      ASSERT_EQ(got.size(), 1u) << c.expected;
      EXPECT_EQ(got[0].who, c.expected);
      EXPECT_EQ(got[0].level, MessageLevel::Warning);
      EXPECT_EQ(got[0].text, "text 1");
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(MessageSinkTest, ScopesNestAndEndWithTheirBlock)
{
  std::vector<Received> got;
  {
    Orvex::ScopedMessageSink outer(recorder(got, "outer"));
    {
      Orvex::ScopedMessageSink inner(recorder(got, "inner"));
      Orvex::reportError() << "a";
      {
        // Braces are needed: with parentheses the line would declare a function and no scope would
        // be opened.
        Orvex::ScopedMessageSink passing{MessageSink()}; // empty: passes messages on
        Orvex::reportError() << "b";
      }
    }
    Orvex::reportError() << "c";
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].who, "inner");
  EXPECT_EQ(got[1].who, "inner");
  EXPECT_EQ(got[2].who, "outer");
  // Both scopes have ended and no process sink is set, so the last message is printed.
  EXPECT_EQ(captureStdout([] { Orvex::reportError() << "d"; }), "d\n");
}

// A scope covers its own thread only; other threads fall through to the
// process sink.
TEST_F(MessageSinkTest, ScopeIsPerThread)
{
  std::vector<Received> scoped;
  std::vector<Received> process;
  Orvex::setProcessMessageSink(recorder(process, "process"));
  Orvex::ScopedMessageSink scope(recorder(scoped, "scope"));
  std::thread other([] { Orvex::reportInfo() << "from another thread"; });
  // The recorder takes no lock; joining first makes the other thread's entry complete and visible
  // before it is read.
  other.join();
  Orvex::reportInfo() << "from this thread";
  ASSERT_EQ(process.size(), 1u);
  EXPECT_EQ(process[0].text, "from another thread");
  ASSERT_EQ(scoped.size(), 1u);
  EXPECT_EQ(scoped[0].text, "from this thread");
}

TEST_F(MessageSinkTest, SetProcessSinkGivesBackThePreviousOne)
{
  std::vector<Received> got;
  // An empty sink converts to false, which shows that the test started from the default.
  EXPECT_FALSE(Orvex::setProcessMessageSink(recorder(got, "first")));
  MessageSink previous = Orvex::setProcessMessageSink(recorder(got, "second"));
  ASSERT_TRUE(previous);
  // Calling the returned sink directly bypasses the routing, so "first" records this message
  // although "second" is now installed.
  previous(MessageLevel::Info, "direct");
  Orvex::reportInfo() << "routed";
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].who, "first");
  EXPECT_EQ(got[1].who, "second");
  Orvex::setProcessMessageSink(MessageSink());
  EXPECT_EQ(captureStdout([] { Orvex::reportInfo() << "default again"; }), "default again\n");
}

// A global C++ locale with a decimal comma and digit grouping changes
// neither the numbers of a message nor a throwing sink's caller.
TEST_F(MessageSinkTest, NumbersAreWrittenTheSameInEveryLocaleAndThrowsStayInTheSink)
{
  // Under this facet a plain stream would write 1234567 as 1.234.567 and 2.5 as 2,5.
  struct CommaPunct : std::numpunct<char>
  {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The new locale owns the facet and deletes it, so there is no matching delete here.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  std::vector<Received> got;
  Orvex::setProcessMessageSink(recorder(got, "process"));
  Orvex::reportError() << 1234567 << " " << 2.5 << " " << 0.25f;
  // Restored before the first ASSERT, which could otherwise return and leave the comma locale to
  // later tests.
  std::locale::global(previous);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "1234567 2.5 0.25");

  Orvex::setProcessMessageSink([](MessageLevel, const std::string&) { throw std::runtime_error("sink"); });
  EXPECT_NO_THROW(Orvex::reportError() << "dropped");
}
