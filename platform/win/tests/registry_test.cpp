#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/win/diag.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<BYTE> Bytes(std::u16string_view s) {
  std::vector<BYTE> out;
  for (char16_t c : s) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}
std::vector<BYTE> Sz(std::u16string_view s) { return Bytes(std::u16string(s) + u'\0'); }
std::vector<BYTE> Le(uint64_t v, int n) {
  std::vector<BYTE> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  return out;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

HKEY Create(HKEY parent, const char16_t* sub, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, sub, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
  return key;
}
LSTATUS Set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}
// The value's type and bytes, or the error.
LSTATUS Query(HKEY key, const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  LSTATUS r = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (r != ERROR_SUCCESS) return r;
  data.resize(size);
  r = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
  data.resize(size);
  return r;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("KOR_TEMP_DIR");
    std::string base = (tmp && *tmp ? std::string(tmp) : fs::temp_directory_path().string()) + "/kor-registry-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    UseDir(root_ / "registry");
    oldSink_ = win::SetDiagnosticSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> lock(diagMutex_);
      diags_.push_back(win::ToUtf8(text));
    });
  }
  void TearDown() override {
    win::SetDiagnosticSink(oldSink_);
    win::RegistryResetCache();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void UseDir(const fs::path& dir) {
    dir_ = dir;
    setenv("KOR_REGISTRY_DIR", dir_.c_str(), 1);
    win::RegistryResetCache();
  }
  fs::path HiveFile() const { return dir_ / "HKEY_CURRENT_USER.reg"; }

  // Runs this test binary's RegistryChild.Run with the given action.
  static pid_t SpawnChild(const std::string& action) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("KOR_REGISTRY_CHILD=" + action);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = KOR_TEST_BINARY, filter = "--gtest_filter=RegistryChild.Run";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }
  static int WaitChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_, dir_;
  win::DiagnosticSink oldSink_;
  std::mutex diagMutex_;
  std::vector<std::string> diags_;
};

// The child's half of the cross-process tests: "write:<prefix>:<count>" sets DWORD values
// <prefix>0 .. <prefix><count-1> under HKCU\Software\Race, one write each.
TEST(RegistryChild, Run) {
  const char* action = std::getenv("KOR_REGISTRY_CHILD");
  if (!action) GTEST_SKIP() << "runs only as a child of the registry tests";
  std::string a = action;
  ASSERT_EQ(a.rfind("write:", 0), 0u);
  size_t colon = a.find(':', 6);
  std::u16string prefix = win::ToUtf16(a.substr(6, colon - 6));
  int count = std::stoi(a.substr(colon + 1));
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Race");
  for (int i = 0; i < count; ++i) {
    std::u16string name = prefix + win::ToUtf16(std::to_string(i));
    ASSERT_EQ(Set(key, name.c_str(), REG_DWORD, Le(static_cast<uint64_t>(i), 4)), ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

TEST_F(Registry, EveryValueTypeRoundTripsThroughRegeditText) {
  std::vector<BYTE> blob;
  for (int i = 0; i < 60; ++i) blob.push_back(static_cast<BYTE>(i * 7));
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
    std::string line;  // the value's line in the file; empty where only its start is fixed
  } cases[] = {
      {u"Path", REG_SZ, Sz(u"C:\\dir\\\"q\""), R"("Path"="C:\\dir\\\"q\"")"},
      {u"", REG_SZ, Sz(u"Gr\u00FC\u00DFe"), "@=\"Gr\xC3\xBC\xC3\x9F" "e\""},
      {u"Count", REG_DWORD, Le(10, 4), R"("Count"=dword:0000000a)"},
      {u"Big", REG_QWORD, Le(0x0102030405060708ull, 8), R"("Big"=hex(b):08,07,06,05,04,03,02,01)"},
      {u"Exp", REG_EXPAND_SZ, Sz(u"%A%\\x"), R"("Exp"=hex(2):25,00,41,00,25,00,5c,00,78,00,00,00)"},
      {u"Multi", REG_MULTI_SZ, Bytes(std::u16string(u"a\0bc\0\0", 6)), R"("Multi"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00)"},
      {u"Blob", REG_BINARY, blob, ""},
      // Strings that "text" cannot carry byte for byte go out as hex(1).
      {u"NoZero", REG_SZ, Bytes(u"ab"), R"("NoZero"=hex(1):61,00,62,00)"},
      {u"Lines", REG_SZ, Sz(u"a\nb"), R"("Lines"=hex(1):61,00,0a,00,62,00,00,00)"},
      {u"None", REG_NONE, {}, R"("None"=hex(0):)"},
      {u"OddDword", REG_DWORD, Le(1, 2), R"("OddDword"=hex(4):01,00)"},
  };
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Test");
  for (const auto& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS);
  RegCloseKey(key);
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Test\\Empty Key"));

  std::string text = ReadText(HiveFile());
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n[HKEY_CURRENT_USER\\Software\\Test\\Empty Key]\r\n"), std::string::npos);
  for (const auto& c : cases) {
    if (c.line.empty()) continue;
    EXPECT_NE(text.find("\r\n" + c.line + "\r\n"), std::string::npos) << c.line;
  }
  // Long hex lists continue on indented lines and stay within 80 columns.
  EXPECT_NE(text.find("\"Blob\"=hex:00,07,0e,"), std::string::npos);
  EXPECT_NE(text.find(",\\\r\n  "), std::string::npos);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 81u) << line;  // + '\r'

  win::RegistryResetCache();
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (DWORD i = 0; i < std::size(cases); ++i) {
    char16_t name[64];
    DWORD nameLen = 64, type = 99, size = 0;
    ASSERT_EQ(RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> data;
    ASSERT_EQ(Query(key, name, type, data), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), cases[i].name);
    EXPECT_EQ(type, cases[i].type) << win::ToUtf8(name);
    EXPECT_EQ(data, cases[i].data) << win::ToUtf8(name);
  }
  HKEY empty = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, u"Empty Key", 0, KEY_READ, &empty), ERROR_SUCCESS);
  RegCloseKey(empty);
  RegCloseKey(key);
  EXPECT_TRUE(diags_.empty());
}

