#include "platform/win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/diag.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

using win::NativePath;

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

DWORD PathError(int err, const std::string& path) { return win::Win32ErrorForPath(err, path); }

DWORD WriteError(int err) { return err == EFBIG ? ERROR_DISK_FULL : Win32ErrorFromErrno(err); }

bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void SyncDir(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

FILETIME ToFileTime(const statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); }

constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

timespec ToTimespec(const FILETIME& ft) {
  int64_t v = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  int64_t rel = v - kUnixEpochIn100ns;
  int64_t sec = rel >= 0 ? rel / 10000000 : -((-rel + 9999999) / 10000000);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>((rel - sec * 10000000) * 100);
  return ts;
}

// What the Win32 calls report about a file.
struct FileInfo {
  DWORD attributes = 0;
  uint64_t size = 0;
  FILETIME created{}, accessed{}, written{};
};

DWORD AttributesOf(mode_t mode, std::string_view name) {
  DWORD a = 0;
  if (S_ISDIR(mode))
    a |= FILE_ATTRIBUTE_DIRECTORY;
  else if (S_ISREG(mode))
    a |= FILE_ATTRIBUTE_ARCHIVE;
  if (S_ISREG(mode) && (mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

FileInfo InfoFrom(const struct statx& sx, std::string_view name) {
  FileInfo info;
  info.attributes = AttributesOf(sx.stx_mode, name);
  info.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  info.accessed = ToFileTime(sx.stx_atime);
  info.written = ToFileTime(sx.stx_mtime);
  // Without a birth time, the older of the change and modification times.
  const statx_timestamp& born = (sx.stx_mask & STATX_BTIME)                      ? sx.stx_btime
                                : sx.stx_ctime.tv_sec < sx.stx_mtime.tv_sec ? sx.stx_ctime
                                                                             : sx.stx_mtime;
  info.created = ToFileTime(born);
  return info;
}

// statx of dirFd/path; a symbolic link reports its target, marked as a reparse point (a dangling
// link reports itself).
int Query(int dirFd, const char* path, int flags, std::string_view name, FileInfo& info) {
  struct statx sx;
  unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  if (statx(dirFd, path, flags | AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) return errno;
  bool link = S_ISLNK(sx.stx_mode);
  if (link) {
    struct statx target;
    if (statx(dirFd, path, flags, mask, &target) == 0) sx = target;
  }
  info = InfoFrom(sx, name);
  if (link) info.attributes = (info.attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
  return 0;
}

// --- Share modes --------------------------------------------------------------------------------
// One lock byte per right a handle uses (read, write, delete) and one per right it denies to
// others, far beyond any real data. Every handle holds read locks only; a conflict is seen by
// testing whether another open file description holds the opposite byte.

constexpr off_t kShareBase = off_t{1} << 62;
constexpr unsigned kRead = 1, kWrite = 2, kDelete = 4;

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

// True when an open handle on the file refuses to share right.
bool RightDenied(const std::string& path, unsigned right) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool denied = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OtherHolds(fd, DenySlot(right));
  close(fd);
  return denied;
}

// --- Copies and moves --------------------------------------------------------------------------

int CopyData(int from, int to) {
  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t n = read(from, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (w == 0) return ENOSPC;
      done += w;
    }
  }
}

// Copies the open file's data, permissions and times into a new temporary file in dir, flushed
// to disk; its path goes to tmp.
int CopyToTemp(int srcFd, const struct stat& srcSt, const std::string& dir, std::string& tmp) {
  std::string tmpl = dir + "/.kor-copy-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int err = CopyData(srcFd, fd);
  if (!err) {
    fchmod(fd, srcSt.st_mode & 07777);
    timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};
    futimens(fd, times);
    if (fsync(fd) != 0) err = errno;
  }
  if (close(fd) != 0 && !err) err = errno;
  if (err) {
    unlink(tmpl.c_str());
    return err;
  }
  tmp = tmpl;
  return 0;
}

int CopyPathToTemp(const std::string& src, const std::string& dir, std::string& tmp) {
  int fd = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int err = fstat(fd, &st) == 0 ? CopyToTemp(fd, st, dir, tmp) : errno;
  close(fd);
  return err;
}

// Renames without replacing; EEXIST when to exists.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno == ENOTEMPTY ? EEXIST : errno;
  // A file system without the flag: a hard link fails on an existing name.
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) && link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moves the file from onto to. Within a file system by rename; across file systems through a
// complete copy beside to, renamed into place, after which from is removed. Either way to is
// never seen half-written.
int PlaceFile(const std::string& from, const std::string& to, bool replace) {
  int r = replace ? (rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : RenameNoReplace(from, to);
  if (r != EXDEV) return r;
  std::string tmp;
  if ((r = CopyPathToTemp(from, DirOf(to), tmp)) != 0) return r;
  r = replace ? (rename(tmp.c_str(), to.c_str()) == 0 ? 0 : errno) : RenameNoReplace(tmp, to);
  if (r) {
    unlink(tmp.c_str());
    return r;
  }
  unlink(from.c_str());
  return 0;
}

// A second name for the file in dir: a hard link, or a copy where no link can be made.
int SiblingCopy(const std::string& src, const std::string& dir, std::string& out) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "/.kor-keep-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (link(src.c_str(), name.c_str()) == 0) {
      out = name;
      return 0;
    }
    if (errno == EEXIST) continue;
    if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP) return CopyPathToTemp(src, dir, out);
    return errno;
  }
  return EEXIST;
}

