#pragma once
// The library's messages (readers, importers, HDF5 helpers) as VTK messages
// of the algorithm that called it: errors as errors, warnings as warnings,
// notes as debug text (shown only with the algorithm's debug flag on), so that
// they reach the host's output window or the algorithm's observers of
// ErrorEvent and WarningEvent, and reading a sound file stays quiet.

#include "vtkAlgorithm.h"
#include "vtkSetGet.h" // vtkErrorWithObjectMacro and its kin

#include "common/MessageSink.h"

#include <string>

namespace AlgorithmMessages
{
// A sink for Orvex::ScopedMessageSink or a reader's setMessageSink.
inline Orvex::MessageSink Of(vtkAlgorithm* algorithm)
{
  return [algorithm](Orvex::MessageLevel level, const std::string& text) {
    switch (level)
    {
      case Orvex::MessageLevel::Error:
        vtkErrorWithObjectMacro(algorithm, << text);
        break;
      case Orvex::MessageLevel::Warning:
        vtkWarningWithObjectMacro(algorithm, << text);
        break;
      case Orvex::MessageLevel::Info:
        vtkDebugWithObjectMacro(algorithm, << text);
        break;
    }
  };
}
} // namespace AlgorithmMessages
