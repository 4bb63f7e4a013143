#include "platform/win/files.h"

// The file calls of this library, by their seams: names and attributes, and what the parts share,
// here; handles and share modes in file_handles.cpp; copies, moves and deletes in
// file_copies.cpp; searches in file_searches.cpp; the shell's file operations in file_shell.cpp.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/win/clock.h"
#include "platform/win/files_internal.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

FILETIME ToFileTime(const statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); }

}  // namespace

namespace win::internal {

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

DWORD PathError(int err, const std::string& path) { return win::Win32ErrorForPath(err, path); }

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

}  // namespace win::internal

using namespace win::internal;
using win::NativePath;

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