// --- Handles -------------------------------------------------------------------------------------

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

class FindObject : public win::KernelObject {
 public:
  std::string dir;
  std::vector<std::string> names;
  size_t next = 0;

  // Fills data with the next entry that still exists.
  bool Next(WIN32_FIND_DATAW* data) {
    while (next < names.size()) {
      const std::string& name = names[next++];
      FileInfo info;
      if (Query(AT_FDCWD, (dir + "/" + name).c_str(), 0, name, info) != 0) continue;
      *data = WIN32_FIND_DATAW{};
      data->dwFileAttributes = info.attributes;
      data->ftCreationTime = info.created;
      data->ftLastAccessTime = info.accessed;
      data->ftLastWriteTime = info.written;
      data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
      data->nFileSizeLow = static_cast<DWORD>(info.size);
      std::u16string wide = win::ToUtf16(name);
      wide.resize(std::min<size_t>(wide.size(), MAX_PATH - 1));
      wide.copy(data->cFileName, wide.size());
      return true;
    }
    return false;
  }
};

std::vector<std::string> ListMatching(DIR* d, std::u16string_view pattern, bool withDots) {
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    bool dot = name == "." || name == "..";
    if ((dot && !withDots) || !win::MatchFileSpec(win::ToUtf16(name), pattern)) continue;
    names.push_back(std::move(name));
  }
  // "." and ".." first, then without case, as an NTFS folder lists.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int da = a == "." ? 0 : a == ".." ? 1 : 2, db = b == "." ? 0 : b == ".." ? 1 : 2;
    if (da != db) return da < db;
    int c = win::CompareNoCaseA(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

}  // namespace

// --- Names and attributes ------------------------------------------------------------------------

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view dir(pathName);
  if (dir.size() > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  std::u16string_view pre = prefix ? std::u16string_view(prefix) : std::u16string_view();
  pre = pre.substr(0, 3);
  auto nameFor = [&](UINT n) { return win::JoinPath(dir, std::u16string(pre) + win::Format(u"%X.tmp", n & 0xFFFF)); };
  auto give = [&](const std::u16string& name) {
    name.copy(tempFileName, name.size());
    tempFileName[name.size()] = 0;
  };
  if (unique != 0) {
    give(nameFor(unique));
    SetLastError(ERROR_SUCCESS);
    return unique;
  }
  // Start somewhere unpredictable and step on until a name is free; O_EXCL makes the creation
  // fail rather than reuse a file that appeared in between.
  static std::atomic<unsigned> counter{0};
  UINT n = static_cast<UINT>(std::chrono::steady_clock::now().time_since_epoch().count() ^ (getpid() << 8) ^
                             (counter++ * 0x9E37u)) &
           0xFFFF;
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    if (n == 0) n = 1;
    std::u16string name = nameFor(n);
    std::string native = NativePath(name);
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      give(name);
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_DIRECTORY : Win32ErrorFromErrno(errno));
      return 0;
    }
    n = (n % 0xFFFF) + 1;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string p = NativePath(fileName);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) {
    SetLastError(PathError(errno, p));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st.st_mode, BaseOf(p));
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  if (!fileName) return Fail(ERROR_INVALID_PARAMETER);
  std::string p = NativePath(fileName);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return Fail(PathError(errno, p));
  // Only the read-only attribute maps to anything, and only for files.
  if (!S_ISREG(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~0222;
  else if ((mode & 0222) == 0)
    mode |= S_IWUSR;
  if (mode != (st.st_mode & 07777) && chmod(p.c_str(), mode) != 0) return Fail(Win32ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID out) {
  if (!fileName || !out || level != GetFileExInfoStandard) return Fail(ERROR_INVALID_PARAMETER);
  std::string p = NativePath(fileName);
  FileInfo info;
  struct statx sx;
  if (statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return Fail(PathError(errno, p));
  info = InfoFrom(sx, BaseOf(p));
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
  data->dwFileAttributes = info.attributes;
  data->ftCreationTime = info.created;
  data->ftLastAccessTime = info.accessed;
  data->ftLastWriteTime = info.written;
  data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(info.size);
  return TRUE;
}

// --- Whole files -----------------------------------------------------------------------------------

BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  if (!existing || !newName) return Fail(ERROR_INVALID_PARAMETER);
  std::string src = NativePath(existing), dst = NativePath(newName);
  int fd = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError(errno, src));
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { close(*f); });
  struct stat srcSt, dstSt;
  if (fstat(fd, &srcSt) != 0) return Fail(Win32ErrorFromErrno(errno));
  if (S_ISDIR(srcSt.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (OtherHolds(fd, DenySlot(kRead))) return Fail(ERROR_SHARING_VIOLATION);
  if (lstat(dst.c_str(), &dstSt) == 0) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(dstSt.st_mode) || IsReadOnly(dstSt)) return Fail(ERROR_ACCESS_DENIED);
    if (SameFile(srcSt, dstSt) || RightDenied(dst, kWrite)) return Fail(ERROR_SHARING_VIOLATION);
  }
  std::string tmp;
  if (int err = CopyToTemp(fd, srcSt, DirOf(dst), tmp)) return Fail(PathError(err, dst));
  int err = failIfExists ? RenameNoReplace(tmp, dst) : (rename(tmp.c_str(), dst.c_str()) == 0 ? 0 : errno);
  if (err) {
    unlink(tmp.c_str());
    return Fail(err == EEXIST ? ERROR_FILE_EXISTS : PathError(err, dst));
  }
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) { return MoveFileExW(existing, newName, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  // Without a new name Windows deletes at the next restart; there is no such thing here.
  if (!existing || !newName || (flags & MOVEFILE_DELAY_UNTIL_REBOOT)) return Fail(ERROR_INVALID_PARAMETER);
  std::string src = NativePath(existing), dst = NativePath(newName);
  struct stat srcSt, dstSt;
  if (lstat(src.c_str(), &srcSt) != 0) return Fail(PathError(errno, src));
  bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  if (RightDenied(src, kDelete)) return Fail(ERROR_SHARING_VIOLATION);
  if (lstat(dst.c_str(), &dstSt) == 0 && !SameFile(srcSt, dstSt)) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dstSt.st_mode) || S_ISDIR(srcSt.st_mode) || IsReadOnly(dstSt)) return Fail(ERROR_ACCESS_DENIED);
    if (RightDenied(dst, kDelete)) return Fail(ERROR_SHARING_VIOLATION);
  }
  int err = replace ? (rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno) : RenameNoReplace(src, dst);
  if (err == EXDEV) {
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(srcSt.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    err = PlaceFile(src, dst, replace);
  }
  if (err) return Fail(err == EEXIST ? ERROR_ALREADY_EXISTS : PathError(err, err == ENOENT ? dst : src));
  if (flags & MOVEFILE_WRITE_THROUGH) {
    SyncDir(DirOf(dst));
    SyncDir(DirOf(src));
  }
  return TRUE;
}

BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID) {
  if (!replaced || !replacement) return Fail(ERROR_INVALID_PARAMETER);
  const std::string target = NativePath(replaced), source = NativePath(replacement);
  const std::string saved = backup && *backup ? NativePath(backup) : std::string();
  struct stat targetSt, sourceSt, backupSt;
  if (lstat(target.c_str(), &targetSt) != 0) return Fail(PathError(errno, target));
  if (lstat(source.c_str(), &sourceSt) != 0) return Fail(PathError(errno, source));
  if (S_ISDIR(targetSt.st_mode) || S_ISDIR(sourceSt.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (SameFile(targetSt, sourceSt)) return Fail(ERROR_SHARING_VIOLATION);
  if (RightDenied(target, kDelete)) return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
  if (RightDenied(source, kDelete)) return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
  if (!saved.empty() && lstat(saved.c_str(), &backupSt) == 0 && S_ISDIR(backupSt.st_mode))
    return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);

  // The replaced file's permissions carry over to its new content.
  if (S_ISREG(targetSt.st_mode)) chmod(source.c_str(), targetSt.st_mode & 07777);

  // The target only ever changes by one atomic step (2). The backup is prepared beside its final
  // name first (1) and put in place last (3); if that last step fails, the target is put back.
  std::string keep;
  if (!saved.empty() && SiblingCopy(target, DirOf(saved), keep) != 0) {
    chmod(source.c_str(), sourceSt.st_mode & 07777);
    return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
  }
  if (PlaceFile(source, target, true) != 0) {
    if (!keep.empty()) unlink(keep.c_str());
    chmod(source.c_str(), sourceSt.st_mode & 07777);
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
  }
  if (!keep.empty() && rename(keep.c_str(), saved.c_str()) != 0) {
    bool restored = PlaceFile(target, source, false) == 0 && PlaceFile(keep, target, true) == 0;
    if (restored) {
      chmod(source.c_str(), sourceSt.st_mode & 07777);
      return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
    }
    // The old content stays under the kept name rather than being lost.
    win::Diagnostic(u"ReplaceFileW: the previous content of " + win::ToUtf16(target) + u" is kept as " +
                    win::ToUtf16(keep));
    return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
  }
  if (flags & REPLACEFILE_WRITE_THROUGH) {
    SyncDir(DirOf(target));
    if (!saved.empty()) SyncDir(DirOf(saved));
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  if (!fileName) return Fail(ERROR_INVALID_PARAMETER);
  std::string p = NativePath(fileName);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return Fail(PathError(errno, p));
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (RightDenied(p, kDelete)) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(p.c_str()) != 0) return Fail(PathError(errno, p));
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  std::string p = NativePath(path);
  if (mkdir(p.c_str(), 0777) != 0) {
    int err = errno;
    return Fail(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND : PathError(err, p));
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  std::string p = NativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return Fail(PathError(errno, p));
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes, the folder it leads to stays.
    struct stat target;
    if (stat(p.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return Fail(ERROR_DIRECTORY);
    return unlink(p.c_str()) == 0 ? TRUE : Fail(Win32ErrorFromErrno(errno));
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (rmdir(p.c_str()) != 0) return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : PathError(errno, p));
  return TRUE;
}

// --- Searches -------------------------------------------------------------------------------------

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW data) {
  if (!fileName || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string_view spec(fileName);
  size_t cut = spec.size();
  while (cut > 0 && !win::IsPathSeparator(spec[cut - 1])) --cut;
  std::u16string_view pattern = spec.substr(cut);
  std::string dir = cut == 0 ? "." : cut == 1 ? "/" : NativePath(spec.substr(0, cut - 1));
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>();
  find->dir = dir;
  if (!win::HasWildcards(pattern)) {
    // An exact name: that entry alone, the folder is not read.
    std::string name = NativePath(pattern);
    struct stat st;
    std::string full = dir + "/" + name;
    if (lstat(full.c_str(), &st) != 0) {
      SetLastError(PathError(errno, full));
      return INVALID_HANDLE_VALUE;
    }
    find->names.push_back(name);
  } else {
    DIR* d = opendir(dir.c_str());
    if (!d) {
      int err = errno;
      SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
      return INVALID_HANDLE_VALUE;
    }
    find->names = ListMatching(d, pattern, true);
    closedir(d);
  }
  if (!find->Next(data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return win::MakeHandle(find);
}

BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) {
  auto find = win::LookupHandleAs<FindObject>(h);
  if (!find) return Fail(ERROR_INVALID_HANDLE);
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  return find->Next(data) ? TRUE : Fail(ERROR_NO_MORE_FILES);
}

BOOL FindClose(HANDLE h) {
  if (!win::LookupHandleAs<FindObject>(h)) return Fail(ERROR_INVALID_HANDLE);
  return CloseHandle(h);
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
      ts = ToTimespec(*ft);
    return ts;
  };
  timespec times[2] = {pick(lastAccess), pick(lastWrite)};
  return futimens(file->fd, times) == 0 ? TRUE : Fail(Win32ErrorFromErrno(errno));
}

// --- Shell file operations -------------------------------------------------------------------------

namespace {

std::vector<std::u16string> SplitList(PCZZWSTR list) {
  std::vector<std::u16string> out;
  if (!list) return out;
  for (PCZZWSTR p = list; *p; p += wcslen(p) + 1) out.emplace_back(p);
  return out;
}

struct Source {
  std::string path;
  bool fromPattern = false;
};

// One entry of pFrom: the item of that exact name when there is one, else the entries its last
// component matches.
DWORD Expand(const std::u16string& entry, bool filesOnly, std::vector<Source>& out) {
  std::string exact = NativePath(entry);
  while (exact.size() > 1 && exact.back() == '/') exact.pop_back();
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) {
    out.push_back({exact, false});
    return 0;
  }
  int err = errno;
  std::u16string_view pattern = win::PathFileName(entry);
  if (!win::HasWildcards(pattern)) return PathError(err, exact);
  std::u16string_view parent = win::PathParent(entry);
  std::string dir = parent.empty() ? "." : NativePath(parent);
  DIR* d = opendir(dir.c_str());
  if (!d) return ERROR_PATH_NOT_FOUND;
  std::vector<std::string> names = ListMatching(d, pattern, false);
  closedir(d);
  size_t before = out.size();
  for (const auto& name : names) {
    std::string full = dir == "/" ? "/" + name : dir + "/" + name;
    if (filesOnly && lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    out.push_back({full, true});
  }
  return out.size() > before ? 0 : ERROR_FILE_NOT_FOUND;
}

// The names in an open folder, without "." and "..".
std::vector<std::string> ChildNames(DIR* d) {
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
  }
  return names;
}

// Removes an item; a folder with everything in it. Links are removed, never followed, and each
// folder is entered through a descriptor opened without following links, so nothing outside the
// tree is touched even if a folder is swapped for a link meanwhile.
int RemoveTreeAt(int parentFd, const char* name) {
  struct stat st;
  if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* d = fdopendir(fd);
  if (!d) {
    int err = errno;
    close(fd);
    return err;
  }
  std::vector<std::string> names = ChildNames(d);
  int err = 0;
  for (const auto& child : names)
    if ((err = RemoveTreeAt(dirfd(d), child.c_str())) != 0) break;
  closedir(d);
  if (err) return err;
  return unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

int RemoveTree(const std::string& path) { return RemoveTreeAt(AT_FDCWD, path.c_str()); }

// Copies an item to dst (replacing a file there, merging into a folder there); links are copied
// as links.
int CopyTree(const std::string& src, const std::string& dst) {
  struct stat st, dstSt;
  if (lstat(src.c_str(), &st) != 0) return errno;
  bool dstExists = lstat(dst.c_str(), &dstSt) == 0;
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> target(static_cast<size_t>(st.st_size) + 1 > 4096 ? static_cast<size_t>(st.st_size) + 1 : 4096);
    ssize_t n = readlink(src.c_str(), target.data(), target.size() - 1);
    if (n < 0) return errno;
    target[static_cast<size_t>(n)] = 0;
    if (dstExists && !S_ISDIR(dstSt.st_mode)) unlink(dst.c_str());
    return symlink(target.data(), dst.c_str()) == 0 ? 0 : errno;
  }
  if (S_ISDIR(st.st_mode)) {
    if (dstExists && !S_ISDIR(dstSt.st_mode)) return EEXIST;
    if (!dstExists && mkdir(dst.c_str(), st.st_mode & 07777) != 0) return errno;
    DIR* d = opendir(src.c_str());
    if (!d) return errno;
    std::vector<std::string> names = ChildNames(d);
    closedir(d);
    for (const auto& child : names)
      if (int err = CopyTree(src + "/" + child, dst + "/" + child)) return err;
    return 0;
  }
  if (!S_ISREG(st.st_mode)) return EPERM;
  if (dstExists && S_ISDIR(dstSt.st_mode)) return EISDIR;
  std::string tmp;
  if (int err = CopyPathToTemp(src, DirOf(dst), tmp)) return err;
  if (rename(tmp.c_str(), dst.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return err;
  }
  return 0;
}

// Moves an item to dst: a file replaces a file there, a folder merges into a folder there.
int MoveTree(const std::string& src, const std::string& dst) {
  struct stat st, dstSt;
  if (lstat(src.c_str(), &st) != 0) return errno;
  if (lstat(dst.c_str(), &dstSt) == 0) {
    if (S_ISDIR(st.st_mode) && S_ISDIR(dstSt.st_mode)) {
      DIR* d = opendir(src.c_str());
      if (!d) return errno;
      std::vector<std::string> names = ChildNames(d);
      closedir(d);
      for (const auto& child : names)
        if (int err = MoveTree(src + "/" + child, dst + "/" + child)) return err;
      return rmdir(src.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISDIR(st.st_mode) || S_ISDIR(dstSt.st_mode)) return EEXIST;
  }
  if (rename(src.c_str(), dst.c_str()) == 0) return 0;
  if (errno != EXDEV) return errno;
  if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return PlaceFile(src, dst, true);
  if (int err = CopyTree(src, dst)) return err;
  return RemoveTree(src);
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// dst inside src (or src itself)?
bool InsideOf(const std::string& dst, const std::string& src) {
  std::u16string d = win::FullPath(win::ToUtf16(dst)), s = win::FullPath(win::ToUtf16(src));
  return d == s || (d.size() > s.size() && d.compare(0, s.size(), s) == 0 && d[s.size()] == u'/');
}

// "<name> - Copy<.ext>", then "<name> - Copy (2)<.ext>", ... until the name is free.
std::string CollisionName(const std::string& dst, bool isDir) {
  std::string dir = DirOf(dst), name = BaseOf(dst), ext;
  size_t dot = name.rfind('.');
  if (!isDir && dot != std::string::npos && dot > 0) {
    ext = name.substr(dot);
    name.resize(dot);
  }
  for (int n = 1;; ++n) {
    std::string candidate = dir + "/" + name + " - Copy" + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ext;
    if (!Exists(candidate)) return candidate;
  }
}

int MakeDirs(const std::string& path) {
  if (IsDir(path)) return 0;
  std::string parent = DirOf(path);
  if (parent != path && parent != "." && parent != "/")
    if (int err = MakeDirs(parent)) return err;
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return IsDir(path) ? 0 : ENOTDIR;
}

DWORD ShellError(int err) { return err == EEXIST ? ERROR_ALREADY_EXISTS : Win32ErrorFromErrno(err); }

void GiveMappings(SHFILEOPSTRUCTW* op, const std::vector<std::pair<std::string, std::string>>& renamed) {
  auto* handle = new SHNAMEMAPPINGHANDLE{static_cast<UINT>(renamed.size()), nullptr};
  if (!renamed.empty()) handle->lpSHNameMapping = new SHNAMEMAPPINGW[renamed.size()];
  auto dup = [](const std::string& s, int& count) {
    std::u16string w = win::ToUtf16(s);
    auto* out = new char16_t[w.size() + 1];
    w.copy(out, w.size());
    out[w.size()] = 0;
    count = static_cast<int>(w.size());
    return out;
  };
  for (size_t i = 0; i < renamed.size(); ++i) {
    SHNAMEMAPPINGW& m = handle->lpSHNameMapping[i];
    m.pszOldPath = dup(renamed[i].first, m.cchOldPath);
    m.pszNewPath = dup(renamed[i].second, m.cchNewPath);
  }
  op->hNameMappings = handle;
}

}  // namespace

// FOF_ALLOWUNDO: there is no recycle bin here, so a delete is always for good.
int SHFileOperationW(LPSHFILEOPSTRUCTW op) {
  if (!op || !op->pFrom) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  if (op->fFlags & FOF_WANTMAPPINGHANDLE) op->hNameMappings = nullptr;
  const UINT func = op->wFunc;
  if (func < FO_MOVE || func > FO_RENAME) return static_cast<int>(ERROR_INVALID_PARAMETER);

  std::vector<std::u16string> from = SplitList(op->pFrom), to = SplitList(op->pTo);
  if (from.empty()) return static_cast<int>(ERROR_INVALID_PARAMETER);
  const bool filesOnly = op->fFlags & FOF_FILESONLY;

  if (func == FO_DELETE) {
    std::vector<Source> items;
    for (const auto& entry : from)
      if (DWORD err = Expand(entry, filesOnly, items)) return static_cast<int>(err);
    for (const auto& item : items)
      if (int err = RemoveTree(item.path)) return static_cast<int>(ShellError(err));
    return 0;
  }

  if (to.empty()) return static_cast<int>(ERROR_INVALID_PARAMETER);
  // Pair every source item with its target.
  std::vector<std::pair<std::string, std::string>> pairs;
  const bool perItem = (op->fFlags & FOF_MULTIDESTFILES) && to.size() == from.size();
  for (size_t i = 0; i < from.size(); ++i) {
    std::vector<Source> items;
    if (DWORD err = Expand(from[i], filesOnly, items)) return static_cast<int>(err);
    for (const auto& item : items) {
      std::string dest = NativePath(perItem ? to[i] : to[0]);
      while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
      // With one target per source, the target is the item's new path. Otherwise a single named
      // item goes to the target name unless the target is a folder, and anything else goes into
      // the target folder.
      bool intoFolder = func != FO_RENAME && (item.fromPattern || (!perItem && (from.size() > 1 || IsDir(dest))));
      pairs.emplace_back(item.path, intoFolder ? (dest == "/" ? "/" : dest + "/") + BaseOf(item.path) : dest);
    }
  }
  if (func == FO_RENAME && pairs.size() != 1) return static_cast<int>(ERROR_INVALID_PARAMETER);

  std::vector<std::pair<std::string, std::string>> renamed;
  for (auto& [src, dst] : pairs) {
    struct stat srcSt, dstSt;
    if (lstat(src.c_str(), &srcSt) != 0) return static_cast<int>(PathError(errno, src));
    bool exists = lstat(dst.c_str(), &dstSt) == 0;
    bool same = exists && SameFile(srcSt, dstSt);
    if (exists && (same || func == FO_RENAME || (op->fFlags & FOF_RENAMEONCOLLISION))) {
      if (!(op->fFlags & FOF_RENAMEONCOLLISION) || (same && func != FO_COPY)) return static_cast<int>(ERROR_ALREADY_EXISTS);
      std::string fresh = CollisionName(dst, S_ISDIR(srcSt.st_mode));
      renamed.emplace_back(dst, fresh);
      dst = fresh;
    }
    if (S_ISDIR(srcSt.st_mode) && InsideOf(dst, src)) return static_cast<int>(ERROR_INVALID_PARAMETER);
    if (int err = MakeDirs(DirOf(dst))) return static_cast<int>(ShellError(err));
    int err = 0;
    if (func == FO_COPY)
      err = CopyTree(src, dst);
    else if (func == FO_MOVE)
      err = MoveTree(src, dst);
    else
      err = rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno;
    if (err) return static_cast<int>(err == EXDEV ? ERROR_NOT_SAME_DEVICE : ShellError(err));
  }
  if (op->fFlags & FOF_WANTMAPPINGHANDLE) GiveMappings(op, renamed);
  return 0;
}

void SHFreeNameMappings(HANDLE mappings) {
  auto* handle = static_cast<SHNAMEMAPPINGHANDLE*>(mappings);
  if (!handle) return;
  for (UINT i = 0; i < handle->uNumberOfMappings; ++i) {
    delete[] handle->lpSHNameMapping[i].pszOldPath;
    delete[] handle->lpSHNameMapping[i].pszNewPath;
  }
  delete[] handle->lpSHNameMapping;
  delete handle;
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  auto result = [](DWORD code) {
    SetLastError(code);
    return static_cast<int>(code);
  };
  if (!path || PathIsRelativeW(path)) return result(ERROR_BAD_PATHNAME);
  std::string p = NativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  if (stat(p.c_str(), &st) == 0) return result(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  if (int err = MakeDirs(p)) return result(err == ENOTDIR || err == EEXIST ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
  return result(ERROR_SUCCESS);
}
