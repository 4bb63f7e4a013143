#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/diag.h"
#include "platform/win/errors.h"
#include "platform/win/module.h"
#include "platform/win/text.h"

namespace {

class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kor_modules_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    install_ = dir_ + "/install";
    std::filesystem::create_directories(install_ + "/lib");
    std::filesystem::create_directories(dir_ + "/outside");
    setenv("KOR_INSTALL_DIR", install_.c_str(), 1);
    std::filesystem::copy_file(KOR_TEST_MODULE, install_ + "/lib/libtestmod.so");
    std::filesystem::copy_file(KOR_TEST_MODULE, dir_ + "/outside/libtestmod.so");
    previous_ = win::SetDiagnosticSink([this](std::u16string_view line) { diagnostics_ += win::ToUtf8(line) + "\n"; });
  }
  void TearDown() override {
    win::SetDiagnosticSink(previous_);
    std::filesystem::remove_all(dir_);
  }

  std::string dir_, install_, diagnostics_;
  win::DiagnosticSink previous_;
};

}  // namespace

TEST_F(Modules, CodeLibrariesLoadOnlyFromTheInstallFolder) {
  std::ofstream(install_ + "/notes.txt") << "not a library\n";
  std::ofstream(dir_ + "/outside/rogue.dll") << "not a library\n";
  struct Case { std::string name; DWORD error; const char* reported; } cases[] = {
      {dir_ + "/outside/libtestmod.so", ERROR_ACCESS_DENIED, "install folder"},
      {dir_ + "/outside/testmod.dll", ERROR_ACCESS_DENIED, "install folder"},
      {dir_ + "\\outside\\rogue.dll", ERROR_ACCESS_DENIED, "install folder"},
      {"../outside/testmod.dll", ERROR_ACCESS_DENIED, ".."},
      {"lib/../../outside/libtestmod.so", ERROR_ACCESS_DENIED, ".."},
      {install_ + "/lib/../../outside/libtestmod.so", ERROR_ACCESS_DENIED, ".."},
      {"nosuch.dll", ERROR_MOD_NOT_FOUND, "not found"},
      {"notes.txt", ERROR_BAD_FORMAT, "notes.txt"},
  };
  for (const auto& c : cases) {
    diagnostics_.clear();
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(win::ToUtf16(c.name).c_str()), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    EXPECT_NE(diagnostics_.find(c.reported), std::string::npos) << c.name << ": " << diagnostics_;
  }
}

TEST_F(Modules, CodeLibraryLoadsCountsAndUnloads) {
  using Answer = int (*)();
  HMODULE h = LoadLibraryW(u"TestMod.dll");  // libtestmod.so in the install folder's lib
  ASSERT_NE(h, nullptr) << diagnostics_;
  EXPECT_FALSE(win::IsResourceModule(h));
  auto answer = reinterpret_cast<Answer>(GetProcAddress(h, "KorTestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // The same library by other names is the same handle.
  EXPECT_EQ(LoadLibraryW(win::ToUtf16(install_ + "\\lib\\libtestmod.so").c_str()), h);
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), h);
  char16_t path[512];
  DWORD n = GetModuleFileNameW(h, path, 512);
  EXPECT_EQ(win::ToUtf8(std::u16string(path, n)), install_ + "/lib/libtestmod.so");

  // Never run as code when asked for data.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(u"testmod.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), h);  // one load still holds it
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(h, "KorTestModuleAnswer"), nullptr);
}

TEST_F(Modules, ProgramAndAlreadyLoadedLibraries) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  char16_t path[1024];
  DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  EXPECT_EQ(std::filesystem::path(win::ToUtf8(std::u16string(path, n))), std::filesystem::canonical(KOR_TEST_BINARY));
  EXPECT_EQ(GetModuleFileNameW(self, path, 1024), n);

  // Found without loading: this test program links the library already.
  HMODULE lib = GetModuleHandleW(u"Platform_Win.dll");
  ASSERT_NE(lib, nullptr);
  n = GetModuleFileNameW(lib, path, 1024);
  EXPECT_EQ(std::filesystem::path(win::ToUtf8(std::u16string(path, n))).filename(), "libplatform_win.so");
  EXPECT_FALSE(FreeLibrary(lib));  // a lookup holds no count to release

  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), nullptr);  // present in the folder, not loaded
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Modules, ModuleFileNameIsCutAsWindowsDoes) {
  char16_t full[1024];
  const DWORD len = GetModuleFileNameW(nullptr, full, 1024);
  ASSERT_GT(len, 2u);
  struct Case { DWORD size; DWORD ret; DWORD error; size_t kept; } cases[] = {
      {len + 1, len, 0, len}, {len, len, ERROR_INSUFFICIENT_BUFFER, len - 1},
      {2, 2, ERROR_INSUFFICIENT_BUFFER, 1}, {1, 1, ERROR_INSUFFICIENT_BUFFER, 0},
  };
  for (const auto& c : cases) {
    std::u16string buf(len + 4, u'#');
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf.data(), c.size), c.ret) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
    EXPECT_EQ(buf.substr(0, c.kept), std::u16string(full, c.kept));
    EXPECT_EQ(buf[c.kept], 0) << c.size;
    EXPECT_EQ(buf[c.size], u'#') << c.size;
  }
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(uintptr_t(0x1232)), full, 1024), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}
