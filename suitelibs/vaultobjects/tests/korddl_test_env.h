#pragma once
// What the description object's tests share: a folder per test, the object made by class id,
// attribute calls, the settings of the product key, and programs run from an argument vector.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/atl_ptr.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "suitelibs/markupstore/tests/fixture_document.h"
#include "suitelibs/vaultobjects/vaultobjects.h"
#include "vault/interfaces/kordm.h"

extern char** environ;

namespace korddl_test {

namespace fs = std::filesystem;
using namespace KORDM;

inline std::u16string W(const fs::path& p) { return win::ToUtf16(p.string()); }
inline std::string U(const std::u16string& text) { return win::ToUtf8(text); }

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline CComPtr<IKorDdl> NewDdl() {
  CComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_KorDdl, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(OleRun(object), S_OK);
  return CComQIPtr<IKorDdl>(object);
}

inline _RESULT Load(IKorDdl* ddl, const fs::path& path) {
  _RESULT result = RESULT_FAILED;
  EXPECT_EQ(ddl->Load(CComBSTR(W(path).c_str()), &result), S_OK);
  return result;
}

inline _RESULT Save(IKorDdl* ddl) {
  _RESULT result = RESULT_FAILED;
  EXPECT_EQ(ddl->Save(&result), S_OK);
  return result;
}

inline _RESULT Close(IKorDdl* ddl) {
  _RESULT result = RESULT_FAILED;
  EXPECT_EQ(ddl->Close(&result), S_OK);
  return result;
}

inline CComPtr<IAttributeSection> Attributes(IKorDdl* ddl) {
  CComPtr<IAttributeSection> section;
  EXPECT_EQ(ddl->ObtainAttributeSection(&section), S_OK);
  return section;
}

inline CComPtr<IAttributeObj> AddAttr(IAttributeSection* section, const std::u16string& id, const std::u16string& value,
                                      _ATTR_TYPES type, const std::u16string& owner = u"System",
                                      _DM_ACCESS_MODE mode = ACCESS_MODE_READ) {
  CComPtr<IAttributeObj> added;
  EXPECT_EQ(section->AddElem(CComBSTR(id.c_str()), CComBSTR(value.c_str()), type, CComBSTR(owner.c_str()), mode, &added),
            S_OK);
  return added;
}

// What GetData gives for a user.
struct TData {
  _RESULT result = RESULT_FAILED;
  std::u16string value;
  _ATTR_TYPES type = ATTR_TYPE_NOT_CORRECT;
  std::u16string owner;
  _DM_ACCESS_MODE access = ACCESS_MODE_NO;
};

inline TData GetData(IAttributeObj* attr, const std::u16string& user = u"System") {
  TData data;
  CComBSTR value, owner;
  EXPECT_EQ(attr->GetData(CComBSTR(user.c_str()), &value, &data.type, &owner, &data.access, &data.result), S_OK);
  if (value.m_str) data.value.assign(value.m_str, value.Length());
  if (owner.m_str) data.owner.assign(owner.m_str, owner.Length());
  return data;
}

// The attribute of that id through the section, as GetData gives it; RESULT_NOT_FOUND when absent.
inline TData DataOf(IAttributeSection* section, const std::u16string& id, const std::u16string& user = u"System") {
  CComPtr<IAttributeObj> attr;
  EXPECT_TRUE(SUCCEEDED(section->GetElemById(CComBSTR(id.c_str()), &attr)));
  if (!attr) {
    TData none;
    none.result = RESULT_NOT_FOUND;
    return none;
  }
  return GetData(attr, user);
}

inline std::u16string IdOf(IServer* server) {
  CComBSTR id;
  EXPECT_EQ(server->GetId(&id), S_OK);
  return std::u16string(id.m_str ? id.m_str : u"", id.Length());
}

// The machine setting "ServiceIdentity" of the product key; null removes it.
inline void SetServiceIdentity(const char16_t* name) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vorlanex\\Vorlanex V\\9.0", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (name)
    ASSERT_EQ(RegSetValueExW(key, u"ServiceIdentity", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                             static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * 2)),
              ERROR_SUCCESS);
  else
    RegDeleteValueW(key, u"ServiceIdentity");
  RegCloseKey(key);
}

// A program started from an argument vector, with extra environment entries.
inline pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd = -1) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const auto& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code of a started program; it is killed when it has not ended within the time.
inline int Wait(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TRun {
  int status = -1;
  std::string out;
};

// Runs a program to its end and collects its standard output.
inline TRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
  TRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t pid = Start(args, extraEnv, fds[1]);
  close(fds[1]);
  char buffer[4096];
  for (ssize_t n; pid > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  run.status = Wait(pid);
  return run;
}

// The description reader written in Python (zipfile and xml.etree).
inline TRun Python(const std::vector<std::string>& args) {
  std::vector<std::string> all{"/usr/bin/python3", std::string(KOR_TEST_SOURCE_DIR) + "/read_description.py"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all);
}

class KorDdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korddlXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    doc = root / "part.nbr";
    ASSERT_TRUE(kor::fixture::WriteFixtureDocument(W(doc)));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path root, doc;
};

}  // namespace korddl_test
