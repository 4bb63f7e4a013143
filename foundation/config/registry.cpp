#include "foundation/config/registry.h"

#include <cstring>
#include <map>

#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

constexpr const char16_t* kProductKey = u"Software\\Vorlanex\\Vorlanex V\\9.0";
constexpr DWORD kValueBytes = 520;    // data buffer of a read
constexpr DWORD kValueNameChars = 260;
constexpr DWORD kKeyNameChars = 256;

// The map of value names (and first sub-key components) to their roots; compared with case.
// Filled once, on first use, under the guard of a function-local static, so that look-ups from
// static initialisers and from several threads all see it whole.
using SectionMap = std::map<std::u16string, CKorRegistry::eType>;

const SectionMap& m_stSectionMap() {
  static const SectionMap* map = [] {
    const CKorRegistry::eType lm = CKorRegistry::eLocalMachine;
    const CKorRegistry::eType cu = CKorRegistry::eCurrentUser;
    auto* m = new SectionMap{
        {u"RootCad", lm},         {u"CATIA", lm},            {u"RootV", lm},
        {u"RootPdm", lm},         {u"RootOdi", lm},          {u"WrkArea", lm},
        {u"UG", lm},              {u"ServerDbFiles", lm},    {u"LocalDbFiles", lm},
        {u"DbFiles", cu},         {u"ServerDataDir", lm},    {u"LocalDataDir", lm},
        {u"DataDir", cu},         {u"DBGN", lm},             {u"CmdArgs", lm},
        {u"MultiRun", lm},        {u"ProgramOnly", lm},      {u"InitAPI", lm},
        {u"UserCatalogsDir", cu}, {u"CatalogsDir", lm},      {u"ExtCommands", lm},
        {u"ExteranlCutters", lm}, {u"InstanceCreators", lm}, {u"Hooks_Class", lm},
        {u"CuCmdArgs", cu},       {u"LmCmdArgs", lm},        {u"DefaultUnits", cu},
        {u"Layout", cu},          {u"AutoTestAck", cu},
    };
    return m;
  }();
  return *map;
}

HKEY RootOf(CKorRegistry::eType type) {
  if (type == CKorRegistry::eLocalMachine) return HKEY_LOCAL_MACHINE;
  if (type == CKorRegistry::eCurrentUser) return HKEY_CURRENT_USER;
  return nullptr;
}

// The first component of a sub-key: its text before the first '/' or '\'.
std::u16string FirstComponent(const char16_t* subKey) {
  std::u16string s = subKey ? subKey : u"";
  size_t cut = s.find_first_of(u"/\\");
  return cut == std::u16string::npos ? s : s.substr(0, cut);
}

std::u16string SubKeyPath(const char16_t* subKey) {
  std::u16string path = kProductKey;
  path += u'\\';
  if (subKey) path += subKey;
  return path;
}

// Takes the text of a zero-padded data buffer, up to its first terminator or its end.
CStringW BufferText(const BYTE* data, DWORD bytes) {
  std::u16string text;
  for (DWORD i = 0; i + 1 < bytes; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return CStringW(std::move(text));
}

// The name of the sub-key at index.
bool EnumKeyName(HKEY key, DWORD index, CStringW& name) {
  char16_t buffer[kKeyNameChars] = {};
  DWORD chars = kKeyNameChars;
  if (RegEnumKeyExW(key, index, buffer, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
  name = CStringW(buffer);
  return true;
}

// The name of the value at index and its data as text.
bool EnumValueText(HKEY key, DWORD index, CStringW& name, CStringW& value) {
  char16_t nameBuffer[kValueNameChars] = {};
  DWORD nameChars = kValueNameChars;
  BYTE data[kValueBytes] = {};
  DWORD bytes = kValueBytes;
  DWORD type = REG_NONE;
  if (RegEnumValueW(key, index, nameBuffer, &nameChars, nullptr, &type, data, &bytes) != ERROR_SUCCESS)
    return false;
  name = CStringW(nameBuffer);
  value = BufferText(data, bytes);
  return true;
}

CStringW ReadDir(const char16_t* name) {
  CKorRegistry reg;
  CStringW value;
  if (!reg.Read(name, value)) return CStringW();
  return value;
}

}  // namespace

CKorRegistry::CKorRegistry() : m_path(kProductKey) {}

CKorRegistry::~CKorRegistry() = default;

CKorRegistry::eType CKorRegistry::GetSectionType(const std::u16string& name) {
  const SectionMap& map = m_stSectionMap();
  auto it = map.find(name);
  return it == map.end() ? eNoRoot : it->second;
}

bool CKorRegistry::OpenKey(eType type, eMode mode, const std::u16string& path) {
  if (m_open) return false;
  HKEY root = RootOf(type);
  if (!root) return false;
  HKEY key = nullptr;
  if (mode == eRead) {
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS)
      return false;
  } else if (mode == eWrite) {
    HKEY created = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created,
                        &disposition) != ERROR_SUCCESS)
      return false;
    RegCloseKey(created);
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  } else {
    return false;
  }
  m_path = path;
  m_type = type;
  m_mode = mode;
  m_key = key;
  m_open = true;
  return true;
}

bool CKorRegistry::Close() {
  if (!m_open) return false;
  RegCloseKey(m_key);
  m_key = nullptr;
  m_open = false;
  m_type = eNoRoot;
  m_mode = eNoMode;
  m_path = kProductKey;
  return true;
}

