/*
 * Returns the HDF5 version text that H5public.h fixes at compile time.
 */
#include "H5Support/H5SupportVersion.h"

#include <H5public.h>

namespace Orvex
{
const char* H5SupportHdf5Version()
{
  return H5_VERS_INFO;
}
}
