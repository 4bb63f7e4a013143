#include "foundation/config/registry.h"

#include <gtest/gtest.h>

#include "foundation/tests/config_test_env.h"

using kortest::U8;

class RegistryTest : public kortest::ConfigEnv {};

TEST_F(RegistryTest, EachNameWritesUnderItsOwnRoot) {
  struct Case {
    const char16_t* name;
    HKEY hive;
    HKEY other;
  };
  const Case cases[] = {
      {u"RootCad", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},   {u"LocalDataDir", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
      {u"LmCmdArgs", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}, {u"ExteranlCutters", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
      {u"DbFiles", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},   {u"CuCmdArgs", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},
      {u"DefaultUnits", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}, {u"AutoTestAck", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.name));
    CKorRegistry reg;
    ASSERT_TRUE(reg.Write(c.name, u"v1"));
    std::u16string raw;
    EXPECT_TRUE(GetValue(c.hive, kortest::kProductKey, c.name, raw));
    EXPECT_EQ(raw, u"v1");
    EXPECT_FALSE(GetValue(c.other, kortest::kProductKey, c.name, raw));
    CStringW back;
    EXPECT_TRUE(reg.Read(c.name, back));
    EXPECT_EQ(back, u"v1");
    EXPECT_TRUE(reg.Exists(c.name));
  }
}

TEST_F(RegistryTest, DataDirIsReadAsLocalDataDir) {
  SetValue(HKEY_LOCAL_MACHINE, u"LocalDataDir", u"/machine/data");
  SetValue(HKEY_CURRENT_USER, u"DataDir", u"/user/data");
  CKorRegistry reg;
  CStringW value;
  ASSERT_TRUE(reg.Read(u"DataDir", value));
  EXPECT_EQ(value, u"/machine/data");
  ASSERT_TRUE(reg.Read(u"LocalDataDir", value));
  EXPECT_EQ(value, u"/machine/data");

  ASSERT_TRUE(reg.Write(u"DataDir", u"/written"));
  std::u16string raw;
  EXPECT_TRUE(GetValue(HKEY_CURRENT_USER, kortest::kProductKey, u"DataDir", raw));
  EXPECT_EQ(raw, u"/written");
  ASSERT_TRUE(reg.Read(u"DataDir", value));
  EXPECT_EQ(value, u"/machine/data");
  EXPECT_EQ(CKorRegistry::GetDataDir(), u"/machine/data");
  EXPECT_EQ(CKorRegistry::GetDataFile(u"x.dat"), u"/machine/data/x.dat");
}

TEST_F(RegistryTest, ReadFailsOrGivesEmptyTextForUnusableValues) {
  SetValue(HKEY_LOCAL_MACHINE, u"NotInTheMap", u"x");           // no root: never reachable by name
  SetDword(HKEY_LOCAL_MACHINE, u"RootV", 7);                     // not a string
  SetValue(HKEY_LOCAL_MACHINE, u"WrkArea", std::u16string(300, u'w'));  // over 520 bytes
  SetValue(HKEY_LOCAL_MACHINE, u"rootcad", u"/cad");             // the map compares with case
  CKorRegistry reg;
  CStringW value(u"stale");
  EXPECT_FALSE(reg.Read(u"NotInTheMap", value));
  EXPECT_FALSE(reg.Write(u"NotInTheMap", u"y"));
  EXPECT_FALSE(reg.Exists(u"NotInTheMap"));
  EXPECT_FALSE(reg.Read(u"rootcad", value));
  EXPECT_FALSE(reg.Read(u"ServerDataDir", value));  // missing

  value = u"stale";
  EXPECT_TRUE(reg.Read(u"RootV", value));
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_FALSE(reg.Read(u"WrkArea", value));
  EXPECT_TRUE(CKorRegistry::GetWorkDir().IsEmpty());
  EXPECT_TRUE(CKorRegistry::GetRootDir().IsEmpty());
  EXPECT_TRUE(CKorRegistry::GetDataDir().IsEmpty());
  // Longest text that fits: 259 units and the terminator.
  SetValue(HKEY_LOCAL_MACHINE, u"WrkArea", std::u16string(259, u'w'));
  EXPECT_EQ(CKorRegistry::GetWorkDir(), CStringW(std::u16string(259, u'w')));
}

TEST_F(RegistryTest, SubKeysTakeTheRootOfTheirFirstComponent) {
  CKorRegistry reg;
  ASSERT_TRUE(reg.Write(u"Layout\\Dialogs", u"Pos", u"1,2"));
  ASSERT_TRUE(reg.Write(u"Layout/Tools", u"Pos", u"3"));
  std::u16string raw;
  EXPECT_TRUE(GetValue(HKEY_CURRENT_USER, std::u16string(kortest::kProductKey) + u"\\Layout\\Dialogs", u"Pos", raw));
  EXPECT_EQ(raw, u"1,2");
  CStringW value;
  EXPECT_TRUE(reg.Read(u"Layout\\Dialogs", u"Pos", value));
  EXPECT_EQ(value, u"1,2");
  EXPECT_TRUE(reg.Read(u"Layout/Tools", u"Pos", value));
  EXPECT_EQ(value, u"3");
  EXPECT_TRUE(reg.Exists(u"Layout\\Dialogs", u"Pos"));
  EXPECT_FALSE(reg.Exists(u"Layout\\Dialogs", u"Size"));
  EXPECT_FALSE(reg.Write(u"Unknown\\Sub", u"Pos", u"1"));

  // Open for writing creates the key under the current user and leaves it open.
  ASSERT_TRUE(reg.Open(CKorRegistry::eWrite, u"Layout\\New"));
  EXPECT_EQ(reg.GetPath(), CStringW(std::u16string(kortest::kProductKey) + u"\\Layout\\New"));
  EXPECT_FALSE(reg.Open(CKorRegistry::eRead, u"Layout\\Dialogs"));
  EXPECT_FALSE(reg.Open(CKorRegistry::eCurrentUser));
  EXPECT_TRUE(reg.Close());
  EXPECT_FALSE(reg.Close());
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(kortest::kProductKey) + u"\\Layout\\New").c_str(), 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(RegistryTest, EnumeratesSubKeysAndValuesOfTheProductKey) {
  CKorRegistry writer;
  ASSERT_TRUE(writer.Write(u"Layout\\A", u"x", u"1"));
  ASSERT_TRUE(writer.Write(u"DbFiles", u"/db"));
  ASSERT_TRUE(writer.Write(u"CuCmdArgs", u"-Lang german"));

  CKorRegistry reg;
  CStringW name, value;
  EXPECT_FALSE(reg.Enum(0, name));  // nothing open
  ASSERT_TRUE(reg.Open(CKorRegistry::eCurrentUser));
  ASSERT_TRUE(reg.Enum(0, name));
  EXPECT_EQ(name, u"Layout");
  EXPECT_FALSE(reg.Enum(1, name));
  ASSERT_TRUE(reg.EnumValue(0, name, value));
  EXPECT_EQ(name, u"DbFiles");
  EXPECT_EQ(value, u"/db");
  ASSERT_TRUE(reg.EnumValue(1, name, value));
  EXPECT_EQ(name, u"CuCmdArgs");
  EXPECT_EQ(value, u"-Lang german");
  EXPECT_FALSE(reg.EnumValue(2, name, value));
  EXPECT_TRUE(reg.Close());
  EXPECT_FALSE(reg.Enum(0, name));
}

TEST_F(RegistryTest, DataFilePathPrefersTheDataFolder) {
  auto rootDir = root / "install";
  std::filesystem::create_directories(rootDir);
  SetDataDir(DataDir());
  SetValue(HKEY_LOCAL_MACHINE, u"RootV", win::ToUtf16(rootDir.string()));
  WriteFile(DataDir() / "both.dat", "d");
  WriteFile(rootDir / "both.dat", "r");
  WriteFile(rootDir / "root.dat", "r");

  CStringW path(u"untouched");
  ASSERT_TRUE(CKorRegistry::GetDataFilePathName(u"both.dat", path));
  EXPECT_EQ(U8(path.GetString()), (DataDir() / "both.dat").string());
  ASSERT_TRUE(CKorRegistry::GetDataFilePathName(u"root.dat", path));
  EXPECT_EQ(U8(path.GetString()), (rootDir / "root.dat").string());
  path = u"untouched";
  EXPECT_FALSE(CKorRegistry::GetDataFilePathName(u"none.dat", path));
  EXPECT_EQ(path, u"untouched");
}

TEST_F(RegistryTest, KorVDataDirFitsItsBufferOrIsNull) {
  SetValue(HKEY_LOCAL_MACHINE, u"LocalDataDir", u"/data/\u00e9t\u00e9");
  const char* dir = GetKorVDataDir();
  ASSERT_NE(dir, nullptr);
  EXPECT_STREQ(dir, "/data/\xc3\xa9t\xc3\xa9");
  // 200 two-byte characters fit the registry's buffer but not 260 bytes.
  SetValue(HKEY_LOCAL_MACHINE, u"LocalDataDir", std::u16string(200, u'\u00e9'));
  EXPECT_EQ(GetKorVDataDir(), nullptr);
}

TEST_F(RegistryTest, RegKeyReadsAnOpenKeyAndHandsItsHandleOn) {
  SetValue(HKEY_CURRENT_USER, u"First", u"one");
  SetDword(HKEY_CURRENT_USER, u"Number", 3);
  SetValue(HKEY_CURRENT_USER, u"Long", std::u16string(300, u'l'));
  SetValue(HKEY_CURRENT_USER, u"x", u"y", std::u16string(kortest::kProductKey) + u"\\Layout");

  CKorRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kortest::kProductKey, KEY_READ), ERROR_SUCCESS);
  CKorRegKey owner(key);  // takes the handle
  EXPECT_EQ(static_cast<HKEY>(key), nullptr);
  CStringW name, value;
  EXPECT_FALSE(key.GetRegistryValue(u"First", value));

  ASSERT_TRUE(owner.GetNextRegistryKey(0, name));
  EXPECT_EQ(name, u"Layout");
  EXPECT_FALSE(owner.GetNextRegistryKey(1, name));
  ASSERT_TRUE(owner.GetNextRegistryEntry(0, name, value));
  EXPECT_EQ(name, u"First");
  EXPECT_EQ(value, u"one");
  ASSERT_TRUE(owner.GetNextRegistryEntry(1, name, value));
  EXPECT_EQ(name, u"Number");
  EXPECT_EQ(value, CStringW(std::u16string(1, u'\x0003')));  // the DWORD's bytes taken as text
  EXPECT_FALSE(owner.GetNextRegistryEntry(2, name, value));  // over 520 bytes ends the enumeration
  ASSERT_TRUE(owner.GetRegistryValue(u"First", value));
  EXPECT_EQ(value, u"one");
  EXPECT_FALSE(owner.GetRegistryValue(u"Long", value));
  EXPECT_FALSE(owner.GetRegistryValue(u"Missing", value));

  CKorRegKey assigned;
  assigned = owner;
  EXPECT_EQ(static_cast<HKEY>(owner), nullptr);
  EXPECT_TRUE(assigned.GetRegistryValue(u"First", value));
}