TEST_F(Registry, ReadsAHandWrittenExportInUtf8OrUtf16) {
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"; written by hand\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Hand]\n"
      u"@=\"default\"\r\n"
      u"\"Quote\"=\"say \\\"hi\\\" \\\\ \u00E9\"\r\n"
      u"\"Num\"=dword:000000ff\r\n"
      u"\"List\"=hex(7):61,00,00,00,\\\r\n"
      u"    62,00,00,00,00,00\r\n"
      u"\"Bin\"=hex:de,ad , be,EF\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Hand\\Sub]\r\n"
      u"\"X\"=dword:1\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  for (const std::string& bytes : {"\xEF\xBB\xBF" + win::ToUtf8(text), utf16}) {
    WriteText(HiveFile(), bytes);
    win::RegistryResetCache();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\HAND", 0, KEY_READ, &key), ERROR_SUCCESS);
    struct Want { const char16_t* name; DWORD type; std::vector<BYTE> data; } wants[] = {
        {nullptr, REG_SZ, Sz(u"default")},
        {u"Quote", REG_SZ, Sz(u"say \"hi\" \\ \u00E9")},
        {u"Num", REG_DWORD, Le(255, 4)},
        {u"List", REG_MULTI_SZ, Bytes(std::u16string(u"a\0b\0\0", 5))},
        {u"Bin", REG_BINARY, {0xde, 0xad, 0xbe, 0xef}},
    };
    for (const auto& w : wants) {
      DWORD type = 0;
      std::vector<BYTE> data;
      ASSERT_EQ(Query(key, w.name, type, data), ERROR_SUCCESS);
      EXPECT_EQ(type, w.type);
      EXPECT_EQ(data, w.data);
    }
    DWORD x = 0, size = 4;
    EXPECT_EQ(RegGetValueW(key, u"Sub", u"X", RRF_RT_DWORD, nullptr, &x, &size), ERROR_SUCCESS);
    EXPECT_EQ(x, 1u);
    RegCloseKey(key);
  }
  EXPECT_TRUE(diags_.empty());
}

