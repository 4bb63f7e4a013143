#pragma once
// Shared by the file calls of this library (files.cpp, file_handles.cpp, file_copies.cpp,
// file_searches.cpp, file_shell.cpp); not for its users. Paths here are native paths.

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/files.h"

namespace win::internal {

// Sets the last error and answers FALSE.
BOOL Fail(DWORD err);
// The Win32 error for errno err of a call on path.
DWORD PathError(int err, const std::string& path);
bool IsReadOnly(const struct stat& st);
// The folder of a path ("." without one) and its last component.
std::string DirOf(const std::string& path);
std::string BaseOf(const std::string& path);
bool SameFile(const struct stat& a, const struct stat& b);

// What the Win32 calls report about a file.
struct FileInfo {
  DWORD attributes = 0;
  uint64_t size = 0;
  FILETIME created{}, accessed{}, written{};
};

DWORD AttributesOf(mode_t mode, std::string_view name);
FileInfo InfoFrom(const struct statx& sx, std::string_view name);
// statx of dirFd/path; a symbolic link reports its target, marked as a reparse point (a dangling
// link reports itself). 0 or the errno.
int Query(int dirFd, const char* path, int flags, std::string_view name, FileInfo& info);

// Share modes (file_handles.cpp): the rights a handle uses or denies to others.
constexpr unsigned kRead = 1, kWrite = 2, kDelete = 4;
// True when an open handle on the file open as fd, or named by path, refuses to share right.
bool RightDeniedOn(int fd, unsigned right);
bool RightDenied(const std::string& path, unsigned right);

// Copies and moves (file_copies.cpp); 0 or the errno.
// Copies the file's data, permissions and times into a new temporary file in dir, flushed to
// disk; its path goes to tmp.
int CopyPathToTemp(const std::string& src, const std::string& dir, std::string& tmp);
// Moves the file from onto to. Within a file system by rename; across file systems through a
// complete copy beside to, renamed into place, after which from is removed. Either way to is
// never seen half-written.
int PlaceFile(const std::string& from, const std::string& to, bool replace);

// Searches (file_searches.cpp): the names in the open folder that match pattern, "." and ".."
// first (when withDots), then without case, as an NTFS folder lists.
std::vector<std::string> ListMatching(DIR* d, std::u16string_view pattern, bool withDots);

}  // namespace win::internal
