/*
 * Gives Python the function import_scans, a thin layer over the library's stack importer. It
 * checks the arguments that the importer takes in another form, copies the rest into an options
 * struct and runs the import without the GIL. The messages that arrive meanwhile are collected in
 * one ReaderMessages. The result then becomes either an exception or a dict of the written values,
 * with a single ReadWarning if a message was a warning or an error.
 */
#include "python/StackImport.h"

#include <filesystem>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "ebsd/EbsdConstants.h"
#include "ebsd/ScanStackImport.h"
#include "python/Errors.h"
#include "python/ReaderMessages.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
// Python shows this text as the function's docstring. The defaults it mentions have to agree with
// the py::arg values in addImportFunctions.
const char* ImportScansDoc = R"doc(Build an .h5ebsd volume from a stack of scans, one slice per scan in the
order given, as `orvex import` does: every scan's header is checked before the
file is made (one format, a grid, a phase), the volume is written to a hidden
temporary file beside the output and takes the output's name only when it is
complete; a failure leaves what was there before.

Arguments:
    scans:         the scan files (str or os.PathLike; all of one format that
                   can be imported).
    output:        the .h5ebsd file to write (str or os.PathLike).
    z_start:       slice index of the first scan.
    z_resolution:  distance between slices.
    stacking:      "low-to-high" (the default) or "high-to-low".
    rotate_slice, reorder_array, align_eulers: recorded for the volume readers.
    threads:       threads that parse each scan (0: every CPU).
    force:         replace an existing output file.

Returns a dict of the volume values written: slices, z_start, z_end, x_points,
y_points, resolution (x, y, z), manufacturer and messages: (level, text) of
every message of the readers; those of level "warning" or "error" (such as a
scan that ends early, whose missing points are stored as unindexed) were also
issued as one ReadWarning.

Raises:
    ValueError:  wrong arguments.
    ReadError:   a scan or the output was refused (path: the output; message:
                 why, and the readers' messages).
)doc";

py::dict importScans(const std::vector<std::filesystem::path>& scanPaths, const std::filesystem::path& outputPath,
                     int zStart,
                     float zResolution, const std::string& stacking, bool rotateSlice, bool reorderArray,
                     bool alignEulers, int threads, bool force)
{
  // The match is exact, case included. Because other texts stop here, the choice further down can
  // take whatever is not "high-to-low" as "low-to-high".
  if(stacking != "low-to-high" && stacking != "high-to-low")
  {
    throw py::value_error("orvex.import_scans: stacking must be \"low-to-high\" or \"high-to-low\", not \"" +
                          stacking + "\"");
  }
  if(threads < 0)
  {
    throw py::value_error("orvex.import_scans: threads must be 0 (every CPU) or more, not " +
                          std::to_string(threads));
  }
  std::vector<std::string> scans;
  for(const std::filesystem::path& scan : scanPaths)
  {
    scans.push_back(scan.string());
  }
  const std::string output = outputPath.string();
  // Declared before the options, whose sink refers to it, so it is destroyed after them.
  ReaderMessages messages;
  Ebsd::StackImportOptions options;
  options.zStart = zStart;
  options.zResolution = zResolution;
  options.stacking = stacking == "high-to-low" ? Ebsd::HighToLow : Ebsd::LowToHigh;
  options.rotateSlice = rotateSlice;
  options.reorderArray = reorderArray;
  options.alignEulers = alignEulers;
  options.threads = threads;
  options.replace = force;
  options.messages = messages.sink();
  Ebsd::StackImportResult result;
  {
    // The strings and options are C++ copies made beforehand, so the import needs no Python object
    // while the GIL is released.
    py::gil_scoped_release release;
    result = Ebsd::importScanStack(scans, output, options);
  }
  if(!result.ok)
  {
    std::string why;
    for(const std::string& line : result.errors)
    {
      why += (why.empty() ? "" : "\n") + line;
    }
    // Wrong arguments are the caller's mistake and raise ValueError with the importer's reasons
    // alone. A refused scan or output raises ReadError, which also carries what the readers said.
    if(result.badArguments)
    {
      throw py::value_error("orvex.import_scans: " + why);
    }
    const std::string read = messages.text();
    // The reasons come first and the readers' texts after them on new lines. Without reader
    // messages no empty line is left at the end.
    throwReadError(output, "h5ebsd", -1, read.empty() ? why : why + "\n" + read);
  }
  const H5EbsdRootValues& root = result.root;
  py::dict values;
  values["slices"] = result.slices;
  values["z_start"] = root.zStartIndex;
  values["z_end"] = root.zEndIndex;
  values["x_points"] = root.xPoints;
  values["y_points"] = root.yPoints;
  values["resolution"] = py::make_tuple(root.xResolution, root.yResolution, root.zResolution);
  values["manufacturer"] = root.manufacturer;
  py::list lines;
  for(const auto& m : messages.messages())
  {
    lines.append(py::make_tuple(Orvex::messageLevelName(m.first), m.second));
  }
  values["messages"] = lines;
  // A run with info messages only returns them in the dict and issues no warning.
  if(messages.hasWarnings())
  {
    warnRead(output, messages.text());
  }
  return values;
}
} // namespace

void addImportFunctions(py::module_& m)
{
  // The filesystem caster included above lets scans and output be str or os.PathLike. Only these
  // two have no default. The argument names must stay in the order of importScans' parameters,
  // since pybind11 pairs them by position.
  m.def("import_scans", &importScans, ImportScansDoc, py::arg("scans"), py::arg("output"), py::arg("z_start") = 0,
        py::arg("z_resolution") = 1.0f, py::arg("stacking") = "low-to-high", py::arg("rotate_slice") = false,
        py::arg("reorder_array") = false, py::arg("align_eulers") = false, py::arg("threads") = 0,
        py::arg("force") = false);
}
} // namespace OrvexPython
