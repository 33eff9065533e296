// orvex info: placeholder until the scan readers are part of the build.
#include <iostream>

#include "tools/orvex/Command.h"

namespace orvex
{
void addInfoCommand(CLI::App& app, int& status)
{
  CLI::App* cmd = app.add_subcommand("info", "Summarise a .ang or .ctf scan file");
  cmd->callback([&status]() {
    std::cerr << "orvex info: not available in this build" << std::endl;
    status = ExitRejected;
  });
}
} // namespace orvex
