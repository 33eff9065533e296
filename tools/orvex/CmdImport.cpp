// orvex import: builds an .h5ebsd volume from a stack of .ang or .ctf scans.
//
// The scans are named on the command line (SCAN..., in slice order) or by a
// numbered pattern (--dir, --prefix, --width, --first, --last). Before the
// file is created every scan's header is read: scans that cannot be read, or
// that mix the two formats, are refused with nothing written. The volume
// values at the root come from those headers (largest slice, steps of the
// first slice) and the options; then the slices are imported in order, with
// one progress line per slice on standard error.
#include <fcntl.h>    // open
#include <sys/stat.h> // lstat, chmod
#include <unistd.h>   // unlink, close, access, geteuid

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "H5Support/H5Utilities.h"
#include "common/MessageSink.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdRootValues.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/HKL/H5CtfImporter.h"
#include "ebsd/TSL/AngGrid.h"
#include "ebsd/TSL/AngReader.h"
#include "ebsd/TSL/H5AngImporter.h"
#include "ebsd/Utilities/AngDirectoryPatterns.h"
#include "ebsd/Utilities/EbsdFileInfo.h"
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

enum class Format
{
  Ang,
  Ctf,
  Unknown
};

Format formatOf(const std::string& path)
{
  std::string ext = EbsdFileInfo::extension(path);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if(ext == Ebsd::Ang::FileExt)
  {
    return Format::Ang;
  }
  if(ext == Ebsd::Ctf::FileExt)
  {
    return Format::Ctf;
  }
  return Format::Unknown;
}

// Dimensions and steps of one scan as its slice stores them, from its
// header; a hexagonal .ang grid is stored as its square image.
struct SliceHeader
{
  int xPoints = 0;
  int yPoints = 0;
  float xStep = 0.0f;
  float yStep = 0.0f;
  bool hexagonal = false;
  int oddCols = 0; // a hexagonal grid's rows
  int evenCols = 0;
};

// Reads the header of one scan. The reader's messages are kept and printed
// only when the header is refused (the import reads the scan again and says
// then what there is to say about it); a grid that the header does not give
// is named in reason.
bool readSliceHeader(Format format, const std::string& path, SliceHeader& header, std::string& reason)
{
  std::vector<std::pair<Orvex::MessageLevel, std::string>> messages;
  const Orvex::MessageSink keep = [&messages](Orvex::MessageLevel level, const std::string& text) {
    messages.emplace_back(level, text);
  };
  bool readable = false;
  if(format == Format::Ang)
  {
    AngReader reader;
    reader.setMessageSink(keep);
    reader.setFileName(path);
    if(reader.readHeaderOnly() >= 0)
    {
      const AngGridSize grid = reader.getGridSize();
      if(grid.usable())
      {
        header = {grid.imageCols,
                  grid.rows,
                  static_cast<float>(grid.imageXStep(reader.getXStep())),
                  reader.getYStep(),
                  grid.hexagonal,
                  grid.oddCols,
                  grid.evenCols};
      }
      else
      {
        reason = grid.code == AngGridSize::NoRows        ? "NROWS is missing or not positive"
                 : grid.code == AngGridSize::UnknownGrid ? "GRID is neither SqrGrid nor HexGrid"
                                                         : "NCOLS_ODD " + std::to_string(reader.getNumOddCols()) +
                                                               " and NCOLS_EVEN " +
                                                               std::to_string(reader.getNumEvenCols()) +
                                                               " make no " +
                                                               (grid.hexagonal ? "hexagonal" : "square") + " grid";
      }
    }
  }
  else
  {
    CtfReader reader;
    reader.setMessageSink(keep);
    reader.setFileName(path);
    if(reader.readHeaderOnly() >= 0)
    {
      header = {reader.getXCells(), reader.getYCells(), reader.getXStep(), reader.getYStep(), false, 0, 0};
    }
  }
  readable = reason.empty() && header.xPoints > 0 && header.yPoints > 0;
  if(!readable)
  {
    for(const auto& message : messages)
    {
      Orvex::writeToStandardError(message.first, message.second);
    }
  }
  return readable;
}

