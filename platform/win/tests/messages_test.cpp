#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kor_messages_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/session/sub/window_messages";  // folders are made on first use
    setenv("KOR_MESSAGE_FILE", file_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string ReadFile() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::string file_;
};

}  // namespace

// The child side of the cross-process test: registers the names of KOR_MESSAGE_NAMES (comma
// separated) in that order and writes "name number" lines to KOR_MESSAGE_OUT.
TEST(MessagesChild, Register) {
  const char* names = std::getenv("KOR_MESSAGE_NAMES");
  if (!names) GTEST_SKIP() << "only run as a child";
  std::ofstream out(std::getenv("KOR_MESSAGE_OUT"));
  std::stringstream list(names);
  for (std::string name; std::getline(list, name, ',');)
    out << name << ' ' << RegisterWindowMessageA(name.c_str()) << '\n';
}

TEST_F(MessagesTest, SameNameSameNumberWithoutCase) {
  UINT create = RegisterWindowMessageW(u"WM_USER_CREATEMENU");
  UINT bg = RegisterWindowMessageW(u"WM_USER_PassBgColor");
  EXPECT_EQ(create, MIN_REGISTERED_MESSAGE);
  EXPECT_EQ(bg, MIN_REGISTERED_MESSAGE + 1);
  EXPECT_EQ(RegisterWindowMessageW(u"wm_user_createmenu"), create);
  EXPECT_EQ(RegisterWindowMessageA("WM_USER_PASSBGCOLOR"), bg);
  EXPECT_EQ(RegisterClipboardFormatW(u"WM_USER_CreateMenu"), create);  // one table for both
  // Names are kept as first written, one a line.
  EXPECT_EQ(ReadFile(), "WM_USER_CREATEMENU\nWM_USER_PassBgColor\n");

  struct Bad {
    std::u16string name;
  } bad[] = {{u""}, {std::u16string(256, u'x')}, {u"two\nlines"}, {u"cr\r"}};
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageW(b.name.c_str()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  EXPECT_EQ(RegisterWindowMessageW(std::u16string(255, u'y').c_str()), MIN_REGISTERED_MESSAGE + 2);
}

TEST_F(MessagesTest, ProcessesAgreeOnNumbers) {
  UINT mine = RegisterWindowMessageW(u"WM_SAVE_ALL_DOCUMENTS");
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("WM_TEST_" + std::to_string(i));
  names.push_back("wm_save_all_documents");

  // Several children at once, each registering the names in its own order.
  constexpr int kChildren = 4;
  std::vector<HANDLE> children;
  for (int c = 0; c < kChildren; ++c) {
    std::vector<std::string> order = names;
    std::rotate(order.begin(), order.begin() + c * 7, order.end());
    if (c % 2) std::reverse(order.begin(), order.end());
    std::string list;
    for (const auto& n : order) list += (list.empty() ? "" : ",") + n;
    std::string out = dir_ + "/child" + std::to_string(c);
    // A child takes the environment as it is when it starts.
    setenv("KOR_MESSAGE_NAMES", list.c_str(), 1);
    setenv("KOR_MESSAGE_OUT", out.c_str(), 1);
    std::u16string line = win::JoinCommandLine({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=MessagesChild.Register"});
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    children.push_back(pi.hProcess);
  }
  unsetenv("KOR_MESSAGE_NAMES");
  EXPECT_EQ(WaitForMultipleObjects(kChildren, children.data(), TRUE, 120000), WAIT_OBJECT_0);
  for (HANDLE h : children) CloseHandle(h);

  std::map<std::string, UINT> agreed;
  for (int c = 0; c < kChildren; ++c) {
    std::string out = dir_ + "/child" + std::to_string(c);
    std::ifstream in(out);
    std::string name;
    UINT number = 0;
    int lines = 0;
    while (in >> name >> number) {
      ++lines;
      std::string key = win::ToUtf8(win::ToLower(win::ToUtf16(name)));
      auto [it, fresh] = agreed.emplace(key, number);
      EXPECT_EQ(it->second, number) << name << " in child " << c;
    }
    EXPECT_EQ(lines, static_cast<int>(names.size())) << "child " << c;
  }
  EXPECT_EQ(agreed["wm_save_all_documents"], mine);
  for (int i = 0; i < 30; ++i) {
    std::string name = "WM_TEST_" + std::to_string(i);
    EXPECT_EQ(RegisterWindowMessageA(name.c_str()), agreed[win::ToUtf8(win::ToLower(win::ToUtf16(name)))]);
  }
  // Every name got a number of its own.
  std::vector<UINT> numbers;
  for (auto& [name, number] : agreed) numbers.push_back(number);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
  EXPECT_GE(numbers.front(), MIN_REGISTERED_MESSAGE);
}

TEST_F(MessagesTest, FullTableAndCutLine) {
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
  {
    std::ofstream out(file_, std::ios::binary);
    for (int i = 0; i < 0x4000; ++i) out << "name" << i << '\n';
  }
  EXPECT_EQ(RegisterWindowMessageW(u"NAME5"), MIN_REGISTERED_MESSAGE + 5);
  EXPECT_EQ(RegisterWindowMessageW(u"name16383"), 0xFFFFu);
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessageW(u"one too many"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  // A line cut short by a writer that died keeps its number; the next name gets a line of its own.
  std::string other = dir_ + "/other";
  setenv("KOR_MESSAGE_FILE", other.c_str(), 1);
  std::ofstream(other, std::ios::binary) << "A\nhalf-writ";
  EXPECT_EQ(RegisterWindowMessageW(u"B"), MIN_REGISTERED_MESSAGE + 2);
  EXPECT_EQ(RegisterWindowMessageW(u"a"), MIN_REGISTERED_MESSAGE);
  std::ifstream in(other, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "A\nhalf-writ\nB\n");
}

TEST(MessageText, RoundTripsThroughOneAllocator) {
  const std::u16string texts[] = {u"", u"plain", std::u16string(u"zero\0inside", 11), u"\u00FCber \u20AC"};
  for (const auto& text : texts) {
    LPARAM value = win::AllocMessageText(text);
    ASSERT_NE(value, 0);
    EXPECT_EQ(win::MessageTextView(value), text);
    EXPECT_EQ(reinterpret_cast<LPCWSTR>(value)[text.size()], u'\0');
    EXPECT_EQ(win::FreeMessageText(value), text);
  }
  LPARAM narrow = win::AllocMessageTextA("G01 X10;");
  EXPECT_STREQ(reinterpret_cast<LPCSTR>(narrow), "G01 X10;");
  EXPECT_EQ(win::FreeMessageTextA(narrow), "G01 X10;");
  EXPECT_EQ(win::FreeMessageText(0), u"");
  EXPECT_EQ(win::FreeMessageTextA(0), "");
}
