/*
 * Opens, inspects and closes HDF5 files, walks their objects, and creates groups on the way to new
 * data. Calls report through HDF5's negative-on-failure status, and diagnostics go to the message
 * sink. Files are created and opened with the access list of a special driver; closeFile later
 * asks that driver whether a write failed, and tells it to drop pending writes so that the close
 * can finish. H5ScopedFile wraps closeFile and relies on it resetting the identifier to -1.
 * Functions that expect a missing object hold an H5ErrorPrintingGuard, while the others let HDF5
 * print its own error stack.
 */
#include "H5Support/H5Utilities.h"
#include "common/MessageSink.h"

#include "H5Support/H5FileDriver.h"
#include "H5Support/H5Lite.h"
#include "H5Support/H5Scoped.h"

#include <iostream>

namespace Orvex
{
namespace
{

// Size of the name buffer used when naming identifiers that were left open.
constexpr size_t k_NameBufferSize = 1024;

// Every kind of file object except the file itself (datasets, groups, named
// datatypes, attributes).
constexpr unsigned k_OpenObjectMask = H5F_OBJ_DATASET | H5F_OBJ_GROUP | H5F_OBJ_DATATYPE | H5F_OBJ_ATTR;

// The caller passes its own __FILE__ and __LINE__, since expanded in here they would name this
// helper instead of the place that failed.
void printNameFailure(const char* file, int line)
{
  reportError() << "Error Trying to get the name of an hdf object that was not closed. This is probably pretty bad. "
                << file << "(" << line << ")";
}

herr_t closeGroup(hid_t groupId)
{
  return H5Gclose(groupId);
}

// The access list of the driver that can close a file whose writes failed
// (H5FileDriver.h), or H5P_DEFAULT when the driver cannot be set up; a file
// that is written then goes through HDF5's default driver, which is said.
H5ScopedId driverAccess(const std::string& fileName, bool writing)
{
  // The returned holder owns the list, so a caller has to keep it in a local variable until its
  // H5Fcreate or H5Fopen has returned. Only a plain hid_t is handed to HDF5.
  H5ScopedId access(H5FileDriver::newAccessList(), H5Pclose);
  // A read-only open falls back to the default driver without a word, because it has no writes
  // that could fail.
  if(!access.valid() && writing)
  {
    reportWarning() << "Warning: the HDF5 file driver that keeps a failed write from leaving the file open could "
                       "not be set up; '"
                    << fileName << "' is written through HDF5's default driver instead.";
  }
  return access;
}

} // namespace

// ---- files -------------------------------------------------------------------

hid_t H5Utilities::createFile(const std::string& fileName)
{
  // Compares the version of the HDF5 headers compiled in with that of the linked library, and by
  // default aborts the program on a mismatch, before any file is touched.
  H5check();
  // Written files go through the driver that lets a file whose writes
  // failed be closed (H5FileDriver.h).
  H5ScopedId access = driverAccess(fileName, true);
  return H5Fcreate(fileName.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.valid() ? access.get() : H5P_DEFAULT);
}

hid_t H5Utilities::openFile(const std::string& fileName, bool readOnly)
{
  // Declared before the access list, so it is destroyed after it: printing stays off while the
  // list is closed too.
  H5ErrorPrintingGuard quiet;
  // The same driver for reading: HDF5 shares one open file among the
  // identifiers of one driver only.
  H5ScopedId access = driverAccess(fileName, !readOnly);
  return H5Fopen(fileName.c_str(), readOnly ? H5F_ACC_RDONLY : H5F_ACC_RDWR,
                 access.valid() ? access.get() : H5P_DEFAULT);
}

herr_t H5Utilities::closeFile(hid_t& fileId)
{
  if(fileId < 0)
  {
    return 1;
  }
  // The mask has no H5F_OBJ_LOCAL, so objects opened through another identifier of the same file
  // are counted and closed as well. The file kind is left out of the mask, so the loop below
  // cannot close fileId itself.
  const ssize_t openCount = H5Fget_obj_count(fileId, k_OpenObjectMask);
  if(openCount > 0)
  {
    reportWarning() << "WARNING: Some IDs weren't closed. Closing them.";
    std::vector<hid_t> ids(static_cast<size_t>(openCount), -1);
    const ssize_t found = H5Fget_obj_ids(fileId, k_OpenObjectMask, ids.size(), ids.data());
    // Both bounds matter: found may be smaller than the count, or negative on failure, in which
    // case the loop does not run and the close goes ahead.
    for(ssize_t i = 0; i < found && i < openCount; ++i)
    {
      const hid_t id = ids[static_cast<size_t>(i)];
      // Zeroed for each object, so a failed read prints an empty name and not the previous one.
      // Names longer than 1023 characters are cut.
      char name[k_NameBufferSize] = {0};
      // An identifier without a readable name is still closed: a file
      // left open is worse than an unnamed line.
      if(H5Iget_name(id, name, k_NameBufferSize) < 0)
      {
        printNameFailure(__FILE__, __LINE__);
      }
      reportWarning() << "H5 Object left open. Id=" << id << " Name='" << name << "'";
      closeHDF5Object(id);
    }
  }
  herr_t status = 0;
  unsigned intent = 0;
  // A file opened read-only has nothing to flush and goes straight to the close. The same happens
  // when the intent cannot be read.
  if(H5Fget_intent(fileId, &intent) >= 0 && (intent & H5F_ACC_RDWR) != 0)
  {
    // Everything is written before the close, so that a failure can be
    // told apart and the close itself has nothing left to write. A file
    // whose writes failed cannot be closed by HDF5 unless its driver stops
    // writing: it is incomplete then, and the result says so.
    const herr_t flushed = H5Fflush(fileId, H5F_SCOPE_LOCAL);
    // Either sign is enough: the flush itself fails, or the driver has recorded a failed write,
    // possibly from before this call while the flush now succeeds.
    if(flushed < 0 || H5FileDriver::writeFailed(fileId))
    {
      // The name is looked up while fileId is still open; after H5Fclose it could no longer be
      // asked for.
      reportError() << "Error Writing HDF5 File '" << fileName(fileId)
                    << "': not all of its contents could be written (is the disk full, or a file-size limit "
                       "reached?); the file is incomplete.";
      status = -1;
      // Has to come before H5Fclose, which would otherwise try the failing writes again. The data
      // is given up here, and the -1 in status carries that to the caller even when the close
      // succeeds.
      H5FileDriver::discardWrites(fileId);
    }
  }
  const herr_t err = H5Fclose(fileId);
  if(err < 0)
  {
    reportError() << "Error Closing HDF5 File." << err;
    status = err;
  }
  // Reset even after a failed close, so a second closeFile returns 1 and does nothing, and the
  // destructor of H5ScopedFile does not close the same number again.
  fileId = -1;
  return status;
}

std::string H5Utilities::fileName(hid_t fileId)
{
  // The first call, without a buffer, only gives the length, which leaves out the terminating
  // zero. For "out.h5" it is 6, so the buffer takes 7 bytes.
  const ssize_t length = H5Fget_name(fileId, nullptr, 0);
  if(length <= 0)
  {
    return std::string();
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  if(H5Fget_name(fileId, buffer.data(), buffer.size()) < 0)
  {
    return std::string();
  }
  return std::string(buffer.data());
}

// ---- scoped file -------------------------------------------------------------

H5ScopedFile& H5ScopedFile::operator=(H5ScopedFile&& other) noexcept
{
  // Without this test a self-assignment would close the file and leave the object empty. The
  // status of closing the file held before is dropped, so an owner that needs it calls close()
  // first.
  if(this != &other)
  {
    close();
    m_Id = std::exchange(other.m_Id, -1);
  }
  return *this;
}

herr_t H5ScopedFile::close()
{
  // closeFile answers 1 for a negative identifier; here owning nothing counts as success and gives
  // 0, which also makes repeated calls harmless.
  return m_Id < 0 ? 0 : H5Utilities::closeFile(m_Id);
}

// ---- objects -----------------------------------------------------------------

hid_t H5Utilities::openHDF5Object(hid_t loc, const std::string& path)
{
  // exists() sets up a guard of its own inside this one. It saves and restores the handler that is
  // already off, so printing returns only when this outer guard ends.
  H5ErrorPrintingGuard quiet;
  // An object that is not there is no error: optional groups and datasets
  // are looked for this way, and their absence prints nothing.
  if(!exists(loc, path))
  {
    return -1;
  }
  int kind = -1;
  if(getObjectType(loc, path, kind) < 0)
  {
    reportError() << "Error: Unable to get object type for object: " << path;
    return -1;
  }
  hid_t id = -1;
  if(kind == H5O_TYPE_GROUP)
  {
    id = H5Gopen2(loc, path.c_str(), H5P_DEFAULT);
  }
  else if(kind == H5O_TYPE_DATASET)
  {
    id = H5Dopen2(loc, path.c_str(), H5P_DEFAULT);
  }
  else
  {
    // Named datatypes end up here: they exist and have a kind, but only groups and datasets are
    // opened.
    reportError() << "Unknonwn HDF Type: " << kind;
    return -1;
  }
  return id < 0 ? -1 : id;
}

herr_t H5Utilities::closeHDF5Object(hid_t id)
{
  if(id < 0)
  {
    return 0;
  }
  // The kind picks the matching close call below. An identifier HDF5 does not know yields
  // H5I_BADID, which reaches the default case and returns -1.
  const H5I_type_t kind = H5Iget_type(id);
  // Dataspaces and transient datatypes have no name: only the kinds that
  // live in a file are asked for theirs.
  if(kind == H5I_FILE || kind == H5I_GROUP || kind == H5I_DATASET || kind == H5I_ATTR ||
     (kind == H5I_DATATYPE && H5Tcommitted(id) > 0))
  {
    // The name is only for a diagnostic: the identifier is closed whether
    // or not it can be read.
    char name[k_NameBufferSize] = {0};
    // Read before the switch, since the identifier is gone once it has been closed.
    if(H5Iget_name(id, name, k_NameBufferSize) < 0)
    {
      printNameFailure(__FILE__, __LINE__);
    }
  }
  switch(kind)
  {
  case H5I_FILE:
    return H5Fclose(id);
  case H5I_GROUP:
    return H5Gclose(id);
  case H5I_DATATYPE:
    return H5Tclose(id);
  case H5I_DATASPACE:
    return H5Sclose(id);
  case H5I_DATASET:
    return H5Dclose(id);
  case H5I_ATTR:
    return H5Aclose(id);
  default:
    return -1;
  }
}

bool H5Utilities::exists(hid_t loc, const std::string& path)
{
  if(path.empty())
  {
    return false;
  }
  // The root and the location itself have no link of their own to test, so they are answered at
  // once, without checking that loc is valid.
  if(path == "/" || path == ".")
  {
    return true;
  }
  H5ErrorPrintingGuard quiet;
  // Each link along the path in turn: HDF5 fails, rather than answering
  // no, for a path whose parent is missing.
  std::string::size_type end = path.front() == '/' ? 1 : 0;
  // For "/a/b", end starts at 1 and the prefixes tested are "/a" and then "/a/b"; the last round
  // has end at npos, which makes substr return the whole path. Prefixes ending in '/', as from
  // "a//b" or "a/", are skipped because they name no further link.
  while(end != std::string::npos)
  {
    end = path.find('/', end + 1);
    const std::string prefix = path.substr(0, end);
    if(!prefix.empty() && prefix.back() != '/' && H5Lexists(loc, prefix.c_str(), H5P_DEFAULT) <= 0)
    {
      return false;
    }
  }
  // The links alone are not enough: a soft link can be present while its target is missing.
  return H5Oexists_by_name(loc, path.c_str(), H5P_DEFAULT) > 0;
}

herr_t H5Utilities::getObjectType(hid_t loc, const std::string& path, int& objectKind)
{
  H5O_info_t info;
  // Links are followed, so the kind is that of the target. On failure objectKind keeps the value
  // the caller gave it.
  const herr_t err = H5Oget_info_by_name2(loc, path.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT);
  if(err >= 0)
  {
    objectKind = static_cast<int>(info.type);
  }
  return err;
}

bool H5Utilities::isGroup(hid_t loc, const std::string& path)
{
  H5O_info_t info;
  // A missing object also gives false, but with a message, and with HDF5's own error stack if
  // printing is on. Where absence is normal, call exists() first.
  if(H5Oget_info_by_name2(loc, path.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0)
  {
    reportError() << "Error in methd H5Gget_objinfo";
    return false;
  }
  return info.type == H5O_TYPE_GROUP;
}

ssize_t H5Utilities::objectNameAtIndex(hid_t groupId, int index, std::string& name)
{
  // A negative index is turned away before the cast, which would make it a huge unsigned number.
  // Native order need not be name order, so an index here may not match a position in the list
  // from getGroupObjects.
  const ssize_t length = index < 0 ? -1
                                   : H5Lget_name_by_idx(groupId, ".", H5_INDEX_NAME, H5_ITER_NATIVE,
                                                        static_cast<hsize_t>(index), nullptr, 0, H5P_DEFAULT);
  if(length < 0)
  {
    name.clear();
    return -1;
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  const ssize_t got = H5Lget_name_by_idx(groupId, ".", H5_INDEX_NAME, H5_ITER_NATIVE, static_cast<hsize_t>(index),
                                         buffer.data(), buffer.size(), H5P_DEFAULT);
  if(got < 0)
  {
    reportError() << "Error Trying to get the dataset name for index " << index;
    name.clear();
  }
  else
  {
    name.append(buffer.data());
  }
  return got;
}

std::string H5Utilities::getObjectPath(hid_t id, bool /*trimLeadingSlash*/)
{
  const ssize_t length = H5Iget_name(id, nullptr, 0);
  if(length <= 0)
  {
    return std::string();
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  // The result needs no check: the buffer is filled with zeros, so if nothing is written the path
  // comes out empty.
  H5Iget_name(id, buffer.data(), buffer.size());
  std::string path(buffer.data());
  // "/a/b" becomes "a/b", while the root stays "/" so that it is not confused with the empty
  // string returned on failure.
  if(path != "/" && !path.empty() && path.front() == '/')
  {
    path.erase(0, 1);
  }
  return path;
}

std::string H5Utilities::extractObjectName(const std::string& path)
{
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash);
}

// ---- groups ------------------------------------------------------------------

hid_t H5Utilities::createGroup(hid_t loc, const std::string& path)
{
  H5ErrorPrintingGuard quiet;
  H5O_info_t info;
  // A failed lookup is taken to mean that the path is free. Parents are not created by H5Gcreate2
  // with default properties, so they must exist already; createGroupsFromPath sees to that by
  // going level by level. If a dataset is there, H5Gopen2 fails and its negative result is
  // returned.
  if(H5Oget_info_by_name2(loc, path.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0)
  {
    return H5Gcreate2(loc, path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  }
  return H5Gopen2(loc, path.c_str(), H5P_DEFAULT);
}

herr_t H5Utilities::createGroupsFromPath(const std::string& path, hid_t parentId)
{
  if(parentId <= 0)
  {
    reportError() << "Bad parent Id. Returning from createGroupsFromPath";
    return -1;
  }
  std::string p = path;
  bool leadingSlash = false;
  if(!p.empty() && p.front() == '/')
  {
    // HDF5 would resolve a leading '/' from the file's root. Without it, "/a/b" is created below
    // parentId, even when that is a subgroup.
    p.erase(0, 1);
    leadingSlash = true;
  }
  if(!leadingSlash && p.find('/') == std::string::npos)
  {
    const hid_t groupId = createGroup(parentId, p);
    if(groupId < 0)
    {
      reportError() << "Error creating group: " << p << " err:" << groupId;
      return -1;
    }
    const herr_t err = closeGroup(groupId);
    if(err < 0)
    {
      reportError() << "Error closing group during group creation.";
    }
    return err;
  }
  if(!p.empty() && p.back() == '/')
  {
    p.pop_back();
  }
  // Reached for "/" and "//", which name no group to create.
  if(p.empty())
  {
    return -1;
  }
  if(p.find('/') == std::string::npos)
  {
    const hid_t groupId = createGroup(parentId, p);
    if(groupId < 0)
    {
      reportError() << "Error creating group '" << p << "' for group id " << parentId;
      return -1;
    }
    return closeGroup(groupId);
  }
  herr_t err = 0;
  std::string::size_type pos = p.find('/');
  // Creates each level before the one below it. For "a/b/c", pos 1 makes "a"; pos 3 makes "a/b"
  // and, as no further slash follows, "a/b/c" in the same round. Each group is closed at once,
  // because the next level is addressed from parentId by its full prefix.
  while(pos != std::string::npos)
  {
    hid_t groupId = createGroup(parentId, p.substr(0, pos));
    if(groupId < 0)
    {
      reportError() << "Error creating group:" << groupId;
      return -1;
    }
    err = closeGroup(groupId);
    const std::string::size_type next = p.find('/', pos + 1);
    if(next == std::string::npos)
    {
      groupId = createGroup(parentId, p);
      if(groupId < 0)
      {
        reportError() << "Error creating group:" << groupId;
        return -1;
      }
      err = closeGroup(groupId);
    }
    pos = next;
  }
  return err;
}

herr_t H5Utilities::createGroupsForDataset(const std::string& datasetPath, hid_t parentId)
{
  const std::string::size_type slash = datasetPath.rfind('/');
  if(slash != std::string::npos && slash != 0)
  {
    // "/a/b/data" passes "/a/b" on. The 1 returned below for "data" or "/data" is not a failure,
    // so callers should test for a negative result, not for nonzero.
    return createGroupsFromPath(datasetPath.substr(0, slash), parentId);
  }
  return 1;
}

herr_t H5Utilities::getGroupObjects(hid_t groupId, int filter, std::vector<std::string>& names)
{
  H5G_info_t groupInfo;
  herr_t err = H5Gget_info(groupId, &groupInfo);
  if(err < 0)
  {
    reportError() << "Error getting number of objects for group: " << groupId;
    return err;
  }
  for(hsize_t i = 0; i < groupInfo.nlinks; ++i)
  {
    const ssize_t length = H5Lget_name_by_idx(groupId, ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if(length < 0)
    {
      err = -1;
      continue;
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    if(H5Lget_name_by_idx(groupId, ".", H5_INDEX_NAME, H5_ITER_INC, i, buffer.data(), buffer.size(), H5P_DEFAULT) <
       0)
    {
      err = -1;
      continue;
    }
    const std::string name(buffer.data());
    // Compared as a whole value, not as bits, so names are taken without looking at the target and
    // dangling links are listed too. A filter of Groups | Datasets, which is 3, goes through the
    // kind test below and leaves out named datatypes.
    if(filter == AnyObject)
    {
      names.push_back(name);
      continue;
    }
    H5O_info_t info;
    err = H5Oget_info_by_name2(groupId, name.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT);
    if(err < 0)
    {
      continue;
    }
    if((info.type == H5O_TYPE_GROUP && (filter & Groups) != 0) ||
       (info.type == H5O_TYPE_DATASET && (filter & Datasets) != 0))
    {
      names.push_back(name);
    }
  }
  return err;
}

// ---- attributes --------------------------------------------------------------

herr_t H5Utilities::getAllAttributeNames(hid_t objId, std::vector<std::string>& names)
{
  if(objId < 0)
  {
    return -1;
  }
  H5O_info_t info;
  // Only the attribute count is requested, so no other field of info may be relied on here.
  herr_t err = H5Oget_info2(objId, &info, H5O_INFO_NUM_ATTRS);
  if(err < 0)
  {
    return err;
  }
  for(hsize_t i = 0; i < info.num_attrs; ++i)
  {
    H5ScopedId attribute(H5Aopen_by_idx(objId, ".", H5_INDEX_NAME, H5_ITER_INC, i, H5P_DEFAULT, H5P_DEFAULT),
                         H5Aclose);
    if(!attribute.valid())
    {
      err = -1;
      continue;
    }
    // H5Aget_name takes the size before the buffer, the reverse of H5Iget_name.
    const ssize_t length = H5Aget_name(attribute.get(), 0, nullptr);
    if(length >= 0)
    {
      std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
      if(H5Aget_name(attribute.get(), buffer.size(), buffer.data()) >= 0)
      {
        names.emplace_back(buffer.data());
      }
    }
    // Closed by hand to obtain the status, which the destructor of H5ScopedId would drop; on the
    // early continue above nothing is owned.
    err = attribute.close();
  }
  return err;
}

herr_t H5Utilities::getAllAttributeNames(hid_t loc, const std::string& path, std::vector<std::string>& names)
{
  // Cleared before the object is opened, so a failed open leaves an empty list and not stale
  // names.
  names.clear();
  const hid_t objId = openHDF5Object(loc, path);
  if(objId < 0)
  {
    return -1;
  }
  getAllAttributeNames(objId, names);
  return closeHDF5Object(objId);
}

bool H5Utilities::probeForAttribute(hid_t loc, const std::string& objName, const std::string& attrName)
{
  H5ErrorPrintingGuard quiet;
  int rank = -1;
  // Asking for the number of dimensions serves as the test for existence: only the sign of the
  // status counts, and rank is thrown away.
  return H5Lite::getAttributeNDims(loc, objName, attrName, rank) >= 0;
}

// ---- type classes ------------------------------------------------------------

std::string H5Utilities::HDFClassTypeAsStr(int classType)
{
  switch(classType)
  {
  case H5T_INTEGER:
    return "H5T_INTEGER";
  case H5T_FLOAT:
    return "H5T_FLOAT";
  case H5T_TIME:
    return "H5T_TIME";
  case H5T_STRING:
    return "H5T_STRING";
  case H5T_BITFIELD:
    return "H5T_BITFIELD";
  case H5T_OPAQUE:
    return "H5T_OPAQUE";
  case H5T_COMPOUND:
    return "H5T_COMPOUND";
  case H5T_REFERENCE:
    return "H5T_REFERENCE";
  case H5T_ENUM:
    return "H5T_ENUM";
  case H5T_VLEN:
    return "H5T_VLEN";
  case H5T_ARRAY:
    return "H5T_ARRAY";
  // Also covers H5T_NO_CLASS, the negative value HDF5 returns when a class cannot be determined,
  // so a failed class query can be passed in directly.
  default:
    return "OTHER";
  }
}

void H5Utilities::printHDFClassType(int classType)
{
  reportError() << HDFClassTypeAsStr(classType);
}

} // namespace Orvex
