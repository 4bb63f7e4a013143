#pragma once
// Paths. Paths are Linux paths, but every helper here accepts both '\' and '/' as separators, so
// paths kept in the Windows form still work. Where a helper adds a separator it uses the one the
// path already uses ('/' when it has none). Paths compare without case, as on Windows.
//
// The functions that write into a caller's MAX_PATH buffer fail (FALSE or null) instead of
// writing past it when the result would not fit; the buffer is then left as it was, or emptied
// where Windows empties it.

#include <string>
#include <string_view>

#include "platform/win/errors.h"
#include "platform/win/types.h"

using errno_t = int;

constexpr size_t _MAX_PATH = 260;
constexpr size_t _MAX_DRIVE = 3;
constexpr size_t _MAX_DIR = 256;
constexpr size_t _MAX_FNAME = 256;
constexpr size_t _MAX_EXT = 256;

namespace win {

constexpr bool IsPathSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The path as the Linux calls take it: UTF-8, each '\' turned into '/'.
std::string NativePath(std::u16string_view path);

// dir and name with one separator between them (leading separators of name are dropped).
std::u16string JoinPath(std::u16string_view dir, std::u16string_view name);
// The last component ("c" of "/a/b/c" and of "/a/b/c/"); the whole path when it has no separator.
std::u16string_view PathFileName(std::u16string_view path);
// Everything before the last component, without its trailing separator; "/" for a component
// directly under the root, empty when the path has no separator.
std::u16string_view PathParent(std::u16string_view path);
// The extension of the last component with its dot (".txt"), or empty.
std::u16string_view PathExtension(std::u16string_view path);
// Lexical clean-up: one separator between components, "." dropped, ".." takes back the component
// before it (never above the root). Separators become sep.
std::u16string NormalizePath(std::u16string_view path, char16_t sep = u'/');
// The path made absolute against the current directory and normalised ('/' separators).
std::u16string FullPath(std::u16string_view path);
// The Win32 error for an errno value of a call on nativePath: a missing name gives
// ERROR_FILE_NOT_FOUND when its folder exists and ERROR_PATH_NOT_FOUND when it does not.
DWORD Win32ErrorForPath(int err, const std::string& nativePath);

// Compare paths as Windows does: without case, '\' and '/' alike, repeated and trailing
// separators ignored.
int ComparePaths(std::u16string_view a, std::u16string_view b);
bool PathsEqual(std::u16string_view a, std::u16string_view b);

// Matches a file name against a pattern of the Windows kind, without case: '*' is any run of
// characters, '?' exactly one; a pattern ending in ".*" also matches names without an extension
// ("*.*" matches every name). Every other character, in the name and the pattern, is literal.
// Nothing else (no shell, no glob) ever interprets the pattern.
bool MatchFileSpec(std::u16string_view name, std::u16string_view pattern);
bool HasWildcards(std::u16string_view pattern);

}  // namespace win

// shlwapi
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathIsDirectoryW(LPCWSTR path);  // FILE_ATTRIBUTE_DIRECTORY (0x10) for a folder, else FALSE
BOOL PathIsRelativeW(LPCWSTR path);
LPCWSTR PathFindFileNameW(LPCWSTR path);
LPWSTR PathFindFileNameW(LPWSTR path);
// The extension's dot, or the terminating zero when there is none.
LPCWSTR PathFindExtensionW(LPCWSTR path);
LPWSTR PathFindExtensionW(LPWSTR path);
BOOL PathRemoveFileSpecW(LPWSTR path);
void PathRemoveExtensionW(LPWSTR path);
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR ext);
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
LPWSTR PathAddBackslashW(LPWSTR path);
LPWSTR PathRemoveBackslashW(LPWSTR path);
// spec may list several patterns separated by ';'.
BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec);

// C runtime
errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveCount, char16_t* dir, size_t dirCount,
                      char16_t* fname, size_t fnameCount, char16_t* ext, size_t extCount);
errno_t _wmakepath_s(char16_t* path, size_t count, const char16_t* drive, const char16_t* dir, const char16_t* fname,
                     const char16_t* ext);

// kernel32. Each returns the length written (without the terminating zero), or, when the buffer
// is too small, the size needed (with it) and leaves the buffer alone; 0 on failure.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
// The temporary folder (win::TempDir()) with a trailing separator.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
