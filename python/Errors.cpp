#include "python/Errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace py = pybind11;

namespace OrvexPython
{
namespace
{
// Set once at import; the module keeps both classes alive.
PyObject* ReadErrorClass = nullptr;
PyObject* FileReadErrorClass = nullptr;
PyObject* FileMissingErrorClass = nullptr;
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

const char* FileReadErrorDoc =
    "A ReadError for a path that cannot be read as a file: a folder, a FIFO or device, a file without read\n"
    "permission. Also an OSError: errno, strerror and filename say why (errno None for a FIFO or device).\n";

const char* FileMissingErrorDoc =
    "A FileReadError for a path where nothing is; also a FileNotFoundError.\n";

// Why path cannot be read as a file: 0 when it is a regular file that opens
// for reading; otherwise the errno of the failure (ENOENT: nothing there,
// EISDIR: a folder), or -1 for something that is neither a file nor a folder.
int fileProblem(const std::string& path)
{
  struct stat st;
  if(::stat(path.c_str(), &st) != 0)
  {
    return errno != 0 ? errno : ENOENT;
  }
  if(S_ISDIR(st.st_mode))
  {
    return EISDIR;
  }
  if(!S_ISREG(st.st_mode))
  {
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if(fd < 0)
  {
    return errno;
  }
  ::close(fd);
  return 0;
}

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
  // The message stays the reader's text: OSError's own form would show only
  // errno, strerror and filename once they are set.
  py::dict fileDict;
  fileDict["__str__"] = py::handle(PyExc_BaseException).attr("__str__");
  const py::tuple fileBases = py::make_tuple(py::handle(ReadErrorClass), py::handle(PyExc_OSError));
  FileReadErrorClass =
      PyErr_NewExceptionWithDoc("orvex.FileReadError", FileReadErrorDoc, fileBases.ptr(), fileDict.ptr());
  if(FileReadErrorClass == nullptr)
  {
    throw py::error_already_set();
  }
  const py::tuple missingBases = py::make_tuple(py::handle(FileReadErrorClass), py::handle(PyExc_FileNotFoundError));
  FileMissingErrorClass =
      PyErr_NewExceptionWithDoc("orvex.FileMissingError", FileMissingErrorDoc, missingBases.ptr(), nullptr);
  if(FileMissingErrorClass == nullptr)
  {
    throw py::error_already_set();
  }
  py::handle error(ReadErrorClass);
  error.attr("path") = py::none();
  error.attr("code") = py::none();
  error.attr("message") = "";
  m.attr("ReadError") = error;
  m.attr("FileReadError") = py::handle(FileReadErrorClass);
  m.attr("FileMissingError") = py::handle(FileMissingErrorClass);
  m.attr("ReadWarning") = py::handle(ReadWarningClass);
}

void throwReadError(const std::string& path, const std::string& format, int code, const std::string& messages)
{
  std::string text = path + ": the " + format + " reader refused the file (code " + std::to_string(code) + ")";
  if(!messages.empty())
  {
    text += ": " + messages;
  }
  const int problem = fileProblem(path);
  PyObject* errorClass =
      problem == ENOENT ? FileMissingErrorClass : (problem != 0 ? FileReadErrorClass : ReadErrorClass);
  py::object error = py::handle(errorClass)(text);
  if(problem != 0)
  {
    error.attr("errno") = problem > 0 ? py::object(py::int_(problem)) : py::object(py::none());
    error.attr("strerror") = problem > 0 ? std::string(std::strerror(problem)) : std::string("not a regular file");
    error.attr("filename") = path;
  }
  error.attr("path") = path;
  error.attr("code") = code;
  error.attr("message") = messages;
  PyErr_SetObject(errorClass, error.ptr());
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
