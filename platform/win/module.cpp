#include "platform/win/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/diag.h"
#include "platform/win/dirs.h"
#include "platform/win/errors.h"
#include "platform/win/text.h"

namespace {

struct ResourceModule {
  std::string path;  // canonical
  std::shared_ptr<win::ResourceFile> file;
  uint32_t count = 0;
};

struct CodeModule {
  std::string path;
  uint32_t count = 0;  // loads through LoadLibraryW not yet freed
};

std::mutex g_mutex;
std::map<std::string, uintptr_t> g_resourceByPath;
std::map<uintptr_t, ResourceModule> g_resources;
std::map<void*, CodeModule> g_code;  // every code handle given out
uintptr_t g_nextSerial = 1;
HMODULE g_processResources = nullptr;

constexpr uintptr_t kResourceTag = 2;

bool IsTagged(HMODULE h) { return (reinterpret_cast<uintptr_t>(h) & 3) == kResourceTag; }

void* ProgramHandle() {
  static void* const handle = [] {
    void* h = dlopen(nullptr, RTLD_NOW);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_code[h].path = win::ToUtf8(win::ExecutablePath());
    return h;
  }();
  return handle;
}

std::string Native(LPCWSTR name) {
  std::string s = win::ToUtf8(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Absolute, with "." and ".." resolved by text.
std::string Normalize(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    full = std::string(getcwd(cwd, sizeof cwd) ? cwd : "/") + "/" + full;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t slash = full.find('/', start);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string InstallFolder() { return Normalize(win::ToUtf8(win::InstallDir())); }

bool Inside(const std::string& path, const std::string& folder) {
  return folder == "/" || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                           path[folder.size()] == '/');
}

// The file an absolute path names, each part matched without case when the exact one is missing.
std::optional<std::string> FindFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return path;
    return std::nullopt;
  }
  std::string found;
  size_t start = 1;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    std::string exact = found + "/" + part;
    if (lstat(exact.c_str(), &st) == 0) {
      found = exact;
      continue;
    }
    DIR* dir = opendir(found.empty() ? "/" : found.c_str());
    if (!dir) return std::nullopt;
    std::u16string want = win::ToUtf16(part);
    std::string match;
    while (dirent* e = readdir(dir))
      if (win::EqualsNoCase(win::ToUtf16(e->d_name), want)) {
        match = e->d_name;
        break;
      }
    closedir(dir);
    if (match.empty()) return std::nullopt;
    found += "/" + match;
  }
  if (stat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return found;
}

bool EndsWithNoCase(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && win::CompareNoCaseA(std::string_view(s).substr(s.size() - tail.size()), tail) == 0;
}

// The file names a module name may have here: as given, and "name.dll" as "libname.so".
std::vector<std::string> FileNames(std::string file) {
  if (file.find('.') == std::string::npos) file += ".dll";  // Windows's default extension
  std::vector<std::string> names{file};
  if (EndsWithNoCase(file, ".dll")) names.push_back("lib" + file.substr(0, file.size() - 4) + ".so");
  return names;
}

void Report(const std::u16string& what) { win::Diagnostic(what); }

HMODULE Refuse(LPCWSTR name, DWORD error, const char16_t* why) {
  Report(win::Format(u"LoadLibrary \"%s\" refused: %s", name, why));
  SetLastError(error);
  return nullptr;
}

HMODULE LoadResourceModule(const std::string& found) {
  char real[PATH_MAX];
  std::string canonical = realpath(found.c_str(), real) ? std::string(real) : found;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_resourceByPath.find(canonical);
    if (it != g_resourceByPath.end()) {
      ++g_resources[it->second].count;
      return reinterpret_cast<HMODULE>(it->second);
    }
  }
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<win::ResourceFile> file = win::ResourceFile::Load(canonical, error);
  if (!file) {
    SetLastError(error);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_resourceByPath.find(canonical);  // another thread may have loaded it meanwhile
  if (it != g_resourceByPath.end()) {
    ++g_resources[it->second].count;
    return reinterpret_cast<HMODULE>(it->second);
  }
  uintptr_t handle = (g_nextSerial++ << 2) | kResourceTag;
  g_resourceByPath[canonical] = handle;
  g_resources[handle] = ResourceModule{canonical, std::move(file), 1};
  return reinterpret_cast<HMODULE>(handle);
}

bool IsElf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && std::string_view(magic, 4) == "\x7F" "ELF";
}

