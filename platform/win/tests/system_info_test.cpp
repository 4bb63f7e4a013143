#include "platform/win/system_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/win/errors.h"
#include "platform/win/text.h"

TEST(SystemInfo, VersionIsWhatAnUnmanifestedProgramSees) {
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof(ex);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 2u);
  EXPECT_EQ(ex.dwBuildNumber, 9200u);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  OSVERSIONINFOEXW set{};
  set.dwMajorVersion = 6;
  set.dwMinorVersion = 1;
  set.wServicePackMajor = 1;
  win::SetVersionInfoForTest(&set);
  // The short record gets the common fields only.
  OSVERSIONINFOEXW shortRecord{};
  shortRecord.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  shortRecord.wServicePackMajor = 77;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&shortRecord)));
  EXPECT_EQ(shortRecord.dwMinorVersion, 1u);
  EXPECT_EQ(shortRecord.dwOSVersionInfoSize, sizeof(OSVERSIONINFOW));
  EXPECT_EQ(shortRecord.wServicePackMajor, 77);
  win::SetVersionInfoForTest(nullptr);

  OSVERSIONINFOW bad{};
  bad.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemInfo, LocaleAnswersFitTheCallersBuffer) {
  setenv("LC_ALL", "C", 1);
  char16_t buffer[8] = {};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8), 2);
  EXPECT_EQ(std::u16string(buffer), u".");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, buffer, 8), 2);
  EXPECT_EQ(std::u16string(buffer), u",");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, buffer, 8), 8);
  EXPECT_EQ(std::u16string(buffer), u"English");

  win::SetLocaleInfoForTest(LOCALE_SDECIMAL, u",");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 2), 2);
  EXPECT_EQ(std::u16string(buffer), u",");
  win::SetLocaleInfoForTest(LOCALE_SENGLANGUAGE, u"Portuguese");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A locale the machine does not have falls back to the C locale.
  win::SetLocaleInfoForTest(LOCALE_SDECIMAL, u"");
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8), 2);
  EXPECT_EQ(std::u16string(buffer), u".");
}

TEST(SystemInfo, SystemFolderIsUnderTheUserDataFolder) {
  setenv("KOR_DATA_DIR", "/tmp/kor-system-info-data", 1);
  char16_t buffer[64] = {};
  const std::u16string expected = u"/tmp/kor-system-info-data/system32";
  EXPECT_EQ(GetSystemDirectoryW(buffer, 64), expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);
  EXPECT_EQ(GetSystemDirectoryW(buffer, 10), expected.size() + 1);
}
