// orvex: EBSD scan files and .h5ebsd volumes from the command line.
#include <algorithm>
#include <exception>
#include <iostream>

#include "common/MessageSink.h"
#include "common/ParallelFor.h"
#include "tools/orvex/Command.h"

namespace orvex
{
void addThreadsOption(CLI::App* cmd, int& threads)
{
  threads = static_cast<int>(Orvex::allowedCpus());
  cmd->add_option("--threads", threads,
                  "Threads that parse each scan (default: every CPU this process may run on; 0 the same; 1 one thread)")
      ->check(CLI::Range(0, 4096))
      ->capture_default_str();
}

void addScanNameOption(CLI::App* cmd, std::string& scanName)
{
  cmd->add_option("--scan", scanName,
                  "The scan to read of a file that holds several (an EDAX OIM .h5: \"Scan 2\"; an .h5oina: its map "
                  "group); default the first");
}
} // namespace orvex

int main(int argc, char** argv)
{
  // The library's messages (readers, importers, HDF5 helpers) go to standard
  // error, so that standard output holds only what a command prints: the
  // summary, the JSON object.
  Orvex::setProcessMessageSink(Orvex::writeToStandardError);

  CLI::App app{"orvex: summarise and generate EBSD scan files (TSL .ang, HKL .ctf, Oxford .cpr/.crc and .h5oina, "
               "EDAX OIM .h5), build and load .h5ebsd "
               "volumes.\n"
               "Exit status: 0 success, 1 the file could not be read or written, 2 usage error.",
               "orvex"};
  app.require_subcommand(1, 1);
  app.fallthrough(false);

  int status = orvex::ExitSuccess;
  orvex::addInfoCommand(app, status);
  orvex::addGenerateCommand(app, status);
  orvex::addImportCommand(app, status);
  orvex::addVolumeCommand(app, status);
  orvex::addIpfCommand(app, status);
  orvex::addGrainsCommand(app, status);

  try
  {
    app.parse(argc, argv);
  }
  catch(const CLI::ParseError& e)
  {
    // --help answers 0; every other parse error is a usage error.
    return app.exit(e) == 0 ? orvex::ExitSuccess : orvex::ExitUsage;
  }
  catch(const std::exception& e)
  {
    std::cerr << "orvex: " << e.what() << std::endl;
    return orvex::ExitRejected;
  }
  return status;
}
