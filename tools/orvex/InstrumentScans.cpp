/*
 * Generates the points of a sample scan and stores them in one of several instrument layouts.
 * containerOf turns a name into a container and the text format behind it, and writeScanFile
 * validates the options, builds the Generator and picks the writer. The .cpr writer emits a text
 * header and then streams fixed-size binary records, whereas the two HDF5 writers first gather
 * whole columns in memory and then write them through H5Writer. Each writer returns false and
 * fills error when a step fails.
 */
#include "tools/orvex/InstrumentScans.h"

#include <hdf5.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <memory>

#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"
#include "H5Support/H5Utilities.h"

namespace Orvex
{
namespace SampleScan
{
namespace
{
constexpr double k_DegreesToRadians = 3.14159265358979323846 / 180.0;

// Multiplies in double and rounds to float once at the end, so 180 degrees gives the float nearest
// to pi.
float radians(float degrees)
{
  return static_cast<float>(static_cast<double>(degrees) * k_DegreesToRadians);
}

// Clamps the requested number to 0 up to the size of phaseTable(), because the writers use every
// index below the result to look up a table entry.
int phaseCount(const Generator& scan)
{
  return std::max(0, std::min(scan.options().phases, static_cast<int>(phaseTable().size())));
}

// Cuts the extension only when the last dot comes after the last '/': "a/map.cpr" gives "a/map",
// while "out.d/scan" stays whole because its dot belongs to a directory.
std::string stemOf(const std::string& path)
{
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
}

std::string fixed(double v, int decimals)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, v);
  return text;
}

// A step as a reader of the text file's header gets it (six decimals).
float asWritten(float step)
{
  // Printing and parsing again reproduces the rounding of the text form: a step of 0.1234567
  // becomes "0.123457" and then the float nearest to that.
  return std::strtof(fixed(static_cast<double>(step), 6).c_str(), nullptr);
}

// Appends the lowest byte first whatever the byte order of the host, so 1.0f, with the bits
// 0x3f800000, is stored as 00 00 80 3f.
void putFloat(std::vector<unsigned char>& out, float v)
{
  uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  for(int i = 0; i < 4; ++i)
  {
    out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
}

// Saturates instead of wrapping: -1 becomes 0 and 300 becomes 255, where a plain cast would give
// 255 and 44.
unsigned char byteOf(int v)
{
  return static_cast<unsigned char>(std::max(0, std::min(255, v)));
}

// Everything written to HDF5 goes through these: a failure is remembered
// with the name of what failed.
struct H5Writer
{
  // Empty as long as everything has succeeded. The methods below do nothing more once it is set,
  // so callers can issue a long run of writes and test it once at the end.
  std::string failure;

  template <typename T>
  void column(hid_t loc, const std::string& name, const std::vector<T>& values, hsize_t components = 1)
  {
    // values holds the rows one after another, so its size has to be a multiple of components.
    // Twelve values with three components make a 4 by 3 dataset; with one component the rank is 1
    // and only the first extent counts.
    const hsize_t dims[2] = {values.size() / components, components};
    if(failure.empty() && H5Lite::writePointerDataset(loc, name, components > 1 ? 2 : 1, dims, values.data()) < 0)
    {
      failure = name;
    }
  }
  template <typename T>
  void scalar(hid_t loc, const std::string& name, T value)
  {
    if(failure.empty() && H5Lite::writeScalarDataset(loc, name, value) < 0)
    {
      failure = name;
    }
  }
  void text(hid_t loc, const std::string& name, const std::string& value)
  {
    if(failure.empty() && H5Lite::writeStringDataset(loc, name, value) < 0)
    {
      failure = name;
    }
  }
  H5ScopedId group(hid_t loc, const std::string& name)
  {
    // After an earlier failure no group is created and the returned id is invalid. Callers may
    // still pass it to the other methods, which test failure before they touch the location.
    H5ScopedId id(failure.empty() ? H5Utilities::createGroup(loc, name) : -1, &H5Utilities::closeHDF5Object);
    if(failure.empty() && !id.valid())
    {
      failure = name;
    }
    return id;
  }
  // One 32-bit float stored big-endian (HDF5 converts on reading).
  void bigEndianScalar(hid_t loc, const std::string& name, float value)
  {
    if(!failure.empty())
    {
      return;
    }
    const hsize_t dims[1] = {1};
    H5ScopedId space(H5Screate_simple(1, dims, nullptr), H5Sclose);
    // The dataset type is big-endian but the write below names the native float as memory type, so
    // HDF5 swaps the bytes where the host needs it. An invalid space leads to an invalid set, and
    // one test then covers both.
    H5ScopedId set(space.valid() ? H5Dcreate2(loc, name.c_str(), H5T_IEEE_F32BE, space.get(), H5P_DEFAULT,
                                              H5P_DEFAULT, H5P_DEFAULT)
                                 : -1,
                   H5Dclose);
    if(!set.valid() || H5Dwrite(set.get(), H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value) < 0)
    {
      failure = name;
    }
  }
};
} // namespace

// Sets both outputs together, so that a container is paired with the text format whose points its
// writer asks for. An unknown name leaves both untouched.
bool containerOf(const std::string& name, Container& container, Format& format)
{
  if(name == "ang" || name == "ctf")
  {
    container = Container::Text;
    format = name == "ang" ? Format::Ang : Format::Ctf;
  }
  else if(name == "cpr" || name == "h5oina")
  {
    container = name == "cpr" ? Container::Cpr : Container::H5oina;
    format = Format::Ctf;
  }
  else if(name == "edax-h5")
  {
    container = Container::EdaxH5;
    format = Format::Ang;
  }
  else
  {
    return false;
  }
  return true;
}

// Only the text container looks at format; the others have one fixed extension.
std::string extensionOf(Container container, Format format)
{
  switch(container)
  {
  case Container::Cpr:
    return "cpr";
  case Container::H5oina:
    return "h5oina";
  case Container::EdaxH5:
    return "h5";
  default:
    return format == Format::Ang ? "ang" : "ctf";
  }
}

bool writeCpr(const Generator& scan, const std::string& path, std::string& error, const CprLayout& layout)
{
  const Options& o = scan.options();
  const std::string eol = layout.crlf ? "\r\n" : "\n";
  // Applied to key names only. Section names such as "[Job]" and the values keep their case under
  // upperCaseKeys.
  auto key = [&](const char* name) {
    std::string k(name);
    if(layout.upperCaseKeys)
    {
      for(char& c : k)
      {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    return k;
  };
  std::string cpr;
  auto line = [&](const std::string& text) { cpr += text + eol; };
  line("[General]");
  line(key("Version") + "=5.0");
  line("[Job]");
  line(key("xCells") + "=" + std::to_string(o.cols));
  line(key("yCells") + "=" + std::to_string(o.rows));
  line(key("GridDistX") + "=" + fixed(static_cast<double>(o.xStep), 6));
  line(key("GridDistY") + "=" + fixed(static_cast<double>(o.yStep), 6));
  line("[Acquisition Surface]");
  for(int k = 1; k <= 3; ++k)
  {
    line(key(("Euler" + std::to_string(k)).c_str()) + "=0");
  }
  line("[Fields]");
  line(key("Count") + "=" + std::to_string(layout.fields.size()));
  // The order of these codes is the order of the values in each .crc record, so this list and the
  // switch further down must both follow layout.fields.
  for(size_t k = 0; k < layout.fields.size(); ++k)
  {
    line(key("Field") + std::to_string(k + 1) + "=" + std::to_string(layout.fields[k]));
  }
  const int phases = phaseCount(scan);
  line("[Phases]");
  line(key("Count") + "=" + std::to_string(phases));
  for(int i = 0; i < phases; ++i)
  {
    const PhaseInfo& ph = phaseTable()[static_cast<size_t>(i)];
    line("[Phase" + std::to_string(i + 1) + "]");
    line(key("StructureName") + "=" + ph.name);
    const char* names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for(int d = 0; d < 6; ++d)
    {
      line(key(names[d]) + "=" + fixed(static_cast<double>(ph.lattice[d]), 3));
    }
    line(key("LaueGroup") + "=" + std::to_string(ph.laueGroup));
    line(key("SpaceGroup") + "=" + std::to_string(ph.spaceGroup));
  }

  // Binary mode keeps the line ends exactly as the layout asks, since text mode on Windows would
  // turn each "\n" into "\r\n".
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> text(std::fopen(path.c_str(), "wb"), &std::fclose);
  // fclose is part of the test because buffered data may fail to reach the disk only then.
  // release() gives up ownership first, so the file is not closed a second time; after a short
  // fwrite the unique_ptr still closes it.
  if(!text || std::fwrite(cpr.data(), 1, cpr.size(), text.get()) != cpr.size() || std::fclose(text.release()) != 0)
  {
    error = "writing '" + path + "' failed: " + std::strerror(errno);
    return false;
  }
  const std::string crcPath = stemOf(path) + ".crc";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> crc(std::fopen(crcPath.c_str(), "wb"), &std::fclose);
  if(!crc)
  {
    error = "cannot open '" + crcPath + "' for writing: " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> records;
  const size_t total = scan.numPoints();
  bool ok = true;
  for(size_t k = 0; k < total && ok; ++k)
  {
    const CtfPoint p = scan.ctfPoint(k);
    // The phase byte opens every record and has no code in [Fields]. With the default layout a
    // record takes 34 bytes: this one, seven floats (codes 1 to 6 and 12) and five single bytes
    // (codes 7 to 11).
    records.push_back(byteOf(p.phase));
    for(int code : layout.fields)
    {
      switch(code)
      {
      case 1: putFloat(records, p.x); break;
      case 2: putFloat(records, p.y); break;
      case 3: putFloat(records, radians(p.euler1)); break;
      case 4: putFloat(records, radians(p.euler2)); break;
      case 5: putFloat(records, radians(p.euler3)); break;
      case 6: putFloat(records, p.meanAngularDeviation); break;
      case 7: records.push_back(byteOf(p.bandContrast)); break;
      case 8: records.push_back(byteOf(p.bandSlope)); break;
      case 9: records.push_back(0x5a); break;
      case 10: records.push_back(byteOf(p.bandCount)); break;
      case 11: records.push_back(byteOf(p.error)); break;
      case 12: putFloat(records, 0.75f); break;
      default: records.push_back(0); break; // a code no reader knows (hostile-file tests)
      }
    }
    // Writes in chunks of about 1 MiB to bound the memory for large scans, and flushes the rest at
    // the last point. With 34-byte records the first chunk goes out after 30841 points, at 1048594
    // bytes.
    if(records.size() > (size_t(1) << 20) || k + 1 == total)
    {
      ok = std::fwrite(records.data(), 1, records.size(), crc.get()) == records.size();
      records.clear();
    }
  }
  // fclose stands first so that the file is closed even when a write has failed; with the operands
  // swapped, a false ok would skip the call after ownership may be needed.
  if(std::fclose(crc.release()) != 0 || !ok)
  {
    error = "writing '" + crcPath + "' failed: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool writeH5oina(const Generator& scan, const std::string& path, std::string& error, const std::string& formatVersion)
{
  const Options& o = scan.options();
  const size_t total = scan.numPoints();
  // One array per dataset, all indexed by point number. Only euler is interleaved, with three
  // values per point, so point 2 fills elements 6, 7 and 8.
  std::vector<unsigned char> phase(total);
  std::vector<unsigned char> bc(total);
  std::vector<unsigned char> bs(total);
  std::vector<unsigned char> bands(total);
  std::vector<unsigned char> err(total);
  std::vector<float> euler(total * 3);
  std::vector<float> x(total);
  std::vector<float> y(total);
  std::vector<float> mad(total);
  for(size_t k = 0; k < total; ++k)
  {
    const CtfPoint p = scan.ctfPoint(k);
    phase[k] = byteOf(p.phase);
    bc[k] = byteOf(p.bandContrast);
    bs[k] = byteOf(p.bandSlope);
    bands[k] = byteOf(p.bandCount);
    err[k] = byteOf(p.error);
    euler[3 * k] = radians(p.euler1);
    euler[3 * k + 1] = radians(p.euler2);
    euler[3 * k + 2] = radians(p.euler3);
    x[k] = p.x;
    y[k] = p.y;
    mad[k] = radians(p.meanAngularDeviation);
  }
  H5ScopedFile file = H5ScopedFile::create(path);
  if(!file.valid())
  {
    error = "cannot create '" + path + "'";
    return false;
  }
  H5Writer w;
  w.text(file.get(), "Format Version", formatVersion);
  w.text(file.get(), "Manufacturer", "Oxford Instruments");
  H5ScopedId map = w.group(file.get(), "1");
  // If either group fails, the calls below still run but write nothing, and the test at the end
  // reports the name that failed.
  H5ScopedId ebsd = w.group(map.get(), "EBSD");
  {
    H5ScopedId data = w.group(ebsd.get(), "Data");
    w.column(data.get(), "Phase", phase);
    w.column(data.get(), "Euler", euler, 3);
    w.column(data.get(), "X", x);
    w.column(data.get(), "Y", y);
    w.column(data.get(), "Band Contrast", bc);
    w.column(data.get(), "Band Slope", bs);
    w.column(data.get(), "Bands", bands);
    w.column(data.get(), "Error", err);
    w.column(data.get(), "Mean Angular Deviation", mad);
    // Something a reader must leave alone: a few "patterns".
    std::vector<uint16_t> patterns(std::min<size_t>(total, 16) * 64, 7);
    // Up to 16 rows of 64 values: a scan of 5 points gets 5 by 64. The test skips the dataset for
    // a scan without points.
    if(!patterns.empty())
    {
      w.column(data.get(), "Processed Patterns", patterns, 64);
    }
  }
  {
    H5ScopedId header = w.group(ebsd.get(), "Header");
    w.scalar(header.get(), "X Cells", static_cast<int32_t>(o.cols));
    w.scalar(header.get(), "Y Cells", static_cast<int32_t>(o.rows));
    // The steps are rounded as in the text header, so readers of either form obtain the same
    // float.
    w.scalar(header.get(), "X Step", asWritten(o.xStep));
    w.scalar(header.get(), "Y Step", asWritten(o.yStep));
    w.scalar(header.get(), "Pattern Height", static_cast<int32_t>(8));
    H5ScopedId phases = w.group(header.get(), "Phases");
    for(int i = 0; i < phaseCount(scan); ++i)
    {
      const PhaseInfo& ph = phaseTable()[static_cast<size_t>(i)];
      // Phase groups are named from 1, while the table is indexed from 0.
      H5ScopedId g = w.group(phases.get(), std::to_string(i + 1));
      w.text(g.get(), "Phase Name", ph.name);
      w.column(g.get(), "Lattice Dimensions", std::vector<float>{ph.lattice[0], ph.lattice[1], ph.lattice[2]}, 3);
      w.column(g.get(), "Lattice Angles",
               std::vector<float>{radians(ph.lattice[3]), radians(ph.lattice[4]), radians(ph.lattice[5])}, 3);
      w.scalar(g.get(), "Laue Group", static_cast<int32_t>(ph.laueGroup));
      w.scalar(g.get(), "Space Group", static_cast<int32_t>(ph.spaceGroup));
    }
  }
  // The groups are closed before the file because HDF5, by default, keeps a file open while ids of
  // objects in it remain open; the close result tested below would otherwise come too early. The
  // inner groups have already gone with their blocks.
  ebsd.close();
  map.close();
  if(!w.failure.empty() || file.close() < 0)
  {
    error = "writing '" + path + "' failed at '" + (w.failure.empty() ? std::string("closing") : w.failure) + "'";
    return false;
  }
  return true;
}

bool writeEdaxH5(const Generator& scan, const std::string& path, std::string& error, int scans)
{
  const Options& o = scan.options();
  const size_t total = scan.numPoints();
  // The columns are filled once and written again for every scan group, so the copies hold
  // identical data.
  std::vector<float> phi1(total), phi(total), phi2(total), ci(total), iq(total), fit(total), xs(total), ys(total);
  std::vector<int8_t> phase(total), valid(total);
  std::vector<int32_t> sem(total);
  for(size_t k = 0; k < total; ++k)
  {
    const AngPoint p = scan.angPoint(k);
    phi1[k] = p.phi1;
    phi[k] = p.phi;
    phi2[k] = p.phi2;
    ci[k] = p.confidenceIndex;
    iq[k] = p.imageQuality;
    fit[k] = p.fit;
    xs[k] = p.x;
    ys[k] = p.y;
    phase[k] = static_cast<int8_t>(p.phase);
    // A negative confidence index marks the point as not valid: -1 gives 0, while 0 and above give
    // 1.
    valid[k] = p.confidenceIndex >= 0.0f ? 1 : 0;
    sem[k] = static_cast<int32_t>(std::lround(p.semSignal));
  }
  H5ScopedFile file = H5ScopedFile::create(path);
  if(!file.valid())
  {
    error = "cannot create '" + path + "'";
    return false;
  }
  H5Writer w;
  // The leading space belongs to the names of these two datasets.
  w.text(file.get(), " Manufacturer", "EDAX");
  w.text(file.get(), " Version", "OIM Analysis 8.6.0101 x64 [09-01-2020]");
  // Scan groups are numbered from 1. The ids opened in the loop body are released at the end of
  // each pass, before the file is closed.
  for(int s = 1; s <= scans; ++s)
  {
    H5ScopedId scanGroup = w.group(file.get(), "Scan " + std::to_string(s));
    H5ScopedId ebsd = w.group(scanGroup.get(), "EBSD");
    {
      H5ScopedId data = w.group(ebsd.get(), "Data");
      w.column(data.get(), "Phi1", phi1);
      w.column(data.get(), "Phi", phi);
      w.column(data.get(), "Phi2", phi2);
      w.column(data.get(), "Phase", phase);
      w.column(data.get(), "CI", ci);
      w.column(data.get(), "IQ", iq);
      // The optional columns follow the column count of the .ang form: with 9 the SEM signal is
      // written without the fit, with 10 both are present.
      if(o.angColumns >= 10)
      {
        w.column(data.get(), "Fit", fit);
      }
      if(o.angColumns >= 9)
      {
        w.column(data.get(), "SEM Signal", sem);
      }
      w.column(data.get(), "X Position", xs);
      w.column(data.get(), "Y Position", ys);
      w.column(data.get(), "Valid", valid);
    }
    H5ScopedId header = w.group(ebsd.get(), "Header");
    w.text(header.get(), "Grid Type", o.hexGrid ? "HexGrid" : "SqrGrid");
    w.scalar(header.get(), "nColumns", static_cast<int32_t>(o.cols));
    w.scalar(header.get(), "nRows", static_cast<int32_t>(o.rows));
    w.scalar(header.get(), "Step X", asWritten(o.xStep));
    w.scalar(header.get(), "Step Y", asWritten(o.yStep));
    w.scalar(header.get(), "Working Distance", 15.0f);
    H5ScopedId phases = w.group(header.get(), "Phase");
    for(int i = 0; i < phaseCount(scan); ++i)
    {
      const PhaseInfo& ph = phaseTable()[static_cast<size_t>(i)];
      H5ScopedId g = w.group(phases.get(), std::to_string(i + 1));
      w.text(g.get(), "MaterialName", ph.name);
      w.text(g.get(), "Formula", ph.formula);
      w.scalar(g.get(), "Symmetry", static_cast<int32_t>(ph.angSymmetry));
      const char* keys[6] = {"Lattice Constant a",     "Lattice Constant b",    "Lattice Constant c",
                             "Lattice Constant alpha", "Lattice Constant beta", "Lattice Constant gamma"};
      for(int d = 0; d < 6; ++d)
      {
        // Lengths and angles are stored as the table has them, with the angles in degrees, unlike
        // the radians of the .h5oina file.
        w.bigEndianScalar(g.get(), keys[d], ph.lattice[d]);
      }
      // The families as a compound, which readers of the scan pass over.
      struct Family
      {
        int32_t h, k, l;
        float intensity;
        int8_t use, show;
      };
      // The same compound type describes the memory and the file, and HOFFSET takes the real
      // member positions, padding included. A member added to Family needs its own H5Tinsert, or
      // it will not be stored.
      H5ScopedId type(H5Tcreate(H5T_COMPOUND, sizeof(Family)), H5Tclose);
      H5Tinsert(type.get(), "H", HOFFSET(Family, h), H5T_NATIVE_INT32);
      H5Tinsert(type.get(), "K", HOFFSET(Family, k), H5T_NATIVE_INT32);
      H5Tinsert(type.get(), "L", HOFFSET(Family, l), H5T_NATIVE_INT32);
      H5Tinsert(type.get(), "Diffraction Intensity", HOFFSET(Family, intensity), H5T_NATIVE_FLOAT);
      H5Tinsert(type.get(), "Use in Indexing", HOFFSET(Family, use), H5T_NATIVE_INT8);
      H5Tinsert(type.get(), "Show bands", HOFFSET(Family, show), H5T_NATIVE_INT8);
      std::vector<Family> families;
      for(const HklFamily& f : hklFamilies(ph.angSymmetry))
      {
        // The aggregate follows the member order of Family; the two trailing ones set use and show
        // for each family.
        families.push_back({f.h, f.k, f.l, f.intensity, 1, 1});
      }
      const hsize_t dims[1] = {families.size()};
      H5ScopedId space(H5Screate_simple(1, dims, nullptr), H5Sclose);
      H5ScopedId set(H5Dcreate2(g.get(), "hkl Families", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                     H5Dclose);
      if(!set.valid() || H5Dwrite(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, families.data()) < 0)
      {
        w.failure = "hkl Families";
      }
    }
  }
  if(!w.failure.empty() || file.close() < 0)
  {
    error = "writing '" + path + "' failed at '" + (w.failure.empty() ? std::string("closing") : w.failure) + "'";
    return false;
  }
  return true;
}

bool writeScanFile(const Options& options, Container container, const std::string& path, std::string& error)
{
  // validate returns an empty string for usable options, which also clears any old text in error.
  // The Generator is built only after this test.
  error = validate(options);
  if(!error.empty())
  {
    return false;
  }
  const Generator scan(options);
  // The writers run with their default layout, format version and scan count. Nothing here
  // compares options.format with container, so the two should be a pair that containerOf gives.
  switch(container)
  {
  case Container::Cpr:
    return writeCpr(scan, path, error);
  case Container::H5oina:
    return writeH5oina(scan, path, error);
  case Container::EdaxH5:
    return writeEdaxH5(scan, path, error);
  default:
    return scan.write(path, error);
  }
}

} // namespace SampleScan
} // namespace Orvex
