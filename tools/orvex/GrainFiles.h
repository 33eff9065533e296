#pragma once
// Grain files (.h5ti) of `orvex grains --write-grains`: the grain surfaces of
// a volume (vtkGrainSurfaces) written by the plugin's grain file writer
// (vtkH5TiGrainWriter), so the tool's files are those ParaView's Save Data
// writes. Both are VTK code: a tool built without ParaView's VTK cannot
// write grain files and says so.
#include <string>

#include "common/EbsdGrains.h"

namespace orvex
{
// Whether this build of the tool writes grain files.
bool canWriteGrainFiles();

// Writes the surfaces of the grains of `result` over `map` (a volume, voxel
// (0, 0, 0) at the origin, the map's steps apart) to `path`, whole or not at
// all; an empty string, or what went wrong.
std::string writeGrainFile(const std::string& path, const EbsdGrains::Map& map, const EbsdGrains::Result& result,
                           int smoothingIterations, int threads);
} // namespace orvex
