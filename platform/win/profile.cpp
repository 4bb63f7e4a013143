#include "platform/win/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/dirs.h"
#include "platform/win/errors.h"
#include "platform/win/text.h"

namespace {

std::string NativePath(LPCWSTR fileName) {
  std::u16string p = fileName ? fileName : u"win.ini";
  std::replace(p.begin(), p.end(), u'\\', u'/');
  if (p.find(u'/') == std::u16string::npos) p = win::UserConfigDir() + u"/" + p;
  return win::ToUtf8(p);
}

enum class Encoding { Utf8, Utf8Bom, Utf16 };

// The file as lines, with what is needed to write it back in its own form.
struct IniText {
  std::vector<std::u16string> lines;
  Encoding encoding = Encoding::Utf8;
  bool crlf = false;
};

IniText Decode(const std::string& bytes) {
  IniText ini;
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    ini.encoding = Encoding::Utf16;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    ini.encoding = Encoding::Utf8Bom;
    text = win::ToUtf16(std::string_view(bytes).substr(3));
  } else {
    text = win::ToUtf16(bytes);
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find(u'\n', start);
    size_t end = nl == std::u16string::npos ? text.size() : nl;
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') {
      line.pop_back();
      ini.crlf = true;
    }
    ini.lines.push_back(std::move(line));
    start = end + 1;
  }
  return ini;
}

