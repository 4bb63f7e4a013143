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

#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "vault/server/cache_attribute.h"
#include "vault/server/pdm_clnt2srvr_int.h"

namespace vaulttest {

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
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vorlanex\\Vorlanex V\\9.0", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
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
  void* GetCurEnvironment() override { return nullptr; }
  void SetEnvironment(void*) override {}
  std::u16string GetDefaultTitleByType(const std::u16string& kind) override { return kind == u"Modeler" ? u"Part" : kind; }
  std::u16string ObtainDocPlacement(const std::u16string&, std::u16string&, std::u16string&) override { return {}; }
  bool ReconnectByPath(const std::u16string&) override { return reconnect; }
  void NotifyConcurrencyChange(const std::u16string&, bool) override {}

  std::set<int> open;
  bool reconnect = true;
};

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
