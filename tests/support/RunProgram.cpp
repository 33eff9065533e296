/*
 * Runs shell commands with both outputs sent to files that are read back afterwards, and captures
 * what in-process code prints through GoogleTest's capture functions.
 */
#include "tests/support/RunProgram.h"

#include "tests/support/TempDir.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

namespace OrvexTest
{
ProgramResult runProgram(const std::string& program, const std::string& args, const std::string& folder,
                         const std::string& workingDir)
{
  return runShell(quoted(program) + " " + args, folder, workingDir);
}

ProgramResult runShell(const std::string& script, const std::string& folder, const std::string& workingDir)
{
  const std::string out = folder + "/stdout.txt";
  const std::string err = folder + "/stderr.txt";
  std::string command;
  if(!workingDir.empty())
  {
    command = "cd " + quoted(workingDir) + " && ";
  }
  // The parentheses put the whole script under the redirections. These are opened after the cd, so
  // with a workingDir a relative folder would not be where slurp looks.
  command += "(" + script + ") >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
  const int raw = std::system(command.c_str());
  ProgramResult r;
  // -1 covers a failed system() and a shell that was itself ended by a signal.
  r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

CapturedOutput captureOutput(const std::function<void()>& body)
{
  // Text still buffered from earlier would otherwise land in the capture.
  std::cout.flush();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  // What body left in the buffers must arrive before the capture closes.
  std::cout.flush();
  std::fflush(stdout);
  CapturedOutput result;
  result.err = testing::internal::GetCapturedStderr();
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

std::string captureStdout(const std::function<void()>& body)
{
  std::cout.flush();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  std::cout.flush();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
} // namespace OrvexTest
