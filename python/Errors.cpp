/*
 * Creates two Python classes at import and keeps them in file-level pointers, through which reader
 * failures become exceptions and reader messages become warnings. addErrorClasses has to run
 * before the other two functions, which use the pointers unchecked. All of them call the Python C
 * API, so the GIL must be held.
 */
#include "python/Errors.h"

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
// Set once at import; the module keeps both classes alive.
PyObject* ReadErrorClass = nullptr;
PyObject* ReadWarningClass = nullptr;

const char* ReadErrorDoc =
    "A scan or volume file that the library's reader refused.\n"
    "\n"
    "Attributes:\n"
    "    path:    the file named in the call.\n"
    "    code:    the reader's result code (negative; -100: the file cannot be opened or is not a\n"
    "             regular file; .ang: -200 no rows, -300 unknown grid, -500 unusable column counts,\n"
    "             -600 more points than the file can hold, -1 no memory; .ctf: -1 no points or no\n"
    "             memory, -600 as .ang; .h5ebsd: -1 file, range or slice refused).\n"
    "    message: the reader's own messages (may be empty).\n";

const char* ReadWarningDoc = "Messages of the library's reader on a file that it read, such as the report of a file "
                             "that ended before its last point (the scan then has points_read below num_points).";
} // namespace

void addErrorClasses(py::module_& m)
{
  ReadErrorClass = PyErr_NewExceptionWithDoc("orvex.ReadError", ReadErrorDoc, PyExc_Exception, nullptr);
  ReadWarningClass = PyErr_NewExceptionWithDoc("orvex.ReadWarning", ReadWarningDoc, PyExc_UserWarning, nullptr);
  if(ReadErrorClass == nullptr || ReadWarningClass == nullptr)
  {
    throw py::error_already_set();
  }
  py::handle error(ReadErrorClass);
  // Defaults on the class, so that a ReadError raised from Python code has the attributes too;
  // throwReadError sets its own values on the instance.
  error.attr("path") = py::none();
  error.attr("code") = py::none();
  error.attr("message") = "";
  m.attr("ReadError") = error;
  m.attr("ReadWarning") = py::handle(ReadWarningClass);
}

void throwReadError(const std::string& path, const std::string& format, int code, const std::string& messages)
{
  std::string text = path + ": the " + format + " reader refused the file (code " + std::to_string(code) + ")";
  if(!messages.empty())
  {
    text += ": " + messages;
  }
  py::object error = py::handle(ReadErrorClass)(text);
  error.attr("path") = path;
  error.attr("code") = code;
  error.attr("message") = messages;
  // The value is already an instance of the class, so Python raises it as it is, with the
  // attributes set above.
  PyErr_SetObject(ReadErrorClass, error.ptr());
  throw py::error_already_set();
}

void warnRead(const std::string& path, const std::string& messages)
{
  // Most reader messages already begin with the file's name; name it once.
  const bool named = messages.compare(0, path.size() + 1, path + ":") == 0;
  // For the path "a.ang" the first 6 characters are compared with "a.ang:". A message shorter than
  // that simply differs and gets the prefix.
  const std::string text = named ? messages : path + ": " + messages;
  if(PyErr_WarnEx(ReadWarningClass, text.c_str(), 2) < 0)
  {
    // The warnings filter turned the warning into an error.
    throw py::error_already_set();
  }
}
} // namespace OrvexPython