std::vector<std::string> LoadedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0] == '/') static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  if (!name || !*name || file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string n = Native(name);
  if (n.find("..") != std::string::npos) return Refuse(name, ERROR_ACCESS_DENIED, u"\"..\" is not allowed in module names");

  std::string install = InstallFolder();
  size_t slash = n.rfind('/');
  std::string dirPart = slash == std::string::npos ? std::string() : n.substr(0, slash);
  std::vector<std::string> folders;
  if (!n.empty() && n[0] == '/') {
    folders.push_back(Normalize(dirPart.empty() ? "/" : dirPart));
  } else {
    std::string rel = dirPart.empty() ? std::string() : "/" + dirPart;
    folders.push_back(Normalize(install + rel));
    folders.push_back(Normalize(install + "/lib" + rel));
  }
  std::optional<std::string> found;
  for (const auto& folder : folders) {
    for (const auto& fileName : FileNames(n.substr(slash + 1))) {
      if ((found = FindFile(folder == "/" ? "/" + fileName : folder + "/" + fileName))) break;
    }
    if (found) break;
  }
  if (!found) {
    Report(win::Format(u"LoadLibrary \"%s\": module not found", name));
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }

  if (win::ResourceFile::HasFormatLine(*found)) return LoadResourceModule(*found);
  if (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    return Refuse(name, ERROR_BAD_FORMAT, u"not a resource file");
  if (!Inside(*found, install)) return Refuse(name, ERROR_ACCESS_DENIED, u"code libraries load only from the install folder");

  void* h = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    Report(win::Format(u"LoadLibrary \"%s\" failed: %hs", name, why ? why : "unknown error"));
    SetLastError(IsElf(*found) ? ERROR_MOD_NOT_FOUND : ERROR_BAD_FORMAT);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  CodeModule& m = g_code[h];
  if (m.path.empty()) m.path = *found;
  ++m.count;
  return reinterpret_cast<HMODULE>(h);
}

BOOL FreeLibrary(HMODULE module) {
  if (IsTagged(module)) {
    std::shared_ptr<win::ResourceFile> last;  // released outside the lock
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_resources.find(reinterpret_cast<uintptr_t>(module));
    if (it == g_resources.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second.count == 0) {
      last = std::move(it->second.file);
      g_resourceByPath.erase(it->second.path);
      g_resources.erase(it);
    }
    return TRUE;
  }
  void* h = module;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_code.find(h);
    // Only what LoadLibraryW loaded is released; a handle from GetModuleHandleW holds no count.
    if (!h || it == g_code.end() || it->second.count == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    --it->second.count;
    path = it->second.path;
  }
  dlclose(h);
  // Forget the handle once the library is really gone, so a stale handle is refused.
  void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still) {
    dlclose(still);
  } else {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_code.find(h);
    if (it != g_code.end() && it->second.count == 0) g_code.erase(it);
  }
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(ProgramHandle());
  std::string n = Native(name);
  size_t slash = n.rfind('/');
  std::string dirPart;
  if (slash != std::string::npos) dirPart = Normalize(n[0] == '/' ? n.substr(0, slash) : InstallFolder() + "/" + n.substr(0, slash));
  std::vector<std::string> names = FileNames(n.substr(slash + 1));
  auto matches = [&](const std::string& path) {
    for (const auto& file : names) {
      if (dirPart.empty() ? win::CompareNoCaseA(BaseName(path), file) == 0
                          : win::CompareNoCaseA(path, dirPart + "/" + file) == 0)
        return true;
    }
    return false;
  };

  for (const std::string& path : LoadedObjects()) {
    if (!matches(path)) continue;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) continue;
    dlclose(h);  // the lookup takes no count; the library stays loaded
    std::lock_guard<std::mutex> lock(g_mutex);
    CodeModule& m = g_code[h];
    if (m.path.empty()) m.path = path;
    return reinterpret_cast<HMODULE>(h);
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [handle, m] : g_resources)
      if (matches(m.path)) return reinterpret_cast<HMODULE>(handle);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (!module) module = reinterpret_cast<HMODULE>(ProgramHandle());
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (IsTagged(module)) {
      auto it = g_resources.find(reinterpret_cast<uintptr_t>(module));
      if (it != g_resources.end()) path = win::ToUtf16(it->second.path);
    } else {
      auto it = g_code.find(module);
      if (it != g_code.end()) path = win::ToUtf16(it->second.path);
    }
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  std::copy_n(path.begin(), size - 1, buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!name || IS_INTRESOURCE(name) || IsTagged(module)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* h = module ? static_cast<void*>(module) : ProgramHandle();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_code.count(h)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  void* symbol = dlsym(h, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

namespace win {

std::shared_ptr<const ResourceFile> ResourceFileOf(HMODULE module, DWORD& error) {
  bool program = !module || static_cast<void*>(module) == ProgramHandle();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (program) module = g_processResources;
  if (!IsTagged(module)) {
    error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return nullptr;
  }
  auto it = g_resources.find(reinterpret_cast<uintptr_t>(module));
  if (it == g_resources.end()) {
    error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return it->second.file;
}

bool IsResourceModule(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return IsTagged(module) && g_resources.count(reinterpret_cast<uintptr_t>(module));
}

BOOL SetProcessResourceFile(std::u16string_view path) {
  HMODULE loaded = nullptr;
  if (!path.empty()) {
    std::string p = Normalize(Native(std::u16string(path).c_str()));
    std::optional<std::string> found = FindFile(p);
    if (!found) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    if (!ResourceFile::HasFormatLine(*found)) {
      Report(Format(u"resource file %s: not a resource file", ToUtf16(*found).c_str()));
      SetLastError(ERROR_BAD_FORMAT);
      return FALSE;
    }
    if (!(loaded = LoadResourceModule(*found))) return FALSE;
  }
  HMODULE old;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    old = g_processResources;
    g_processResources = loaded;
  }
  if (old) FreeLibrary(old);
  return TRUE;
}

}  // namespace win
