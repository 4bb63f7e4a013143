#include "foundation/config/general_info.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/tests/config_test_env.h"
#include "platform/win/memory.h"
#include "platform/win/system_info.h"

using kortest::U8;

class GeneralInfoTest : public kortest::ConfigEnv {};

TEST_F(GeneralInfoTest, NamesTheProduct) {
  CKorGeneralInfo info;
  EXPECT_EQ(info.GetProductName(), u"Vorlanex V");
  EXPECT_EQ(info.GetProductVer(), u"9.0");
  EXPECT_EQ(info.GetCurrentProductVersion(), u"9.0");
  EXPECT_EQ(info.GetProductRegPath(), u"Software\\Vorlanex\\Vorlanex V\\9.0");
  EXPECT_EQ(info.GetProgramConfiguration(), CKorGeneralInfo::eRelease);
  EXPECT_FALSE(info.IsDebugVersion());
  EXPECT_EQ(info.GetUserNameW(), CStringW(win::UserName()));
}

TEST_F(GeneralInfoTest, RecognisesTheMainApplication) {
  struct Case {
    const char16_t* program;
    const char16_t* commandLine;
    const char16_t* name;
    bool main;
  };
  const Case cases[] = {
      {u"VorlanexV", u"VorlanexV -Lang german", u"VorlanexV", true},
      {u"vorlanexv.exe", u"vorlanexv.exe", u"vorlanexv", true},
      {u"VorlanexV", u"VorlanexV /RegServer", u"VorlanexV", false},
      {u"VorlanexV", u"VorlanexV -REGSERVER", u"VorlanexV", false},
      {u"VorlanexV", u"VorlanexV -UnRegServer", u"VorlanexV", false},
      {u"kvostudio", u"kvostudio", u"kvostudio", false},
      {u"VorlanexV2", u"VorlanexV2", u"VorlanexV2", false},
  };
  CKorGeneralInfo info;
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.commandLine));
    win::SetProgramNameForTest(c.program);
    win::SetCommandLineForTest(c.commandLine);
    EXPECT_EQ(info.GetCurrentProgramName(), c.name);
    EXPECT_EQ(info.CurrentProgramIsMainApp(), c.main);
  }
}

TEST_F(GeneralInfoTest, ReadsTheBuildVersionFromTheStampFile) {
  struct Case {
    const char* stamp;
    const char* version;
  };
  const Case cases[] = {
      {"#define FILEVER 9,0\n#define FILEVER2 \"9.0.1234\\0\"\n", "9.0.1234"},
      {"#define FILEVER2 9\r\n#define FILEVER2 \"9.1\"\"x\"\r\n", "9.1x"},
      {"#define PRODUCTVER \"1\"\n", ""},
  };
  SetDataDir(DataDir());
  CKorGeneralInfo info;
  EXPECT_EQ(info.GetFileVer(), u"");  // no file
  for (const Case& c : cases) {
    WriteFile(DataDir() / "KorStamp.h", c.stamp);
    EXPECT_EQ(U8(info.GetFileVer().GetString()), c.version) << c.stamp;
  }
}

TEST_F(GeneralInfoTest, StampFileNeedsTheDataFolder) {
  WriteFile(root / "KorStamp.h", "#define FILEVER2 \"9.0\"\n");
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(CKorGeneralInfo().GetFileVer(), u"");  // no "LocalDataDir"
  SetValue(HKEY_LOCAL_MACHINE, u"LocalDataDir", u"");
  EXPECT_EQ(CKorGeneralInfo().GetFileVer(), u"");
}