std::string Encode(const IniText& ini) {
  std::u16string text;
  for (const auto& line : ini.lines) {
    text += line;
    text += ini.crlf ? u"\r\n" : u"\n";
  }
  switch (ini.encoding) {
    case Encoding::Utf8: return win::ToUtf8(text);
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + win::ToUtf8(text);
    case Encoding::Utf16: break;
  }
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

bool SectionName(const std::u16string& line, std::u16string* name) {
  std::u16string t = win::Trim(line);
  if (t.empty() || t[0] != u'[') return false;
  size_t close = t.find(u']');
  *name = win::Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
  return true;
}

// A "key=value" line (or a bare "key"); false for blank, comment and section lines.
bool Entry(const std::u16string& line, std::u16string* key, std::u16string* value) {
  std::u16string t = win::Trim(line);
  if (t.empty() || t[0] == u';' || t[0] == u'[') return false;
  size_t eq = t.find(u'=');
  *key = win::Trim(t.substr(0, eq));
  *value = eq == std::u16string::npos ? std::u16string() : win::Trim(t.substr(eq + 1));
  return !key->empty();
}

struct Range {
  size_t header, end;  // the header line and one past the section's last line
};

std::optional<Range> FindSection(const IniText& ini, std::u16string_view section) {
  std::u16string name;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (!SectionName(ini.lines[i], &name) || !win::EqualsNoCase(name, section)) continue;
    size_t end = i + 1;
    while (end < ini.lines.size() && !SectionName(ini.lines[end], &name)) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const IniText& ini, const Range& r, std::u16string_view key) {
  std::u16string k, v;
  for (size_t i = r.header + 1; i < r.end; ++i)
    if (Entry(ini.lines[i], &k, &v) && win::EqualsNoCase(k, key)) return i;
  return std::nullopt;
}

// Where a new line of the section goes: after its last non-blank line.
size_t AppendPoint(const IniText& ini, const Range& r) {
  size_t at = r.end;
  while (at > r.header + 1 && win::Trim(ini.lines[at - 1]).empty()) --at;
  return at;
}

void AppendSection(IniText& ini, std::u16string_view section, const std::vector<std::u16string>& body) {
  if (!ini.lines.empty() && !win::Trim(ini.lines.back()).empty()) ini.lines.emplace_back();
  ini.lines.push_back(u"[" + std::u16string(section) + u"]");
  ini.lines.insert(ini.lines.end(), body.begin(), body.end());
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (off_t pos = 0;;) {
    ssize_t n = pread(fd, buf, sizeof buf, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    pos += n;
  }
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads the file for a query; false (with the last error set) when it cannot be read.
bool Load(LPCWSTR fileName, IniText& ini) {
  std::string path = NativePath(fileName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  std::string bytes;
  bool ok = ReadAll(fd, bytes);
  int err = errno;
  close(fd);
  if (!ok) {
    SetLastError(Win32ErrorFromErrno(err));
    return false;
  }
  ini = Decode(bytes);
  return true;
}

BOOL Fail(int err) {
  SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
  return FALSE;
}

// Runs one edit on the file under its lock and replaces the file when the edit changed it. A file
// that does not exist is created only when `create` is set; otherwise the edit has nothing to do.
BOOL Update(LPCWSTR fileName, bool create, const std::function<bool(IniText&)>& edit) {
  std::string path = NativePath(fileName);
  int fd = -1;
  struct stat held {};
  for (;;) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
      if (!create && errno == ENOENT) return TRUE;
      return Fail(errno);
    }
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int err = errno;
        close(fd);
        return Fail(err);
      }
    }
    // Another writer may have renamed a new file into place while we waited for the lock.
    struct stat now {};
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      break;
    close(fd);
  }

  std::string bytes;
  if (!ReadAll(fd, bytes)) {
    int err = errno;
    close(fd);
    return Fail(err);
  }
  IniText ini = Decode(bytes);
  if (!edit(ini)) {
    close(fd);
    return TRUE;
  }

  size_t slash = path.rfind('/');
  std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  int tfd = mkstemp(temp.data());
  if (tfd < 0) {
    int err = errno;
    close(fd);
    return Fail(err);
  }
  bool ok = fchmod(tfd, held.st_mode & 07777) == 0 && WriteAll(tfd, Encode(ini)) && fsync(tfd) == 0;
  int err = errno;
  ok = close(tfd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  close(fd);
  return ok ? TRUE : Fail(err);
}

DWORD CopyValue(const std::u16string& value, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::copy_n(value.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::u16string all;
  for (const auto& item : items) {
    all += item;
    all.push_back(0);
  }
  if (all.size() + 1 <= size) {
    std::copy(all.begin(), all.end(), buffer);
    buffer[all.size()] = 0;
    if (all.empty() && size > 1) buffer[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::copy_n(all.data(), size - 2, buffer);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

// Names in the order they first appear, each once whatever its case; the set makes a file of
// many names list in n log n.
class UniqueNames {
 public:
  void Add(const std::u16string& name) {
    if (seen_.insert(name).second) names_.push_back(name);
  }
  std::vector<std::u16string> Take() { return std::move(names_); }

 private:
  struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return win::CompareNoCase(a, b) < 0; }
  };
  std::vector<std::u16string> names_;
  std::set<std::u16string, NoCaseLess> seen_;
};

std::vector<std::u16string> SectionNames(const IniText& ini) {
  UniqueNames names;
  std::u16string name;
  for (const auto& line : ini.lines)
    if (SectionName(line, &name)) names.Add(name);
  return names.Take();
}

std::vector<std::u16string> KeyNames(const IniText& ini, std::u16string_view section) {
  UniqueNames keys;
  auto r = FindSection(ini, section);
  if (!r) return {};
  std::u16string k, v;
  for (size_t i = r->header + 1; i < r->end; ++i)
    if (Entry(ini.lines[i], &k, &v)) keys.Add(k);
  return keys.Take();
}

std::optional<std::u16string> Value(const IniText& ini, std::u16string_view section, std::u16string_view key) {
  auto r = FindSection(ini, section);
  if (!r) return std::nullopt;
  auto at = FindKey(ini, *r, key);
  if (!at) return std::nullopt;
  std::u16string k, v;
  Entry(ini.lines[*at], &k, &v);
  // A value in matching quotes is returned without them.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
  IniText ini;
  bool loaded = Load(fileName, ini);
  if (!section) return CopyList(SectionNames(ini), buffer, size);
  if (!key) return CopyList(KeyNames(ini, section), buffer, size);
  std::optional<std::u16string> value;
  if (loaded) value = Value(ini, section, key);
  if (value) return CopyValue(*value, buffer, size);
  std::u16string def = defaultValue ? defaultValue : u"";
  while (!def.empty() && def.back() == u' ') def.pop_back();
  return CopyValue(def, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  IniText ini;
  if (!section || !key || !Load(fileName, ini)) return static_cast<UINT>(defaultValue);
  std::optional<std::u16string> value = Value(ini, section, key);
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  // Leading digits only: "12abc" is 12, "abc" is 0; a "0x" prefix reads hex.
  const char16_t* p = value->c_str();
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  uint32_t base = 10;
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    base = 16;
    p += 2;
  }
  uint32_t result = 0;
  for (;; ++p) {
    uint32_t digit;
    if (*p >= u'0' && *p <= u'9') digit = *p - u'0';
    else if (base == 16 && *p >= u'a' && *p <= u'f') digit = *p - u'a' + 10;
    else if (base == 16 && *p >= u'A' && *p <= u'F') digit = *p - u'A' + 10;
    else break;
    result = result * base + digit;
  }
  return negative ? 0u - result : result;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  if (!section) {
    // All three null asks to flush a cache; there is none.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string s = section;
  if (!key) {
    return Update(fileName, false, [&](IniText& ini) {
      auto r = FindSection(ini, s);
      if (!r) return false;
      ini.lines.erase(ini.lines.begin() + r->header, ini.lines.begin() + r->end);
      return true;
    });
  }
  std::u16string k = key;
  if (!value) {
    return Update(fileName, false, [&](IniText& ini) {
      auto r = FindSection(ini, s);
      auto at = r ? FindKey(ini, *r, k) : std::nullopt;
      if (!at) return false;
      ini.lines.erase(ini.lines.begin() + *at);
      return true;
    });
  }
  std::u16string v = value;
  return Update(fileName, true, [&](IniText& ini) {
    auto r = FindSection(ini, s);
    if (!r) {
      AppendSection(ini, s, {k + u"=" + v});
      return true;
    }
    if (auto at = FindKey(ini, *r, k)) {
      std::u16string have, old;
      Entry(ini.lines[*at], &have, &old);
      ini.lines[*at] = have + u"=" + v;  // keeps the key's spelling in the file
    } else {
      ini.lines.insert(ini.lines.begin() + AppendPoint(ini, *r), k + u"=" + v);
    }
    return true;
  });
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
  IniText ini;
  std::vector<std::u16string> lines;
  if (section && Load(fileName, ini)) {
    if (auto r = FindSection(ini, section)) {
      std::u16string k, v;
      for (size_t i = r->header + 1; i < r->end; ++i) {
        if (!Entry(ini.lines[i], &k, &v)) continue;
        bool hasValue = ini.lines[i].find(u'=') != std::u16string::npos;
        lines.push_back(hasValue ? k + u"=" + v : k);
      }
    }
  }
  return CopyList(lines, buffer, size);
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lines) return WritePrivateProfileStringW(section, nullptr, nullptr, fileName);
  std::u16string s = section;
  std::vector<std::u16string> body;
  for (const char16_t* p = lines; *p; p += wcslen(p) + 1) body.emplace_back(p);
  return Update(fileName, true, [&](IniText& ini) {
    auto r = FindSection(ini, s);
    if (!r) {
      AppendSection(ini, s, body);
      return true;
    }
    size_t keep = AppendPoint(ini, *r);  // blank lines before the next section stay
    ini.lines.erase(ini.lines.begin() + r->header + 1, ini.lines.begin() + keep);
    ini.lines.insert(ini.lines.begin() + r->header + 1, body.begin(), body.end());
    return true;
  });
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}
