#include "platform/win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/files_internal.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

using namespace win::internal;
using win::NativePath;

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
