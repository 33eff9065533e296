#include "H5Support/H5FileDriver.h"

#include <H5FDpublic.h>
#if H5_VERSION_GE(1, 13, 2)
// From 1.13 on the driver class is declared for driver writers only.
#include <H5FDdevelop.h>
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Orvex
{
namespace
{

// The metadata HDF5 wrote after a write had failed: kept in memory, in the
// order written, so that what HDF5 reads back is what it wrote.
struct Discarded
{
  std::vector<std::pair<haddr_t, std::vector<unsigned char>>> writes;
  size_t bytes = 0;
};

// Metadata kept in memory after a failure, at most; past it, writes are
// dropped (a file closed after a failure is rarely read again before).
constexpr size_t k_MaxDiscardedBytes = size_t(64) << 20;

// One open file. HDF5 fills in `pub`, which must come first.
struct DriverFile
{
  H5FD_t pub;
  int fd;
  haddr_t eoa;        // end of the address space HDF5 allocated
  haddr_t eof;        // end of the file on disk
  dev_t device;
  ino_t inode;
  bool discard;       // nothing more is written (after a failed write)
  bool writeFailed;
  Discarded* discarded;
};

// The largest address a signed 64-bit file offset can reach.
constexpr haddr_t k_MaxAddress = (static_cast<haddr_t>(1) << 63) - 1;

void pushError(const char* func, hid_t minor, const char* what, const char* name, int error)
{
  H5Epush2(H5E_DEFAULT, __FILE__, func, __LINE__, H5E_ERR_CLS, H5E_VFL, minor, "%s '%s': %s", what,
           name != nullptr ? name : "", std::strerror(error));
}

H5FD_t* driverOpen(const char* name, unsigned flags, hid_t /*fapl*/, haddr_t maxaddr)
{
  if(name == nullptr || name[0] == '\0' || maxaddr == 0 || maxaddr == HADDR_UNDEF || maxaddr > k_MaxAddress)
  {
    H5Epush2(H5E_DEFAULT, __FILE__, "driverOpen", __LINE__, H5E_ERR_CLS, H5E_VFL, H5E_CANTOPENFILE,
             "invalid file name or address space");
    return nullptr;
  }
  int mode = (flags & H5F_ACC_RDWR) != 0 ? O_RDWR : O_RDONLY;
  if((flags & H5F_ACC_TRUNC) != 0)
  {
    mode |= O_TRUNC;
  }
  if((flags & H5F_ACC_CREAT) != 0)
  {
    mode |= O_CREAT;
  }
  if((flags & H5F_ACC_EXCL) != 0)
  {
    mode |= O_EXCL;
  }
  int fd = -1;
  do
  {
    fd = ::open(name, mode | O_CLOEXEC, 0666);
  } while(fd < 0 && errno == EINTR);
  if(fd < 0)
  {
    pushError("driverOpen", H5E_CANTOPENFILE, "unable to open file", name, errno);
    return nullptr;
  }
  struct stat info{};
  if(::fstat(fd, &info) != 0)
  {
    const int error = errno;
    ::close(fd);
    pushError("driverOpen", H5E_CANTOPENFILE, "unable to query file", name, error);
    return nullptr;
  }
  auto* file = new(std::nothrow) DriverFile();
  if(file == nullptr)
  {
    ::close(fd);
    H5Epush2(H5E_DEFAULT, __FILE__, "driverOpen", __LINE__, H5E_ERR_CLS, H5E_VFL, H5E_CANTOPENFILE,
             "no memory for the file record");
    return nullptr;
  }
  file->fd = fd;
  file->eoa = 0;
  file->eof = static_cast<haddr_t>(info.st_size);
  file->device = info.st_dev;
  file->inode = info.st_ino;
  file->discard = false;
  file->writeFailed = false;
  file->discarded = nullptr;
  return &file->pub;
}

herr_t driverClose(H5FD_t* handle)
{
  auto* file = reinterpret_cast<DriverFile*>(handle);
  const int status = ::close(file->fd);
  const int error = errno;
  delete file->discarded;
  delete file;
  if(status != 0 && error != EINTR)
  {
    pushError("driverClose", H5E_CANTCLOSEFILE, "unable to close file", "", error);
    return -1;
  }
  return 0;
}

int driverCompare(const H5FD_t* a, const H5FD_t* b)
{
  const auto* fa = reinterpret_cast<const DriverFile*>(a);
  const auto* fb = reinterpret_cast<const DriverFile*>(b);
  if(fa->device != fb->device)
  {
    return fa->device < fb->device ? -1 : 1;
  }
  if(fa->inode != fb->inode)
  {
    return fa->inode < fb->inode ? -1 : 1;
  }
  return 0;
}

herr_t driverQuery(const H5FD_t* /*file*/, unsigned long* flags)
{
  if(flags != nullptr)
  {
    // What HDF5's POSIX driver offers, but for handing out its descriptor.
    *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
             H5FD_FEAT_AGGREGATE_SMALLDATA;
  }
  return 0;
}

haddr_t driverGetEoa(const H5FD_t* handle, H5FD_mem_t /*type*/)
{
  return reinterpret_cast<const DriverFile*>(handle)->eoa;
}

herr_t driverSetEoa(H5FD_t* handle, H5FD_mem_t /*type*/, haddr_t addr)
{
  reinterpret_cast<DriverFile*>(handle)->eoa = addr;
  return 0;
}

haddr_t driverGetEof(const H5FD_t* handle, H5FD_mem_t /*type*/)
{
  return reinterpret_cast<const DriverFile*>(handle)->eof;
}

herr_t driverGetHandle(H5FD_t* handle, hid_t /*fapl*/, void** fileHandle)
{
  if(fileHandle == nullptr)
  {
    return -1;
  }
  *fileHandle = handle;
  return 0;
}

bool addressRangeValid(haddr_t addr, size_t size)
{
  return addr != HADDR_UNDEF && addr <= k_MaxAddress && size <= k_MaxAddress - addr;
}

herr_t driverRead(H5FD_t* handle, H5FD_mem_t /*type*/, hid_t /*dxpl*/, haddr_t addr, size_t size, void* buffer)
{
  auto* file = reinterpret_cast<DriverFile*>(handle);
  if(!addressRangeValid(addr, size))
  {
    H5Epush2(H5E_DEFAULT, __FILE__, "driverRead", __LINE__, H5E_ERR_CLS, H5E_IO, H5E_READERROR,
             "address range out of bounds");
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  const haddr_t first = addr;
  const size_t total = size;
  while(size > 0)
  {
    const ssize_t got = ::pread(file->fd, out, size, static_cast<off_t>(addr));
    if(got < 0)
    {
      if(errno == EINTR)
      {
        continue;
      }
      pushError("driverRead", H5E_READERROR, "file read failed", "", errno);
      return -1;
    }
    if(got == 0)
    {
      // Past the end of the file: what was never written reads as zeros.
      std::memset(out, 0, size);
      break;
    }
    size -= static_cast<size_t>(got);
    addr += static_cast<haddr_t>(got);
    out += got;
  }
  if(file->discarded != nullptr)
  {
    auto* start = static_cast<unsigned char*>(buffer);
    for(const auto& [at, bytes] : file->discarded->writes)
    {
      const haddr_t from = std::max(at, first);
      const haddr_t to = std::min<haddr_t>(at + bytes.size(), first + total);
      if(from < to)
      {
        std::memcpy(start + (from - first), bytes.data() + (from - at), static_cast<size_t>(to - from));
      }
    }
  }
  return 0;
}

// After a failure: raw data is refused from now on (every later write of a
// dataset's values fails, as the first did), metadata is kept in memory
// and reported as written, so that HDF5's cache stays sound and the file
// can be closed. Returns the result of the write.
herr_t discardWrite(DriverFile* file, H5FD_mem_t type, haddr_t addr, size_t size, const void* buffer)
{
  const bool failedBefore = file->writeFailed;
  file->writeFailed = true;
  file->discard = true;
  if(type == H5FD_MEM_DRAW)
  {
    if(failedBefore)
    {
      H5Epush2(H5E_DEFAULT, __FILE__, "discardWrite", __LINE__, H5E_ERR_CLS, H5E_IO, H5E_WRITEERROR,
               "an earlier write to the file failed: no more data is written to it");
    }
    return -1;
  }
  if(file->discarded == nullptr)
  {
    file->discarded = new(std::nothrow) Discarded();
  }
  Discarded* kept = file->discarded;
  if(kept != nullptr && kept->bytes + size <= k_MaxDiscardedBytes)
  {
    try
    {
      const auto* bytes = static_cast<const unsigned char*>(buffer);
      kept->writes.emplace_back(addr, std::vector<unsigned char>(bytes, bytes + size));
      kept->bytes += size;
    }
    catch(const std::bad_alloc&)
    {
    }
  }
  if(addr + size > file->eof)
  {
    file->eof = addr + size;
  }
  return 0;
}

herr_t driverWrite(H5FD_t* handle, H5FD_mem_t type, hid_t /*dxpl*/, haddr_t addr, size_t size, const void* buffer)
{
  auto* file = reinterpret_cast<DriverFile*>(handle);
  if(file->discard)
  {
    return discardWrite(file, type, addr, size, buffer);
  }
  if(!addressRangeValid(addr, size))
  {
    H5Epush2(H5E_DEFAULT, __FILE__, "driverWrite", __LINE__, H5E_ERR_CLS, H5E_IO, H5E_WRITEERROR,
             "address range out of bounds");
    file->writeFailed = true;
    return -1;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  haddr_t at = addr;
  size_t left = size;
  while(left > 0)
  {
    const ssize_t put = ::pwrite(file->fd, in, left, static_cast<off_t>(at));
    if(put < 0)
    {
      if(errno == EINTR)
      {
        continue;
      }
      // Metadata that cannot be written must still not fail HDF5: its
      // cache cannot recover from that (and the file could never be
      // closed). The failure stays on record for the close to report.
      if(type == H5FD_MEM_DRAW)
      {
        pushError("driverWrite", H5E_WRITEERROR, "file write failed", "", errno);
      }
      return discardWrite(file, type, at, left, in);
    }
    if(put == 0)
    {
      if(type == H5FD_MEM_DRAW)
      {
        pushError("driverWrite", H5E_WRITEERROR, "file write failed", "", ENOSPC);
      }
      return discardWrite(file, type, at, left, in);
    }
    left -= static_cast<size_t>(put);
    at += static_cast<haddr_t>(put);
    in += put;
  }
  if(at > file->eof)
  {
    file->eof = at;
  }
  return 0;
}

herr_t driverTruncate(H5FD_t* handle, hid_t /*dxpl*/, hbool_t /*closing*/)
{
  auto* file = reinterpret_cast<DriverFile*>(handle);
  if(file->discard || file->eoa == file->eof)
  {
    return 0;
  }
  if(::ftruncate(file->fd, static_cast<off_t>(file->eoa)) != 0)
  {
    // As for metadata: on record, but not a failure HDF5 has to handle.
    file->writeFailed = true;
    file->discard = true;
    return 0;
  }
  file->eof = file->eoa;
  return 0;
}

herr_t driverLock(H5FD_t* handle, hbool_t readWrite)
{
  auto* file = reinterpret_cast<DriverFile*>(handle);
  if(::flock(file->fd, (readWrite ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
  {
    if(errno == ENOSYS)
    {
      return 0; // the file system has no locks: HDF5's own driver goes on too
    }
    pushError("driverLock", H5E_CANTLOCKFILE, "unable to lock the file", "", errno);
    return -1;
  }
  return 0;
}

herr_t driverUnlock(H5FD_t* handle)
{
  auto* file = reinterpret_cast<DriverFile*>(handle);
  if(::flock(file->fd, LOCK_UN) != 0 && errno != ENOSYS)
  {
    pushError("driverUnlock", H5E_CANTUNLOCKFILE, "unable to unlock the file", "", errno);
    return -1;
  }
  return 0;
}

#if H5_VERSION_GE(1, 13, 2)
// The driver's value in the range HDF5 leaves to drivers outside the
// library (256 to 511); it is not stored in the files.
constexpr H5FD_class_value_t k_DriverValue = 500;
#endif

H5FD_class_t makeDriverClass()
{
  H5FD_class_t c;
  std::memset(&c, 0, sizeof(c));
#if H5_VERSION_GE(1, 13, 2)
  // From 1.13 the class says which layout of itself it is and which value
  // the driver has; H5FDregister refuses a class of version 0.
  c.version = H5FD_CLASS_VERSION;
  c.value = k_DriverValue;
#endif
  c.name = "orvex";
  c.maxaddr = k_MaxAddress;
  c.fc_degree = H5F_CLOSE_WEAK;
  c.open = driverOpen;
  c.close = driverClose;
  c.cmp = driverCompare;
  c.query = driverQuery;
  c.get_eoa = driverGetEoa;
  c.set_eoa = driverSetEoa;
  c.get_eof = driverGetEof;
  c.get_handle = driverGetHandle;
  c.read = driverRead;
  c.write = driverWrite;
  c.truncate = driverTruncate;
  c.lock = driverLock;
  c.unlock = driverUnlock;
  const H5FD_mem_t map[H5FD_MEM_NTYPES] = H5FD_FLMAP_DICHOTOMY;
  std::memcpy(c.fl_map, map, sizeof(map));
  return c;
}

const H5FD_class_t k_DriverClass = makeDriverClass();

// The driver's identifier, registered on first use and again after the
// library was closed and opened anew (H5close ends every registration).
hid_t driverId()
{
  static std::mutex mutex;
  static hid_t id = -1;
  std::lock_guard<std::mutex> lock(mutex);
  if(id < 0 || H5Iis_valid(id) <= 0)
  {
    id = H5FDregister(&k_DriverClass);
  }
  return id;
}

DriverFile* driverFile(hid_t fileId)
{
  if(!H5FileDriver::drives(fileId))
  {
    return nullptr;
  }
  void* handle = nullptr;
  if(H5Fget_vfd_handle(fileId, H5P_DEFAULT, &handle) < 0 || handle == nullptr)
  {
    return nullptr;
  }
  return static_cast<DriverFile*>(handle);
}

} // namespace

hid_t H5FileDriver::newAccessList()
{
  const hid_t driver = driverId();
  if(driver < 0)
  {
    return -1;
  }
  const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  if(fapl < 0)
  {
    return -1;
  }
  if(H5Pset_driver(fapl, driver, nullptr) < 0)
  {
    H5Pclose(fapl);
    return -1;
  }
  return fapl;
}

bool H5FileDriver::drives(hid_t fileId)
{
  if(H5Iget_type(fileId) != H5I_FILE)
  {
    return false;
  }
  const hid_t fapl = H5Fget_access_plist(fileId);
  if(fapl < 0)
  {
    return false;
  }
  const hid_t driver = H5Pget_driver(fapl);
  H5Pclose(fapl);
  return driver >= 0 && driver == driverId();
}

bool H5FileDriver::discardWrites(hid_t fileId)
{
  DriverFile* file = driverFile(fileId);
  if(file == nullptr)
  {
    return false;
  }
  file->discard = true;
  return true;
}

bool H5FileDriver::writeFailed(hid_t fileId)
{
  const DriverFile* file = driverFile(fileId);
  return file != nullptr && file->writeFailed;
}

} // namespace Orvex
