#pragma once
// A scan file opened by its name, for every front end (the orvex tool, the
// Python module): openScan picks the reader from the table of scan formats,
// reads the file and gives one view of what it read, whatever the format:
// the dimensions, the columns by name, the Euler angle and phase columns,
// the phases, the indexed mask, the reader's result code and its messages.
//
// The table of formats (scanFormats) has one ScanFormat per file format. A
// file is of the format whose extensions hold its extension (compared in
// lower case); where formats share an extension, the first of them that
// claims the file's first bytes (ScanFormat::claims) takes it. A new format
// is a new ScanFormat (its reader implements EbsdReader) and a row of the
// table in ScanFormats.cpp.
//
// openScan hands only regular files to a reader: opening a FIFO blocks until
// someone writes to it, and a device may never end.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/MessageSink.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/EbsdImporter.h"
#include "ebsd/EbsdReader.h"
#include "ebsd/EbsdScanOrigin.h"
#include "ebsd/ScanPhases.h"

namespace Ebsd
{
// How openScan reads a file.
struct ScanOpenOptions
{
  // Threads that parse the data lines (EbsdReader::setNumThreads).
  int threads = 1;
  // The corner of the first data point (the reorientation of the columns).
  ScanOrigin origin = ScanOrigin::AsInFile;
  // A hexagonal grid as its square image (true) or as the file holds it.
  bool hexGridAsSquare = true;
  // Only the header: dimensions, steps and phases, no columns.
  bool headerOnly = false;
  // Receives every message of the read as it comes, besides the copy the
  // opened scan keeps. Empty: the messages go where messages of no object go
  // (the calling thread's scoped sink or the process sink).
  Orvex::MessageSink messages;
  // The scan to read of a file that holds several (an EDAX OIM .h5: "Scan 2";
  // an .h5oina: its map group); empty reads the first.
  std::string scanName;
  // The reader's progress (EbsdReader::setProgressCallback).
  EbsdReader::ProgressCallback progress;
};

// The grid of a scan read. width x height are the reader's dimensions (the
// columns' grid; a hexagonal grid read as the file holds it: its longer row
// and its rows). The image is the square grid the scan is shown and stored
// as: the grid itself, or the square image of a hexagonal grid (AngGrid.h).
struct ScanGeometry
{
  int width = 0;
  int height = 0;
  float xStep = 0.0f; // the header's steps
  float yStep = 0.0f;
  bool hexagonal = false;
  int oddCols = 0;  // a hexagonal grid: points of rows 0, 2, ...
  int evenCols = 0; // and of rows 1, 3, ...
  int imageWidth = 0;
  int imageHeight = 0;
  float imageXStep = 0.0f;
  float imageYStep = 0.0f;
  // Why the header gives no usable grid; empty when it does.
  std::string gridProblem;
};

// A column the reader holds, by its name and element type.
struct ScanColumn
{
  std::string name;
  NumType type = UnknownNumType;
};

// The columns that the IPF colouring reads: the three Euler angles (float)
// and the per-point phase values (int), by column name.
struct ScanAngleColumns
{
  std::string phi1;
  std::string phi;
  std::string phi2;
  std::string phase;
  bool degrees = false; // the angles' unit: degrees (.ctf) or radians (.ang)
};

// One file format of the table.
class ScanFormat
{
public:
  virtual ~ScanFormat() = default;

  // The format's short name ("ang", "ctf"), used in messages and summaries.
  virtual const char* name() const = 0;
  // The file extensions of the format, lower case, without the dot.
  virtual std::vector<std::string> extensions() const = 0;
  // Whether a file with one of the extensions is of this format, from its
  // first bytes (at most SniffBytes of them); only asked where formats share
  // an extension. By default every file is.
  static constexpr size_t SniffBytes = 4096;
  virtual bool claims(const std::string& head) const
  {
    (void)head;
    return true;
  }
  // The same for formats that must look further into the file than its
  // first bytes (the HDF5 layouts of the instruments): path is the file.
  // By default claims(head).
  virtual bool claimsFile(const std::string& path, const std::string& head) const
  {
    (void)path;
    return claims(head);
  }

  // A reader of the format, set up for options (threads, origin, hexagonal
  // grid); openScan sets the file name, message sink and progress.
  virtual std::unique_ptr<EbsdReader> newReader(const ScanOpenOptions& options) const = 0;
  // After a read of the header or the whole file: the grid and, when the
  // data were read, the columns the reader holds (in file order) and the
  // angle columns.
  virtual void describe(EbsdReader& reader, ScanGeometry& geometry, std::vector<ScanColumn>& columns,
                        ScanAngleColumns& angles) const = 0;
  // The phases of the scan read.
  virtual ScanPhases phases(EbsdReader& reader) const = 0;
  // The indexed flag of every point the reader holds (ScanPhases' rule of
  // the format; points the file did not supply are unindexed).
  virtual std::vector<unsigned char> indexedPoints(EbsdReader& reader) const = 0;
  // Gives up the reader's column `name` (null when it holds none); the
  // caller frees it with EbsdReader::freeReleasedArray.
  virtual void* releaseColumn(EbsdReader& reader, const std::string& name) const = 0;

