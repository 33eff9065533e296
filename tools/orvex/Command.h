#pragma once
// The commands of the orvex tool. Each command lives in a source file of its
// own (CmdInfo.cpp, CmdGenerate.cpp, ...) and is registered by one line in
// main.cpp: its add...Command function adds a subcommand to the application
// whose callback runs the command and stores its exit status.

#include <CLI/CLI.hpp>

namespace orvex
{
// Exit status of every command.
enum ExitStatus
{
  ExitSuccess = 0, // done
  ExitRejected = 1, // the file could not be read, written or was rejected by its reader
  ExitUsage = 2     // wrong arguments
};

// orvex info FILE [--json]: header, phases, dimensions and column statistics.
void addInfoCommand(CLI::App& app, int& status);
// orvex generate --format ang|ctf --cols N --rows M ... OUT: a sample scan.
void addGenerateCommand(CLI::App& app, int& status);
} // namespace orvex