// An importer that keeps its progress messages for the failure report
// instead of printing them.
template <typename Base>
class ReportingImporter : public Base
{
public:
  void progressMessage(const std::string& message, int /*progress*/) override { m_LastMessage = message; }
  std::string lastMessage() const { return m_LastMessage; }

private:
  std::string m_LastMessage;
};

// Takes an output file that --force replaces out of the way without making
// the import wait while the file system frees its storage. Creating the
// volume over the old file truncates it, which for a file of some hundred
// MB takes tens of milliseconds, and longer while the kernel is still writing
// the old file back. Instead the old name is removed at once (the file is
// held open, so that only the name goes) and the file is closed, which frees
// its storage, on a thread of its own while the scans are read. Only a plain
// file of this user with one name that may be written is taken this way; a
// symbolic link, a file with other names or one of another owner is left to
// the create, which truncates it as before. The new file gets the permission
// bits of the old one.
class OldOutputRemoval
{
public:
  OldOutputRemoval() = default;
  OldOutputRemoval(const OldOutputRemoval&) = delete;
  OldOutputRemoval& operator=(const OldOutputRemoval&) = delete;
  ~OldOutputRemoval()
  {
    if(m_Closer.joinable())
    {
      m_Closer.join();
    }
  }

  // Removes the name path when it is such a file; false leaves everything as
  // it was.
  bool start(const std::string& path)
  {
    struct stat info{};
    if(::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
       info.st_uid != ::geteuid() || ::access(path.c_str(), W_OK) != 0)
    {
      return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if(fd < 0)
    {
      return false;
    }
    struct stat opened{};
    if(::fstat(fd, &opened) != 0 || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev ||
       ::unlink(path.c_str()) != 0)
    {
      ::close(fd);
      return false;
    }
    m_Mode = info.st_mode & 07777;
    try
    {
      m_Closer = std::thread([fd] { ::close(fd); });
    }
    catch(const std::system_error&)
    {
      ::close(fd); // no thread to be had: the storage is freed here instead
    }
    return true;
  }

  // Gives the file created at path the permission bits of the old one.
  void keepMode(const std::string& path) const { (void)::chmod(path.c_str(), m_Mode); }

private:
  std::thread m_Closer;
  mode_t m_Mode = 0;
};

std::string trimmed(std::string text)
{
  while(!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
  {
    text.pop_back();
  }
  return text;
}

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
  if(static_cast<int64_t>(a.zStart) + static_cast<int64_t>(scans.size()) - 1 > INT32_MAX)
  {
    std::cerr << "orvex import: the slice indices would pass " << INT32_MAX << std::endl;
    return ExitUsage;
  }
  if(!std::isfinite(a.zResolution))
  {
    std::cerr << "orvex import: --z-resolution must be a finite number" << std::endl;
    return ExitUsage;
  }

  // Everything is checked before the file is created.
  const Format format = formatOf(scans.front());
  for(const std::string& scan : scans)
  {
    const Format f = formatOf(scan);
    if(f == Format::Unknown)
    {
      std::cerr << "orvex import: " << scan << " is neither a .ang nor a .ctf scan" << std::endl;
      return ExitRejected;
    }
    if(f != format)
    {
      std::cerr << "orvex import: the scans mix .ang and .ctf files (" << scans.front() << ", " << scan
                << "); a volume holds one format. Nothing was written." << std::endl;
      return ExitRejected;
    }
  }
  if(EbsdFileInfo::exists(a.output) && !a.force)
  {
    std::cerr << "orvex import: " << a.output << " exists; give --force to replace it" << std::endl;
    return ExitRejected;
  }
  H5EbsdRootValues root;
  std::vector<SliceHeader> headers(scans.size());
  for(size_t i = 0; i < scans.size(); ++i)
  {
    SliceHeader& header = headers[i];
    std::string reason;
    const bool readable = readSliceHeader(format, scans[i], header, reason);
    if(!readable)
    {
      std::cerr << "orvex import: slice " << i + 1 << " of " << scans.size() << ": the header of " << scans[i]
                << " cannot be read" << (reason.empty() ? "" : " (" + reason + ")") << ". Nothing was written."
                << std::endl;
      return ExitRejected;
    }
    if(i == 0)
    {
      root.xResolution = header.xStep;
      root.yResolution = header.yStep;
    }
    root.xPoints = std::max(root.xPoints, header.xPoints);
    root.yPoints = std::max(root.yPoints, header.yPoints);
  }
  root.zStartIndex = a.zStart;
  root.zEndIndex = a.zStart + static_cast<int>(scans.size()) - 1;
  root.zResolution = a.zResolution;
  root.stackingOrder = a.stacking == "high-to-low" ? Ebsd::HighToLow : Ebsd::LowToHigh;
  root.rotateSlice = a.rotateSlice;
  root.reorderArray = a.reorderArray;
  root.alignEulers = a.alignEulers;
  root.manufacturer = format == Format::Ang ? Ebsd::Ang::Manufacturer : Ebsd::Ctf::Manufacturer;

  OldOutputRemoval oldOutput;
  const bool replaced = a.force && oldOutput.start(a.output);
  hid_t fileId = Orvex::H5Utilities::createFile(a.output);
  if(fileId < 0)
  {
    std::cerr << "orvex import: " << a.output << " cannot be created" << std::endl;
    return ExitRejected;
  }
  if(replaced)
  {
    oldOutput.keepMode(a.output);
  }
  if(root.write(fileId) < 0)
  {
    Orvex::H5Utilities::closeFile(fileId);
    std::cerr << "orvex import: the volume values cannot be written to " << a.output << std::endl;
    return ExitRejected;
  }

  std::unique_ptr<EbsdImporter> importer;
  std::function<std::string()> lastMessage;
  if(format == Format::Ang)
  {
    auto* ang = new ReportingImporter<H5AngImporter>();
    lastMessage = [ang]() { return ang->lastMessage(); };
    importer.reset(ang);
  }
  else
  {
    auto* ctf = new ReportingImporter<H5CtfImporter>();
    lastMessage = [ctf]() { return ctf->lastMessage(); };
    importer.reset(ctf);
  }

  importer->setNumThreads(a.threads);
  for(size_t i = 0; i < scans.size(); ++i)
  {
    const int z = a.zStart + static_cast<int>(i);
    std::cerr << "slice " << i + 1 << " of " << scans.size() << ": " << scans[i] << std::endl;
    if(headers[i].hexagonal)
    {
      const SliceHeader& h = headers[i];
      std::cerr << "slice " << i + 1 << " of " << scans.size() << ": the hexagonal grid (rows of " << h.oddCols
                << " and " << h.evenCols << " points, " << h.yPoints << " rows) is stored as a square grid of "
                << h.xPoints << " x " << h.yPoints << " points, steps " << h.xStep << " x " << h.yStep << std::endl;
    }
    // The readers' own messages go to standard error with the progress.
    const int imported = importer->importFile(fileId, z, scans[i]);
    if(imported < 0)
    {
      std::string reason = importer->getErrorMessage();
      if(reason.empty())
      {
        reason = lastMessage();
      }
      Orvex::H5Utilities::closeFile(fileId);
      std::cerr << "orvex import: slice " << i + 1 << " of " << scans.size() << " (" << scans[i]
                << ", z index " << z << ") failed: " << trimmed(reason) << std::endl;
      if(i == 0)
      {
        std::cerr << "orvex import: " << a.output << " holds no slice." << std::endl;
      }
      else
      {
        std::cerr << "orvex import: " << a.output << " holds the " << i << " slice" << (i == 1 ? "" : "s")
                  << " before it (z index " << a.zStart << " to " << z - 1 << "); its ZEndIndex still names "
                  << root.zEndIndex << "." << std::endl;
      }
      return ExitRejected;
    }
  }
  if(Orvex::H5Utilities::closeFile(fileId) < 0)
  {
    std::cerr << "orvex import: " << a.output << " could not be closed" << std::endl;
    return ExitRejected;
  }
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
      "import", "Build an .h5ebsd volume from .ang or .ctf slices, named as SCAN... in slice order or by a numbered "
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
