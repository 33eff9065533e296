// orvex generate: writes a synthetic sample scan, or with --slices N a stack
// of N serial sections through one 3D grain structure, numbered as the
// pattern form of orvex import reads them.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <memory>
#include <string>

#include "ebsd/Utilities/AngDirectoryPatterns.h"
#include "tools/orvex/Command.h"
#include "tools/orvex/InstrumentScans.h"
#include "tools/orvex/SampleScan.h"

namespace orvex
{
namespace
{
// Turns the arguments of orvex generate into SampleScan options and writes either one scan or a
// numbered stack of slices. addGenerateCommand binds the options to a shared GenerateArgs, and its
// callback hands that to runGenerate once parsing is done. runGenerate settles format, container,
// steps and grid first, because its checks read them, and then writes one file or passes on to
// runGenerateSlices. The result goes back through the status reference; errors and progress go to
// standard error, the closing summary to standard output.
struct GenerateArgs
{
  // Filled from two sides: CLI11 writes some members directly, runGenerate derives others (format,
  // xStep, yStep, hexGrid) from the fields below.
  Orvex::SampleScan::Options options;
  std::string format;
  // A complete file path for one scan, but a path prefix without number or extension when slices
  // are written.
  std::string out;
  float step = 0.5f;
  std::string grid = "sqr";
  Orvex::SampleScan::Container container = Orvex::SampleScan::Container::Text;
};

// Writes slices 0 ... N-1 as OUT_PREFIX + the slice number zero padded to the
// digits of N-1 + the extension, then prints the import command that reads
// them back.
int runGenerateSlices(GenerateArgs& args)
{
  // A reference, so the slice number set in the loop changes the caller's options too.
  Orvex::SampleScan::Options& o = args.options;
  const std::string extension = Orvex::SampleScan::extensionOf(args.container, o.format);
  const size_t slash = args.out.rfind('/');
  // Splits OUT at its last slash: "a/b/s" gives directory "a/b" and prefix "s", plain "s" gives
  // "." and "s". "/s" needs its own case, since the text before the slash is empty there.
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : args.out.substr(0, slash));
  const std::string prefix = slash == std::string::npos ? args.out : args.out.substr(slash + 1);
  // Digits of the last number, not of the count: 10 slices end at 9 and need width 1, 11 slices
  // end at 10 and need width 2.
  const int width = static_cast<int>(std::to_string(o.slices - 1).size());
  AngDirectoryPatterns::Pointer names = AngDirectoryPatterns::New(dir == "/" ? "" : dir, prefix, width);
  names->setExtension(extension);
  std::error_code madeDir;
  // The overload with an error code does not throw, and a directory that already exists is no
  // error to it.
  std::filesystem::create_directories(dir, madeDir); // a failure shows when the first slice is written
  // One generator per slice shares nothing but the options; the 3D seed
  // table is small (a few thousand cells).
  for(int k = 0; k < o.slices; ++k)
  {
    // The slice number is the one option that changes between the files. Seed, size and slice
    // count stay the same, which the slices need to belong to one structure.
    o.slice = k;
    const std::string path = names->generateFullPathAngFileName(k);
    std::string error;
    if(!Orvex::SampleScan::writeScanFile(o, args.container, path, error))
    {
      // Messages count slices from 1 while file names count from 0, so "slice 1 of 12" is the file
      // numbered 00.
      std::cerr << "orvex generate: slice " << k + 1 << " of " << o.slices << ": " << error << std::endl;
      // The first failure ends the run. Slices written before it stay on disk.
      return ExitRejected;
    }
    std::cerr << "slice " << k + 1 << " of " << o.slices << ": " << path << std::endl;
  }
  // The names come from the same generator that named the files, so summary and files agree. The
  // printed import command repeats directory, prefix, width and extension, with slices - 1 as the
  // last number.
  std::cout << "orvex generate: wrote " << o.slices << " slices " << names->generateFullPathAngFileName(0) << " to "
            << names->generateFullPathAngFileName(o.slices - 1) << " (" << args.format << ", " << o.cols << " x "
            << o.rows << " points each, " << o.phases << (o.phases == 1 ? " phase" : " phases") << ", seed "
            << o.seed << ")\n"
            << "import them with: orvex import --output VOLUME.h5ebsd --dir " << dir << " --prefix " << prefix
            << " --width " << width << " --first 0 --last " << o.slices - 1 << " --extension " << extension
            << std::endl;
  return ExitSuccess;
}

// Completes the options, refuses combinations that the single option checks cannot see, then
// writes. Wrong arguments give ExitUsage, a failed write gives ExitRejected.
int runGenerate(GenerateArgs& args)
{
  Orvex::SampleScan::Options& o = args.options;
  // Must come before the checks below: one format word decides both the container and the scan
  // format inside it.
  Orvex::SampleScan::containerOf(args.format, args.container, o.format);
  o.xStep = args.step;
  o.yStep = args.step;
  o.hexGrid = args.grid == "hex";
  // The format alone is not enough here, as cpr and h5oina also hold the ctf scan; the container
  // test limits decimal commas to the text file.
  if(o.decimalComma && (o.format != Orvex::SampleScan::Format::Ctf || args.container != Orvex::SampleScan::Container::Text))
  {
    std::cerr << "orvex generate: --decimal-comma applies to .ctf scans only" << std::endl;
    return ExitUsage;
  }
  // Compares with 10 rather than asking whether the option was given, so an explicit --ang-columns
  // 10 passes with every format.
  if(o.angColumns != 10 && o.format != Orvex::SampleScan::Format::Ang)
  {
    std::cerr << "orvex generate: --ang-columns applies to .ang scans only" << std::endl;
    return ExitUsage;
  }
  // Runs before the branch on slices, so a stack is checked once, before its first file is
  // written.
  std::string error = Orvex::SampleScan::validate(o);
  if(!error.empty())
  {
    std::cerr << "orvex generate: " << error << std::endl;
    return ExitUsage;
  }
  // The option accepts no value below 1, so a count that is not positive means --slices was not
  // given.
  if(o.slices > 0)
  {
    return runGenerateSlices(args);
  }
  if(!Orvex::SampleScan::writeScanFile(o, args.container, args.out, error))
  {
    std::cerr << "orvex generate: " << error << std::endl;
    return ExitRejected;
  }
  std::cout << "orvex generate: wrote " << args.out << " (" << args.format << ", ";
  if(o.hexGrid)
  {
    // Without a positive evenCols the rows between have one point fewer than cols, but at least
    // one: 50 gives 49, and 1 gives max(1, 0) = 1.
    std::cout << "hexagonal grid, " << o.rows << " rows of " << o.cols << " and " << (o.evenCols > 0 ? o.evenCols : std::max(1, o.cols - 1))
              << " points, ";
  }
  else
  {
    std::cout << o.cols << " x " << o.rows << " points, ";
  }
  std::cout << o.phases << (o.phases == 1 ? " phase" : " phases") << ", seed " << o.seed << ")"
            << std::endl;
  return ExitSuccess;
}
} // namespace

