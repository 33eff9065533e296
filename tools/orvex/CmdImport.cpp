// orvex import: builds an .h5ebsd volume from a stack of scans of one format.
//
// The scans are named on the command line (SCAN..., in slice order) or by a
// numbered pattern (--dir, --prefix, --width, --first, --last). The library's
// stack importer (ebsd/ScanStackImport.h) checks every scan's header before
// the file is created and writes the volume to a temporary file that takes
// the output's name only when it is complete; this command prints one
// progress line per slice and the readers' messages on standard error, and
// its result on standard output.
#include <signal.h> // signal: SIGXFSZ

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageSink.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdRootValues.h"
#include "ebsd/ScanStackImport.h"
#include "ebsd/Utilities/AngDirectoryPatterns.h"
#include "tools/orvex/Command.h"

namespace orvex
{
namespace
{
struct ImportArgs
{
  std::string output;
  bool force = false;
  int zStart = 0;
  bool zStartGiven = false;
  float zResolution = 1.0f;
  std::string stacking = "low-to-high";
  bool rotateSlice = false;
  bool reorderArray = false;
  bool alignEulers = false;
  std::vector<std::string> scans;
  std::string dir;
  std::string prefix;
  std::string extension = "ang";
  int width = 0;
  int first = 0;
  int last = -1;
  int threads = 1;
};

int runImport(ImportArgs& a)
{
  const bool pattern = !a.dir.empty() || !a.prefix.empty();
  if(pattern == !a.scans.empty())
  {
    std::cerr << "orvex import: name the scans either as SCAN... or with --dir, --prefix, --width, --first and --last"
              << std::endl;
    return ExitUsage;
  }
  std::vector<std::string> scans = a.scans;
  if(pattern)
  {
    if(a.dir.empty() || a.last < a.first)
    {
      std::cerr << "orvex import: the pattern form needs --dir and --prefix, and --last not below --first" << std::endl;
      return ExitUsage;
    }
    AngDirectoryPatterns::Pointer names = AngDirectoryPatterns::New(a.dir, a.prefix, a.width);
    names->setExtension(a.extension);
    for(int64_t n = a.first; n <= a.last; ++n)
    {
      scans.push_back(names->generateFullPathAngFileName(static_cast<int>(n)));
    }
    if(!a.zStartGiven)
    {
      a.zStart = a.first;
    }
  }
  // A file-size limit makes a write fail with EFBIG instead of ending the
  // process: the import then says so and removes its temporary file.
  ::signal(SIGXFSZ, SIG_IGN);
  Ebsd::StackImportOptions options;
  options.zStart = a.zStart;
  options.zResolution = a.zResolution;
  options.stacking = a.stacking == "high-to-low" ? Ebsd::HighToLow : Ebsd::LowToHigh;
  options.rotateSlice = a.rotateSlice;
  options.reorderArray = a.reorderArray;
  options.alignEulers = a.alignEulers;
  options.threads = a.threads;
  options.replace = a.force;
  options.removeOnSignals = true;
  // The progress lines and the readers' messages go to standard error.
  options.progress = [](const std::string& line) { std::cerr << line << std::endl; };
  options.messages = Orvex::writeToStandardError;
  const Ebsd::StackImportResult result = Ebsd::importScanStack(scans, a.output, options);
  if(!result.ok)
  {
    for(const std::string& line : result.errors)
    {
      std::cerr << "orvex import: " << line << std::endl;
    }
    return result.badArguments ? ExitUsage : ExitRejected;
  }
  const H5EbsdRootValues& root = result.root;
  std::cout << "orvex import: wrote " << a.output << " (" << scans.size() << (scans.size() == 1 ? " slice" : " slices")
            << ", z index " << root.zStartIndex << " to " << root.zEndIndex << ", " << root.xPoints << " x "
            << root.yPoints << " points, " << root.manufacturer << ")" << std::endl;
  return ExitSuccess;
}
} // namespace

void addImportCommand(CLI::App& app, int& status)
{
  auto args = std::make_shared<ImportArgs>();
  CLI::App* cmd = app.add_subcommand(
      "import", "Build an .h5ebsd volume from scans of one format (.ang, .ctf, .cpr, .h5oina, EDAX .h5), named as SCAN... in slice order or by a numbered "
                "pattern (--dir, --prefix, --width, --first, --last).");
  cmd->add_option("--output", args->output, "The .h5ebsd file to write")->required();
  cmd->add_flag("--force", args->force, "Replace an existing output file");
  cmd->add_option_function<int>(
         "--z-start",
         [args](const int& v) {
           args->zStart = v;
           args->zStartGiven = true;
         },
         "Slice index of the first scan (default 0, or --first in the pattern form)");
  cmd->add_option("--z-resolution", args->zResolution, "Distance between slices")->capture_default_str();
  cmd->add_option("--stacking", args->stacking, "Stacking order of the slices")
      ->check(CLI::IsMember({"low-to-high", "high-to-low"}))
      ->capture_default_str();
  cmd->add_flag("--rotate-slice", args->rotateSlice, "Volume readers rotate each slice by a half turn");
  cmd->add_flag("--reorder-array", args->reorderArray, "Volume readers flip the rows of each slice");
  cmd->add_flag("--align-eulers", args->alignEulers, "Record that the Euler angles are to be aligned");
  cmd->add_option("--dir", args->dir, "Pattern form: folder of the scans");
  cmd->add_option("--prefix", args->prefix, "Pattern form: file name before the slice number");
  cmd->add_option("--width", args->width, "Pattern form: digits of the slice number (zero padded)")
      ->check(CLI::Range(0, 10));
  cmd->add_option("--first", args->first, "Pattern form: first slice number");
  cmd->add_option("--last", args->last, "Pattern form: last slice number");
  cmd->add_option("--extension", args->extension, "Pattern form: file extension")
      ->check(CLI::IsMember({"ang", "ctf"}))
      ->capture_default_str();
  addThreadsOption(cmd, args->threads);
  cmd->add_option("SCAN", args->scans, "Scan files in slice order");
  cmd->callback([args, &status]() { status = runImport(*args); });
}

} // namespace orvex
