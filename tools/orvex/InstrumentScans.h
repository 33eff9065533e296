#pragma once
// The sample scans in the files instruments write besides the text formats:
// Oxford's binary .cpr/.crc pair and its HDF5 .h5oina map (from the .ctf
// form of a scan), and EDAX OIM's HDF5 .h5 (from the .ang form). Each holds
// the values a reader of the scan's text file obtains (Generator::ctfPoint,
// angPoint): floats as they are, angles of the Oxford files turned from the
// .ctf's degrees into the radians those files hold.
//
// Nothing here depends on the scan readers.

#include <string>
#include <vector>

#include "tools/orvex/SampleScan.h"

namespace Orvex
{
namespace SampleScan
{

enum class Container
{
  Text,   // the .ang or .ctf text of Options::format
  Cpr,    // .cpr and .crc (a .ctf scan)
  H5oina, // .h5oina (a .ctf scan)
  EdaxH5  // EDAX OIM .h5 (a .ang scan)
};

// The container of a --format name (ang, ctf, cpr, h5oina, edax-h5), and the text
// format its values come from; false for another name.
bool containerOf(const std::string& name, Container& container, Format& format);
// The file extension of a container ("ang"/"ctf" for Text by format).
std::string extensionOf(Container container, Format format);

struct CprLayout
{
  // Field codes of [Fields] in order; the default is every code a map can
  // hold that a .ctf has (and the unknown byte 9 and the reliability index
  // 12, which readers skip).
  std::vector<int> fields = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  bool upperCaseKeys = false; // "XCELLS=" instead of "xCells="
  bool crlf = true;           // Windows line ends
};

// Writes the scan of a Ctf generator as path (the .cpr) and the .crc beside
// it (the same name with the extension "crc").
bool writeCpr(const Generator& scan, const std::string& path, std::string& error, const CprLayout& layout = CprLayout());

// Writes the scan of a Ctf generator as an .h5oina file of the given format
// version (map group "1").
bool writeH5oina(const Generator& scan, const std::string& path, std::string& error,
                 const std::string& formatVersion = "5.0");

// Writes the scan of an Ang generator as an EDAX OIM .h5 file holding it as
// "Scan 1" .. "Scan N" (scans copies; the lattice constants stored
// big-endian).
bool writeEdaxH5(const Generator& scan, const std::string& path, std::string& error, int scans = 1);

// Validates, generates and writes one file of the container.
bool writeScanFile(const Options& options, Container container, const std::string& path, std::string& error);

} // namespace SampleScan
} // namespace Orvex
