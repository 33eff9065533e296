#pragma once
// Orvex::H5Utilities: HDF5 files, groups and objects (everything that is not
// a typed read or write, which is Orvex::H5Lite's job).
//
// All operations are static and follow the HDF5 status convention (negative
// on failure) unless an operation says otherwise. Diagnostics are single
// lines on standard output. openFile, openHDF5Object, createGroup and
// probeForAttribute run with HDF5's automatic error printing off, so a missing
// file or object prints no HDF5 error stack.

#include <hdf5.h>

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Orvex
{

class H5Utilities
{
public:
  H5Utilities() = delete;

  // Child filters of getGroupObjects (a bit mask).
  enum ObjectFilter : int
  {
    Groups = 1,
    Datasets = 2,
    AnyObject = 15 // every child, whatever its kind
  };

  // ---- files -------------------------------------------------------------

  // Creates (or empties) a file. The caller closes it with closeFile.
  static hid_t createFile(const std::string& fileName);
  // Opens an existing file read-only or read-write; negative when it cannot
  // be opened. The caller closes it with closeFile.
  static hid_t openFile(const std::string& fileName, bool readOnly);
  // Closes every dataset, group, named datatype and attribute still open in
  // the file (naming each on standard output), flushes a writable file and
  // closes it, and sets `fileId` to -1. Negative, after a message naming the
  // file, when not everything could be written (the file is incomplete then)
  // or the close failed; either way nothing of the file stays open. Returns
  // 1 and does nothing when `fileId` is negative.
  static herr_t closeFile(hid_t& fileId);
  // The name the file was opened by; empty when it cannot be told.
  static std::string fileName(hid_t fileId);

  // ---- objects -----------------------------------------------------------

  // Opens the group or dataset at `path`; -1 when there is none (which
  // prints nothing).
  static hid_t openHDF5Object(hid_t loc, const std::string& path);
  // True when an object is at `path` (every link along it exists and leads
  // to an object); prints nothing.
  static bool exists(hid_t loc, const std::string& path);
  // Closes an identifier of any kind; 0 for a negative identifier.
  static herr_t closeHDF5Object(hid_t id);
  // The object kind (H5O_type_t: 0 group, 1 dataset, 2 named datatype).
  static herr_t getObjectType(hid_t loc, const std::string& path, int& objectKind);
  static bool isGroup(hid_t loc, const std::string& path);
  // Appends the name of link number `index` of the group (native order) to
  // `name`; returns the name length, or negative (and `name` cleared).
  static ssize_t objectNameAtIndex(hid_t groupId, int index, std::string& name);
  // The full path of the object without its leading '/' ("/" stays "/").
  // `trimLeadingSlash` has no effect.
  static std::string getObjectPath(hid_t id, bool trimLeadingSlash = false);
  // The part of `path` from its last '/' on ("a/b" gives "/b"), or the whole
  // path when it holds no '/'.
  static std::string extractObjectName(const std::string& path);

  // ---- groups ------------------------------------------------------------

  // Creates the group, or opens it when it exists; the caller closes it.
  // Negative when something that is not a group is there.
  static hid_t createGroup(hid_t loc, const std::string& path);
  // Creates every group along a '/'-separated path relative to `parentId`,
  // reusing those that exist.
  static herr_t createGroupsFromPath(const std::string& path, hid_t parentId);
  // Creates the groups that hold the dataset path; 1 when there is nothing to
  // create (a bare name or a name directly under the root).
  static herr_t createGroupsForDataset(const std::string& datasetPath, hid_t parentId);
  // Appends the names of the group's children that pass `filter` (see
  // ObjectFilter) to `names`, in increasing name order.
  static herr_t getGroupObjects(hid_t groupId, int filter, std::vector<std::string>& names);

  // ---- attributes --------------------------------------------------------

  // Appends the names of the object's attributes to `names`.
  static herr_t getAllAttributeNames(hid_t objId, std::vector<std::string>& names);
  // Lists the attribute names of the object at `path` into `names` (cleared
  // first).
  static herr_t getAllAttributeNames(hid_t loc, const std::string& path, std::vector<std::string>& names);
  // True when the object at `objName` has the attribute; prints nothing.
  static bool probeForAttribute(hid_t loc, const std::string& objName, const std::string& attrName);

  // ---- type classes ------------------------------------------------------

  // "H5T_INTEGER", "H5T_FLOAT", ... for an H5T_class_t value, else "OTHER".
  static std::string HDFClassTypeAsStr(int classType);
  static void printHDFClassType(int classType);
};

// Owns one open HDF5 file identifier (from createFile or openFile) and closes
// it with H5Utilities::closeFile: on close(), whose result the owner checks,
// or, when the owner returns early or an exception passes, on destruction.
// Move-only, so the file is closed exactly once.
class H5ScopedFile
{
public:
  H5ScopedFile() = default;
  // Takes ownership of fileId (a negative id owns nothing).
  explicit H5ScopedFile(hid_t fileId)
  : m_Id(fileId)
  {
  }
  static H5ScopedFile create(const std::string& fileName) { return H5ScopedFile(H5Utilities::createFile(fileName)); }
  static H5ScopedFile open(const std::string& fileName, bool readOnly)
  {
    return H5ScopedFile(H5Utilities::openFile(fileName, readOnly));
  }
  ~H5ScopedFile() { close(); }

  H5ScopedFile(const H5ScopedFile&) = delete;
  H5ScopedFile& operator=(const H5ScopedFile&) = delete;
  H5ScopedFile(H5ScopedFile&& other) noexcept
  : m_Id(std::exchange(other.m_Id, -1))
  {
  }
  H5ScopedFile& operator=(H5ScopedFile&& other) noexcept;

  hid_t get() const { return m_Id; }
  bool valid() const { return m_Id >= 0; }

  // Closes the file now (H5Utilities::closeFile): 0 on success and when
  // nothing is owned, negative when the file could not be written in full
  // or closed.
  herr_t close();

private:
  hid_t m_Id = -1;
};

} // namespace Orvex
