#include "platform/win/system_info.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/win/dirs.h"
#include "platform/win/errors.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

std::mutex gLock;
std::optional<OSVERSIONINFOEXW> gVersion;
std::map<LCTYPE, std::u16string> gLocaleOverrides;

OSVERSIONINFOEXW DefaultVersion() {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  v.dwMajorVersion = 6;
  v.dwMinorVersion = 2;
  v.dwBuildNumber = 9200;
  v.dwPlatformId = VER_PLATFORM_WIN32_NT;
  v.wProductType = VER_NT_WORKSTATION;
  return v;
}

// The environment's locale (the C locale when the environment names one that is not installed).
std::u16string LocaleAnswer(LCTYPE type) {
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!loc) return {};
  std::string decimal = nl_langinfo_l(RADIXCHAR, loc);
  std::string answer;
  switch (type) {
    case LOCALE_SDECIMAL:
      answer = decimal.empty() ? "." : decimal;
      break;
    case LOCALE_STHOUSAND:
      answer = nl_langinfo_l(THOUSEP, loc);
      if (answer.empty()) answer = ",";
      break;
    case LOCALE_SLIST:
      answer = decimal == "," ? ";" : ",";
      break;
    case LOCALE_SENGLANGUAGE:
      answer = nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, loc);
      if (answer.empty()) answer = "English";  // the C locale names none
      break;
    default:
      break;
  }
  freelocale(loc);
  return win::ToUtf16(answer);
}

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OSVERSIONINFOEXW v;
  {
    std::lock_guard<std::mutex> hold(gLock);
    v = gVersion ? *gVersion : DefaultVersion();
  }
  const DWORD size = info->dwOSVersionInfoSize;
  v.dwOSVersionInfoSize = size;
  v.szCSDVersion[127] = 0;
  std::memcpy(info, &v, size);
  return TRUE;
}

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR data, int size) {
  LCTYPE kind = type & 0xFFFF;
  if (kind != LOCALE_SDECIMAL && kind != LOCALE_STHOUSAND && kind != LOCALE_SLIST && kind != LOCALE_SENGLANGUAGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string answer;
  {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gLocaleOverrides.find(kind);
    if (it != gLocaleOverrides.end()) answer = it->second;
  }
  if (answer.empty()) answer = LocaleAnswer(kind);
  const int needed = static_cast<int>(answer.size()) + 1;
  if (size == 0) return needed;
  if (!data || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, answer.c_str(), needed * sizeof(char16_t));
  return needed;
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  std::u16string dir = win::JoinPath(win::UserDataDir(), u"system32");
  const UINT needed = static_cast<UINT>(dir.size()) + 1;
  if (!buffer || size < needed) return needed;
  std::memcpy(buffer, dir.c_str(), needed * sizeof(char16_t));
  return needed - 1;
}

namespace win {

void SetVersionInfoForTest(const OSVERSIONINFOEXW* info) {
  std::lock_guard<std::mutex> hold(gLock);
  if (info)
    gVersion = *info;
  else
    gVersion.reset();
}

void SetLocaleInfoForTest(LCTYPE type, std::u16string_view value) {
  std::lock_guard<std::mutex> hold(gLock);
  if (value.empty())
    gLocaleOverrides.erase(type & 0xFFFF);
  else
    gLocaleOverrides[type & 0xFFFF] = std::u16string(value);
}

}  // namespace win
