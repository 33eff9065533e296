#pragma once
// Helpers of the EBSD library tests: a temporary folder per test under the
// build tree, file writing, and capture of standard output.

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

namespace EbsdTest
{
// A folder of its own for the running test, and the output of code (the
// project's test-support library).
using OrvexTest::TempDir;
using OrvexTest::captureStdout;

// Replaces every "\n" by "\r\n".
inline std::string withCrlf(const std::string& text)
{
  std::string out;
  for(char c : text)
  {
    if(c == '\n')
    {
      out += '\r';
    }
    out += c;
  }
  return out;
}
} // namespace EbsdTest
