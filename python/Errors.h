#pragma once
// The module's exception and warning classes, and how the library's failures
// and messages become them.

#include <string>

#include <pybind11/pybind11.h>

namespace OrvexPython
{
// Creates orvex.ReadError and orvex.ReadWarning in module m.
void addErrorClasses(pybind11::module_& m);

// Raises orvex.ReadError for path: "PATH: the FORMAT reader refused the file
// (code CODE): MESSAGES", with the attributes path, code and message (the
// reader's own messages). When path names nothing, or something that cannot
// be opened for reading as a file (a folder, a FIFO, no permission), the
// error is an orvex.FileReadError, also an OSError with errno, strerror and
// filename; where nothing is there, an orvex.FileMissingError, also a
// FileNotFoundError.
[[noreturn]] void throwReadError(const std::string& path, const std::string& format, int code,
                                 const std::string& messages);

// Issues orvex.ReadWarning "PATH: MESSAGES" (the messages of a read that
// succeeded, such as the premature-end report of a truncated file).
void warnRead(const std::string& path, const std::string& messages);
} // namespace OrvexPython
