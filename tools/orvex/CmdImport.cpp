// orvex import: builds an .h5ebsd volume from a stack of .ang or .ctf scans.
//
// The scans are named on the command line (SCAN..., in slice order) or by a
// numbered pattern (--dir, --prefix, --width, --first, --last). Before the
// file is created every scan's header is read: scans that cannot be read, or
// that mix the two formats, are refused with nothing written. The volume
// values at the root come from those headers (largest slice, steps of the
// first slice) and the options; then the slices are imported in order, with
// one progress line per slice on standard error. The volume is written to a
// temporary file beside the output and takes the output's name only when it
// is complete (VolumeOutput).
#include <fcntl.h>    // open
#include <signal.h>   // sigaction
#include <stdlib.h>   // mkstemp, realpath
#include <sys/stat.h> // lstat, fchmod, umask
#include <unistd.h>   // unlink, close, fork

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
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

// The volume is written to a temporary file beside the output and renamed
// into place only when it is complete, so that an import that fails (a scan
// that cannot be imported, a full disk, a file-size limit) leaves what was
// there before: no file, or with --force the old file untouched. The new
// file gets the permission bits of the old one (or those a new file gets).
// When the output is a symbolic link, the file it names is replaced and the
// link stays. Another hard link of an old file keeps the old volume: the
// replacement is a new file under the output's name.
//
// The temporary file is removed again on every failure and when the import
// is interrupted (SIGINT, SIGTERM, SIGHUP).
class VolumeOutput
{
public:
  VolumeOutput() = default;
  VolumeOutput(const VolumeOutput&) = delete;
  VolumeOutput& operator=(const VolumeOutput&) = delete;
  ~VolumeOutput() { discard(); }

  // Makes the temporary file for output; false after a message when it
  // cannot be made.
  bool prepare(const std::string& output)
  {
    m_Target = output;
    struct stat info{};
    if(::lstat(output.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    {
      if(char* resolved = ::realpath(output.c_str(), nullptr))
      {
        m_Target = resolved;
        std::free(resolved);
      }
    }
    m_Existed = ::stat(m_Target.c_str(), &info) == 0;
    if(m_Existed)
    {
      m_Mode = info.st_mode & 07777;
    }
    else
    {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      m_Mode = 0666 & ~mask;
    }
    const std::string::size_type slash = m_Target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : m_Target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? m_Target : m_Target.substr(slash + 1);
    std::string pattern = dir + "." + base + ".importing-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if(fd < 0)
    {
      std::cerr << "orvex import: " << output << " cannot be created: no file can be made in "
                << (dir.empty() ? std::string(".") : dir) << " (" << std::strerror(errno) << ")" << std::endl;
      return false;
    }
    m_Temp = pattern;
    rememberForSignals(m_Temp);
    (void)::fchmod(fd, m_Mode);
    ::close(fd);
    return true;
  }

  const std::string& temporary() const { return m_Temp; }
  // What a failed import leaves, for its last message.
  std::string leftAsItWas(const std::string& output) const
  {
    return m_Existed ? output + " is as it was before." : output + " was not created.";
  }

  // Moves the complete volume into place; false after a message.
  bool commit(const std::string& output)
  {
    // The old file's storage is freed when its last name and descriptor go,
    // which for a volume of some hundred MB takes tens of milliseconds, and
    // longer while the kernel still writes it back. It is held open over
    // the rename, and its last descriptor is closed by a short-lived child
    // process, so that the import does not wait for it.
    const int old = m_Existed ? ::open(m_Target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    if(::rename(m_Temp.c_str(), m_Target.c_str()) != 0)
    {
      if(old >= 0)
      {
        ::close(old);
      }
      std::cerr << "orvex import: the volume cannot be moved into place as " << output << " ("
                << std::strerror(errno) << "). Nothing was written; " << leftAsItWas(output) << std::endl;
      discard();
      return false;
    }
    m_Temp.clear();
    rememberForSignals(m_Temp);
    if(old >= 0)
    {
      releaseInBackground(old);
    }
    return true;
  }

  // Removes the temporary file, if any.
  void discard()
  {
    if(!m_Temp.empty())
    {
      ::unlink(m_Temp.c_str());
      m_Temp.clear();
      rememberForSignals(m_Temp);
    }
  }

private:
  // Closes fd, the last reference to a replaced file, in a child process;
  // here when there can be none.
  static void releaseInBackground(int fd)
  {
    const pid_t child = ::fork();
    if(child == 0)
    {
      ::close(fd);
      ::_exit(0);
    }
    // The child holds the file now (or, without a child, this close frees it).
    ::close(fd);
  }

  // The temporary file's name where a signal handler can reach it.
  static char s_Pending[4096];

  static void onSignal(int signalNumber)
  {
    if(s_Pending[0] != '\0')
    {
      ::unlink(s_Pending);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
  }

  static void rememberForSignals(const std::string& path)
  {
    if(path.size() >= sizeof(s_Pending))
    {
      return;
    }
    // The first character last, so that a handler never sees half a name.
    s_Pending[0] = '\0';
    if(!path.empty())
    {
      std::memcpy(s_Pending + 1, path.c_str() + 1, path.size());
      s_Pending[0] = path[0];
      for(int sig : {SIGINT, SIGTERM, SIGHUP})
      {
        struct sigaction action{};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
      }
    }
  }

  std::string m_Target;
  std::string m_Temp;
  bool m_Existed = false;
  mode_t m_Mode = 0644;
};

char VolumeOutput::s_Pending[4096] = {0};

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

  VolumeOutput output;
  if(!output.prepare(a.output))
  {
    return ExitRejected;
  }
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::create(output.temporary());
  const hid_t fileId = file.get();
  if(!file.valid())
  {
    std::cerr << "orvex import: " << a.output << " cannot be created" << std::endl;
    return ExitRejected;
  }
  auto closeVolume = [&file]() { return file.close(); };
  if(root.write(fileId) < 0)
  {
    closeVolume();
    std::cerr << "orvex import: the volume values cannot be written to " << a.output << ". Nothing was written; "
              << output.leftAsItWas(a.output) << std::endl;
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
      closeVolume();
      std::cerr << "orvex import: slice " << i + 1 << " of " << scans.size() << " (" << scans[i]
                << ", z index " << z << ") failed: " << trimmed(reason) << std::endl;
      std::cerr << "orvex import: nothing was written; " << output.leftAsItWas(a.output) << std::endl;
      return ExitRejected;
    }
  }
  if(closeVolume() < 0)
  {
    std::cerr << "orvex import: the volume could not be written in full (is the disk full, or a file-size limit "
                 "reached?). Nothing was written; "
              << output.leftAsItWas(a.output) << std::endl;
    return ExitRejected;
  }
  if(!output.commit(a.output))
  {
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
