#include "platform/win/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/win/dirs.h"
#include "platform/win/text.h"

namespace {

// The separator a path already uses: '\' only for a path written with '\' alone.
char16_t SeparatorOf(std::u16string_view path, char16_t fallback = u'/') {
  bool back = false;
  for (char16_t c : path) {
    if (c == u'/') return u'/';
    if (c == u'\\') back = true;
  }
  return back ? u'\\' : fallback;
}

// Copies text and its terminator into a MAX_PATH buffer; false (buffer untouched) when too long.
bool CopyToMaxPath(char16_t* dst, std::u16string_view text) {
  if (text.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  text.copy(dst, text.size());
  dst[text.size()] = 0;
  return true;
}

// Copies into a buffer of count units; the kernel32 convention for the result.
DWORD CopyToBuffer(const std::u16string& text, DWORD count, char16_t* buffer) {
  if (!buffer || count < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::u16string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return win::ToUtf16(buf.data());
}

bool EndsWithSeparator(std::u16string_view p) { return !p.empty() && win::IsPathSeparator(p.back()); }

std::u16string Combine(std::u16string_view dir, std::u16string_view file) {
  char16_t sep = SeparatorOf(dir, SeparatorOf(file));
  if (file.empty()) return win::NormalizePath(dir, sep);
  if (dir.empty() || win::IsPathSeparator(file.front())) return win::NormalizePath(file, sep);
  std::u16string joined(dir);
  if (!EndsWithSeparator(joined)) joined += sep;
  joined += file;
  return win::NormalizePath(joined, sep);
}

bool GlobNoCase(std::u16string_view name, std::u16string_view pat) {
  size_t n = 0, p = 0;
  size_t starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() && (pat[p] == u'?' || win::ToLower(pat[p]) == win::ToLower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

}  // namespace

namespace win {

std::string NativePath(std::u16string_view path) {
  std::string out = ToUtf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::u16string JoinPath(std::u16string_view dir, std::u16string_view name) {
  while (!name.empty() && IsPathSeparator(name.front())) name.remove_prefix(1);
  if (dir.empty()) return std::u16string(name);
  std::u16string out(dir);
  if (!EndsWithSeparator(out)) out += SeparatorOf(dir);
  out += name;
  return out;
}

std::u16string_view PathFileName(std::u16string_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  size_t i = path.size();
  while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
  return path.substr(i);
}

std::u16string_view PathParent(std::u16string_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  size_t i = path.size();
  while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
  if (i == 0) return {};
  std::u16string_view parent = path.substr(0, i);
  while (parent.size() > 1 && IsPathSeparator(parent.back())) parent.remove_suffix(1);
  return parent;
}

std::u16string_view PathExtension(std::u16string_view path) {
  std::u16string_view name = PathFileName(path);
  if (name.size() == 1 && IsPathSeparator(name[0])) return {};
  size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

std::u16string NormalizePath(std::u16string_view path, char16_t sep) {
  if (path.empty()) return {};
  bool absolute = IsPathSeparator(path.front());
  bool trailing = path.size() > 1 && IsPathSeparator(path.back());
  std::vector<std::u16string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !IsPathSeparator(path[j])) ++j;
    std::u16string_view part = path.substr(i, j - i);
    if (part.empty() || part == u".") {
      // nothing
    } else if (part == u"..") {
      if (!parts.empty() && parts.back() != u"..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::u16string out;
  if (absolute) out += sep;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out += parts[k];
  }
  if (out.empty()) return u".";
  if (trailing && !parts.empty()) out += sep;
  return out;
}

std::u16string FullPath(std::u16string_view path) {
  if (!path.empty() && IsPathSeparator(path.front())) return NormalizePath(path);
  return NormalizePath(CurrentDirectory() + u"/" + std::u16string(path));
}

DWORD Win32ErrorForPath(int err, const std::string& nativePath) {
  if (err != ENOENT) return err == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err);
  std::string parent = nativePath;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  parent.resize(slash == 0 ? 1 : slash);
  struct stat st;
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

int ComparePaths(std::u16string_view a, std::u16string_view b) {
  std::u16string na = NormalizePath(a), nb = NormalizePath(b);
  if (na.size() > 1 && na.back() == u'/') na.pop_back();
  if (nb.size() > 1 && nb.back() == u'/') nb.pop_back();
  return CompareNoCase(na, nb);
}

bool PathsEqual(std::u16string_view a, std::u16string_view b) { return ComparePaths(a, b) == 0; }

bool MatchFileSpec(std::u16string_view name, std::u16string_view pattern) {
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
      GlobNoCase(name, pattern.substr(0, pattern.size() - 2)))
    return true;
  return GlobNoCase(name, pattern);
}

bool HasWildcards(std::u16string_view pattern) { return pattern.find_first_of(u"*?") != std::u16string_view::npos; }

}  // namespace win

BOOL PathFileExistsW(LPCWSTR path) {
  if (!path) return FALSE;
  struct stat st;
  return stat(win::NativePath(path).c_str(), &st) == 0 ? TRUE : FALSE;
}

BOOL PathIsDirectoryW(LPCWSTR path) {
  if (!path) return FALSE;
  struct stat st;
  if (stat(win::NativePath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
  return 0x10;  // FILE_ATTRIBUTE_DIRECTORY, as Windows returns it
}

BOOL PathIsRelativeW(LPCWSTR path) { return !path || !win::IsPathSeparator(path[0]); }

LPCWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p)
    if (win::IsPathSeparator(*p) && p[1] && !win::IsPathSeparator(p[1])) name = p + 1;
  return name;
}

LPWSTR PathFindFileNameW(LPWSTR path) { return const_cast<LPWSTR>(PathFindFileNameW(static_cast<LPCWSTR>(path))); }

LPCWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = path;
  for (; *p; ++p) {
    if (win::IsPathSeparator(*p) || *p == u' ')
      dot = nullptr;
    else if (*p == u'.')
      dot = p;
  }
  return dot ? dot : p;
}

LPWSTR PathFindExtensionW(LPWSTR path) { return const_cast<LPWSTR>(PathFindExtensionW(static_cast<LPCWSTR>(path))); }

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path) return FALSE;
  LPWSTR p = path;
  LPWSTR spec = path;
  // The root (and the second separator of a UNC name) stays.
  if (win::IsPathSeparator(*p)) spec = ++p;
  if (win::IsPathSeparator(*p)) spec = ++p;
  for (; *p; ++p)
    if (win::IsPathSeparator(*p)) spec = p;
  if (!*spec) return FALSE;
  *spec = 0;
  return TRUE;
}

void PathRemoveExtensionW(LPWSTR path) {
  if (path) *PathFindExtensionW(path) = 0;
}

BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR ext) {
  if (!path || !ext) return FALSE;
  LPWSTR dot = PathFindExtensionW(path);
  size_t keep = static_cast<size_t>(dot - path);
  std::u16string_view e(ext);
  if (keep + e.size() >= MAX_PATH) return FALSE;
  e.copy(dot, e.size());
  dot[e.size()] = 0;
  return TRUE;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  while (win::IsPathSeparator(*more)) ++more;
  return CopyToMaxPath(path, Combine(path, more)) ? TRUE : FALSE;
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest) return nullptr;
  if (!dir && !file) {
    dest[0] = 0;
    return nullptr;
  }
  // dest may be one of the inputs, so the result is built apart first.
  std::u16string result = Combine(dir ? dir : u"", file ? file : u"");
  if (!CopyToMaxPath(dest, result)) {
    dest[0] = 0;
    return nullptr;
  }
  return dest;
}

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t len = wcslen(path);
  if (len == 0 || win::IsPathSeparator(path[len - 1])) return len >= MAX_PATH ? nullptr : path + len;
  if (len + 1 >= MAX_PATH) return nullptr;
  path[len] = SeparatorOf(path);
  path[len + 1] = 0;
  return path + len + 1;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t len = wcslen(path);
  if (len == 0) return path;
  LPWSTR last = path + len - 1;
  if (len > 1 && win::IsPathSeparator(*last)) *last = 0;
  return last;
}

BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) {
  if (!file || !spec) return FALSE;
  std::u16string_view specs(spec);
  size_t i = 0;
  while (i <= specs.size()) {
    size_t j = specs.find(u';', i);
    if (j == std::u16string_view::npos) j = specs.size();
    std::u16string one = win::Trim(specs.substr(i, j - i));
    if (!one.empty() && win::MatchFileSpec(file, one)) return TRUE;
    i = j + 1;
  }
  return FALSE;
}

namespace {

struct SplitPart {
  char16_t* buffer;
  size_t count;
  std::u16string_view text;
};

bool BadPair(const char16_t* buffer, size_t count) { return (buffer == nullptr) != (count == 0); }

}  // namespace

errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveCount, char16_t* dir, size_t dirCount,
                      char16_t* fname, size_t fnameCount, char16_t* ext, size_t extCount) {
  SplitPart parts[] = {{drive, driveCount, {}}, {dir, dirCount, {}}, {fname, fnameCount, {}}, {ext, extCount, {}}};
  auto clearAll = [&] {
    for (auto& p : parts)
      if (p.buffer && p.count) p.buffer[0] = 0;
  };
  if (!path || BadPair(drive, driveCount) || BadPair(dir, dirCount) || BadPair(fname, fnameCount) ||
      BadPair(ext, extCount)) {
    clearAll();
    return EINVAL;
  }
  std::u16string_view rest(path);
  if (rest.size() >= 2 && rest[1] == u':') {
    parts[0].text = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  size_t i = rest.size();
  while (i > 0 && !win::IsPathSeparator(rest[i - 1])) --i;
  parts[1].text = rest.substr(0, i);
  rest.remove_prefix(i);
  size_t dot = rest.rfind(u'.');
  if (dot == std::u16string_view::npos) dot = rest.size();
  parts[2].text = rest.substr(0, dot);
  parts[3].text = rest.substr(dot);
  for (const auto& p : parts) {
    if (p.buffer && p.text.size() + 1 > p.count) {
      clearAll();
      return ERANGE;
    }
  }
  for (auto& p : parts) {
    if (!p.buffer) continue;
    p.text.copy(p.buffer, p.text.size());
    p.buffer[p.text.size()] = 0;
  }
  return 0;
}

errno_t _wmakepath_s(char16_t* path, size_t count, const char16_t* drive, const char16_t* dir, const char16_t* fname,
                     const char16_t* ext) {
  if (!path || count == 0) return EINVAL;
  std::u16string out;
  if (drive && *drive) {
    out += drive[0];
    out += u':';
  }
  if (dir && *dir) {
    out += dir;
    if (!win::IsPathSeparator(out.back())) out += SeparatorOf(dir);
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (*ext != u'.') out += u'.';
    out += ext;
  }
  if (out.size() + 1 > count) {
    path[0] = 0;
    return ERANGE;
  }
  out.copy(path, out.size());
  path[out.size()] = 0;
  return 0;
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::u16string full = win::FullPath(fileName);
  DWORD r = CopyToBuffer(full, bufferLength, buffer);
  if (filePart && r == full.size()) {
    size_t name = full.size();
    while (name > 0 && full[name - 1] != u'/') --name;
    *filePart = name < full.size() ? buffer + name : nullptr;
  }
  return r;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  std::u16string cwd = CurrentDirectory();
  if (cwd.empty()) {
    SetLastError(Win32ErrorFromErrno(errno));
    return 0;
  }
  return CopyToBuffer(cwd, bufferLength, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string native = win::NativePath(path);
  if (chdir(native.c_str()) != 0) {
    int err = errno;
    SetLastError(err == ENOTDIR ? ERROR_DIRECTORY : win::Win32ErrorForPath(err, native));
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  std::u16string dir = win::TempDir();
  if (!EndsWithSeparator(dir)) dir += u'/';
  return CopyToBuffer(dir, bufferLength, buffer);
}
