#pragma once
#include <string>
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

// Adds --threads N to a command that reads scans: the threads that parse
// each scan, every hardware thread by default (0 also means every hardware
// thread; 1 parses on one thread). The results do not depend on it.
void addThreadsOption(CLI::App* cmd, int& threads);
// Adds --scan NAME: the scan of a file of several (ScanOpenOptions::scanName).
void addScanNameOption(CLI::App* cmd, std::string& scanName);

// orvex info FILE [--json]: header, phases, dimensions and column statistics.
void addInfoCommand(CLI::App& app, int& status);
// orvex generate --format ang|ctf --cols N --rows M ... OUT: a sample scan.
void addGenerateCommand(CLI::App& app, int& status);
// orvex import --output VOLUME.h5ebsd ... SCAN... (or a numbered pattern):
// builds an .h5ebsd volume from .ang or .ctf slices.
void addImportCommand(CLI::App& app, int& status);
// orvex volume VOLUME.h5ebsd [--filter "NAME>VALUE"]... [--json]: loads the
// whole volume and counts good voxels and voxels per phase.
void addVolumeCommand(CLI::App& app, int& status);
// orvex ipf SCAN OUT.png [--direction nd|rd|td] [--key] [--cubic] [--no-mask]
// [--unindexed-color R,G,B]: the scan's IPF map as a PNG picture.
void addIpfCommand(CLI::App& app, int& status);
// orvex grains SCAN|VOLUME [--threshold 10] [--min-size 1] ... : grain
// reconstruction, its summary, the grain table and maps.
void addGrainsCommand(CLI::App& app, int& status);
// orvex info VOLUME.h5ebsd [--json]: the volume values and the phases of the
// first slice; returns the exit status.
int runH5EbsdInfo(const std::string& path, bool json);
} // namespace orvex