  // The importer of one scan into a slice of an .h5ebsd stack; null when
  // the format cannot be imported. The manufacturer names the format in the
  // volume's root values.
  virtual std::unique_ptr<EbsdImporter> newImporter() const { return nullptr; }
  virtual std::string manufacturer() const { return std::string(); }
};

// The formats, in the order they are tried.
const std::vector<const ScanFormat*>& scanFormats();

// The extension of path in lower case without the dot ("" when it has none;
// a dot in a folder name is no extension).
std::string lowerCaseExtension(const std::string& path);

// The format of path by its extension (and its first bytes where formats
// share the extension); null when no format has the extension. The file is
// looked at only when formats share the extension and it can be read.
const ScanFormat* scanFormatOf(const std::string& path);

// The known extensions for messages: ".ang, .ctf".
std::string knownScanExtensions();

// A scan file as openScan read it (or refused it).
class OpenedScan
{
public:
  enum class Status
  {
    Read,           // the reader accepted the file (code >= 0)
    UnknownType,    // no format has the file's extension
    NotRegularFile, // the path names a folder, a device, a FIFO, ...
    Rejected        // the reader refused the file (code < 0)
  };

  OpenedScan() = default;
  OpenedScan(OpenedScan&&) = default;
  OpenedScan& operator=(OpenedScan&&) = default;
  OpenedScan(const OpenedScan&) = delete;
  OpenedScan& operator=(const OpenedScan&) = delete;
  ~OpenedScan();

  const std::string& path() const { return m_Path; }
  // The format; null for an unknown type.
  const ScanFormat* format() const { return m_Format; }
  // The format's name, or "scan" for an unknown type.
  std::string formatName() const;
  Status status() const { return m_Status; }
  bool ok() const { return m_Status == Status::Read; }
  // The reader's result (openScan's own refusals: -100, as a reader that
  // cannot open the file).
  int code() const { return m_Code; }
  // What openScan itself found wrong ("not a regular file", "unknown file
  // type (expected .ang, .ctf)"); empty otherwise.
  const std::string& problem() const { return m_Problem; }

  // Every message of the read, in the order they came.
  std::vector<std::pair<Orvex::MessageLevel, std::string>> messages() const;
  // Their texts, one a line.
  std::string messageText() const;

  // The reader (null for a refusal before reading); the concrete reader
  // through readerAs<AngReader>() and the like.
  EbsdReader* reader() const { return m_Reader.get(); }
  template <typename Reader>
  Reader* readerAs() const
  {
    return dynamic_cast<Reader*>(m_Reader.get());
  }

  const ScanGeometry& geometry() const { return m_Geometry; }
  int width() const { return m_Geometry.width; }
  int height() const { return m_Geometry.height; }
  // Points the columns hold and points the file supplied of them.
  size_t numberOfPoints() const;
  size_t pointsRead() const;

  // The columns the reader holds, in file order.
  const std::vector<ScanColumn>& columns() const { return m_Columns; }
  // A column's data and type by name (null / UnknownNumType when not held).
  void* column(const std::string& name) const;
  NumType columnType(const std::string& name) const;
  // Gives the column up to the caller (freed with freeReleasedArray).
  void* releaseColumn(const std::string& name);

  const ScanAngleColumns& angleColumns() const { return m_Angles; }
  const float* phi1() const { return static_cast<const float*>(column(m_Angles.phi1)); }
  const float* phi() const { return static_cast<const float*>(column(m_Angles.phi)); }
  const float* phi2() const { return static_cast<const float*>(column(m_Angles.phi2)); }
  const int* phaseValues() const { return static_cast<const int*>(column(m_Angles.phase)); }

  const ScanPhases& phases() const { return m_Phases; }
  // indexed[n] = 1 for a point the instrument indexed, 0 for one it could
  // not and for one the file did not supply (the one rule every front end
  // shows). Computed from the columns held now: call it before releasing
  // any of them.
  std::vector<unsigned char> indexedPoints() const;

private:
  friend OpenedScan openScan(const std::string& path, const ScanOpenOptions& options);
  struct MessageStore;

  std::string m_Path;
  const ScanFormat* m_Format = nullptr;
  Status m_Status = Status::Rejected;
  int m_Code = 0;
  std::string m_Problem;
  std::shared_ptr<MessageStore> m_Messages;
  std::unique_ptr<EbsdReader> m_Reader;
  ScanGeometry m_Geometry;
  std::vector<ScanColumn> m_Columns;
  ScanAngleColumns m_Angles;
  ScanPhases m_Phases;
};

// Opens and reads the scan at path.
OpenedScan openScan(const std::string& path, const ScanOpenOptions& options = ScanOpenOptions());
} // namespace Ebsd
