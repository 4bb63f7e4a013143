#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kor_profile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("KOR_CONFIG_DIR", dir_.c_str(), 1);
    file_ = win::ToUtf16(dir_ + "/test.ini");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void WriteRaw(const std::string& bytes) { std::ofstream(dir_ + "/test.ini", std::ios::binary) << bytes; }
  std::string ReadRaw(const std::string& name = "test.ini") {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* def = u"") {
    char16_t buf[256];
    DWORD n = GetPrivateProfileStringW(section, key, def, buf, 256, file_.c_str());
    return std::u16string(buf, n);
  }

  std::string dir_;
  std::u16string file_;
};

// A list as the list forms return it: each string terminated, one more null at the end.
std::u16string List(std::initializer_list<std::u16string> items) {
  std::u16string out;
  for (const auto& item : items) out += item + u'\0';
  return out + u'\0';
}

}  // namespace

TEST_F(Profile, ReadsWhatTheFileSaysWithoutCase) {
  WriteRaw(
      "; settings\n"
      "[General]\n"
      "  Name = Big Mill  \n"
      "Quoted=\"  padded \"\n"
      "Single='x'\n"
      "Empty=\n"
      "; Hidden=1\n"
      "\n"
      "[ Paths ]\n"
      "Root=/opt/a=b\n");
  struct Case { const char16_t* section; const char16_t* key; const char16_t* want; } cases[] = {
      {u"general", u"NAME", u"Big Mill"}, {u"General", u"Quoted", u"  padded "}, {u"General", u"Single", u"x"},
      {u"General", u"Empty", u""},        {u"General", u"Hidden", u"dflt"},        {u"PATHS", u"root", u"/opt/a=b"},
      {u"Missing", u"Name", u"dflt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Get(c.section, c.key, u"dflt"), c.want) << win::ToUtf8(c.section) << "/" << win::ToUtf8(c.key);
  // Trailing blanks of a default are dropped.
  EXPECT_EQ(Get(u"General", u"Nope", u"a b  "), u"a b");

  char16_t buf[64];
  DWORD n = GetPrivateProfileStringW(u"General", nullptr, nullptr, buf, 64, file_.c_str());
  EXPECT_EQ(std::u16string(buf, n + 1), List({u"Name", u"Quoted", u"Single", u"Empty"}));
  n = GetPrivateProfileSectionNamesW(buf, 64, file_.c_str());
  EXPECT_EQ(std::u16string(buf, n + 1), List({u"General", u"Paths"}));
  n = GetPrivateProfileSectionW(u"general", buf, 64, file_.c_str());
  EXPECT_EQ(std::u16string(buf, n + 1), List({u"Name=Big Mill", u"Quoted=\"  padded \"", u"Single='x'", u"Empty="}));

  SetLastError(0);
  n = GetPrivateProfileStringW(u"General", u"Name", u"dflt", buf, 64, (file_ + u".none").c_str());
  EXPECT_EQ(std::u16string(buf, n), u"dflt");
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
  WriteRaw("; keep me\n[A]\nOne=1\n\n[B]\nTwo=2\n");
  EXPECT_TRUE(WritePrivateProfileStringW(u"a", u"ONE", u"uno", file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"a", u"Three", u"3", file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"C", u"Four", u"4", file_.c_str()));
  EXPECT_EQ(ReadRaw(), "; keep me\n[A]\nOne=uno\nThree=3\n\n[B]\nTwo=2\n\n[C]\nFour=4\n");

  // A null value deletes the key, a null key the section; deleting what is absent succeeds.
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"one", nullptr, file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"b", nullptr, nullptr, file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Z", u"x", nullptr, file_.c_str()));
  EXPECT_EQ(ReadRaw(), "; keep me\n[A]\nThree=3\n\n[C]\nFour=4\n");

  // A section written whole replaces its lines; a null list deletes it.
  EXPECT_TRUE(WritePrivateProfileSectionW(u"A", u"x=1\0y=2\0", file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileSectionW(u"C", nullptr, file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileSectionW(u"D", u"z=9\0", file_.c_str()));
  EXPECT_EQ(ReadRaw(), "; keep me\n[A]\nx=1\ny=2\n\n[D]\nz=9\n");

  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", file_.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"v", win::ToUtf16(dir_ + "/no/such/x.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Nothing is left behind by the temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(Profile, BufferSizeRules) {
  WriteRaw("[S]\nKey=abcdef\nK2=x\n[T]\n");
  struct Case { const char16_t* section; const char16_t* key; DWORD size; DWORD ret; std::u16string content; } cases[] = {
      {u"S", u"Key", 7, 6, u"abcdef"},
      {u"S", u"Key", 6, 5, u"abcde"},
      {u"S", u"Key", 1, 0, u""},
      {u"S", nullptr, 8, 7, std::u16string(u"Key\0K2\0\0", 8)},
      {u"S", nullptr, 7, 5, std::u16string(u"Key\0K\0\0", 7)},   // cut: two nulls, size - 2
      {u"S", nullptr, 2, 0, std::u16string(u"\0\0", 2)},
      {u"T", nullptr, 4, 0, std::u16string(u"\0\0", 2)},         // empty list
      {nullptr, nullptr, 5, 4, std::u16string(u"S\0T\0\0", 5)},
      {nullptr, nullptr, 4, 2, std::u16string(u"S\0\0\0", 4)},
  };
  for (const auto& c : cases) {
    std::u16string buf(16, u'#');
    DWORD n = GetPrivateProfileStringW(c.section, c.key, u"", buf.data(), c.size, file_.c_str());
    EXPECT_EQ(n, c.ret) << "size " << c.size;
    size_t shown = c.key ? n + 1 : c.content.size();
    EXPECT_EQ(buf.substr(0, shown), c.key ? c.content + u'\0' : c.content) << "size " << c.size;
    EXPECT_EQ(buf[c.size], u'#') << "wrote past the buffer at size " << c.size;
  }
  char16_t buf[8];
  EXPECT_EQ(GetPrivateProfileSectionW(u"S", buf, 8, file_.c_str()), 6u);
  EXPECT_EQ(std::u16string(buf, 8), std::u16string(u"Key=ab\0\0", 8));
}

TEST_F(Profile, Integers) {
  WriteRaw("[N]\na=42\nb=-3\nc=12abc\nd=abc\ne=0x1F\nf=\ng=\"7\"\n");
  struct Case { const char16_t* key; UINT want; } cases[] = {
      {u"a", 42}, {u"b", static_cast<UINT>(-3)}, {u"c", 12}, {u"d", 0}, {u"e", 31}, {u"f", 99}, {u"g", 7}, {u"zz", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileIntW(u"N", c.key, 99, file_.c_str()), c.want) << win::ToUtf8(c.key);
}

TEST_F(Profile, Utf16FileWithCrLfIsReadAndWrittenInItsForm) {
  std::u16string text = u"[Sect]\r\nW\u00E4hrung=\u20AC\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  WriteRaw(bytes);
  EXPECT_EQ(Get(u"sect", u"W\u00C4HRUNG"), u"\u20AC");
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sect", u"New", u"\u00FC", file_.c_str()));
  std::u16string want = u"[Sect]\r\nW\u00E4hrung=\u20AC\r\nNew=\u00FC\r\n";
  std::string wantBytes = "\xFF\xFE";
  for (char16_t c : want) wantBytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(ReadRaw(), wantBytes);
}

TEST_F(Profile, BareNamesLiveInTheSettingsFolderAndBackslashesWork) {
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"bare.ini"));
  EXPECT_EQ(ReadRaw("bare.ini"), "[S]\nk=v\n");
  std::u16string back = win::ToUtf16(dir_ + "\\bare.ini");
  char16_t buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, 8, back.c_str()), 1u);
}

TEST_F(Profile, ConcurrentWritersLoseNothing) {
  constexpr int kKeys = 40;
  pid_t kids[2];
  for (int w = 0; w < 2; ++w) {
    kids[w] = fork();
    ASSERT_GE(kids[w], 0);
    if (kids[w] == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) {
        std::u16string key = win::Format(u"w%d_%d", w, i);
        ok = WritePrivateProfileStringW(u"Shared", key.c_str(), u"v", file_.c_str()) && ok;
      }
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < kKeys; ++i) EXPECT_EQ(Get(u"Shared", win::Format(u"w%d_%d", w, i).c_str()), u"v") << w << "/" << i;
}

TEST_F(Profile, AFileOfManyKeysListsAndSavesQuickly) {
  constexpr int kKeys = 100000;
  std::string text = "[Many]\n";
  for (int i = 0; i < kKeys; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  text += "[Other]\nK5=again\n";
  for (int i = 0; i < kKeys; i += 1000) text += "[S" + std::to_string(i) + "]\n";
  WriteRaw(text);
  const auto start = std::chrono::steady_clock::now();
  std::vector<char16_t> buffer(4 << 20);
  const DWORD keys = GetPrivateProfileStringW(u"Many", nullptr, u"", buffer.data(), static_cast<DWORD>(buffer.size()),
                                              file_.c_str());
  const DWORD sections =
      GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), file_.c_str());
  ASSERT_TRUE(WritePrivateProfileStringW(u"Many", u"added", u"1", file_.c_str()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // "k0" .. "k99999", each with its terminator.
  size_t expected = 0;
  for (int i = 0; i < kKeys; ++i) expected += std::to_string(i).size() + 2;
  EXPECT_EQ(keys, expected);
  size_t names = std::string("Many").size() + 1 + std::string("Other").size() + 1;
  for (int i = 0; i < kKeys; i += 1000) names += std::to_string(i).size() + 2;
  EXPECT_EQ(sections, names);
  EXPECT_EQ(Get(u"Many", u"added"), u"1");
  EXPECT_EQ(Get(u"MANY", u"K99999"), u"99999");
  // Listing 100,000 keys compared each with all listed before: minutes. The bound leaves room for
  // the sanitizers and a busy machine.
  EXPECT_LT(seconds, 30.0);
}
