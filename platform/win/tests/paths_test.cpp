#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

std::string U8(std::u16string_view s) { return win::ToUtf8(s); }

// A heap buffer of exactly MAX_PATH units, so AddressSanitizer catches a write past it.
struct MaxPathBuffer {
  std::vector<char16_t> data = std::vector<char16_t>(MAX_PATH, u'#');
  explicit MaxPathBuffer(std::u16string_view init) {
    init.copy(data.data(), init.size());
    data[init.size()] = 0;
  }
  char16_t* get() { return data.data(); }
  std::u16string str() const { return data.data(); }
};

struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/kor_paths_XXXXXX";
    char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    char real[PATH_MAX];
    path = realpath(made, real);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::u16string wide() const { return win::ToUtf16(path); }
};

}  // namespace

TEST(Paths, ShlwapiStringHelpers) {
  struct Case { const char16_t* in; const char16_t* fileName; const char16_t* ext; const char16_t* noSpec; BOOL removed; } cases[] = {
      {u"/a/b/c.txt", u"c.txt", u".txt", u"/a/b", TRUE},
      {u"C:\\dir\\sub\\", u"sub\\", u"", u"C:\\dir\\sub", TRUE},
      {u"a\\b/c", u"c", u"", u"a\\b", TRUE},
      {u"/x.d/file", u"file", u"", u"/x.d", TRUE},  // a dot in a folder is no extension
      {u"my file.t xt", u"my file.t xt", u"", u"", TRUE},  // a blank after the dot ends it
      {u".bashrc", u".bashrc", u".bashrc", u"", TRUE},
      {u"/file", u"file", u"", u"/", TRUE},
      {u"/", u"/", u"", u"/", FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.in));
    EXPECT_EQ(std::u16string(PathFindFileNameW(c.in)), c.fileName);
    EXPECT_EQ(std::u16string(PathFindExtensionW(c.in)), c.ext);
    MaxPathBuffer b(c.in);
    EXPECT_EQ(PathRemoveFileSpecW(b.get()), c.removed);
    EXPECT_EQ(b.str(), c.noSpec);
  }

  MaxPathBuffer e(u"/a/report.old.txt");
  PathRemoveExtensionW(e.get());
  EXPECT_EQ(e.str(), u"/a/report.old");
  EXPECT_TRUE(PathRenameExtensionW(e.get(), u".bak"));
  EXPECT_EQ(e.str(), u"/a/report.bak");

  MaxPathBuffer s1(u"C:\\a"), s2(u"/a"), s3(u"/a/");
  EXPECT_EQ(std::u16string(PathAddBackslashW(s1.get()) - 1), u"\\");
  EXPECT_EQ(s1.str(), u"C:\\a\\");
  PathAddBackslashW(s2.get());
  PathAddBackslashW(s3.get());
  EXPECT_EQ(s2.str(), u"/a/");
  EXPECT_EQ(s3.str(), u"/a/");
  PathRemoveBackslashW(s2.get());
  EXPECT_EQ(s2.str(), u"/a");
  MaxPathBuffer root(u"/");
  PathRemoveBackslashW(root.get());
  EXPECT_EQ(root.str(), u"/");

  EXPECT_FALSE(PathIsRelativeW(u"/usr"));
  EXPECT_FALSE(PathIsRelativeW(u"\\server\\share"));
  EXPECT_TRUE(PathIsRelativeW(u"docs/a.txt"));
}

