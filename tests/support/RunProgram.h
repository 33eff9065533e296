#pragma once
// Running a program of the build (the orvex tool) as a user runs it, with
// its standard output and standard error caught; and catching what a piece
// of code prints.

#include <functional>
#include <string>

namespace OrvexTest
{
struct ProgramResult
{
  int status = -1; // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program args` through the shell (args as a user types them, quoted
// by the caller), standard input from /dev/null, in workingDir when it is
// not empty; the two outputs go through files in folder.
ProgramResult runProgram(const std::string& program, const std::string& args, const std::string& folder,
                         const std::string& workingDir = std::string());
// The same for a shell script (several commands, a limit set before the
// program...): its whole output is caught.
ProgramResult runShell(const std::string& script, const std::string& folder,
                       const std::string& workingDir = std::string());

// Single quotes for the shell around text (which holds no single quote).
inline std::string quoted(const std::string& text)
{
  return "'" + text + "'";
}

struct CapturedOutput
{
  std::string out;
  std::string err;
};

// Standard output and standard error of body (C and C++ streams both).
CapturedOutput captureOutput(const std::function<void()>& body);
// Standard output of body.
std::string captureStdout(const std::function<void()>& body);
} // namespace OrvexTest
