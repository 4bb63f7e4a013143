#include "platform/win/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/win/diag.h"
#include "platform/win/dirs.h"
#include "platform/win/registry_hive.h"
#include "platform/win/text.h"

using win::reg::Key;
using win::reg::Value;

namespace {

constexpr int kHiveCount = 4;
constexpr const char16_t* kRootNames[kHiveCount] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                                    u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};
constexpr uintptr_t kFirstRoot = 0x80000000u;
constexpr REGSAM kDelete = 0x00010000;  // the standard DELETE right

using Path = std::vector<std::u16string>;

struct Hive {
  std::string file;  // the hive file the state below belongs to
  bool loaded = false;
  Key root;
  // The file the tree was read from, held open: while it is open no other file can get its inode
  // number, so a changed inode reliably means another process replaced the file.
  int fd = -1;
  struct stat st {};
  // A damaged file that could not be set aside: it is left alone and writes are refused.
  bool corrupt = false;

  void Forget() {
    if (fd >= 0) close(fd);
    fd = -1;
    loaded = false;
    corrupt = false;
    root = Key();
  }
};

struct HandleEntry {
  int hive = 0;
  Path path;
  REGSAM access = 0;
};

struct Registry {
  std::mutex mutex;
  Hive hives[kHiveCount];
  std::unordered_map<uintptr_t, HandleEntry> handles;
  uintptr_t nextHandle = 0x1000;
  std::vector<std::u16string> reports;  // diagnostics to hand out once the mutex is released
};

// Never destroyed, so keys may still be closed from other objects' static destructors.
Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

