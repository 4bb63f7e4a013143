#include "foundation/config/general_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/config/registry.h"
#include "platform/win/memory.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"

namespace {

constexpr const char16_t* kProductName = u"Vorlanex V";
constexpr const char16_t* kProductVersion = u"9.0";
constexpr const char16_t* kMainAppName = u"VorlanexV";

bool ReadVersion(OSVERSIONINFOEXW& info) {
  info = OSVERSIONINFOEXW{};
  info.dwOSVersionInfoSize = sizeof(info);
  return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)) != FALSE;
}

CStringW LocaleText(LCID locale, LCTYPE type, int chars, const char16_t* fallback) {
  char16_t buffer[256] = {};
  if (chars > 256) chars = 256;
  if (GetLocaleInfoW(locale, type, buffer, chars) == 0) return CStringW(fallback);
  return CStringW(buffer);
}

}  // namespace

CStringW CKorGeneralInfo::GetProductName() const { return CStringW(kProductName); }

CStringW CKorGeneralInfo::GetProductVer() const { return CStringW(kProductVersion); }

CStringW CKorGeneralInfo::GetCurrentProductVersion() const { return CStringW(kProductVersion); }

CStringW CKorGeneralInfo::GetProductRegPath() const {
  return CStringW(win::Format(u"%s\\%s\\%s\\%s", u"Software", u"Vorlanex", GetProductName().GetString(),
                              GetProductVer().GetString()));
}

CStringW CKorGeneralInfo::GetCurrentProgramName() const {
  std::u16string name(win::PathFileName(win::GetProgramName()));
  size_t extension = win::PathExtension(name).size();
  name.resize(name.size() - extension);
  return CStringW(std::move(name));
}

bool CKorGeneralInfo::CurrentProgramIsMainApp() const {
  if (!win::EqualsNoCase(GetCurrentProgramName().GetString(), kMainAppName)) return false;
  const char16_t* line = GetCommandLineW();
  std::u16string lower = win::ToLower(line ? line : u"");
  size_t at = lower.find(u"regserver");
  return at == std::u16string::npos || at < 1;
}

CStringW CKorGeneralInfo::GetFileVer() const {
  CKorRegistry reg;
  CStringW dataDir;
  if (!reg.Read(u"LocalDataDir", dataDir) || dataDir.IsEmpty()) return CStringW();
  std::string path = win::NativePath(win::JoinPath(dataDir.GetString(), u"KorStamp.h"));
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return CStringW();
  std::string result;
  bool found = false;
  char line[320];
  while (!found && std::fgets(line, sizeof(line), file)) {
    std::string text = line;
    if (text.find("FILEVER2") == std::string::npos) continue;
    size_t quote = text.find('"');
    if (quote == std::string::npos) continue;
    text.erase(0, quote + 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    for (char c : text)
      if (c != '"') result += c;
    for (size_t at; (at = result.find("\\0")) != std::string::npos;) result.erase(at, 2);
    found = true;
  }
  std::fclose(file);
  return CStringW(win::ToUtf16(result));
}

CKorGeneralInfo::eWinOS CKorGeneralInfo::GetSystemType() const {
  OSVERSIONINFOEXW v;
  if (!ReadVersion(v)) return eWinOther;
  switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return eWin32s;
    case VER_PLATFORM_WIN32_WINDOWS:
      return v.dwMinorVersion == 0 ? eWin95 : eWin98;
    case VER_PLATFORM_WIN32_NT:
      if (v.dwMajorVersion <= 4) return eWinNT;
      if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) return eWin2000;
      if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1) return eWinXP;
      if (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) return eWinVista;
      if (v.dwMajorVersion == 6 && v.dwMinorVersion == 1) return eWin7;
      return eWinOther;
    default:
      return eWinOther;
  }
}

