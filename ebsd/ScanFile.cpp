/*
 * Finds the format of a scan file, reads it with that format's reader and keeps the result behind
 * accessors that do not depend on the format. openScan first settles the format and refuses paths
 * that are not regular files, then sets up and runs the reader, and only after a result of zero or
 * more asks the format for geometry, columns and phases. The reader stays inside the OpenedScan,
 * which passes column requests on only while the status is Read. Messages go to a mutex-guarded
 * store shared by the scan and the reader's sink.
 */
#include "ebsd/ScanFile.h"

#include <fcntl.h>    // open
#include <sys/stat.h> // stat: the regular-file check
#include <unistd.h>   // read, close

#include <algorithm>
#include <cctype>
#include <mutex>

#include "ebsd/Utilities/EbsdFileInfo.h"

namespace Ebsd
{
std::string lowerCaseExtension(const std::string& path)
{
  std::string ext = EbsdFileInfo::extension(path);
  // tolower is defined only for unsigned char values and EOF, so the lambda takes unsigned char; a
  // byte above 127 in a signed char would arrive as a negative number.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

namespace
{
// Up to ScanFormat::SniffBytes of the file's first bytes; empty when it is
// no regular file or cannot be read.
std::string fileHead(const std::string& path)
{
  struct stat st{};
  if(::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
  {
    return std::string();
  }
  // O_NONBLOCK keeps open from waiting for a writer if the path has become a FIFO since the stat
  // above.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if(fd < 0)
  {
    return std::string();
  }
  std::string head(ScanFormat::SniffBytes, '\0');
  size_t got = 0;
  // read may return fewer bytes than asked, so it is repeated until the buffer is full. End of
  // file or an error ends the loop, and the bytes read so far are kept.
  while(got < head.size())
  {
    const ssize_t n = ::read(fd, &head[got], head.size() - got);
    if(n <= 0)
    {
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  return head;
}
} // namespace

const ScanFormat* scanFormatOf(const std::string& path)
{
  const std::string ext = lowerCaseExtension(path);
  if(ext.empty())
  {
    return nullptr;
  }
  std::vector<const ScanFormat*> candidates;
  for(const ScanFormat* format : scanFormats())
  {
    const std::vector<std::string> extensions = format->extensions();
    if(std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
    {
      candidates.push_back(format);
    }
  }
  // With a single candidate the extension alone decides and the file is not touched, so even a
  // path that does not exist gets its format.
  if(candidates.size() <= 1)
  {
    return candidates.empty() ? nullptr : candidates.front();
  }
  const std::string head = fileHead(path);
  for(const ScanFormat* format : candidates)
  {
    if(format->claimsFile(path, head))
    {
      return format;
    }
  }
  // None claims the file: the first reader says what is wrong with it.
  return candidates.front();
}

std::string knownScanExtensions()
{
  std::string list;
  std::vector<std::string> listed;
  for(const ScanFormat* format : scanFormats())
  {
    for(const std::string& ext : format->extensions())
    {
      // An extension of several formats (.h5) is listed once.
      if(std::find(listed.begin(), listed.end(), ext) == listed.end())
      {
        // With the extensions ang, h5 and h5 again from another format, the result is ".ang, .h5":
        // the first entry gets only the dot, later ones the comma as well.
        listed.push_back(ext);
        list += (list.empty() ? "." : ", .") + ext;
      }
    }
  }
  return list;
}

//------------------------------------------------------------------------------
// The messages of one read; the reader's sink holds it, so that it outlives
// a move of the opened scan.
struct OpenedScan::MessageStore
{
  mutable std::mutex mutex;
  std::vector<std::pair<Orvex::MessageLevel, std::string>> list;
};

OpenedScan::~OpenedScan() = default;

std::string OpenedScan::formatName() const
{
  return m_Format != nullptr ? std::string(m_Format->name()) : std::string("scan");
}

std::vector<std::pair<Orvex::MessageLevel, std::string>> OpenedScan::messages() const
{
  if(!m_Messages)
  {
    return {};
  }
  // The list is copied while the lock is held, so the caller gets a snapshot that a later append
  // does not change.
  const std::lock_guard<std::mutex> lock(m_Messages->mutex);
  return m_Messages->list;
}

std::string OpenedScan::messageText() const
{
  std::string text;
  for(const auto& message : messages())
  {
    text += (text.empty() ? "" : "\n") + message.second;
  }
  return text;
}

size_t OpenedScan::numberOfPoints() const
{
  // A rejected file still has its reader, so a non-null pointer is not enough; ok() keeps the
  // counts of a failed read from being given out.
  return m_Reader && ok() ? m_Reader->getNumberOfElements() : 0;
}

size_t OpenedScan::pointsRead() const
{
  return m_Reader && ok() ? m_Reader->getNumberOfPointsRead() : 0;
}

void* OpenedScan::column(const std::string& name) const
{
  // An angle column name that was left empty ends here as null, which phi1() and its siblings then
  // return.
  return m_Reader && ok() && !name.empty() ? m_Reader->getPointerByName(name) : nullptr;
}

NumType OpenedScan::columnType(const std::string& name) const
{
  return m_Reader && ok() && !name.empty() ? m_Reader->getPointerType(name) : UnknownNumType;
}

void* OpenedScan::releaseColumn(const std::string& name)
{
  // m_Columns is left as it is, so columns() goes on listing a name whose data have been given up.
  return m_Reader && ok() && !name.empty() ? m_Format->releaseColumn(*m_Reader, name) : nullptr;
}

std::vector<unsigned char> OpenedScan::indexedPoints() const
{
  return m_Reader && ok() ? m_Format->indexedPoints(*m_Reader) : std::vector<unsigned char>();
}

//------------------------------------------------------------------------------
OpenedScan openScan(const std::string& path, const ScanOpenOptions& options)
{
  OpenedScan scan;
  scan.m_Path = path;
  scan.m_Messages = std::make_shared<OpenedScan::MessageStore>();
  scan.m_Format = scanFormatOf(path);
  if(scan.m_Format == nullptr)
  {
    scan.m_Status = OpenedScan::Status::UnknownType;
    scan.m_Code = -100;
    scan.m_Problem = "unknown file type (expected " + knownScanExtensions() + ")";
    return scan;
  }
  struct stat st{};
  // A failing stat is let through: a missing file goes on to the reader, whose result code then
  // decides.
  if(::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
  {
    scan.m_Status = OpenedScan::Status::NotRegularFile;
    scan.m_Code = -100;
    scan.m_Problem = "not a regular file";
    return scan;
  }

  scan.m_Reader = scan.m_Format->newReader(options);
  EbsdReader& reader = *scan.m_Reader;
  reader.setFileName(path);
  reader.setNumThreads(options.threads);
  applyOrigin(reader, options.origin);
  std::shared_ptr<OpenedScan::MessageStore> store = scan.m_Messages;
  const Orvex::MessageSink forward = options.messages;
  // The sink holds the store through a shared pointer and its own copy of the caller's sink. It
  // refers to neither scan nor options, since the scan may be moved and the options may be gone
  // while the reader still lives.
  reader.setMessageSink([store, forward](Orvex::MessageLevel level, const std::string& text) {
    {
      const std::lock_guard<std::mutex> lock(store->mutex);
      store->list.emplace_back(level, text);
    }
    // Forwarding happens after the lock is released, so a slow receiver does not hold up another
    // append.
    if(forward)
    {
      forward(level, text);
    }
    else
    {
      Orvex::sendMessage(nullptr, level, text);
    }
  });
  if(options.progress)
  {
    reader.setProgressCallback(options.progress);
  }
  scan.m_Code = options.headerOnly ? reader.readHeaderOnly() : reader.readFile();
  if(scan.m_Code < 0)
  {
    // The reader and the messages are kept for a rejected file, while geometry, columns and phases
    // stay at their defaults.
    scan.m_Status = OpenedScan::Status::Rejected;
    return scan;
  }
  scan.m_Status = OpenedScan::Status::Read;
  scan.m_Format->describe(reader, scan.m_Geometry, scan.m_Columns, scan.m_Angles);
  scan.m_Phases = scan.m_Format->phases(reader);
  return scan;
}
} // namespace Ebsd