void addGenerateCommand(CLI::App& app, int& status)
{
  // Shared ownership, because CLI11 keeps references to these fields and parses after this
  // function has returned. The callbacks capture the pointer by value and so keep the fields
  // alive.
  auto args = std::make_shared<GenerateArgs>();
  CLI::App* cmd = app.add_subcommand("generate",
                                     "Write a synthetic but realistic sample scan: a Voronoi-like grain map with one "
                                     "random orientation per grain, quality values that drop at grain boundaries, "
                                     "and instrument-style headers. The same options give the same file.");
  cmd->add_option("--format", args->format,
                  "File format: ang (TSL, radians) or ctf (HKL, degrees); cpr (Oxford binary: OUT.cpr and the .crc "
                  "beside it) or h5oina (Oxford HDF5), both holding the ctf scan; edax-h5 (EDAX OIM HDF5 .h5, the ang scan)")
      ->required()
      ->check(CLI::IsMember({"ang", "ctf", "cpr", "h5oina", "edax-h5"}));
  cmd->add_option("--cols", args->options.cols, "Points per row")
      ->required()
      ->check(CLI::Range(1, Orvex::SampleScan::MaxDimension));
  cmd->add_option("--rows", args->options.rows, "Number of rows")
      ->required()
      ->check(CLI::Range(1, Orvex::SampleScan::MaxDimension));
  cmd->add_option("--phases", args->options.phases, "Number of phases, 1 or 2")
      ->check(CLI::Range(1, 2))
      ->capture_default_str();
  cmd->add_option("--seed", args->options.seed, "Random seed")->capture_default_str();
  cmd->add_option("--step", args->step, "Step between points in micrometres (x and y)")
      ->check(CLI::Range(1.0e-6, 1.0e5))
      ->capture_default_str();
  cmd->add_option("--grain-size", args->options.grainSize, "Mean grain diameter in points (0: automatic)")
      ->check(CLI::Range(0, Orvex::SampleScan::MaxDimension))
      ->capture_default_str();
  cmd->add_option("--ang-columns", args->options.angColumns, "Data columns of a .ang scan: 8, 9 or 10")
      ->check(CLI::Range(8, 10))
      ->capture_default_str();
  cmd->add_option("--grid", args->grid,
                  "Grid of a .ang scan: sqr, or hex as TSL instruments scan it (GRID: HexGrid; --cols points on rows "
                  "0, 2, ..., --even-cols on the rows between, shifted by half a step; YSTEP = step * sqrt(3) / 2)")
      ->check(CLI::IsMember({"sqr", "hex"}))
      ->capture_default_str();
  cmd->add_option("--even-cols", args->options.evenCols,
                  "Hexagonal grid: points of rows 1, 3, ... (default --cols - 1, at least 1)")
      ->check(CLI::Range(1, Orvex::SampleScan::MaxDimension));
  // The flag switches something off, so a function stores false instead of binding the member,
  // which would become true.
  cmd->add_flag_function(
      "--no-grid-size", [args](int64_t) { args->options.gridSize = false; },
      "A .ang header as older exports write it: the GRID line but no XSTEP, YSTEP, NCOLS_ODD, NCOLS_EVEN or NROWS");
  cmd->add_option("--slices", args->options.slices,
                  "Write this many consistent slices of one 3D grain structure (grains continue from slice to slice) "
                  "as OUT0.ang, OUT1.ang, ... (numbers zero padded to the digits of the last), for orvex import's "
                  "pattern form")
      ->check(CLI::Range(1, Orvex::SampleScan::MaxSlices));
  cmd->add_option("--twins", args->options.twins,
                  "Share of the grains (0 to 1) drawn as annealing twins: Sigma 3 (60 degrees about <111>) of the "
                  "cubic grain beside them, as in annealed fcc metals")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  cmd->add_option("--orientation-spread", args->options.orientationSpread,
                  "Degrees the lattice of the most deformed grains turns from the grain's centre to one grain size away "
                  "(each grain a random share of it: orientation gradients, KAM, GROD); 0, the default, gives each "
                  "grain one orientation")
      ->check(CLI::Range(0.0, 30.0))
      ->capture_default_str();
  cmd->add_flag("--crlf", args->options.crlf, "Windows line ends (CR LF)");
  cmd->add_flag("--decimal-comma", args->options.decimalComma, "Decimal commas (.ctf only)");
  cmd->add_flag("--unindexed", args->options.unindexed,
                ".ang: points near grain boundaries that could not be indexed (confidence index -1, Euler angles "
                "4 pi), where .ctf scans always have phase 0");
  cmd->add_option("OUT", args->out, "Output file (with --slices: the path prefix of the slice files)")->required();
  // Runs when the subcommand has been parsed, after the checks on its options. The caller's status
  // variable must still exist then, as it is captured by reference.
  cmd->callback([args, &status]() { status = runGenerate(*args); });
}

} // namespace orvex