CStringW CKorGeneralInfo::GetSystemVersion() const {
  OSVERSIONINFOEXW v;
  if (!ReadVersion(v)) return CStringW();
  const bool workstation = v.wProductType == VER_NT_WORKSTATION;
  std::u16string name;
  bool withServicePack = true;
  switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      name = u"Microsoft\u00AE Windows 3.1(TM)";
      withServicePack = false;
      break;
    case VER_PLATFORM_WIN32_WINDOWS:
      name = v.dwMinorVersion == 0 ? u"Microsoft\u00AE Windows 95(TM)" : u"Microsoft\u00AE Windows 98(TM)";
      break;
    case VER_PLATFORM_WIN32_NT:
      if (v.dwMajorVersion <= 4) {
        name = u"Microsoft\u00AE Windows NT(TM)";
      } else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) {
        name = u"Microsoft Windows 2000";
      } else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1) {
        name = u"Microsoft Windows XP";
      } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) {
        name = workstation ? u"Microsoft Windows Vista" : u"Windows Server 2008";
      } else if (v.dwMajorVersion == 6 && v.dwMinorVersion == 1) {
        name = workstation ? u"Windows 7" : u"Windows Server 2008 R2";
      } else {
        name = u"Unknown Windows Ver";
        withServicePack = false;
      }
      break;
    default:
      name = u"Failed to get correct Operating System";
      break;
  }
  v.szCSDVersion[127] = 0;
  if (withServicePack && v.szCSDVersion[0]) {
    name += u' ';
    name += v.szCSDVersion;
  }
  return CStringW(std::move(name));
}

DWORD CKorGeneralInfo::GetComputerMem() const {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<DWORD>(status.ullTotalPhys & 0xFFFFFFFFu);
}

CStringW CKorGeneralInfo::GetCompLanguage() const {
  return LocaleText(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, 256, u"");
}

CStringW CKorGeneralInfo::GetUserNameW() const {
  char16_t buffer[256] = {};
  DWORD size = 256;
  if (!::GetUserNameW(buffer, &size)) return CStringW();
  return CStringW(buffer);
}

CStringW CKorGeneralInfo::GetDecimalSymbol() const { return LocaleText(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, 2, u"."); }

CStringW CKorGeneralInfo::GetListSeparator() const { return LocaleText(LOCALE_USER_DEFAULT, LOCALE_SLIST, 2, u","); }

double CKorGeneralInfo::ConvertStr2Double(char* text) {
  if (!text) return 0.0;
  CStringW symbol = CKorGeneralInfo().GetDecimalSymbol();
  // A symbol outside the single-byte range cannot stand in a narrow text.
  char decimal = symbol.GetLength() == 1 && symbol[0] < 0x80 ? static_cast<char>(symbol[0]) : '.';
  for (char other : {'.', ','}) {
    if (decimal == other) continue;
    char* at = std::strchr(text, other);
    if (at && at != text) *at = decimal;
  }
  // The C runtime reads the number with the user's decimal symbol; strtod here knows only '.'.
  std::string number = text;
  for (char& c : number) {
    if (c == decimal)
      c = '.';
    else if (c == '.')
      c = '\x01';
  }
  return std::strtod(number.c_str(), nullptr);
}

bool CKorGeneralInfo::GetStandardEditorPathName(CStringW& path) const {
  char16_t dir[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::u16string candidate = win::JoinPath(dir, u"Notepad.exe");
  if (!PathFileExistsW(candidate.c_str())) return false;
  path = CStringW(std::move(candidate));
  return true;
}

CStringW CKorGeneralInfo::GetCurTime(const char16_t* format) const {
  if (!format || !*format) return CStringW();
  std::string narrow = win::ToUtf8(format);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return CStringW();
  char buffer[512];
  size_t written = std::strftime(buffer, sizeof(buffer), narrow.c_str(), &local);
  if (written == 0) return CStringW();
  std::u16string result = win::ToUtf16(std::string(buffer, written));
  if (result.size() > 127) return CStringW();
  return CStringW(std::move(result));
}