// Holds the registry's mutex. Diagnostics raised meanwhile go out after it is released, so a
// sink that reads the registry itself does not deadlock.
class Locked {
 public:
  Locked() : lock_(Reg().mutex) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ~Locked() {
    std::vector<std::u16string> reports;
    reports.swap(Reg().reports);
    lock_.unlock();
    for (const auto& text : reports) win::Diagnostic(text);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

void Report(std::u16string text) { Reg().reports.push_back(std::move(text)); }

// ---- files ----------------------------------------------------------------------------------

std::string RegistryDirA() { return win::ToUtf8(win::RegistryDir()); }

std::string HiveFile(int hive) { return RegistryDirA() + "/" + win::ToUtf8(kRootNames[hive]) + ".reg"; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The exclusive flock on "<hive file>.lock" that orders every reload and rewrite of a hive
// between processes. Released when the object goes.
class HiveLock {
 public:
  HiveLock() = default;
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  ~HiveLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool Acquire(const std::string& hiveFile) {
    std::string lockFile = hiveFile + ".lock";
    fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int err = errno;
        close(fd_);
        fd_ = -1;
        errno = err;
        return false;
      }
    }
    return true;
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& text) {
  errno = 0;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Renames a damaged hive file to a name of its own beside it; never replaces an existing file.
bool SetAside(const std::string& file, std::string& aside) {
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
  std::string base = file + ".damaged-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    aside = n == 1 ? base : base + "-" + std::to_string(n);
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // No RENAME_NOREPLACE here: a hard link fails on an existing name just the same.
    if (link(file.c_str(), aside.c_str()) == 0) return unlink(file.c_str()) == 0;
    if (errno != EEXIST) return false;
  }
  return false;
}

void Load(Hive& h, int hive, bool lockHeld) {
  HiveLock lock;
  if (!lockHeld) lockHeld = lock.Acquire(h.file);
  h.Forget();
  h.loaded = true;
  int fd = open(h.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string bytes;
  struct stat st;
  if (fstat(fd, &st) != 0 || !ReadAll(fd, bytes)) {
    close(fd);
    h.loaded = false;  // try again on the next use
    return;
  }
  size_t line = 0;
  std::u16string reason;
  Key root;
  if (win::reg::ParseHive(bytes, kRootNames[hive], root, &line, &reason)) {
    h.root = std::move(root);
    h.fd = fd;
    h.st = st;
    return;
  }
  std::u16string where = !line            ? std::u16string(u" (bad text encoding)")
                         : reason.empty() ? win::Format(u" (line %u)", static_cast<unsigned>(line))
                                          : win::Format(u" (line %u: %s)", static_cast<unsigned>(line), reason.c_str());
  std::string aside;
  if (lockHeld && SetAside(h.file, aside)) {
    close(fd);
    Report(u"Registry file \"" + win::ToUtf16(h.file) + u"\" is damaged" + where + u"; kept as \"" +
           win::ToUtf16(aside) + u"\", the hive reads as empty.");
    return;
  }
  h.fd = fd;
  h.st = st;
  h.corrupt = true;
  Report(u"Registry file \"" + win::ToUtf16(h.file) + u"\" is damaged" + where +
         u" and could not be set aside; it is left as it is, the hive reads as empty and takes no writes.");
}

// Brings the hive in memory up to date with its file.
void Sync(int hive, bool lockHeld) {
  Hive& h = Reg().hives[hive];
  std::string file = HiveFile(hive);
  if (file != h.file) {
    h.Forget();
    h.file = file;
  }
  struct stat st;
  if (stat(h.file.c_str(), &st) != 0) {
    // No file yet (or no folder): an empty hive.
    if (!h.loaded || h.fd >= 0) {
      h.Forget();
      h.loaded = true;
    }
    return;
  }
  if (h.loaded && h.fd >= 0 && SameFile(st, h.st)) return;
  Load(h, hive, lockHeld);
}

LSTATUS Save(int hive) {
  Hive& h = Reg().hives[hive];
  std::string text = win::reg::SerializeHive(h.root, kRootNames[hive]);
  std::string temp = h.file + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  struct stat st {};
  if (!err) {
    if (!WriteAll(fd, text))
      err = errno ? errno : EIO;
    else if (fsync(fd) != 0 || rename(temp.c_str(), h.file.c_str()) != 0)
      err = errno;
    else if (fstat(fd, &st) != 0)  // after the rename, which may touch the inode
      err = errno;
    if (err) {
      close(fd);
      unlink(temp.c_str());
    }
  }
  if (err) {
    h.Forget();  // the tree holds a change the file does not: read the file again
    return static_cast<LSTATUS>(Win32ErrorFromErrno(err));
  }
  if (h.fd >= 0) close(h.fd);
  h.fd = fd;
  h.st = st;
  return ERROR_SUCCESS;
}

// Runs change(root, changed) on the hive as it is on disk, under the hive's file lock, and
// writes the hive back when it reports a change. change leaves the tree alone when it fails.
LSTATUS Mutate(int hive, const std::function<LSTATUS(Key&, bool&)>& change) {
  if (!MakeDirs(RegistryDirA())) return static_cast<LSTATUS>(Win32ErrorFromErrno(errno));
  HiveLock lock;
  if (!lock.Acquire(HiveFile(hive))) return static_cast<LSTATUS>(Win32ErrorFromErrno(errno));
  Sync(hive, true);
  Hive& h = Reg().hives[hive];
  if (h.corrupt) return static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT);
  bool changed = false;
  LSTATUS r = change(h.root, changed);
  if (r != ERROR_SUCCESS || !changed) return r;
  return Save(hive);
}

// ---- keys and handles -----------------------------------------------------------------------

Key* Walk(Key& root, const Path& path) {
  Key* k = &root;
  for (const auto& name : path) {
    k = k->FindSubkey(name);
    if (!k) return nullptr;
  }
  return k;
}

// Splits a sub-key path at '\'; empty parts are skipped, a leading '\' is refused.
LSTATUS SplitPath(LPCWSTR subKey, Path& out) {
  out.clear();
  if (!subKey) return ERROR_SUCCESS;
  std::u16string_view s(subKey);
  if (!s.empty() && s.front() == u'\\') return static_cast<LSTATUS>(ERROR_BAD_PATHNAME);
  while (!s.empty()) {
    size_t slash = s.find(u'\\');
    std::u16string_view part = s.substr(0, slash);
    if (!part.empty()) out.emplace_back(part);
    s.remove_prefix(slash == std::u16string_view::npos ? s.size() : slash + 1);
  }
  return ERROR_SUCCESS;
}

Path Join(const Path& a, const Path& b) {
  Path p = a;
  p.insert(p.end(), b.begin(), b.end());
  return p;
}

// The entry a handle names; predefined roots have full access. Caller holds the mutex.
bool Lookup(HKEY key, HandleEntry& out) {
  auto v = reinterpret_cast<uintptr_t>(key);
  if (v >= kFirstRoot && v < kFirstRoot + kHiveCount) {
    out = HandleEntry{static_cast<int>(v - kFirstRoot), {}, KEY_ALL_ACCESS};
    return true;
  }
  auto& handles = Reg().handles;
  auto it = handles.find(v);
  if (it == handles.end()) return false;
  out = it->second;
  return true;
}

HKEY NewHandle(int hive, Path path, REGSAM access) {
  Registry& r = Reg();
  uintptr_t id = r.nextHandle;
  r.nextHandle += 4;
  if (r.nextHandle >= kFirstRoot && r.nextHandle < kFirstRoot + 0x1000) r.nextHandle = kFirstRoot + 0x1000;
  r.handles[id] = HandleEntry{hive, std::move(path), access};
  return reinterpret_cast<HKEY>(id);
}

// Reads the key a handle names, after checking its rights.
LSTATUS ReadKey(HKEY hKey, REGSAM need, const std::function<LSTATUS(Key&)>& read) {
  Locked guard;
  HandleEntry e;
  if (!Lookup(hKey, e)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if ((e.access & need) != need) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  Sync(e.hive, false);
  Key* k = Walk(Reg().hives[e.hive].root, e.path);
  if (!k) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
  return read(*k);
}

// Changes the key a handle names, after checking its rights.
LSTATUS WriteKey(HKEY hKey, REGSAM need, const std::function<LSTATUS(Key&, bool&)>& change) {
  Locked guard;
  HandleEntry e;
  if (!Lookup(hKey, e)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if ((e.access & need) != need) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  return Mutate(e.hive, [&](Key& root, bool& changed) {
    Key* k = Walk(root, e.path);
    return k ? change(*k, changed) : static_cast<LSTATUS>(ERROR_KEY_DELETED);
  });
}

// Copies value data out as RegQueryValueExW does.
LSTATUS CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD size) {
  auto needed = static_cast<DWORD>(data.size());
  if (!size) return ERROR_SUCCESS;
  if (out) {
    if (*size < needed) {
      *size = needed;
      return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    if (needed) std::memcpy(out, data.data(), needed);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

std::vector<BYTE> ToBytes(std::u16string_view s, bool terminate) {
  std::vector<BYTE> out;
  out.reserve(s.size() * 2 + 2);
  for (char16_t c : s) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

std::u16string TextOf(const std::vector<BYTE>& data) {
  std::u16string s;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    s += c;
  }
  return s;
}

// %NAME% is replaced by the environment variable NAME; unknown names stay as written.
std::u16string ExpandEnvironment(std::u16string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find(u'%', i);
    size_t close = open == std::u16string_view::npos ? open : s.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out += s.substr(i);
      break;
    }
    out += s.substr(i, open - i);
    std::u16string_view name = s.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(win::ToUtf8(name).c_str());
    if (value) {
      out += win::ToUtf16(value);
      i = close + 1;
    } else {
      out += s.substr(open, close - open);  // the closing '%' may open the next name
      i = close;
    }
  }
  return out;
}

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

// RegGetValueW hands out strings terminated, and multi-strings ending in an empty string.
void TerminateStrings(DWORD type, std::vector<BYTE>& data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return;
  if (data.size() % 2) data.push_back(0);
  auto unitAt = [&](size_t fromEnd) {
    size_t i = data.size() - 2 * fromEnd;
    return data[i] | (data[i + 1] << 8);
  };
  if (data.empty() || unitAt(1) != 0) data.insert(data.end(), {0, 0});
  if (type == REG_MULTI_SZ && data.size() >= 4 && unitAt(2) != 0) data.insert(data.end(), {0, 0});
}

bool IsRootHandle(HKEY key) {
  auto v = reinterpret_cast<uintptr_t>(key);
  return v >= kFirstRoot && v < kFirstRoot + kHiveCount;
}

}  // namespace

namespace win {
void RegistryResetCache() {
  Locked guard;
  for (Hive& h : Reg().hives) {
    h.Forget();
    h.file.clear();
  }
}
}  // namespace win

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  Path sub;
  if (LSTATUS r = SplitPath(lpSubKey, sub)) return r;
  for (const auto& name : sub)
    if (!win::reg::IsStorableName(name)) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);

  Locked guard;
  HandleEntry e;
  if (!Lookup(hKey, e)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  Path full = Join(e.path, sub);
  if (full.size() > win::reg::kMaxKeyDepth) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  DWORD disposition = REG_OPENED_EXISTING_KEY;

  Sync(e.hive, false);
  Key& root = Reg().hives[e.hive].root;
  if (!Walk(root, e.path)) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
  if (!Walk(root, full)) {
    if (!(e.access & KEY_CREATE_SUB_KEY)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    bool created = false;
    LSTATUS r = Mutate(e.hive, [&](Key& current, bool& changed) {
      Key* k = Walk(current, e.path);
      if (!k) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
      for (const auto& name : sub) {
        bool added = false;
        k = &k->AddSubkey(name, &added);
        changed = changed || added;
      }
      created = changed;  // another process may have made it in the meantime
      return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (r != ERROR_SUCCESS) return r;
    if (created) disposition = REG_CREATED_NEW_KEY;
  }
  *phkResult = NewHandle(e.hive, std::move(full), samDesired);
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  *phkResult = nullptr;
  Path sub;
  if (LSTATUS r = SplitPath(lpSubKey, sub)) return r;
  Locked guard;
  HandleEntry e;
  if (!Lookup(hKey, e)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  Sync(e.hive, false);
  Key& root = Reg().hives[e.hive].root;
  if (!Walk(root, e.path)) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
  Path full = Join(e.path, sub);
  if (!Walk(root, full)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  *phkResult = NewHandle(e.hive, std::move(full), samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (IsRootHandle(hKey)) return ERROR_SUCCESS;
  Locked guard;
  return Reg().handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS
                                                                 : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  if (lpData && !lpcbData) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  std::u16string_view name = lpValueName ? lpValueName : u"";
  return ReadKey(hKey, KEY_QUERY_VALUE, [&](Key& k) {
    Value* v = k.FindValue(name);
    if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (lpType) *lpType = v->type;
    return CopyData(v->data, lpData, lpcbData);
  });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  std::u16string_view name = lpValueName ? lpValueName : u"";
  if (!win::reg::IsStorableName(name)) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  std::vector<BYTE> data(lpData, lpData + cbData);
  return WriteKey(hKey, KEY_SET_VALUE, [&](Key& k, bool& changed) {
    Value* v = k.FindValue(name);
    if (!v) {
      k.SetValue(Value{std::u16string(name), dwType, std::move(data)});
      changed = true;
    } else if (v->type != dwType || v->data != data) {
      v->type = dwType;
      v->data = std::move(data);
      changed = true;
    }
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData) {
  if (pvData && !pcbData) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  DWORD capacity = pcbData ? *pcbData : 0;
  auto* out = static_cast<BYTE*>(pvData);
  auto failed = [&](DWORD code) {
    if ((dwFlags & RRF_ZEROONFAILURE) && out && capacity) std::memset(out, 0, capacity);
    return static_cast<LSTATUS>(code);
  };
  DWORD allowed = dwFlags & RRF_RT_ANY;
  if (!allowed) return failed(ERROR_INVALID_PARAMETER);
  // An expandable string can only be asked for as such when it is not to be expanded.
  if (allowed != RRF_RT_ANY && (allowed & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND))
    return failed(ERROR_INVALID_PARAMETER);

  Path sub;
  if (LSTATUS r = SplitPath(lpSubKey, sub)) return failed(static_cast<DWORD>(r));
  std::u16string_view name = lpValue ? lpValue : u"";
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  {
    Locked guard;
    HandleEntry e;
    if (!Lookup(hkey, e)) return failed(ERROR_INVALID_HANDLE);
    // Through a sub-key the value is read with that key's own rights.
    if (sub.empty() && !(e.access & KEY_QUERY_VALUE)) return failed(ERROR_ACCESS_DENIED);
    Sync(e.hive, false);
    Key& root = Reg().hives[e.hive].root;
    if (!Walk(root, e.path)) return failed(ERROR_KEY_DELETED);
    Key* k = Walk(root, Join(e.path, sub));
    if (!k) return failed(ERROR_FILE_NOT_FOUND);
    Value* v = k->FindValue(name);
    if (!v) return failed(ERROR_FILE_NOT_FOUND);
    type = v->type;
    data = v->data;
  }

  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    data = ToBytes(ExpandEnvironment(TextOf(data)), true);
    type = REG_SZ;
  }
  if (allowed != RRF_RT_ANY && !(TypeFlag(type) & allowed)) return failed(ERROR_UNSUPPORTED_TYPE);
  size_t fixedSize = type == REG_DWORD ? 4 : type == REG_QWORD ? 8 : 0;
  if (type == REG_BINARY && allowed == RRF_RT_DWORD) fixedSize = 4;
  if (type == REG_BINARY && allowed == RRF_RT_QWORD) fixedSize = 8;
  if (fixedSize && data.size() != fixedSize) return failed(ERROR_DATATYPE_MISMATCH);
  TerminateStrings(type, data);

  if (pdwType) *pdwType = type;
  LSTATUS r = CopyData(data, out, pcbData);
  return r == ERROR_SUCCESS ? r : failed(static_cast<DWORD>(r));
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::u16string_view name = lpValueName ? lpValueName : u"";
  return WriteKey(hKey, KEY_SET_VALUE, [&](Key& k, bool& changed) {
    if (!k.RemoveValue(name)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

// The rights of hKey do not matter here: the sub-key is deleted with its own.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  Path sub;
  if (LSTATUS r = SplitPath(lpSubKey, sub)) return r;
  Locked guard;
  HandleEntry e;
  if (!Lookup(hKey, e)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  Path full = Join(e.path, sub);
  if (full.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);  // a root stays
  return Mutate(e.hive, [&](Key& root, bool& changed) {
    if (!Walk(root, e.path)) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
    Path parentPath(full.begin(), full.end() - 1);
    Key* parent = Walk(root, parentPath);
    if (!parent) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    auto it = parent->subkeys.find(full.back());
    if (it == parent->subkeys.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (!it->second->subkeys.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    parent->subkeys.erase(it);
    changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  Path sub;
  if (LSTATUS r = SplitPath(lpSubKey, sub)) return r;
  return WriteKey(hKey, kDelete | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, [&](Key& k, bool& changed) {
    if (sub.empty()) {
      changed = !k.Values().empty() || !k.subkeys.empty();
      k.ClearValues();
      k.subkeys.clear();
      return static_cast<LSTATUS>(ERROR_SUCCESS);
    }
    Key* parent = Walk(k, Path(sub.begin(), sub.end() - 1));
    if (!parent || !parent->subkeys.erase(sub.back())) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  return ReadKey(hKey, KEY_ENUMERATE_SUB_KEYS, [&](Key& k) {
    if (dwIndex >= k.subkeys.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    const std::u16string& name = std::next(k.subkeys.begin(), dwIndex)->first;
    if (name.size() + 1 > *lpcchName) return static_cast<LSTATUS>(ERROR_MORE_DATA);
    std::memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  return ReadKey(hKey, KEY_QUERY_VALUE, [&](Key& k) {
    if (dwIndex >= k.Values().size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    const Value& v = k.Values()[dwIndex];
    if (v.name.size() + 1 > *lpcchValueName) return static_cast<LSTATUS>(ERROR_MORE_DATA);
    std::memcpy(lpValueName, v.name.c_str(), (v.name.size() + 1) * sizeof(char16_t));
    *lpcchValueName = static_cast<DWORD>(v.name.size());
    if (lpType) *lpType = v.type;
    return CopyData(v.data, lpData, lpcbData);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         FILETIME* lpftLastWriteTime) {
  return ReadKey(hKey, KEY_QUERY_VALUE, [&](Key& k) {
    size_t maxSubKey = 0, maxName = 0, maxData = 0;
    for (const auto& entry : k.subkeys) maxSubKey = std::max(maxSubKey, entry.first.size());
    for (const Value& v : k.Values()) {
      maxName = std::max(maxName, v.name.size());
      maxData = std::max(maxData, v.data.size());
    }
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(k.Values().size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegFlushKey(HKEY hKey) {
  Locked guard;
  HandleEntry e;
  return Lookup(hKey, e) ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  if (!lpSubKey || !*lpSubKey) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  if (!lpSubKey || !*lpSubKey) {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
                         nullptr);
}

// A key without a default value reads as an empty text.
LSTATUS RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, LONG* lpcbData) {
  if (lpData && !lpcbData) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  HKEY key = hKey;
  if (lpSubKey && *lpSubKey) {
    if (LSTATUS r = RegOpenKeyExW(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &key)) return r;
  }
  DWORD type = REG_SZ;
  std::vector<BYTE> data;
  DWORD size = 0;
  LSTATUS r = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    data.resize(size);
    r = RegQueryValueExW(key, nullptr, nullptr, &type, data.data(), &size);
    data.resize(size);
  }
  if (key != hKey) RegCloseKey(key);
  if (r == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) {
    r = ERROR_SUCCESS;
    type = REG_SZ;
    data.clear();
  }
  if (r != ERROR_SUCCESS) return r;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return static_cast<LSTATUS>(ERROR_INVALID_DATA);
  TerminateStrings(REG_SZ, data);
  if (!lpcbData) return ERROR_SUCCESS;
  DWORD cap = *lpcbData > 0 ? static_cast<DWORD>(*lpcbData) : 0;
  r = CopyData(data, reinterpret_cast<LPBYTE>(lpData), &cap);
  *lpcbData = static_cast<LONG>(cap);
  return r;
}

LSTATUS RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  HKEY key = hKey;
  if (lpSubKey && *lpSubKey) {
    if (LSTATUS r = RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                    &key, nullptr))
      return r;
  }
  std::vector<BYTE> bytes = ToBytes(lpData, true);
  LSTATUS r = RegSetValueExW(key, nullptr, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  if (key != hKey) RegCloseKey(key);
  return r;
}
