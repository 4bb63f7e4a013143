#include "platform/win/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/files_internal.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"

using namespace win::internal;
using win::NativePath;

namespace {

DWORD WriteError(int err) { return err == EFBIG ? ERROR_DISK_FULL : Win32ErrorFromErrno(err); }

// --- Share modes --------------------------------------------------------------------------------
// One lock byte per right a handle uses (read, write, delete) and one per right it denies to
// others, far beyond any real data. Every handle holds read locks only; a conflict is seen by
// testing whether another open file description holds the opposite byte.

constexpr off_t kShareBase = off_t{1} << 62;

unsigned RightsOf(DWORD access) {
  unsigned r = 0;
  if (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | FILE_EXECUTE)) r |= kRead;
  if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) r |= kWrite;
  if (access & (GENERIC_ALL | DELETE)) r |= kDelete;
  return r;
}

off_t UseSlot(unsigned right) { return kShareBase + (right == kRead ? 0 : right == kWrite ? 1 : 2); }

off_t DenySlot(unsigned right) { return UseSlot(right) + 3; }

bool OtherHolds(int fd, off_t slot) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = slot;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool Hold(int fd, off_t slot) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = slot;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void ReleaseShare(int fd) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase;
  fl.l_len = 6;
  fcntl(fd, F_OFD_SETLK, &fl);
}

// Takes the share-mode locks of a new handle on fd (which must be open for reading). Two opens
// racing each other may both see the other's bytes; each then lets go and tries again.
DWORD TakeShare(int fd, unsigned rights, DWORD shareMode) {
  if (rights == 0) return ERROR_SUCCESS;  // a handle without data access shares with everyone
  unsigned deny = ~shareMode & (kRead | kWrite | kDelete);
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool conflict = false;
    for (unsigned r : {kRead, kWrite, kDelete}) {
      if (((rights & r) && !Hold(fd, UseSlot(r))) || ((deny & r) && !Hold(fd, DenySlot(r)))) {
        ReleaseShare(fd);
        return ERROR_SUCCESS;  // no locks on this file system: sharing is not enforced
      }
    }
    for (unsigned r : {kRead, kWrite, kDelete}) {
      if (((rights & r) && OtherHolds(fd, DenySlot(r))) || ((deny & r) && OtherHolds(fd, UseSlot(r)))) conflict = true;
    }
    if (!conflict) return ERROR_SUCCESS;
    ReleaseShare(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ERROR_SHARING_VIOLATION;
}

class FileObject : public win::KernelObject {
 public:
  int fd = -1;
  std::string path;
  DWORD access = 0;
  unsigned rights = 0;
  bool directory = false;
  bool deleteOnClose = false;
  // Opened for sequential access and writing: written data starts on its way to the disk as it
  // accumulates, so that a flush at the end has little left to wait for.
  bool writeBehind = false;
  std::atomic<uint64_t> unstarted{0};  // bytes written since writeback was last started

  ~FileObject() override {
    if (deleteOnClose) {
      // Only when the name still leads to this file.
      struct stat mine, named;
      if (fstat(fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(mine, named))
        directory ? rmdir(path.c_str()) : unlink(path.c_str());
    }
    if (fd >= 0) close(fd);
  }
};

// How much a sequentially written file gathers before its writeback is started.
constexpr uint64_t kWriteBehindStep = 8u << 20;

// The file position an OVERLAPPED names; 0 without one.
off_t OverlappedOffset(const OVERLAPPED* overlapped) {
  return overlapped ? static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset) : 0;
}

std::shared_ptr<FileObject> LookupFile(HANDLE h) {
  auto file = win::LookupHandleAs<FileObject>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

}  // namespace

bool win::internal::RightDeniedOn(int fd, unsigned right) { return OtherHolds(fd, DenySlot(right)); }

bool win::internal::RightDenied(const std::string& path, unsigned right) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool denied = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && RightDeniedOn(fd, right);
  close(fd);
  return denied;
}

