#include "platform/win/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/diag.h"
#include "platform/win/files_internal.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

using namespace win::internal;
using win::NativePath;

namespace {

void SyncDir(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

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

}  // namespace

int win::internal::CopyPathToTemp(const std::string& src, const std::string& dir, std::string& tmp) {
  int fd = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int err = fstat(fd, &st) == 0 ? CopyToTemp(fd, st, dir, tmp) : errno;
  close(fd);
  return err;
}

int win::internal::PlaceFile(const std::string& from, const std::string& to, bool replace) {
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
  if (RightDeniedOn(fd, kRead)) return Fail(ERROR_SHARING_VIOLATION);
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