bool CKorRegistry::Prv_Read(const char16_t* name, CStringW& value) {
  BYTE buffer[kValueBytes] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof(buffer);
  if (RegQueryValueExW(m_key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return false;
  value = CStringW();
  if (type == REG_SZ || type == REG_EXPAND_SZ) value = BufferText(buffer, size);
  return true;
}

bool CKorRegistry::Prv_Write(const char16_t* name, const char16_t* value) {
  const char16_t* text = value ? value : u"";
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(char16_t));
  std::u16string data(text, wcslen(text) + 1);
  return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()), bytes) ==
         ERROR_SUCCESS;
}

bool CKorRegistry::Prv_Exists(const char16_t* name) {
  DWORD type = REG_NONE;
  return RegQueryValueExW(m_key, name, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
}

bool CKorRegistry::ReadAt(const std::u16string& path, eType type, const char16_t* name, CStringW& value) {
  if (!OpenKey(type, eRead, path)) return false;
  bool ok = Prv_Read(name, value);
  Close();
  return ok;
}

bool CKorRegistry::WriteAt(const std::u16string& path, eType type, const char16_t* name, const char16_t* value) {
  if (!OpenKey(type, eWrite, path)) return false;
  bool ok = Prv_Write(name, value);
  Close();
  return ok;
}

bool CKorRegistry::ExistsAt(const std::u16string& path, eType type, const char16_t* name) {
  if (!OpenKey(type, eRead, path)) return false;
  bool ok = Prv_Exists(name);
  Close();
  return ok;
}

bool CKorRegistry::Read(const char16_t* name, CStringW& value) {
  if (!name) return false;
  std::u16string n = name;
  if (n == u"DataDir") n = u"LocalDataDir";
  return ReadAt(kProductKey, GetSectionType(n), n.c_str(), value);
}

bool CKorRegistry::Write(const char16_t* name, const char16_t* value) {
  if (!name) return false;
  return WriteAt(kProductKey, GetSectionType(name), name, value);
}

bool CKorRegistry::Exists(const char16_t* name) {
  if (!name) return false;
  return ExistsAt(kProductKey, GetSectionType(name), name);
}

bool CKorRegistry::Read(const char16_t* subKey, const char16_t* name, CStringW& value) {
  if (!name) return false;
  std::u16string n = name;
  if (n == u"DataDir") n = u"LocalDataDir";
  return ReadAt(SubKeyPath(subKey), GetSectionType(FirstComponent(subKey)), n.c_str(), value);
}

bool CKorRegistry::Write(const char16_t* subKey, const char16_t* name, const char16_t* value) {
  if (!name) return false;
  return WriteAt(SubKeyPath(subKey), GetSectionType(FirstComponent(subKey)), name, value);
}

bool CKorRegistry::Exists(const char16_t* subKey, const char16_t* name) {
  if (!name) return false;
  return ExistsAt(SubKeyPath(subKey), GetSectionType(FirstComponent(subKey)), name);
}

bool CKorRegistry::Open(eMode mode, const char16_t* subKey) {
  return Prv_Open(GetSectionType(FirstComponent(subKey)), mode, SubKeyPath(subKey));
}

bool CKorRegistry::Open(eType type) { return Prv_Open(type, eRead, kProductKey); }

bool CKorRegistry::Enum(DWORD index, CStringW& name) { return m_open && EnumKeyName(m_key, index, name); }

bool CKorRegistry::EnumValue(DWORD index, CStringW& name, CStringW& value) {
  return m_open && EnumValueText(m_key, index, name, value);
}

CStringW CKorRegistry::GetPath() const { return CStringW(m_path); }

CStringW CKorRegistry::GetDataDir() { return ReadDir(u"LocalDataDir"); }

CStringW CKorRegistry::GetDataFile(const char16_t* name) {
  return GetDataDir() + u"/" + CStringW(name);
}

CStringW CKorRegistry::GetWorkDir() { return ReadDir(u"WrkArea"); }

CStringW CKorRegistry::GetRootDir() { return ReadDir(u"RootV"); }

bool CKorRegistry::GetDataFilePathName(const char16_t* name, CStringW& path) {
  const CStringW file(name);
  const CStringW dirs[] = {GetDataDir(), GetRootDir()};
  for (const CStringW& dir : dirs) {
    if (dir.IsEmpty()) continue;  // an unset folder is not the file system's root
    CStringW candidate = dir + u"/" + file;
    if (PathFileExistsW(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

bool CKorRegKey::GetNextRegistryKey(DWORD index, CStringW& name) { return EnumKeyName(m_hKey, index, name); }

bool CKorRegKey::GetNextRegistryEntry(DWORD index, CStringW& name, CStringW& value) {
  return EnumValueText(m_hKey, index, name, value);
}

bool CKorRegKey::GetRegistryValue(const char16_t* name, CStringW& value) {
  BYTE data[kValueBytes] = {};
  DWORD bytes = kValueBytes;
  DWORD type = REG_NONE;
  if (RegQueryValueExW(m_hKey, name, nullptr, &type, data, &bytes) != ERROR_SUCCESS) return false;
  value = BufferText(data, bytes);
  return true;
}

extern "C" const char* GetKorVDataDir() {
  static char sBuffer[MAX_PATH];
  std::string text = win::ToUtf8(std::u16string(CKorRegistry::GetDataDir().GetString()));
  if (text.size() >= sizeof(sBuffer)) return nullptr;
  std::memcpy(sBuffer, text.c_str(), text.size() + 1);
  return sBuffer;
}
