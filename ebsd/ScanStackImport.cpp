#include "ebsd/ScanStackImport.h"

#include <fcntl.h>    // open
#include <signal.h>   // sigaction
#include <stdlib.h>   // mkstemp, realpath
#include <sys/stat.h> // lstat, fchmod, umask
#include <unistd.h>   // unlink, close, fork

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "H5Support/H5Utilities.h"
#include "ebsd/EbsdImporter.h"
#include "ebsd/ScanFile.h"
#include "ebsd/Utilities/EbsdFileInfo.h"

namespace Ebsd
{
namespace
{
// The output file of an import: a temporary file beside it, moved into place
// by commit (see ScanStackImport.h). Another hard link of an old file keeps
// the old volume: the replacement is a new file under the output's name.
class VolumeOutput
{
public:
  explicit VolumeOutput(bool removeOnSignals)
  : m_RemoveOnSignals(removeOnSignals)
  {
  }
  VolumeOutput(const VolumeOutput&) = delete;
  VolumeOutput& operator=(const VolumeOutput&) = delete;
  ~VolumeOutput() { discard(); }

  // Makes the temporary file for output; false with the reason in error.
  bool prepare(const std::string& output, std::string& error)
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
      error = output + " cannot be created: no file can be made in " + (dir.empty() ? std::string(".") : dir) +
              " (" + std::strerror(errno) + ")";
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

  // Moves the complete volume into place; false with the reason in error.
  bool commit(const std::string& output, std::string& error)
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
      error = "the volume cannot be moved into place as " + output + " (" + std::strerror(errno) +
              "). Nothing was written; " + leftAsItWas(output);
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

  void rememberForSignals(const std::string& path) const
  {
    if(!m_RemoveOnSignals || path.size() >= sizeof(s_Pending))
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

  bool m_RemoveOnSignals = false;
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

// "a .ang nor a .ctf", "a .ang", or "one of .ang, .ctf, .x": the formats a
// stack can be made of, for the refusal of another file.
std::string importableFormats()
{
  std::vector<std::string> names;
  for(const ScanFormat* format : scanFormats())
  {
    if(format->newImporter())
    {
      for(const std::string& ext : format->extensions())
      {
        // An extension of several formats (.h5) is named once.
        if(std::find(names.begin(), names.end(), "." + ext) == names.end())
        {
          names.push_back("." + ext);
        }
      }
    }
  }
  if(names.size() == 2)
  {
    return "neither a " + names[0] + " nor a " + names[1] + " scan";
  }
  std::string list;
  for(const std::string& name : names)
  {
    list += (list.empty() ? "" : ", ") + name;
  }
  return "not a scan of a format that can be imported (" + list + ")";
}

// Sends a kept message where options send messages.
void forward(const StackImportOptions& options, Orvex::MessageLevel level, const std::string& text)
{
  if(options.messages)
  {
    options.messages(level, text);
  }
  else
  {
    Orvex::sendMessage(nullptr, level, text);
  }
}

StackImportResult failure(std::string line, bool badArguments = false)
{
  StackImportResult result;
  result.badArguments = badArguments;
  result.errors.push_back(std::move(line));
  return result;
}
} // namespace

StackImportResult importScanStack(const std::vector<std::string>& scans, const std::string& output,
                                  const StackImportOptions& options)
{
  if(scans.empty())
  {
    return failure("no scans to import", true);
  }
  if(static_cast<int64_t>(options.zStart) + static_cast<int64_t>(scans.size()) - 1 > INT32_MAX)
  {
    return failure("the slice indices would pass " + std::to_string(INT32_MAX), true);
  }
  if(!std::isfinite(options.zResolution))
  {
    return failure("--z-resolution must be a finite number", true);
  }

  // Everything is checked before the file is created.
  const ScanFormat* format = scanFormatOf(scans.front());
  for(const std::string& scan : scans)
  {
    const ScanFormat* f = scanFormatOf(scan);
    if(f == nullptr || !f->newImporter())
    {
      return failure(scan + " is " + importableFormats());
    }
    if(f != format)
    {
      return failure(std::string("the scans mix .") + format->name() + " and ." + f->name() + " files (" +
                     scans.front() + ", " + scan + "); a volume holds one format. Nothing was written.");
    }
  }
  if(EbsdFileInfo::exists(output) && !options.replace)
  {
    return failure(output + " exists; give --force to replace it");
  }
  H5EbsdRootValues root;
  std::vector<ScanGeometry> grids(scans.size());
  for(size_t i = 0; i < scans.size(); ++i)
  {
    // The reader's messages are kept and passed on only when the header is
    // refused: the import reads the scan again and says then what there is
    // to say about it.
    ScanOpenOptions open;
    open.headerOnly = true;
    open.hexGridAsSquare = false;
    open.messages = [](Orvex::MessageLevel, const std::string&) {};
    const OpenedScan header = openScan(scans[i], open);
    const ScanGeometry& grid = header.geometry();
    const bool readable = header.ok() && grid.gridProblem.empty() && grid.imageWidth > 0 && grid.imageHeight > 0;
    if(!readable)
    {
      for(const auto& message : header.messages())
      {
        forward(options, message.first, message.second);
      }
      const std::string reason = header.ok() ? grid.gridProblem : header.problem();
      return failure("slice " + std::to_string(i + 1) + " of " + std::to_string(scans.size()) + ": the header of " +
                     scans[i] + " cannot be read" + (reason.empty() ? "" : " (" + reason + ")") +
                     ". Nothing was written.");
    }
    // A slice without a phase makes a volume that no volume reader takes.
    if(header.phases().getPhases().empty())
    {
      return failure("slice " + std::to_string(i + 1) + " of " + std::to_string(scans.size()) + ": " + scans[i] +
                     " names no phase (its header has neither a phase block nor phase keys), and a volume needs "
                     "one. Nothing was written.");
    }
    grids[i] = grid;
    if(i == 0)
    {
      root.xResolution = grid.imageXStep;
      root.yResolution = grid.imageYStep;
    }
    root.xPoints = std::max(root.xPoints, grid.imageWidth);
    root.yPoints = std::max(root.yPoints, grid.imageHeight);
  }
  root.zStartIndex = options.zStart;
  root.zEndIndex = options.zStart + static_cast<int>(scans.size()) - 1;
  root.zResolution = options.zResolution;
  root.stackingOrder = options.stacking;
  root.rotateSlice = options.rotateSlice;
  root.reorderArray = options.reorderArray;
  root.alignEulers = options.alignEulers;
  root.manufacturer = format->manufacturer();

  VolumeOutput volume(options.removeOnSignals);
  std::string error;
  if(!volume.prepare(output, error))
  {
    return failure(error);
  }
  Orvex::H5ScopedFile file = Orvex::H5ScopedFile::create(volume.temporary());
  const hid_t fileId = file.get();
  if(!file.valid())
  {
    return failure(output + " cannot be created");
  }
  if(root.write(fileId) < 0)
  {
    file.close();
    return failure("the volume values cannot be written to " + output + ". Nothing was written; " +
                   volume.leftAsItWas(output));
  }

  std::unique_ptr<EbsdImporter> importer = format->newImporter();
  // The importer's progress messages are kept for the failure report; the
  // readers' messages go where options send them.
  std::string lastMessage;
  importer->setProgressCallback([&lastMessage](const std::string& message, int) { lastMessage = message; });
  if(options.messages)
  {
    importer->setMessageSink(options.messages);
  }
  importer->setNumThreads(options.threads);
  const std::string of = " of " + std::to_string(scans.size());
  for(size_t i = 0; i < scans.size(); ++i)
  {
    const int z = options.zStart + static_cast<int>(i);
    const std::string slice = "slice " + std::to_string(i + 1) + of;
    if(options.progress)
    {
      options.progress(slice + ": " + scans[i]);
      const ScanGeometry& g = grids[i];
      if(g.hexagonal)
      {
        std::ostringstream note;
        note << slice << ": the hexagonal grid (rows of " << g.oddCols << " and " << g.evenCols << " points, "
             << g.imageHeight << " rows) is stored as a square grid of " << g.imageWidth << " x " << g.imageHeight
             << " points, steps " << g.imageXStep << " x " << g.imageYStep;
        options.progress(note.str());
      }
    }
    lastMessage.clear();
    if(importer->importFile(fileId, z, scans[i]) < 0)
    {
      std::string reason = importer->getErrorMessage();
      if(reason.empty())
      {
        reason = lastMessage;
      }
      file.close();
      StackImportResult result = failure(slice + " (" + scans[i] + ", z index " + std::to_string(z) +
                                         ") failed: " + trimmed(reason));
      result.errors.push_back("nothing was written; " + volume.leftAsItWas(output));
      return result;
    }
  }
  if(file.close() < 0)
  {
    return failure("the volume could not be written in full (is the disk full, or a file-size limit reached?). "
                   "Nothing was written; " +
                   volume.leftAsItWas(output));
  }
  if(!volume.commit(output, error))
  {
    return failure(error);
  }
  StackImportResult result;
  result.ok = true;
  result.root = root;
  result.slices = scans.size();
  return result;
}
} // namespace Ebsd