TEST_F(Registry, AnotherProcessSeesWhatThisOneWroteAndTheOtherWay) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Race");
  ASSERT_EQ(Set(key, u"Mine", REG_SZ, Sz(u"kept")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"C0", REG_DWORD, Le(77, 4)), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  ASSERT_EQ(Query(key, u"C0", type, data), ERROR_SUCCESS);  // now held in memory

  // The child reads this process's file, then replaces C0 and adds C1 and C2.
  ASSERT_EQ(WaitChild(SpawnChild("write:C:3")), 0);

  for (int i = 0; i < 3; ++i) {
    std::u16string name = u"C" + win::ToUtf16(std::to_string(i));
    ASSERT_EQ(Query(key, name.c_str(), type, data), ERROR_SUCCESS) << i;
    EXPECT_EQ(data, Le(static_cast<uint64_t>(i), 4));
  }
  ASSERT_EQ(Query(key, u"Mine", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, Sz(u"kept"));
  RegCloseKey(key);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kCount = 100;
  pid_t a = SpawnChild("write:A:" + std::to_string(kCount));
  pid_t b = SpawnChild("write:B:" + std::to_string(kCount));
  EXPECT_EQ(WaitChild(a), 0);
  EXPECT_EQ(WaitChild(b), 0);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 2u * kCount);
  for (const char16_t* prefix : {u"A", u"B"}) {
    for (int i = 0; i < kCount; ++i) {
      std::u16string name = prefix + win::ToUtf16(std::to_string(i));
      DWORD v = 0, size = 4;
      ASSERT_EQ(RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &v, &size), ERROR_SUCCESS);
      EXPECT_EQ(v, static_cast<DWORD>(i));
    }
  }
  RegCloseKey(key);
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4, kCount = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Threads");
      for (int i = 0; i < kCount; ++i) {
        std::u16string name = win::ToUtf16("T" + std::to_string(t) + "_" + std::to_string(i));
        EXPECT_EQ(Set(key, name.c_str(), REG_DWORD, Le(static_cast<uint64_t>(i), 4)), ERROR_SUCCESS);
        DWORD type;
        std::vector<BYTE> data;
        EXPECT_EQ(Query(key, name.c_str(), type, data), ERROR_SUCCESS);
      }
      RegCloseKey(key);
    });
  }
  for (auto& t : threads) t.join();
  win::RegistryResetCache();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Threads", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(values, static_cast<DWORD>(kThreads * kCount));
  RegCloseKey(key);
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\MixedCase", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\mixedcase", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  ASSERT_EQ(Set(key, u"Name", REG_DWORD, Le(1, 4)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"NAME", REG_DWORD, Le(2, 4)), ERROR_SUCCESS);
  for (const char16_t* sub : {u"beta", u"Alpha", u"_under", u"gamma", u"ALPHA2", u"BETA"})
    RegCloseKey(Create(key, sub));

  for (int pass = 0; pass < 2; ++pass) {  // as written, then as read back from the file
    DWORD type;
    std::vector<BYTE> data;
    ASSERT_EQ(Query(key, u"name", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, Le(2, 4));
    char16_t name[32];
    DWORD len = 32;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Name");
    len = 32;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Sorted by upper-cased names, so '_' comes after the letters.
    std::vector<std::u16string> subkeys;
    for (DWORD i = 0;; ++i) {
      len = 32;
      LSTATUS r = RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      ASSERT_EQ(r, ERROR_SUCCESS);
      subkeys.push_back(name);
    }
    EXPECT_EQ(subkeys, (std::vector<std::u16string>{u"Alpha", u"ALPHA2", u"beta", u"gamma", u"_under"}));
    win::RegistryResetCache();
  }
  EXPECT_NE(ReadText(HiveFile()).find("[HKEY_CURRENT_USER\\Software\\MixedCase\\beta]"), std::string::npos);
  RegCloseKey(key);
}

TEST_F(Registry, SizesAndShortBuffers) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Sizes");
  ASSERT_EQ(Set(key, u"Text", REG_SZ, Sz(u"abc")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Bare", REG_SZ, Bytes(u"ab")), ERROR_SUCCESS);
  RegCloseKey(Create(key, u"LongSubKey"));

  // Size only, too small (type and size still reported), exact.
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  BYTE buf[16];
  size = 6;
  type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, REG_SZ);
  size = 8;
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"abc");
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // RegGetValueW adds the terminator a stored string lacks, and counts it.
  size = 0;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Bare", RRF_RT_REG_SZ, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  size = 4;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Bare", RRF_RT_REG_SZ, nullptr, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);

  // Names: the count given includes the terminator, the count returned does not.
  char16_t name[16];
  DWORD len = 4;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  len = 5;
  size = 2;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &len, nullptr, nullptr, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(len, 4u);
  len = 10;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  len = 11;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(len, 10u);

  DWORD subkeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ((std::vector<DWORD>{subkeys, maxSub, values, maxName, maxData}), (std::vector<DWORD>{1, 10, 2, 4, 8}));
  RegCloseKey(key);
}

