#pragma once
// A private world for one test process: registry, data, work and temporary folders in a
// temporary folder of its own, and a client layer stand-in that reports which documents are open.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "vault/server/cache_attribute.h"
#include "vault/server/pdm_clnt2srvr_int.h"

namespace vaulttest {

// A product-key value under the local machine ("WrkArea", "LocalDataDir", "ServiceIdentity", ...).
inline void SetMachineValue(const std::u16string& name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vorlanex\\Vorlanex V\\9.0", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class VaultEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.Create("korvault", {"docs"}));
    root = sandbox.root;
    SetMachineValue(u"LocalDataDir", Path("data"));  // the log file goes there
  }
  void TearDown() override {
    sandbox.Remove();
  }

  // A product-key value under the local machine ("WrkArea", "LocalDataDir", ...).
  static void SetMachineValue(const std::u16string& name, const std::u16string& value) {
    vaulttest::SetMachineValue(name, value);
  }

  std::u16string Path(const std::string& relative) const { return win::ToUtf16((root / relative).string()); }
  static void Touch(const std::u16string& path) { std::ofstream(win::ToUtf8(path)) << "x"; }
  static bool Exists(const std::u16string& path) { return std::filesystem::exists(win::ToUtf8(path)); }

  win::testing::Sandbox sandbox;
  std::filesystem::path root;
};

// The client layer as the server layer sees it: the documents it has open.
class OpenDocsClient : public CKorPdmClnt2SrvrInt {
 public:
  bool isOpened(int rti) override { return open.count(rti) != 0; }
  // The environment is a counter: a guard saves it and must put the same value back.
  void* GetCurEnvironment() override {
    ++environmentSaves;
    return reinterpret_cast<void*>(static_cast<intptr_t>(environmentSaves));
  }
  void SetEnvironment(void* environment) override {
    ++environmentRestores;
    lastRestored = reinterpret_cast<intptr_t>(environment);
  }
  std::u16string GetDefaultTitleByType(const std::u16string& kind) override {
    if (!defaultTitle.empty()) return defaultTitle;
    return kind == u"Modeler" ? u"Part" : kind;
  }
  // The next of the queued placements; empty (cancelled) when none is left.
  std::u16string ObtainDocPlacement(const std::u16string&, std::u16string&, std::u16string&) override {
    ++placementsAsked;
    if (placements.empty()) return {};
    std::u16string next = placements.front();
    placements.erase(placements.begin());
    return next;
  }
  bool ReconnectByPath(const std::u16string&) override { return reconnect; }
  void NotifyConcurrencyChange(const std::u16string&, bool) override {}

  std::set<int> open;
  bool reconnect = true;
  std::u16string defaultTitle;
  std::vector<std::u16string> placements;
  int placementsAsked = 0;
  int environmentSaves = 0;
  int environmentRestores = 0;
  intptr_t lastRestored = 0;
};

// Runs this test binary again as a fresh process with only the named test; the environment values
// are set for it (and removed afterwards). True when it ran to its end without a failure.
inline bool RunChildTest(const char* test, const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  win::LaunchOptions options;
  options.timeoutMs = 120000;
  options.killOnTimeout = true;
  const win::LaunchResult result = win::LaunchProgram(
      {win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=" + win::ToUtf16(test)}, options);
  for (const auto& [name, value] : environment) unsetenv(name.c_str());
  return result.status == win::LaunchStatus::Exited && result.exitCode == 0;
}

// Writes a document file (or the document kept in its folder name) whose description holds the
// given attributes, through the storage implementation.
inline void StoreDocument(const std::u16string& path, const std::u16string& name, const CKorAttrList& attributes) {
  std::unique_ptr<CKorStorageImpl> storage(CreateStorageImplementation());
  ASSERT_TRUE(storage);
  CKorStorageContext* context =
      storage->OpenContext(CKorStorageImpl::eModeWrite, path.c_str(), name.empty() ? nullptr : name.c_str());
  ASSERT_TRUE(context);
  const CKorStorageImpl::HSECTION section = storage->OpenAttrSection(context, u"");
  for (const CKorAttrPair& attribute : attributes)
    storage->PutAttr(section, attribute.first, attribute.second, u"System", KORDM::ACCESS_MODE_READ);
  storage->CloseSection(section);
  ASSERT_TRUE(storage->CommitContext(context, {}, false, false, nullptr));
  storage->ReleaseContext(context);
}

}  // namespace vaulttest
