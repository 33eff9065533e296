// orvex.read_volume: named columns of a slice range of an .h5ebsd volume as
// 3D numpy arrays, through the library's column loading (loadColumns), with
// its quality filters marking the good voxels.
#include "python/VolumeRead.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "ebsd/EbsdConstants.h"
#include "ebsd/H5AngVolumeReader.h"
#include "ebsd/H5CtfVolumeReader.h"
#include "ebsd/H5EbsdVolumeReader.h"
#include "ebsd/QualityMetricFilter.h"
#include "ebsd/ScanPhases.h"
#include "python/Errors.h"
#include "python/ReaderMessages.h"
#include "python/ScanRead.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
// A filter given as "COLUMN>VALUE" (the tool's form) or (column, operator,
// value); its column must be one the slices have.
QualityMetricFilter::Pointer filterOf(const py::handle& item, const std::vector<std::string>& columns)
{
  // Both forms end in the same filter object, and a form the library refuses raises ValueError
  // with its reason. The text is kept only for the error messages.
  QualityMetricFilter::Pointer filter;
  std::string text;
  if(py::isinstance<py::str>(item))
  {
    text = item.cast<std::string>();
    std::string reason;
    filter = QualityMetricFilter::FromText(text, reason);
    if(filter == nullptr)
    {
      throw py::value_error("orvex.read_volume: filter \"" + text + "\": " + reason);
    }
  }
  else
  {
    // The cast throws if the item is not a sequence of two strings and a number.
    const auto parts = item.cast<std::tuple<std::string, std::string, float>>();
    text = py::repr(item).cast<std::string>();
    std::string reason;
    filter = QualityMetricFilter::FromParts(std::get<0>(parts), std::get<1>(parts), std::get<2>(parts), reason);
    if(filter == nullptr)
    {
      throw py::value_error("orvex.read_volume: filter " + text + ": " + reason);
    }
  }
  // The check is against the columns of the file, not those requested, so a filter may use a
  // column that the caller does not load.
  if(std::find(columns.begin(), columns.end(), filter->getFieldName()) == columns.end())
  {
    throw py::value_error("orvex.read_volume: filter \"" + text + "\": the slices have no column \"" +
                          filter->getFieldName() + "\"");
  }
  return filter;
}

// The data of a loaded column, or null when it was not loaded.
template <typename T>
const T* loaded(const py::dict& columns, const char* name)
{
  // The pointer is borrowed from the array in the dict and is valid only while the dict holds it.
  // T must match the column's stored type, as nothing here checks it.
  return columns.contains(name) ? static_cast<const T*>(columns[name].cast<py::array>().data()) : nullptr;
}

// The indexed flag of every voxel by the rule of the format, from the
// columns loaded.
py::array_t<bool> indexedVoxels(const py::dict& columns, const std::string& format, const std::vector<ptrdiff_t>& shape)
{
  py::array_t<bool> indexed(shape);
  unsigned char* flags = reinterpret_cast<unsigned char*>(indexed.mutable_data());
  const size_t count = static_cast<size_t>(indexed.size());
  if(format == "ctf")
  {
    // A column that was not requested is passed as null, here and in the branch below.
    ScanPhases::MarkIndexedCtf(loaded<int>(columns, "PhaseData"), count, flags);
  }
  else
  {
    ScanPhases::MarkIndexedAng(loaded<float>(columns, "Confidence Index"), loaded<float>(columns, "Phi1"),
                               loaded<float>(columns, "Phi"), loaded<float>(columns, "Phi2"), count, flags);
  }
  return indexed;
}

// Whatever is not Int32 becomes float, so an unknown type has to be refused beforehand, as
// readVolume does.
py::dtype dtypeOf(Ebsd::NumType type)
{
  return type == Ebsd::Int32 ? py::dtype::of<int32_t>() : py::dtype::of<float>();
}
} // namespace