TEST_F(Registry, GetValueFiltersTypesAndExpandsStrings) {
  setenv("KOR_REG_TEST_VAR", "/base", 1);
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Get");
  ASSERT_EQ(Set(key, u"Sz", REG_SZ, Sz(u"x")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Dw", REG_DWORD, Le(5, 4)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Bin4", REG_BINARY, Le(6, 4)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Bin3", REG_BINARY, Le(7, 3)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Exp", REG_EXPAND_SZ, Sz(u"%KOR_REG_TEST_VAR%/y %NOT_SET_HERE%")), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Multi", REG_MULTI_SZ, Sz(u"a")), ERROR_SUCCESS);
  RegCloseKey(key);

  struct Case {
    const char16_t* value;
    DWORD flags;
    LSTATUS status;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"Sz", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Sz(u"x")},
      {u"Sz", RRF_RT_DWORD, ERROR_UNSUPPORTED_TYPE, 0, {}},
      {u"Dw", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, Le(5, 4)},
      {u"Bin4", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, Le(6, 4)},
      {u"Bin3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0, {}},
      {u"Bin3", RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY, Le(7, 3)},
      {u"Exp", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Sz(u"/base/y %NOT_SET_HERE%")},
      {u"Exp", RRF_RT_ANY, ERROR_SUCCESS, REG_SZ, Sz(u"/base/y %NOT_SET_HERE%")},
      {u"Exp", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
       Sz(u"%KOR_REG_TEST_VAR%/y %NOT_SET_HERE%")},
      {u"Exp", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, {}},
      {u"Multi", RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS, REG_MULTI_SZ, Bytes(std::u16string(u"a\0\0", 3))},
      {u"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.value) + " flags " + std::to_string(c.flags));
    BYTE buf[128];
    std::memset(buf, 0xAA, sizeof buf);
    DWORD type = 0, size = sizeof buf;
    LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, u"Software\\Get", c.value, c.flags | RRF_ZEROONFAILURE, &type, buf,
                             &size);
    ASSERT_EQ(r, c.status);
    if (r == ERROR_SUCCESS) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.data);
    } else {
      EXPECT_EQ(std::vector<BYTE>(buf, buf + sizeof buf), std::vector<BYTE>(sizeof buf, 0));
    }
  }
}

