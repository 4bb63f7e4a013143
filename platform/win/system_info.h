#pragma once
// The Windows version, the locale's number and language settings and the system folder.
//
// GetVersionExW reports what Windows reports to a program without a compatibility manifest on
// every release since 8: NT 6.2, build 9200, workstation, no service pack. GetLocaleInfoW takes
// its answers from the C library's locale of the environment (LC_ALL, LC_NUMERIC, LANG, ...);
// the list separator, which that locale lacks, is ";" where the decimal symbol is "," and ","
// elsewhere. The system folder is "system32" under the per-user data folder (win::UserDataDir).
// Tests replace the version and any locale answer with the overrides below.

#include <string>

#include "platform/win/types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// dwOSVersionInfoSize must be sizeof(OSVERSIONINFOW) or sizeof(OSVERSIONINFOEXW); the EX fields
// are filled only for the latter (pass the EX record cast to LPOSVERSIONINFOW).
BOOL GetVersionExW(LPOSVERSIONINFOW info);

using LCTYPE = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_SLIST = 0x0000000C;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x00001001;
constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x00001001;

// The answer with its terminator in at most size characters; returns the characters written
// (with the terminator), or with size 0 the characters needed. 0 on failure (ERROR_INVALID_PARAMETER
// for an unknown type, ERROR_INSUFFICIENT_BUFFER for a short buffer).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);

// Characters copied without the terminator, or the size needed with it when the buffer is short.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);

namespace win {
// Replaces what GetVersionExW reports (null restores the default).
void SetVersionInfoForTest(const OSVERSIONINFOEXW* info);
// Replaces the answer for one locale type (an empty text restores the locale's own).
void SetLocaleInfoForTest(LCTYPE type, std::u16string_view value);
}  // namespace win