TEST(Paths, CombineAndAppendNormalise) {
  struct Case { const char16_t* dir; const char16_t* file; const char16_t* want; } cases[] = {
      {u"/a/b", u"c", u"/a/b/c"},
      {u"/a/b/", u"../c", u"/a/c"},
      {u"/a/b", u"/x/./y", u"/x/y"},
      {u"C:\\a", u"b\\c", u"C:\\a\\b\\c"},  // a path in the Windows form keeps '\'
      {u"rel", u"../../x", u"../x"},
      {u"/a", u"..\\..\\..", u"/"},
      {u"/a//b", u"", u"/a/b"},
      {u"/a", u"d/", u"/a/d/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.dir) + " + " + U8(c.file));
    MaxPathBuffer out(u"");
    EXPECT_EQ(PathCombineW(out.get(), c.dir, c.file), out.get());
    EXPECT_EQ(out.str(), c.want);
  }
  // Append treats a leading separator of the tail as relative; dest may be the source.
  MaxPathBuffer a(u"/data/templates");
  EXPECT_TRUE(PathAppendW(a.get(), u"\\Default"));
  EXPECT_EQ(a.str(), u"/data/templates/Default");
  EXPECT_EQ(PathCombineW(a.get(), a.get(), u"x.tpl"), a.get());
  EXPECT_EQ(a.str(), u"/data/templates/Default/x.tpl");
}

TEST(Paths, MaxPathResultsFailWithoutOverrun) {
  const std::u16string longDir = u"/" + std::u16string(250, u'd');
  MaxPathBuffer a(longDir);
  EXPECT_FALSE(PathAppendW(a.get(), u"file-name.txt"));
  EXPECT_EQ(a.str(), longDir);

  MaxPathBuffer c(u"junk");
  EXPECT_EQ(PathCombineW(c.get(), longDir.c_str(), u"file-name.txt"), nullptr);
  EXPECT_EQ(c.str(), u"");

  const std::u16string full(MAX_PATH - 1, u'x');
  MaxPathBuffer b(full);
  EXPECT_EQ(PathAddBackslashW(b.get()), nullptr);
  EXPECT_EQ(b.str(), full);

  MaxPathBuffer r(longDir + u".a");
  EXPECT_FALSE(PathRenameExtensionW(r.get(), u".much-longer-extension"));
  EXPECT_EQ(r.str(), longDir + u".a");

  char16_t small[8];
  EXPECT_EQ(_wmakepath_s(small, 8, nullptr, u"/folder", u"name", u"txt"), ERANGE);
  EXPECT_EQ(small[0], 0);
}

TEST(Paths, SplitAndMakePath) {
  struct Case { const char16_t* path; const char16_t* drive; const char16_t* dir; const char16_t* fname; const char16_t* ext; } cases[] = {
      {u"/opt/v/KorStamp.h", u"", u"/opt/v/", u"KorStamp", u".h"},
      {u"C:\\x\\y.tar.gz", u"C:", u"\\x\\", u"y.tar", u".gz"},
      {u"noext", u"", u"", u"noext", u""},
      {u"dir.d/", u"", u"dir.d/", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.path));
    char16_t drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    ASSERT_EQ(_wsplitpath_s(c.path, drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT), 0);
    EXPECT_EQ(std::u16string(drive), c.drive);
    EXPECT_EQ(std::u16string(dir), c.dir);
    EXPECT_EQ(std::u16string(fname), c.fname);
    EXPECT_EQ(std::u16string(ext), c.ext);
    char16_t back[_MAX_PATH];
    ASSERT_EQ(_wmakepath_s(back, _MAX_PATH, drive, dir, fname, ext), 0);
    EXPECT_EQ(std::u16string(back), c.path);
  }
  // Parts nobody asked for may be null; a part too small clears every part.
  char16_t fname[4] = u"zz", ext[8] = u"zz";
  EXPECT_EQ(_wsplitpath_s(u"/a/long-name.txt", nullptr, 0, nullptr, 0, fname, 4, ext, 8), ERANGE);
  EXPECT_EQ(fname[0], 0);
  EXPECT_EQ(ext[0], 0);
  EXPECT_EQ(_wsplitpath_s(u"/a/b.c", nullptr, 5, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);
  // A folder without a final separator gets the one it uses.
  char16_t made[_MAX_PATH];
  ASSERT_EQ(_wmakepath_s(made, _MAX_PATH, nullptr, u"/opt/root", u"Vhelp", u".chm"), 0);
  EXPECT_EQ(std::u16string(made), u"/opt/root/Vhelp.chm");
}

TEST(Paths, WildcardMatcher) {
  struct Case { const char16_t* name; const char16_t* pattern; bool match; } cases[] = {
      {u"a*b.txt", u"a*b.txt", true},   {u"axb.txt", u"a*b.txt", true},  {u"ab.txt", u"a*b.txt", true},
      {u"a*b.txt", u"a?b.txt", true},   {u"axb.txt", u"a?b.txt", true},  {u"ab.txt", u"a?b.txt", false},
      {u"ABC.TXT", u"*.txt", true},     {u"x.txt.bak", u"*.txt", false}, {u"abc", u"*.*", true},
      {u"abc", u"abc.*", true},         {u"abc.d", u"abc.*", true},      {u"abcd", u"abc.*", false},
      {u".", u"*", true},               {u"..", u"?", false},            {u"a[1].txt", u"a[1].txt", true},
      {u"a1.txt", u"a[1].txt", false},  {u"file", u"fi*le*", true},      {u"", u"*", true},
      {u"$(HOME)", u"$(home)", true},   {u"a;b", u"a;b", true},          {u"aaab", u"*a*b", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(win::MatchFileSpec(c.name, c.pattern), c.match) << U8(c.name) << " ~ " << U8(c.pattern);
  EXPECT_TRUE(PathMatchSpecW(u"Report.DOC", u"*.txt; *.doc"));
  EXPECT_FALSE(PathMatchSpecW(u"Report.pdf", u"*.txt;*.doc"));
}

TEST(Paths, CompareWithoutCase) {
  struct Case { const char16_t* a; const char16_t* b; bool equal; } cases[] = {
      {u"/A/b/", u"/a/B", true},
      {u"C:\\Dir\\f.txt", u"c:/dir/F.TXT", true},
      {u"/a/./b/../c", u"/a//c", true},
      {u"/a/b", u"/a/bc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(win::PathsEqual(c.a, c.b), c.equal) << U8(c.a) << " vs " << U8(c.b);
  EXPECT_LT(win::ComparePaths(u"/a/B", u"/a/c"), 0);
  EXPECT_EQ(win::NativePath(u"dir\\sub\\\u00E9.txt"), "dir/sub/\xC3\xA9.txt");
  EXPECT_EQ(win::JoinPath(u"/x/", u"\\y"), u"/x/y");
  EXPECT_EQ(win::PathParent(u"/a/b/"), u"/a");
  EXPECT_EQ(win::PathParent(u"/a"), u"/");
  EXPECT_EQ(win::PathExtension(u"/a.b/c.tar.gz"), u".gz");
}

TEST(Paths, CurrentFullAndTempFolders) {
  TempFolder t;
  ASSERT_EQ(mkdir((t.path + "/sub").c_str(), 0755), 0);
  ASSERT_TRUE(SetCurrentDirectoryW(t.wide().c_str()));

  char16_t cwd[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, cwd), t.wide().size());
  EXPECT_EQ(std::u16string(cwd), t.wide());
  EXPECT_EQ(GetCurrentDirectoryW(3, cwd), t.wide().size() + 1);

  char16_t full[MAX_PATH];
  LPWSTR part = nullptr;
  const std::u16string want = t.wide() + u"/sub/x.txt";
  EXPECT_EQ(GetFullPathNameW(u"sub\\.\\x.txt", MAX_PATH, full, &part), want.size());
  EXPECT_EQ(std::u16string(full), want);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"x.txt");
  char16_t tiny[4] = u"abc";
  EXPECT_EQ(GetFullPathNameW(u"sub/x.txt", 4, tiny, nullptr), want.size() + 1);
  EXPECT_EQ(std::u16string(tiny), u"abc");

  EXPECT_FALSE(SetCurrentDirectoryW(u"missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetCurrentDirectoryW(u"missing/deeper"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  std::fclose(std::fopen((t.path + "/file").c_str(), "w"));
  EXPECT_FALSE(SetCurrentDirectoryW(u"file"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  setenv("KOR_TEMP_DIR", t.path.c_str(), 1);
  char16_t temp[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, temp), t.wide().size() + 1);
  EXPECT_EQ(std::u16string(temp), t.wide() + u"/");
  EXPECT_TRUE(PathIsDirectoryW(temp));
  EXPECT_TRUE(PathFileExistsW(u"file"));
  EXPECT_FALSE(PathIsDirectoryW(u"file"));
  EXPECT_FALSE(PathFileExistsW(u"nothing"));
}
