// orvex_py_reference SCAN ORIGIN OUTDIR [square]: what the C++ readers read,
// for the Python tests to compare with. Reads SCAN (.ang or .ctf) on one
// thread with the options of ORIGIN (none, upper-right, upper-left,
// lower-left, lower-right), a hexagonal .ang grid as its square image with
// "square", and writes OUTDIR/meta.txt ("code C", "rows R", "cols C",
// "num_points N", "points_read N", then one "column TYPE NAME" line per
// column held, TYPE int32 or float32, and "laue_table G0 G1 ...", the Laue
// group by phase value) and each column's bytes as OUTDIR/NAME.bin; the
// indexed flag of every point (one byte each) as OUTDIR/indexed.bin; and the
// batch colouring with the filter's defaults (each point's phase key, normal
// direction, unindexed points black) as OUTDIR/colours.bin.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "common/EbsdColoringBatch.h"
#include "ebsd/EbsdScanOrigin.h"
#include "ebsd/ScanPhases.h"
#include "ebsd/HKL/CtfFields.h"
#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngFields.h"
#include "ebsd/TSL/AngReader.h"

namespace
{
template <typename Reader>
int dump(Reader& reader, const std::vector<std::string>& names, const std::string& scan, Ebsd::ScanOrigin origin,
         const std::string& out)
{
  reader.setFileName(scan);
  reader.setNumThreads(1);
  Ebsd::applyOrigin(reader, origin);
  const int code = reader.readFile();
  std::ofstream meta(out + "/meta.txt");
  meta << "code " << code << "\nrows " << reader.getYDimension() << "\ncols " << reader.getXDimension()
       << "\nnum_points " << reader.getNumberOfElements() << "\npoints_read " << reader.getNumberOfPointsRead()
       << "\n";
  for(const std::string& name : names)
  {
    const void* data = reader.getPointerByName(name);
    if(code < 0 || data == nullptr)
    {
      continue;
    }
    const bool isInt = reader.getPointerType(name) == Ebsd::Int32;
    meta << "column " << (isInt ? "int32 " : "float32 ") << name << "\n";
    std::ofstream column(out + "/" + name + ".bin", std::ios::binary);
    column.write(static_cast<const char*>(data), static_cast<std::streamsize>(reader.getNumberOfElements() * 4));
  }
  if(code < 0)
  {
    return meta ? 0 : 1;
  }
  const ScanPhases phases = ScanPhases::Of(reader);
  meta << "laue_table";
  for(int group : phases.getLaueGroupTable())
  {
    meta << " " << group;
  }
  meta << "\n";
  const std::vector<unsigned char> indexed = ScanPhases::IndexedPoints(reader);
  std::ofstream(out + "/indexed.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(indexed.data()), static_cast<std::streamsize>(indexed.size()));
  EbsdIPFColoring request;
  request.phi1 = static_cast<const float*>(reader.getPointerByName("Phi1"));
  request.phi = static_cast<const float*>(reader.getPointerByName("Phi"));
  request.phi2 = static_cast<const float*>(reader.getPointerByName("Phi2"));
  request.count = reader.getNumberOfElements();
  request.degrees = std::is_same<Reader, CtfReader>::value; // .ctf angles are degrees
  request.indexed = indexed.data();
  phases.describe(request, static_cast<const int*>(reader.getPointerByName("PhaseData")));
  std::vector<unsigned char> rgb(3 * request.count);
  EbsdColoringBatch::GenerateIPFColors(request, rgb.data());
  std::ofstream(out + "/colours.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return meta ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
  Ebsd::ScanOrigin origin = Ebsd::ScanOrigin::AsInFile;
  const bool square = argc == 5 && std::string(argv[4]) == "square";
  if((argc != 4 && !square) || !Ebsd::scanOriginFromName(argv[2], origin))
  {
    std::cerr << "usage: orvex_py_reference SCAN none|upper-right|upper-left|lower-left|lower-right OUTDIR [square]\n";
    return 2;
  }
  const std::string scan = argv[1];
  const std::string ext = scan.size() > 4 ? scan.substr(scan.size() - 4) : std::string();
  if(ext == ".ang")
  {
    AngReader reader;
    reader.setHexGridAsSquare(square);
    return dump(reader, AngFields().getFieldNames(), scan, origin, argv[3]);
  }
  if(ext == ".ctf")
  {
    CtfReader reader;
    return dump(reader, CtfFields().getFieldNames(), scan, origin, argv[3]);
  }
  std::cerr << "orvex_py_reference: " << scan << ": not a .ang or .ctf file\n";
  return 2;
}