// Runs in three stages: open the file and read its layout, check the request against it, then load
// into numpy arrays that the library asks for through a callback. The GIL is released for the
// first and last stage, while the checks work on Python objects and need it.
Volume readVolume(const std::string& path, const std::optional<std::pair<int, int>>& zRange,
                  const py::iterable& filterItems, const std::optional<std::vector<std::string>>& columnNames)
{
  // Declared before the reader, which keeps a sink referring to it, so that it outlives the
  // reader.
  ReaderMessages messages;
  H5EbsdVolumeReader::Pointer reader;
  {
    py::gil_scoped_release release;
    reader = H5EbsdVolumeReader::NewForFile(path);
    if(reader != nullptr)
    {
      // Set before readVolumeInfo, so that the reason for a failure there reaches the exception.
      // NewForFile has no reader to give a sink to; its messages can only come through the
      // thread's scoped sink.
      reader->setMessageSink(messages.sink());
      if(reader->readVolumeInfo() < 0)
      {
        // Both kinds of failure leave a null reader, so one check after the block handles them,
        // with the GIL held again for the exception.
        reader = nullptr;
      }
    }
  }
  if(reader == nullptr)
  {
    throwReadError(path, "h5ebsd", -1, messages.text());
  }
  Volume volume;
  volume.path = path;
  volume.manufacturer = reader->getManufacturer();
  volume.format = volume.manufacturer == Ebsd::Ctf::Manufacturer ? "ctf" : "ang";
  int xpoints = 0, ypoints = 0, slices = 0;
  reader->getDims(xpoints, ypoints, slices);
  reader->getResolution(volume.resolution[0], volume.resolution[1], volume.resolution[2]);
  volume.zRange = zRange.value_or(std::make_pair(reader->getZStart(), reader->getZEnd()));
  // Both ends are included. For a file with slices 1 to 10, (3, 5) and (4, 4) pass, while (5, 3)
  // and (0, 4) are refused.
  if(volume.zRange.first > volume.zRange.second || volume.zRange.first < reader->getZStart() ||
     volume.zRange.second > reader->getZEnd())
  {
    throw py::value_error("orvex.read_volume: " + path + ": z_range (" + std::to_string(volume.zRange.first) + ", " +
                          std::to_string(volume.zRange.second) + ") is not within the file's slices " +
                          std::to_string(reader->getZStart()) + " to " + std::to_string(reader->getZEnd()));
  }

  const std::vector<std::string> known = reader->getColumnNames();
  H5EbsdColumnRequest request;
  request.zStart = volume.zRange.first;
  request.zEnd = volume.zRange.second;
  request.columns = columnNames.value_or(known);
  for(const py::handle& item : filterItems)
  {
    request.filters.push_back(filterOf(item, known));
  }
  // The library checks the range and the names; the arrays are made when
  // the load has the file open and its dimensions checked, with those
  // dimensions (a file replaced since getDims cannot make them too small).
  std::vector<Ebsd::NumType> types;
  // types runs parallel to request.columns, and the callback pairs them by index, so the columns
  // must not change after this loop.
  for(const std::string& name : request.columns)
  {
    const Ebsd::NumType type = reader->getColumnType(name);
    if(type == Ebsd::UnknownNumType)
    {
      throw py::value_error("orvex.read_volume: " + path + ": the slices have no column \"" + name + "\"");
    }
    types.push_back(type);
  }
  // Holds no slices until the callback puts in the dimensions of the opened file.
  std::vector<ptrdiff_t> shape{0, std::max(ypoints, 0), std::max(xpoints, 0)};
  py::dict columns;
  py::object goodVoxels = py::none();
  // Called from within loadColumns, which runs without the GIL, so it must take the GIL back
  // before making arrays. It captures locals by reference and must not be called after this
  // function returns.
  request.allocate = [&](int x, int y, int layers) {
    py::gil_scoped_acquire acquire;
    try
    {
      // Slices come first and x varies fastest: 3 layers of 40 rows and 50 columns give (3, 40,
      // 50).
      shape = {layers, y, x};
      request.arrays.clear();
      for(size_t c = 0; c < request.columns.size(); ++c)
      {
        py::array array(dtypeOf(types[c]), shape);
        request.arrays.push_back(array.mutable_data());
        // The request holds bare pointers only. This reference keeps the memory alive once the
        // local array goes out of scope.
        columns[py::str(request.columns[c])] = array;
      }
      // Without filters no mask is made, and goodVoxels stays None.
      if(!request.filters.empty())
      {
        py::array_t<bool> good(shape);
        request.goodVoxels = reinterpret_cast<uint8_t*>(good.mutable_data());
        goodVoxels = good;
      }
      return true;
    }
    catch(const py::error_already_set&)
    {
      return false; // a MemoryError: the load reports that the arrays could not be made
    }
    catch(const std::exception&)
    {
      // Other C++ errors, such as a type that numpy cannot make, are also reported by return
      // value, so that no exception passes through the library's load.
      return false;
    }
  };
  int code = 0;
  {
    py::gil_scoped_release release;
    code = reader->loadColumns(request);
  }
  if(code < 0)
  {
    throwReadError(path, "h5ebsd", code, messages.text());
  }
  // The values of the file the load read.
  reader->getResolution(volume.resolution[0], volume.resolution[1], volume.resolution[2]);
  if(messages.hasWarnings())
  {
    warnRead(path, messages.text());
  }
  for(const auto& m : messages.messages())
  {
    volume.messages.append(py::make_tuple(Orvex::messageLevelName(m.first), m.second));
  }
  volume.columns = columns;
  volume.goodVoxels = goodVoxels;
  volume.shape = py::make_tuple(shape[0], shape[1], shape[2]);
  // Uses the shape set by the callback, so the flags match the loaded columns element for element.
  volume.indexed = indexedVoxels(columns, volume.format, shape);
  // The phases are read through the class of the reader, as the base pointer is not used for them.
  // The Laue table comes from phaseInfo, which therefore has to be set first.
  if(auto ang = std::dynamic_pointer_cast<H5AngVolumeReader>(reader))
  {
    const std::vector<AngPhase::Pointer> phases = ang->getPhases();
    volume.phases = phaseList(phases);
    volume.phaseInfo = ScanPhases::FromAng(phases);
    volume.phaseLaue = py::cast(volume.phaseInfo.getLaueGroupTable());
  }
  else if(auto ctf = std::dynamic_pointer_cast<H5CtfVolumeReader>(reader))
  {
    const std::vector<CtfPhase::Pointer> phases = ctf->getPhases();
    volume.phases = phaseList(phases);
    volume.phaseInfo = ScanPhases::FromCtf(phases);
    volume.phaseLaue = py::cast(volume.phaseInfo.getLaueGroupTable());
  }
  return volume;
}
} // namespace OrvexPython