// --- Handles ---------------------------------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  auto fail = [](DWORD err) {
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  };
  if (!fileName || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return fail(ERROR_INVALID_PARAMETER);
  std::string p = NativePath(fileName);
  if (p.empty()) return fail(ERROR_PATH_NOT_FOUND);
  const unsigned rights = RightsOf(access);
  const bool wantRead = rights & kRead, wantWrite = rights & kWrite;
  if (disposition == TRUNCATE_EXISTING && !wantWrite) return fail(ERROR_INVALID_PARAMETER);
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;

  auto file = std::make_shared<FileObject>();
  file->path = p;
  file->access = access;
  file->rights = rights;
  file->deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
  file->writeBehind = (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) && wantWrite;

  struct stat st;
  if (stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      // A folder opens only for its handle (backup semantics), never for data.
      if (disposition == CREATE_NEW) return fail(ERROR_FILE_EXISTS);
      if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || wantWrite || truncates) return fail(ERROR_ACCESS_DENIED);
      file->fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (file->fd < 0) return fail(PathError(errno, p));
      file->directory = true;
      SetLastError(ERROR_SUCCESS);
      return win::MakeHandle(file);
    }
    if (IsReadOnly(st) && (wantWrite || truncates) && disposition != CREATE_NEW) return fail(ERROR_ACCESS_DENIED);
  }

  int mode = wantWrite ? O_RDWR : O_RDONLY;
  int extra = O_CLOEXEC | O_NOCTTY | ((flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) ? O_DSYNC : 0);
  mode_t createMode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  bool created = false, existed = false, readable = true;
  auto openAs = [&](int how, int createFlags) {
    int fd = open(p.c_str(), how | extra | createFlags, createMode);
    if (fd < 0 && errno == EACCES && how == O_RDWR && !wantRead) {
      fd = open(p.c_str(), O_WRONLY | extra | createFlags, createMode);
      readable = fd < 0;
    }
    return fd;
  };
  int fd = -1;
  if (disposition == CREATE_NEW) {
    fd = openAs(mode, O_CREAT | O_EXCL);
    created = fd >= 0;
  } else if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
      fd = openAs(mode, O_CREAT | O_EXCL);
      if (fd >= 0) {
        created = true;
      } else if (errno == EEXIST) {
        fd = openAs(mode, 0);
        existed = fd >= 0;
        if (fd < 0 && errno != ENOENT) break;
      } else {
        break;
      }
    }
  } else {
    fd = openAs(mode, 0);
    existed = fd >= 0;
  }
  if (fd < 0) {
    int err = errno;
    return fail(err == EEXIST ? ERROR_FILE_EXISTS : err == EISDIR ? ERROR_ACCESS_DENIED : PathError(err, p));
  }
  file->fd = fd;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (created) unlink(p.c_str());
    file->deleteOnClose = false;
    return fail(ERROR_ACCESS_DENIED);
  }
  if (readable && S_ISREG(st.st_mode)) {
    if (DWORD err = TakeShare(fd, rights, shareMode)) {
      if (created) unlink(p.c_str());
      file->deleteOnClose = false;
      return fail(err);
    }
  }
  // Truncate only now: a refused open must not have destroyed the data.
  if (existed && truncates) {
    int r = wantWrite ? ftruncate(fd, 0) : truncate(p.c_str(), 0);
    if (r != 0) {
      file->deleteOnClose = false;
      return fail(Win32ErrorFromErrno(errno));
    }
  }
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
  return win::MakeHandle(file);
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto file = LookupFile(h);
  if (!file) return FALSE;
  if ((!read && !overlapped) || (!buffer && toRead)) return Fail(ERROR_INVALID_PARAMETER);
  if (file->directory) return Fail(ERROR_INVALID_FUNCTION);
  if (!(file->rights & kRead)) return Fail(ERROR_ACCESS_DENIED);
  auto* out = static_cast<char*>(buffer);
  off_t offset = OverlappedOffset(overlapped);
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = overlapped ? pread(file->fd, out + done, toRead - done, offset + done) : ::read(file->fd, out + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = done;
      return Fail(Win32ErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  if (overlapped) overlapped->InternalHigh = done;
  return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto file = LookupFile(h);
  if (!file) return FALSE;
  if ((!written && !overlapped) || (!buffer && toWrite)) return Fail(ERROR_INVALID_PARAMETER);
  if (file->directory) return Fail(ERROR_INVALID_FUNCTION);
  if (!(file->rights & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  const auto* in = static_cast<const char*>(buffer);
  off_t offset = OverlappedOffset(overlapped);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t n = overlapped ? pwrite(file->fd, in + done, toWrite - done, offset + done) : write(file->fd, in + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      DWORD err = n < 0 ? WriteError(errno) : ERROR_DISK_FULL;
      if (written) *written = done;
      return Fail(err);
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (overlapped) overlapped->InternalHigh = done;
  if (file->writeBehind && file->unstarted.fetch_add(done) + done >= kWriteBehindStep) {
    // Starts writing back what is dirty without waiting for it; the data stays cached.
    file->unstarted = 0;
    sync_file_range(file->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return TRUE;
}

namespace {

// Moves the file pointer; a target beyond limit fails without moving.
bool Seek(HANDLE h, int64_t distance, DWORD method, int64_t& result, int64_t limit = INT64_MAX) {
  auto file = LookupFile(h);
  if (!file) return false;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
  // Windows refuses a negative position rather than clamping it.
  off_t base = 0;
  if (whence == SEEK_CUR) base = lseek(file->fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) return Fail(Win32ErrorFromErrno(errno));
  if (distance < 0 && base + distance < 0) return Fail(ERROR_NEGATIVE_SEEK);
  if (distance > 0 && base > limit - distance) return Fail(ERROR_INVALID_PARAMETER);
  off_t pos = lseek(file->fd, base + distance, SEEK_SET);
  if (pos < 0) return Fail(Win32ErrorFromErrno(errno));
  result = pos;
  return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE h, LONG distance, LPLONG distanceHigh, DWORD method) {
  int64_t move = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                     static_cast<uint32_t>(distance))
                              : distance;
  int64_t pos = 0;
  // Without the high part the new position must fit in 32 bits.
  if (!Seek(h, move, method, pos, distanceHigh ? INT64_MAX : 0xFFFFFFFFLL)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  SetLastError(ERROR_SUCCESS);  // tells a position of 0xFFFFFFFF from a failure
  return static_cast<DWORD>(pos);
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* newPointer, DWORD method) {
  int64_t pos = 0;
  if (!Seek(h, distance.QuadPart, method, pos)) return FALSE;
  if (newPointer) newPointer->QuadPart = pos;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
  auto file = LookupFile(h);
  if (!file) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return Fail(Win32ErrorFromErrno(errno));
  size->QuadPart = file->directory ? 0 : st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size.QuadPart);
}

BOOL SetEndOfFile(HANDLE h) {
  auto file = LookupFile(h);
  if (!file) return FALSE;
  if (!(file->rights & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  off_t pos = lseek(file->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(file->fd, pos) != 0) return Fail(WriteError(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto file = LookupFile(h);
  if (!file) return FALSE;
  if (!(file->rights & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  return fsync(file->fd) == 0 ? TRUE : Fail(Win32ErrorFromErrno(errno));
}

BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto file = LookupFile(h);
  if (!file) return FALSE;
  struct statx sx;
  if (statx(file->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return Fail(Win32ErrorFromErrno(errno));
  FileInfo info = InfoFrom(sx, {});
  if (creation) *creation = info.created;
  if (lastAccess) *lastAccess = info.accessed;
  if (lastWrite) *lastWrite = info.written;
  return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto file = LookupFile(h);
  if (!file) return FALSE;
  if (!(file->rights & kWrite) && !(file->access & FILE_WRITE_ATTRIBUTES)) return Fail(ERROR_ACCESS_DENIED);
  // Null, zero and all-ones leave a time as it is.
  auto pick = [](const FILETIME* ft) {
    timespec ts{0, UTIME_OMIT};
    if (ft && (ft->dwLowDateTime || ft->dwHighDateTime) && !(ft->dwLowDateTime == 0xFFFFFFFFu && ft->dwHighDateTime == 0xFFFFFFFFu))
      ts = UnixTimeFromFileTime(*ft);
    return ts;
  };
  timespec times[2] = {pick(lastAccess), pick(lastWrite)};
  return futimens(file->fd, times) == 0 ? TRUE : Fail(Win32ErrorFromErrno(errno));
}
