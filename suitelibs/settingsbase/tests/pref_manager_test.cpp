#include "suitelibs/settingsbase/pref_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/streams/memory_stream.h"
#include "suitelibs/settingsbase/exports.h"
#include "platform/win/module.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPrefs[] =
    "; suite preferences\r\n"
    "[General]\r\n"
    "Backup_On_Save=2\r\n"
    "\r\n"
    "[Part]\n"
    "dock_parting = 1\n"
    "AutoStitch=0\n"
    "[ZevuRori]\n"
    "dock_mold_design=7\n";

class PrefManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "settingsbase_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ClearPrefExportCalls();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return win::ToUtf16((dir_ / name).string());
  }
  static std::string Read(const std::u16string& file) {
    std::ifstream in(win::ToUtf8(file), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int Value(CKorPrefManager& m, int id, const char16_t* group, const char16_t* key) {
    CKorPreference* p = m.GetPreference(id, group, key);
    int v = -99;
    return p && p->GetValue(&v, -1) ? v : -99;
  }

  fs::path dir_;
};

TEST_F(PrefManagerTest, ManagerExistsForItsLifetimeWithTheDefaultFileAsApplicationLevel) {
  EXPECT_EQ(CKorPrefManager::GetPreferenceManager(), nullptr);
  std::u16string file = Write("VorlanexV.prf", kPrefs);
  {
    CKorPrefManager manager(file.c_str());
    EXPECT_EQ(CKorPrefManager::GetPreferenceManager(), &manager);
    EXPECT_EQ(manager.GetFile(0), file);
    EXPECT_EQ(Value(manager, 0, u"General", u"Backup_On_Save"), 2);
    EXPECT_EQ(manager.GetActiveDocumentId(), -1);
  }
  EXPECT_EQ(CKorPrefManager::GetPreferenceManager(), nullptr);
}

TEST_F(PrefManagerTest, LoadReadsTheWantedGroupsWithoutCase) {
  CKorPrefManager manager;
  std::u16string file = Write("a.prf", kPrefs);
  int all = manager.Load(file.c_str(), u"");
  int some = manager.Load(file.c_str(), u"part; zevurori");
  ASSERT_GT(all, 0);
  ASSERT_GT(some, 0);
  EXPECT_NE(all, some);
  EXPECT_EQ(manager.GetFile(some), file);
  EXPECT_EQ(Value(manager, all, u"General", u"Backup_On_Save"), 2);
  EXPECT_EQ(Value(manager, some, u"PART", u"Dock_Parting"), 1);
  EXPECT_EQ(Value(manager, some, u"ZevuRori", u"dock_mold_design"), 7);
  EXPECT_EQ(manager.GetPreference(some, u"General", u"Backup_On_Save"), nullptr);
  EXPECT_EQ(manager.GetPreference(some, u"Part", u"dock_electrode"), nullptr);
  EXPECT_EQ(manager.GetPreference(99, u"Part", u"dock_parting"), nullptr);
}

TEST_F(PrefManagerTest, LoadFailsForSourcesWithoutPreferences) {
  CKorPrefManager manager;
  std::u16string file = Write("a.prf", kPrefs);
  CDataMemStream stream;
  const std::u16string addressText = u"?" + win::ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(&stream))) + u";" + file;
  struct Case {
    const char* what;
    std::u16string source;
    const char16_t* categories;
  } cases[] = {
      {"missing file", win::ToUtf16((dir_ / "none.prf").string()), u""},
      {"empty file", Write("empty.prf", ""), u""},
      {"no wanted group", file, u"Die"},
      {"stream address as text", addressText, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(manager.Load(c.source.c_str(), c.categories), -1) << c.what;
  EXPECT_EQ(manager.Load(&stream, file.c_str(), u""), -1) << "empty stream";
  EXPECT_EQ(manager.Load(static_cast<CDataStream*>(nullptr), file.c_str(), u""), -1) << "no stream";
}

TEST_F(PrefManagerTest, IntegerValuesReadAndWriteAtIndexMinusOneOnly) {
  struct Case {
    const char16_t* text;
    bool ok;
    int value;
  } cases[] = {
      {u"12", true, 12},           {u"-3", true, -3},           {u"+4", true, 4},
      {u"2147483647", true, INT32_MAX}, {u"-2147483648", true, INT32_MIN}, {u"2147483648", false, 0},
      {u"", false, 0},             {u"1.5", false, 0},          {u"abc", false, 0},
  };
  for (const auto& c : cases) {
    CKorPreference p(u"g", u"k", c.text);
    int v = 55;
    EXPECT_EQ(p.GetValue(&v, -1), c.ok) << win::ToUtf8(c.text);
    EXPECT_EQ(v, c.ok ? c.value : 55) << win::ToUtf8(c.text);
  }
  CKorPreference p(u"g", u"k", u"1");
  int v = 0;
  EXPECT_FALSE(p.GetValue(&v, 0));
  EXPECT_FALSE(p.SetValue(5, 1));
  EXPECT_TRUE(p.SetValue(-8, -1));
  EXPECT_TRUE(p.GetValue(&v, -1));
  EXPECT_EQ(v, -8);
}

TEST_F(PrefManagerTest, ChangedValuesSurviveSaveToFileAndStream) {
  CKorPrefManager manager;
  std::u16string file = Write("a.prf", kPrefs);
  int id = manager.Load(file.c_str(), u"");
  ASSERT_TRUE(manager.GetPreference(id, u"Part", u"dock_parting")->SetValue(0, -1));

  // Windows separators in the target name work too.
  std::u16string copy = win::ToUtf16((dir_ / "copy.prf").string());
  std::u16string backslashed = copy;
  std::replace(backslashed.begin(), backslashed.end(), u'/', u'\\');
  ASSERT_TRUE(manager.Save(id, backslashed.c_str()));
  int again = manager.Load(copy.c_str(), u"");
  EXPECT_EQ(Value(manager, again, u"Part", u"dock_parting"), 0);
  EXPECT_EQ(Value(manager, again, u"ZevuRori", u"dock_mold_design"), 7);

  CDataMemStream stream;
  ASSERT_TRUE(manager.Save(id, &stream));
  EXPECT_GT(stream.GetLength(), 0u);
  int fromStream = manager.Load(&stream, file.c_str(), u"Part");
  EXPECT_EQ(manager.GetFile(fromStream), file);
  EXPECT_EQ(Value(manager, fromStream, u"Part", u"dock_parting"), 0);
  EXPECT_EQ(manager.GetPreference(fromStream, u"General", u"Backup_On_Save"), nullptr);

  EXPECT_FALSE(manager.Save(99, copy.c_str()));
  EXPECT_FALSE(manager.Save(id, win::ToUtf16((dir_ / "no" / "such.prf").string()).c_str()));
  EXPECT_EQ(Read(file), kPrefs) << "the loaded file is not touched by saves elsewhere";
}

TEST_F(PrefManagerTest, ExportsFoundByNameReachTheManagerAndAreRecorded) {
  // The way callers find them: the loaded library first, else loaded from the install folder.
  setenv("KOR_INSTALL_DIR", KOR_SETTINGSBASE_DIR, 1);
  HMODULE loaded = GetModuleHandleW(u"settingsbase.dll");
  ASSERT_NE(loaded, nullptr);
  HMODULE library = LoadLibraryW(u"settingsbase.dll");
  ASSERT_EQ(library, loaded);
  auto setActive = reinterpret_cast<void (*)(int)>(GetProcAddress(library, "SetActive"));
  auto deleteDoc = reinterpret_cast<void (*)(int)>(GetProcAddress(library, "DeleteDoc"));
  ASSERT_NE(setActive, nullptr);
  ASSERT_NE(deleteDoc, nullptr);

  setActive(0);  // no manager: recorded only
  {
    std::u16string file = Write("a.prf", kPrefs);
    CKorPrefManager manager(file.c_str());
    int id = manager.Load(file.c_str(), u"");
    setActive(id);
    EXPECT_EQ(manager.GetActiveDocumentId(), id);
    deleteDoc(id);
    EXPECT_EQ(manager.GetFile(id), u"");
    EXPECT_EQ(manager.GetPreference(id, u"Part", u"dock_parting"), nullptr);
    deleteDoc(0);
    EXPECT_EQ(manager.GetFile(0), file) << "the application level stays";
    EXPECT_EQ(Value(manager, 0, u"Part", u"dock_parting"), 1);
    EXPECT_EQ(GetPrefExportCalls(), (std::vector<SPrefExportCall>{{"SetActive", 0}, {"SetActive", id}, {"DeleteDoc", id}, {"DeleteDoc", 0}}));
  }
  EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
