#include "platform/com/class_table.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/diag.h"
#include "platform/win/module.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "platform/win/uuid.h"

namespace {

struct ClassEntry {
  kor::ClassObjectFactory factory;
  std::u16string progId;
};

struct RunningObject {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
};

// Lives for the whole process: libraries that registered into it may unload in any order.
struct Table {
  std::mutex mutex;
  std::unordered_map<GUID, ClassEntry> classes;
  std::vector<RunningObject> objects;  // newest last
  DWORD nextCookie = 1;
  std::map<std::u16string, HMODULE> libraries;  // by the path the registry names
};

Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

thread_local int tInitCount = 0;

// The text of a REG_SZ / REG_EXPAND_SZ value, or false.
bool ReadText(HKEY root, const std::u16string& subKey, const char16_t* valueName, std::u16string& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  if (ok) {
    std::vector<char16_t> buffer(size / 2 + 1, 0);
    ok = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
         ERROR_SUCCESS;
    if (ok) out.assign(buffer.data());  // up to the first terminator
  }
  RegCloseKey(key);
  return ok;
}

// HKCR\CLSID\{id}\InprocServer32: the library and its DllGetClassObject.
HRESULT ClassObjectFromRegistry(REFCLSID rclsid, REFIID riid, void** ppv) {
  std::u16string path;
  std::u16string key = u"CLSID\\" + win::GuidToString(rclsid) + u"\\InprocServer32";
  if (!ReadText(HKEY_CLASSES_ROOT, key, nullptr, path) || path.empty()) return REGDB_E_CLASSNOTREG;

  Table& t = TheTable();
  HMODULE module = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.libraries.find(path);
    if (it != t.libraries.end()) module = it->second;
  }
  if (!module) {
    module = LoadLibraryW(path.c_str());
    if (!module) {
      DWORD err = GetLastError();
      win::Diagnostic(u"COM: the library of class " + win::GuidToString(rclsid) + u" did not load: " + path);
      return err ? HRESULT_FROM_WIN32(err) : CO_E_DLLNOTFOUND;
    }
    std::lock_guard<std::mutex> lock(t.mutex);
    auto [it, added] = t.libraries.emplace(path, module);
    if (!added) {
      FreeLibrary(module);  // another thread loaded it first
      module = it->second;
    }
  }
  auto entry = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!entry) return CO_E_ERRORINDLL;
  return entry(rclsid, riid, ppv);
}

bool ValidProgId(LPCOLESTR progId) {
  if (!progId || !*progId) return false;
  // A ProgID is one key name; a separator would reach other keys.
  for (const char16_t* p = progId; *p; ++p)
    if (*p == u'\\') return false;
  return true;
}

std::optional<GUID> BracedGuid(std::u16string_view text) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return std::nullopt;
  return win::GuidFromString(text);
}

}  // namespace

namespace kor {

bool RegisterComClass(REFCLSID clsid, ClassObjectFactory factory, const char16_t* progId) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.classes[clsid] = ClassEntry{std::move(factory), progId ? progId : u""};
  return true;
}

void UnregisterComClass(REFCLSID clsid) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.classes.erase(clsid);
}

}  // namespace kor

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD) { return ++tInitCount == 1 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (tInitCount > 0) --tInitCount;
}

HRESULT OleInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  Table& t = TheTable();
  IUnknown* object = nullptr;
  kor::ClassObjectFactory factory;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto it = t.objects.rbegin(); it != t.objects.rend(); ++it) {
      if (it->clsid == rclsid) {
        object = it->object;
        object->AddRef();
        break;
      }
    }
    if (!object) {
      auto it = t.classes.find(rclsid);
      if (it != t.classes.end()) factory = it->second.factory;
    }
  }
  // The class object is asked outside the lock: making it may register further classes.
  if (object) {
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  if (factory) return factory(riid, ppv);
  return ClassObjectFromRegistry(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD, DWORD, LPDWORD lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  Table& t = TheTable();
  pUnk->AddRef();
  std::lock_guard<std::mutex> lock(t.mutex);
  DWORD cookie = t.nextCookie++;
  t.objects.push_back({cookie, rclsid, pUnk});
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  Table& t = TheTable();
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto it = t.objects.begin(); it != t.objects.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        t.objects.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  object->Release();
  return S_OK;
}

void CoFreeUnusedLibraries() {}

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  return UuidCreate(pguid) == RPC_S_OK ? S_OK : E_FAIL;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  auto g = BracedGuid(lpsz);
  if (!g) return E_INVALIDARG;
  *lpiid = *g;
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (!lpsz) {
    *pclsid = CLSID_NULL;
    return S_OK;
  }
  if (lpsz[0] == u'{') {
    auto g = BracedGuid(lpsz);
    if (!g) return CO_E_CLASSSTRING;
    *pclsid = *g;
    return S_OK;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  std::u16string text = win::GuidToString(rguid);
  int needed = static_cast<int>(text.size()) + 1;
  if (!lpsz || cchMax < needed) return 0;
  std::memcpy(lpsz, text.c_str(), static_cast<size_t>(needed) * sizeof(char16_t));
  return needed;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = KorCoTaskStrDup(win::GuidToString(rclsid).c_str());
  return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  if (!ValidProgId(lpszProgID)) return CO_E_CLASSSTRING;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const auto& [clsid, entry] : t.classes) {
      if (!entry.progId.empty() && win::EqualsNoCase(entry.progId, lpszProgID)) {
        *lpclsid = clsid;
        return S_OK;
      }
    }
  }
  std::u16string text;
  if (!ReadText(HKEY_CLASSES_ROOT, std::u16string(lpszProgID) + u"\\CLSID", nullptr, text)) return CO_E_CLASSSTRING;
  auto g = BracedGuid(win::Trim(text));
  if (!g) return CO_E_CLASSSTRING;
  *lpclsid = *g;
  return S_OK;
}

HRESULT CLSIDFromProgIDEx(LPCOLESTR lpszProgID, LPCLSID lpclsid) { return CLSIDFromProgID(lpszProgID, lpclsid); }

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::u16string progId;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.classes.find(clsid);
    if (it != t.classes.end()) progId = it->second.progId;
  }
  if (progId.empty() && !ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + win::GuidToString(clsid) + u"\\ProgID", nullptr, progId))
    return REGDB_E_CLASSNOTREG;
  if (progId.empty()) return REGDB_E_CLASSNOTREG;
  *lplpszProgID = KorCoTaskStrDup(progId.c_str());
  return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }
