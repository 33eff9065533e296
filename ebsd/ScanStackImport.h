#pragma once
// importScanStack: builds an .h5ebsd volume from a stack of scans (one slice
// per scan, in the order given), for every front end that imports.
//
// Before the file is created every scan's header is read (openScan): scans
// of no importable format, scans that mix formats, and scans whose header
// gives no grid or no phase (a volume that no reader takes) are refused with
// nothing written. The volume values at the
// root come from those headers (largest slice; steps of the first slice, of
// a hexagonal grid its square image's) and the options; then the slices are
// imported in order by the format's importer (ScanFormat::newImporter).
//
// The volume is written to a hidden temporary file beside the output
// (".<name>.importing-XXXXXX") and takes the output's name only when it is
// complete, so that an import that fails (a scan that cannot be imported, a
// full disk, a file-size limit) leaves what was there before: no file, or
// with replace the old file untouched. The new file gets the permission bits
// of the old one (or those a new file gets). When the output is a symbolic
// link, the file it names is replaced and the link stays. The temporary file
// is removed on every failure, and with removeOnSignals also when the process
// is interrupted (SIGINT, SIGTERM, SIGHUP).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/MessageSink.h"
#include "ebsd/EbsdConstants.h"
#include "ebsd/H5EbsdRootValues.h"

namespace Ebsd
{
struct StackImportOptions
{
  int zStart = 0;
  float zResolution = 1.0f;
  RefFrameZDir stacking = LowToHigh;
  bool rotateSlice = false;
  bool reorderArray = false;
  bool alignEulers = false;
  // Threads that parse each scan (EbsdReader::setNumThreads).
  int threads = 1;
  // Replace an existing output file (otherwise it is refused).
  bool replace = false;
  // Install handlers of SIGINT, SIGTERM and SIGHUP that remove the
  // temporary file (a program's own import; not for a library host).
  bool removeOnSignals = false;
  // One line per slice before it is imported ("slice 2 of 5: path", and a
  // note on a hexagonal grid's square image); empty: none.
  std::function<void(const std::string& line)> progress;
  // The messages of the readers: those of a refused header, and every
  // message of the slices' reads. Empty: where messages of no object go.
  Orvex::MessageSink messages;
};

struct StackImportResult
{
  bool ok = false;
  // The arguments were wrong (slice indices out of range, a resolution
  // that is no number), as opposed to scans or a file that failed.
  bool badArguments = false;
  // Why the import failed, one line each.
  std::vector<std::string> errors;
  // The volume values written at the root.
  H5EbsdRootValues root;
  size_t slices = 0;
};

StackImportResult importScanStack(const std::vector<std::string>& scans, const std::string& output,
                                  const StackImportOptions& options);
} // namespace Ebsd
