// Encodes an HDF5 file as a layout input of the HDF5 fuzz targets
// (fuzz/H5LayoutFuzzing.h), after the target's prefix bytes: seeds from
// files our own writers made.
//
// usage: H5LayoutEncode IN.h5 OUT PREFIX_HEX   (e.g. "00" for options 0)

#include <iostream>
#include <string>

#include "fuzz/H5LayoutFuzzing.h"

int main(int argc, char** argv)
{
  if(argc != 4 || std::string(argv[3]).size() % 2 != 0)
  {
    std::cerr << "usage: H5LayoutEncode IN.h5 OUT PREFIX_HEX" << std::endl;
    return 2;
  }
  OrvexFuzz::ByteWriter out;
  const std::string hex = argv[3];
  for(size_t i = 0; i < hex.size(); i += 2)
  {
    out.u8(static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  if(!OrvexFuzz::encodeFile(argv[1], out) || !OrvexFuzz::writeBytes(argv[2], out.bytes()))
  {
    std::cerr << "H5LayoutEncode: could not encode " << argv[1] << std::endl;
    return 1;
  }
  return 0;
}
