// Prints the grid of each .ang or .ctf file given: "FILE: X x Y points, N phases".
#include <iostream>
#include <string>

// The library is built with the HDF5 1.8 API names; that choice must not
// reach a program that links it.
#ifdef H5_USE_18_API
#error "H5_USE_18_API leaked into a program that links the installed library"
#endif

#include "ebsd/HKL/CtfReader.h"
#include "ebsd/TSL/AngReader.h"

namespace
{
template <typename Reader>
int report(const std::string& file)
{
  Reader reader;
  reader.setFileName(file);
  int err = reader.readFile();
  if(err < 0)
  {
    std::cerr << file << ": read failed (" << err << ")\n";
    return 1;
  }
  std::cout << file << ": " << reader.getXDimension() << " x " << reader.getYDimension() << " points, "
            << reader.getPhaseVector().size() << " phases\n";
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  int failures = 0;
  for(int i = 1; i < argc; ++i)
  {
    const std::string file = argv[i];
    const bool ctf = file.size() > 4 && file.compare(file.size() - 4, 4, ".ctf") == 0;
    failures += ctf ? report<CtfReader>(file) : report<AngReader>(file);
  }
  return failures == 0 ? 0 : 1;
}