TEST_F(GeneralInfoTest, NamesTheWindowsVersion) {
  struct Case {
    DWORD platform, major, minor;
    BYTE product;
    const char16_t* servicePack;
    CKorGeneralInfo::eWinOS type;
    const char16_t* words;
  };
  const Case cases[] = {
      {0, 3, 10, 1, u"x", CKorGeneralInfo::eWin32s, u"Microsoft\u00AE Windows 3.1(TM)"},
      {1, 4, 0, 1, u"", CKorGeneralInfo::eWin95, u"Microsoft\u00AE Windows 95(TM)"},
      {1, 4, 10, 1, u"A", CKorGeneralInfo::eWin98, u"Microsoft\u00AE Windows 98(TM) A"},
      {2, 4, 0, 1, u"Service Pack 6", CKorGeneralInfo::eWinNT, u"Microsoft\u00AE Windows NT(TM) Service Pack 6"},
      {2, 5, 0, 1, u"", CKorGeneralInfo::eWin2000, u"Microsoft Windows 2000"},
      {2, 5, 1, 1, u"Service Pack 3", CKorGeneralInfo::eWinXP, u"Microsoft Windows XP Service Pack 3"},
      {2, 5, 2, 3, u"SP2", CKorGeneralInfo::eWinOther, u"Unknown Windows Ver"},
      {2, 6, 0, 1, u"", CKorGeneralInfo::eWinVista, u"Microsoft Windows Vista"},
      {2, 6, 0, 3, u"", CKorGeneralInfo::eWinVista, u"Windows Server 2008"},
      {2, 6, 1, 1, u"Service Pack 1", CKorGeneralInfo::eWin7, u"Windows 7 Service Pack 1"},
      {2, 6, 1, 2, u"", CKorGeneralInfo::eWin7, u"Windows Server 2008 R2"},
      {2, 10, 0, 1, u"", CKorGeneralInfo::eWinOther, u"Unknown Windows Ver"},
      {3, 1, 0, 1, u"", CKorGeneralInfo::eWinOther, u"Failed to get correct Operating System"},
  };
  CKorGeneralInfo info;
  EXPECT_EQ(info.GetSystemType(), CKorGeneralInfo::eWinOther);  // what Windows reports nowadays
  EXPECT_EQ(info.GetSystemVersion(), u"Unknown Windows Ver");
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.words));
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof(v);
    v.dwPlatformId = c.platform;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    v.wProductType = c.product;
    std::memcpy(v.szCSDVersion, c.servicePack, (std::char_traits<char16_t>::length(c.servicePack) + 1) * 2);
    win::SetVersionInfoForTest(&v);
    EXPECT_EQ(info.GetSystemType(), c.type);
    EXPECT_EQ(info.GetSystemVersion(), c.words);
  }
}

TEST_F(GeneralInfoTest, ReadsNumbersWithTheUsersDecimalSymbol) {
  struct Case {
    const char16_t* decimal;
    const char* text;
    const char* changed;
    double value;
  };
  const Case cases[] = {
      {u",", "1.5", "1,5", 1.5},       {u",", "1,5", "1,5", 1.5},     {u",", ".5", ".5", 0.0},
      {u",", "2.5.1", "2,5.1", 2.5},   {u".", "1,25", "1.25", 1.25},  {u".", "1.25", "1.25", 1.25},
      {u".", ",5", ",5", 0.0},         {u";", "3.5", "3;5", 3.5},     {u".", "-7", "-7", -7.0},
      {u",", "x", "x", 0.0},
  };
  CKorGeneralInfo info;
  EXPECT_EQ(info.GetDecimalSymbol(), u".");  // the C locale
  EXPECT_EQ(info.GetListSeparator(), u",");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + U8(c.decimal));
    win::SetLocaleInfoForTest(LOCALE_SDECIMAL, c.decimal);
    EXPECT_EQ(info.GetDecimalSymbol(), c.decimal);
    char text[16];
    std::strcpy(text, c.text);
    EXPECT_DOUBLE_EQ(CKorGeneralInfo::ConvertStr2Double(text), c.value);
    EXPECT_STREQ(text, c.changed);
  }
  win::SetLocaleInfoForTest(LOCALE_SDECIMAL, u"\u066B\u066B");  // too long to read: the default
  EXPECT_EQ(info.GetDecimalSymbol(), u".");
  win::SetLocaleInfoForTest(LOCALE_SLIST, u";");
  EXPECT_EQ(info.GetListSeparator(), u";");
  win::SetLocaleInfoForTest(LOCALE_SENGLANGUAGE, u"German");
  EXPECT_EQ(info.GetCompLanguage(), u"German");
}

TEST_F(GeneralInfoTest, FindsTheEditorAndFormatsTheTime) {
  CKorGeneralInfo info;
  CStringW path(u"untouched");
  EXPECT_FALSE(info.GetStandardEditorPathName(path));
  EXPECT_EQ(path, u"untouched");
  std::filesystem::create_directories(root / "data" / "system32");
  WriteFile(root / "data" / "system32" / "Notepad.exe", "");
  ASSERT_TRUE(info.GetStandardEditorPathName(path));
  EXPECT_EQ(U8(path.GetString()), (root / "data" / "system32" / "Notepad.exe").string());

  EXPECT_EQ(info.GetCurTime(u"%Y").GetLength(), 4);
  EXPECT_EQ(info.GetCurTime(u"").GetLength(), 0);
  EXPECT_EQ(info.GetCurTime(std::u16string(64, u'x').append(u"%Y").c_str()).GetLength(), 68);
  EXPECT_EQ(info.GetCurTime(std::u16string(130, u'x').c_str()).GetLength(), 0);  // over 127 characters
}

TEST_F(GeneralInfoTest, ComputerMemoryIsTheLow32BitsOfTheTotal) {
  win::SetMemoryCountersOverride([](win::MemoryCounters& c) { c.totalPhys = (5ull << 30) + 4096; });
  EXPECT_EQ(CKorGeneralInfo().GetComputerMem(), (1u << 30) + 4096u);
  win::SetMemoryCountersOverride(nullptr);
}
