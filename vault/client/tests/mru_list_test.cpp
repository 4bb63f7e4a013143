// Most-recently-used lists in the current user's registry.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "vault/client/table/mru_list.h"

namespace {

const std::u16string kLayout = u"Software\\Vorlanex\\Vorlanex V\\9.0\\Layout\\";

std::vector<CStringW> List(std::initializer_list<const char16_t*> items) {
  std::vector<CStringW> list;
  for (const char16_t* item : items) list.emplace_back(item);
  return list;
}

class MruListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kormruXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    setenv("KOR_REGISTRY_DIR", root.c_str(), 1);
    win::RegistryResetCache();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // The stored value as it is in the registry; "<none>" when it cannot be read.
  std::u16string Stored(const std::u16string& key) {
    char16_t buffer[4096] = {};
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, (kLayout + key).c_str(), u"MRUList", RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
        ERROR_SUCCESS)
      return u"<none>";
    return buffer;
  }
  void Store(const std::u16string& key, const std::u16string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (kLayout + key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, u"MRUList", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }
  static std::vector<CStringW> Get(const char16_t* name) {
    std::vector<CStringW> list;
    KorPosMru::GetMRUList(CStringW(name), list);
    return list;
  }
  static std::vector<CStringW> Update(const char16_t* name, const char16_t* item) {
    std::vector<CStringW> list = List({u"stale"});
    KorPosMru::UpdateMRUList(CStringW(name), CStringW(item), list);
    return list;
  }

  std::filesystem::path root;
};

TEST_F(MruListTest, ItemsReadBackUnchanged) {
  const auto items = List({u"C:\\parts\\a.nbr", u"with blank", u"semi;colon", u"\"quoted\"", u"a\"b", u"\"", u";",
                           u"\"x;y\"\"", u"\u00e4\u00f6\u00fc"});
  KorPosMru::SetMRUList(CStringW(u"Doc.Pos"), items);
  EXPECT_EQ(Stored(u"Doc.MRU"),
            u"C:\\parts\\a.nbr;with blank;\"semi;colon\";\"\"\"quoted\"\"\";\"a\"\"b\";\"\"\"\";\";\";"
            u"\"\"\"x;y\"\"\"\"\";\u00e4\u00f6\u00fc");
  win::RegistryResetCache();  // read back from the hive file
  std::vector<CStringW> list = List({u"kept"});
  KorPosMru::GetMRUList(CStringW(u"Doc.Pos"), list);
  std::vector<CStringW> expected = List({u"kept"});
  expected.insert(expected.end(), items.begin(), items.end());
  EXPECT_EQ(list, expected);
  // Updating keeps the others unchanged as well.
  expected.erase(expected.begin());
  expected.insert(expected.begin(), CStringW(u"new"));
  EXPECT_EQ(Update(u"Doc.Pos", u"new"), expected);
  EXPECT_EQ(Get(u"Doc.Pos"), expected);
}

TEST_F(MruListTest, KeyIsTheNameWithoutItsLastExtension) {
  const struct {
    const char16_t* name;
    const char16_t* key;
  } cases[] = {{u"Catalog.Pos", u"Catalog.MRU"}, {u"Catalog", u"Catalog.MRU"}, {u"a.b.c", u"a.b.MRU"}};
  for (const auto& c : cases) {
    KorPosMru::SetMRUList(CStringW(c.name), List({c.name}));
    EXPECT_EQ(Stored(c.key), c.name);
  }
  EXPECT_EQ(Get(u"Catalog.xyz"), List({u"Catalog"}));
}

TEST_F(MruListTest, OnlyTheFirstTenItemsAreStored) {
  const auto twelve = List({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"});
  KorPosMru::SetMRUList(CStringW(u"L"), twelve);
  EXPECT_EQ(Stored(u"L.MRU"), u"1;2;3;4;5;6;7;8;9;10");

  // A new item pushes the tenth out of the value.
  const auto list = Update(u"L", u"new");
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list.front(), CStringW(u"new"));
  EXPECT_EQ(Stored(u"L.MRU"), u"new;1;2;3;4;5;6;7;8;9");
}

TEST_F(MruListTest, UpdateMovesAKnownItemFirst) {
  const struct {
    const char16_t* stored;
    const char16_t* item;
    std::vector<CStringW> list;
    const char16_t* after;  // the value after the update
  } cases[] = {
      // Already first, in any case: nothing is written, the stored list comes back.
      {u"A;;b", u"a", List({u"A", u"b"}), u"A;;b"},
      {u"a;B;c", u"b", List({u"b", u"a", u"c"}), u"b;a;c"},
      {u"a;b", u"c", List({u"c", u"a", u"b"}), u"c;a;b"},
      {u"", u"x", List({u"x"}), u"x"},
      {u";;", u"x", List({u"x"}), u"x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.stored));
    Store(u"U.MRU", c.stored);
    EXPECT_EQ(Update(u"U.Pos", c.item), c.list);
    EXPECT_EQ(Stored(u"U.MRU"), c.after);
  }
}

TEST_F(MruListTest, MissingKeyLongValueAndUnusableKey) {
  EXPECT_TRUE(Get(u"None").empty());
  EXPECT_EQ(Update(u"None", u"first"), List({u"first"}));
  EXPECT_EQ(Stored(u"None.MRU"), u"first");

  // A value of 2620 characters and more is not read: the update starts afresh.
  Store(u"Long.MRU", std::u16string(2619, u'x'));
  EXPECT_EQ(Get(u"Long").size(), 1u);
  Store(u"Long.MRU", std::u16string(2620, u'x'));
  EXPECT_TRUE(Get(u"Long").empty());
  EXPECT_EQ(Update(u"Long", u"y"), List({u"y"}));
  EXPECT_EQ(Stored(u"Long.MRU"), u"y");

  // A name the registry cannot hold: the item alone, nothing stored.
  EXPECT_EQ(Update(u"bad\nname.Pos", u"item"), List({u"item"}));
  EXPECT_TRUE(Get(u"bad\nname.Pos").empty());
}

}  // namespace
