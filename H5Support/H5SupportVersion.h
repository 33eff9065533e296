#pragma once
// Version of the HDF5 library that Orvex::H5Support was built against.
namespace Orvex
{
const char* H5SupportHdf5Version();
}
