/*
 * Turns a grain reconstruction into a surface file, or reports that this build cannot. With
 * ORVEX_TOOL_GRAIN_FILES defined, the labelled voxels go through the surface builder into a
 * multi-block data set, which the VTK writer then stores. Errors from the builder come back as
 * text, while the writer raises VTK events that an observer collects. Without the macro, stubs
 * with the same signatures let callers link unchanged.
 */
#include "tools/orvex/GrainFiles.h"

#ifdef ORVEX_TOOL_GRAIN_FILES
#include "Server/H5TiGrainReader/vtkH5TiGrainWriter.h"
#include "Server/ReconstructGrains/vtkGrainSurfaces.h"

#include "vtkCommand.h"
#include "vtkErrorCode.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkNew.h"
#endif

namespace orvex
{
#ifdef ORVEX_TOOL_GRAIN_FILES
namespace
{
// Keeps the writer's VTK error texts for the tool's own message.
class ErrorCatcher : public vtkCommand
{
public:
  static ErrorCatcher* New() { return new ErrorCatcher; }
  void Execute(vtkObject*, unsigned long, void* callData) override
  {
    if(callData == nullptr)
    {
      return;
    }
    // VTK's text is "ERROR: In FILE, line N\nCLASS (ADDRESS): MESSAGE\n\n": the message alone.
    std::string message = static_cast<const char*>(callData);
    const size_t line = message.find('\n');
    const size_t start = line == std::string::npos ? std::string::npos : message.find("): ", line);
    if(start != std::string::npos)
    {
      message = message.substr(start + 3);
    }
    while(!message.empty() && (message.back() == '\n' || message.back() == ' '))
    {
      message.pop_back();
    }
    text += (text.empty() ? "" : "; ") + message;
  }
  std::string text;
};
} // namespace

bool canWriteGrainFiles()
{
  return true;
}

std::string writeGrainFile(const std::string& path, const EbsdGrains::Map& map, const EbsdGrains::Result& result,
                           int smoothingIterations, int threads)
{
  vtkGrainSurfaces::Volume volume;
  volume.dims[0] = map.nx;
  volume.dims[1] = map.ny;
  volume.dims[2] = map.nz;
  volume.spacing[0] = map.xStep;
  volume.spacing[1] = map.yStep;
  volume.spacing[2] = map.zStep;
  // A borrowed pointer: result.ids must stay alive and unresized while volume is in use.
  volume.ids = result.ids.data();
  vtkNew<vtkMultiBlockDataSet> surfaces;
  const std::string problem = vtkGrainSurfaces::Build(volume, result.grains, smoothingIterations,
                                                      static_cast<unsigned>(threads > 0 ? threads : 0), surfaces);
  if(!problem.empty())
  {
    return problem;
  }
  vtkNew<vtkH5TiGrainWriter> writer;
  vtkNew<ErrorCatcher> errors;
  // The observer has to be attached before Write, or errors raised during the write would miss it.
  writer->AddObserver(vtkCommand::ErrorEvent, errors);
  writer->SetInputData(surfaces);
  writer->SetFileName(path.c_str());
  if(writer->Write() == 0 || writer->GetErrorCode() != vtkErrorCode::NoError)
  {
    return errors->text.empty() ? std::string("the grain file could not be written") : errors->text;
  }
  return std::string();
}
#else
bool canWriteGrainFiles()
{
  return false;
}

std::string writeGrainFile(const std::string&, const EbsdGrains::Map&, const EbsdGrains::Result&, int, int)
{
  return "this build of orvex cannot write grain files (it was built without ParaView's VTK)";
}
#endif
} // namespace orvex