TEST_F(Registry, DeleteKeyRefusesKeysWithChildrenAndDeleteTreeRemovesThem) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Del\\Child\\Grand"));
  HKEY child = Create(HKEY_CURRENT_USER, u"Software\\Del\\Child");
  ASSERT_EQ(Set(child, u"V", REG_DWORD, Le(1, 4)), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del\\Nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del\\child\\GRAND"), ERROR_SUCCESS);
  HKEY probe = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del\\Child\\Grand", 0, KEY_READ, &probe),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(probe, nullptr);

  RegCloseKey(Create(child, u"Again"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_SUCCESS);
  win::RegistryResetCache();
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
  HKEY software = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &software), ERROR_SUCCESS);
  RegCloseKey(software);

  // A handle to a deleted key stays valid but every use reports the deletion.
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Query(child, u"V", type, data), ERROR_KEY_DELETED);
  EXPECT_EQ(Set(child, u"V", REG_DWORD, Le(2, 4)), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(child, u"X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

  // Without a sub-key, RegDeleteTreeW empties the key and keeps it.
  HKEY keep = Create(HKEY_CURRENT_USER, u"Software\\Keep\\Sub");
  RegCloseKey(keep);
  keep = Create(HKEY_CURRENT_USER, u"Software\\Keep");
  ASSERT_EQ(Set(keep, u"V", REG_DWORD, Le(1, 4)), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(keep, nullptr), ERROR_SUCCESS);
  DWORD subkeys = 9, values = 9;
  EXPECT_EQ(RegQueryInfoKeyW(keep, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys + values, 0u);
  RegCloseKey(keep);
}

TEST_F(Registry, HandlesRefuseWhatTheirAccessDoesNotAllow) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Acc\\Sub"));
  HKEY all = Create(HKEY_CURRENT_USER, u"Software\\Acc");
  ASSERT_EQ(Set(all, u"V", REG_DWORD, Le(1, 4)), ERROR_SUCCESS);
  RegCloseKey(all);

  auto query = [](HKEY k) {
    DWORD size = 0;
    return RegQueryValueExW(k, u"V", nullptr, nullptr, nullptr, &size);
  };
  auto set = [](HKEY k) { return Set(k, u"V", REG_DWORD, Le(2, 4)); };
  auto remove = [](HKEY k) { return RegDeleteValueW(k, u"V"); };
  auto createNew = [](HKEY k) {
    HKEY sub = nullptr;
    LSTATUS r = RegCreateKeyExW(k, u"New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
    RegCloseKey(sub);
    return r;
  };
  auto enumKeys = [](HKEY k) {
    char16_t name[16];
    DWORD len = 16;
    return RegEnumKeyExW(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr);
  };
  auto emptyTree = [](HKEY k) { return RegDeleteTreeW(k, nullptr); };
  struct Case {
    REGSAM access;
    LSTATUS (*op)(HKEY);
    LSTATUS want;
  } cases[] = {
      {KEY_READ, query, ERROR_SUCCESS},         {KEY_READ, set, ERROR_ACCESS_DENIED},
      {KEY_READ, remove, ERROR_ACCESS_DENIED},  {KEY_READ, createNew, ERROR_ACCESS_DENIED},
      {KEY_READ, emptyTree, ERROR_ACCESS_DENIED}, {KEY_READ, enumKeys, ERROR_SUCCESS},
      {KEY_SET_VALUE, query, ERROR_ACCESS_DENIED}, {KEY_SET_VALUE, set, ERROR_SUCCESS},
      {KEY_WRITE, enumKeys, ERROR_ACCESS_DENIED}, {KEY_WRITE, createNew, ERROR_SUCCESS},
      {KEY_WRITE, emptyTree, ERROR_ACCESS_DENIED}, {KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, query, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acc", 0, c.access, &k), ERROR_SUCCESS);
    EXPECT_EQ(c.op(k), c.want) << "access " << std::hex << c.access << " case " << (&c - cases);
    RegCloseKey(k);
  }
  // A read-only handle still opens an existing sub-key, with the rights asked for there.
  HKEY ro = nullptr, sub = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Acc", 0, KEY_READ, &ro), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyExW(ro, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(Set(sub, u"W", REG_DWORD, Le(3, 4)), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(ro);
}

TEST_F(Registry, ClosedHandlesAndTheShortForms) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Short");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Set(key, u"V", REG_DWORD, Le(1, 4)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);

  EXPECT_EQ(RegSetValueW(HKEY_CURRENT_USER, u"Software\\Short\\Deep", REG_SZ, u"text", 0), ERROR_SUCCESS);
  char16_t buf[16];
  LONG size = 0;
  EXPECT_EQ(RegQueryValueW(HKEY_CURRENT_USER, u"Software\\Short\\Deep", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10);
  size = 8;
  EXPECT_EQ(RegQueryValueW(HKEY_CURRENT_USER, u"Software\\Short\\Deep", buf, &size), ERROR_MORE_DATA);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueW(HKEY_CURRENT_USER, u"Software\\Short\\Deep", buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"text");
  // A key without a default value reads as empty text.
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueW(HKEY_CURRENT_USER, u"Software\\Short", buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(RegQueryValueW(HKEY_CURRENT_USER, u"Software\\Nope", buf, &size), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vendor", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"software\\vendor", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(fs::exists(dir_ / "HKEY_LOCAL_MACHINE.reg"));
  // Names that a line of the file cannot hold are refused rather than written.
  EXPECT_EQ(RegSetValueW(HKEY_CURRENT_USER, u"Bad\nName", REG_SZ, u"x", 0), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, DamagedFileIsReportedAndKeptAsideNotOverwritten) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n";
  const std::string section = header + "[HKEY_CURRENT_USER\\Software]\r\n";
  const std::string cases[] = {
      "garbage\x01\x02",
      header + "\"v\"=\"before any section\"\r\n",
      section + "\"v\"=dword:xyz\r\n",
      section + "\"v\"=\"unterminated\r\n",
      section + "\"v\"=hex:01,\\\r\n",
      section + "\"v\"=\"bad UTF-8 \xC3\x28\"\r\n",
      header + "[HKEY_LOCAL_MACHINE\\Software]\r\n",
      section + "\"v\"=-\r\n",
  };
  int n = 0;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    UseDir(root_ / ("case" + std::to_string(n++)));
    WriteText(HiveFile(), bytes);
    diags_.clear();

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(diags_.size(), 1u);
    EXPECT_NE(diags_[0].find("damaged"), std::string::npos) << diags_[0];

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().rfind("HKEY_CURRENT_USER.reg.damaged-", 0) == 0) aside.push_back(entry);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadText(aside[0]), bytes);
    EXPECT_NE(diags_[0].find(aside[0].filename().string()), std::string::npos);

    // The next write starts a fresh hive beside the kept copy.
    key = Create(HKEY_CURRENT_USER, u"Software\\New");
    ASSERT_EQ(Set(key, u"V", REG_DWORD, Le(1, 4)), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ReadText(aside[0]), bytes);
    win::RegistryResetCache();
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\New", u"V", RRF_RT_DWORD, nullptr, &v, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(diags_.size(), 1u);
  }
}

TEST_F(Registry, FolderIsCreatedOnFirstWriteOnly) {
  UseDir(root_ / "a" / "b" / "c");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"V", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(root_ / "a"));

  key = Create(HKEY_CURRENT_USER, u"Software");
  EXPECT_TRUE(fs::exists(HiveFile()));
  RegCloseKey(key);
}

TEST_F(Registry, NamesWithUnpairedSurrogatesMakeAFileDamaged) {
  // A UTF-16 file with the value names U+D800 and U+D801: written back they were both U+FFFD,
  // one value lost.
  fs::create_directories(dir_);
  fs::copy_file(fs::path(KOR_TEST_SOURCE_DIR) / "../fuzz/registry_hive/names_with_unpaired_surrogates.reg", HiveFile());
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(diags_.size(), 1u);
  EXPECT_NE(diags_[0].find("damaged (line 4)"), std::string::npos) << diags_[0];
}

TEST_F(Registry, KeysNestAtMost512LevelsDeep) {
  // A file whose one section makes 50,000 nested keys: refused as damaged, saying why.
  std::string deep = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER";
  for (int i = 0; i < 50000; ++i) deep += "\\k";
  WriteText(HiveFile(), deep + "]\r\n\"v\"=dword:00000001\r\n");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(diags_.size(), 1u);
  EXPECT_NE(diags_[0].find("(line 3: keys nest deeper than 512 levels)"), std::string::npos) << diags_[0];

  // 512 levels are made, saved and read back; one more is refused.
  UseDir(root_ / "limit");
  std::u16string path = u"k";
  for (int i = 1; i < 512; ++i) path += u"\\k";
  key = Create(HKEY_CURRENT_USER, path.c_str());
  ASSERT_EQ(Set(key, u"v", REG_DWORD, Le(7, 4)), ERROR_SUCCESS);
  HKEY deeper = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, u"k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(deeper, nullptr);
  RegCloseKey(key);
  win::RegistryResetCache();
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, path.c_str(), u"v", RRF_RT_DWORD, nullptr, &v, &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(diags_.size(), 1u);
}

TEST_F(Registry, AHiveOfManyValuesLoadsAndSavesQuickly) {
  constexpr int kValues = 100000;
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Many]\r\n";
  for (int i = 0; i < kValues; ++i) text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\r\n";
  WriteText(HiveFile(), text);
  const auto start = std::chrono::steady_clock::now();
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Many", u"V99999", RRF_RT_DWORD, nullptr, &v, &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 9u);
  HKEY key = Create(HKEY_CURRENT_USER, u"Many");
  EXPECT_EQ(Set(key, u"added", REG_DWORD, Le(5, 4)), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"v50000"), ERROR_SUCCESS);
  win::RegistryResetCache();
  DWORD count = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(count, static_cast<DWORD>(kValues));
  // Values keep their order; the one after the deleted value moved up, the added one is last.
  char16_t name[32];
  DWORD length = 32;
  ASSERT_EQ(RegEnumValueW(key, 50000, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"v50001");
  length = 32;
  ASSERT_EQ(RegEnumValueW(key, kValues - 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"added");
  RegCloseKey(key);
  // Loads and saves of 100,000 values took minutes while each was looked up one by one; the bound
  // leaves room for the sanitizers and a busy machine.
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
