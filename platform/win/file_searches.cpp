#include "platform/win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/files_internal.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

using namespace win::internal;
using win::NativePath;

namespace {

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

}  // namespace

std::vector<std::string> win::internal::ListMatching(DIR* d, std::u16string_view pattern, bool withDots) {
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
